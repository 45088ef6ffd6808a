// --list-tracks: what each track of a song holds, so a part can be chosen
// with --track and --channel: number, channels used, note count, the time
// from its first note to its last note-off, and its name.
#pragma once

#include <cstdio>
#include <string>

#include "midi_file.h"

namespace render {

void printTracks(std::FILE* out, const MidiSong& song, const std::string& songName);

}  // namespace render
