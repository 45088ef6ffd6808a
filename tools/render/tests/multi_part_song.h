// A small format-1 song of four tracks and four channels, the shape of a
// sequencer's export: a conductor track, a part per track, one track that
// plays on two channels and another whose bend goes to the first part's
// channel. Every note-on has its own key, so a test can tell them apart.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_writer.h"

namespace rendertest {

// At 96 ticks per quarter and 120 BPM, 48 ticks are a quarter of a second.
inline std::vector<uint8_t> multiPartSong() {
    render::MidiTrackBuilder conductor;
    conductor.name("Conductor");
    conductor.tempo(0, 120.0);
    conductor.channel(0, 0xCF, 5);  // a program change on channel 16: an event, but no note
    render::MidiTrackBuilder piano;
    piano.name("Piano");
    piano.channel(0, 0x90, 60, 100);  // channel 1
    piano.channel(96, 0x80, 60);
    piano.channel(96, 0x90, 64, 100);
    piano.channel(336, 0x80, 64);  // the song's last event
    render::MidiTrackBuilder bass;
    bass.name("Bass\tand bend");
    bass.channel(48, 0x91, 40, 90);      // channel 2
    bass.channel(48, 0xE0, 0x00, 0x50);  // a bend on channel 1
    bass.channel(144, 0x81, 40);
    bass.channel(240, 0x92, 72, 80);  // channel 3
    bass.channel(288, 0x82, 72);
    render::MidiTrackBuilder drums;
    drums.name("Drums");
    drums.channel(0, 0x99, 36, 120);  // channel 10
    drums.channel(24, 0x89, 36);
    drums.channel(96, 0x99, 38, 110);
    drums.channel(120, 0x89, 38);
    return render::buildMidiFile(1, 96, {conductor, piano, bass, drums});
}

}  // namespace rendertest
