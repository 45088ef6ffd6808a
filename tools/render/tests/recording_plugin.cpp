// A stand-in instrument for the host's tests: records every event it is
// sent (at its absolute frame), the time info of every block and every text
// entry, writes an impulse of height velocity/127 on the left output at each
// note-on, and writes its record to $RECORDING_PLUGIN_LOG when it is closed.
// It has two parameters whose ids only its state chunk names (no JSON
// descriptor). With $RECORDING_PLUGIN_REFUSE set it refuses to create an
// instance.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/vst_abi.h"

namespace {

// One per instance, created in VSTPluginMain and deleted on close. The host's effect pointer
// points at the embedded record, whose object field leads back here, so a Recorder must not be
// moved or copied while in use.
struct Recorder {
    vst::EffectRecord record{};
    vst::HostCallback host = nullptr;
    intptr_t hostVersion = 0;
    double sampleRate = 0.0;
    intptr_t blockSize = 0;
    int64_t position = 0;  // frames rendered so far
    // Filled by processEvents and emptied by the next process call; deltaFrames counts from the
    // start of that block.
    std::vector<vst::MidiEvent> pending;
    std::string log;
};

// A version-2 state chunk naming the ids "gain" and "tone".
const uint8_t kChunk[] = {'Z', 'E', 'L', 'P', 2, 0,   0,   0,   2,   0, 0, 0, 4, 'g', 'a', 'i', 'n', 0, 0, 0, 0,
                          0,   0,   0,   0,   4, 't', 'o', 'n', 'e', 0, 0, 0, 0, 0,   0,   0,   0,   0, 0, 0, 0};
const char* const kNames[] = {"Gain", "Tone"};

Recorder* recorderOf(vst::EffectRecord* effect) {
    return static_cast<Recorder*>(effect->object);
}

void append(std::string& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& log, const char* format, ...) {
    // Holds 255 characters and the terminator; a longer entry is cut, losing its newline as well.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log += line;
}

intptr_t dispatcher(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Recorder* r = recorderOf(effect);
    switch (opcode) {
        case vst::op::getParamName:
            // The caller's buffer must have room for 32 bytes. An index outside 0 and 1 leaves it
            // untouched.
            if (index >= 0 && index < 2) std::snprintf(static_cast<char*>(ptr), 32, "%s", kNames[index]);
            return 0;
        case vst::op::getChunk:
            *static_cast<const void**>(ptr) = kChunk;
            return sizeof kChunk;
        case vst::op::textToParam: {
            const char* text = static_cast<const char*>(ptr);
            append(r->log, "text %d %s\n", index, text);
            // The entry is logged before this answer, so refused texts appear in the record too.
            // Only the exact text "bad" is refused.
            return std::strcmp(text, "bad") != 0 ? 1 : 0;
        }
        case vst::op::setSampleRate:
            r->sampleRate = opt;
            return 0;
        case vst::op::setBlockSize:
            r->blockSize = value;
            return 0;
        case vst::op::switchOnOff:
            // Logs the rate and block size stored so far, so the log shows whether the host set
            // them before switching on; unset ones print as 0.
            append(r->log, "switch %d rate %g block %ld\n", value != 0 ? 1 : 0, r->sampleRate,
                   static_cast<long>(r->blockSize));
            return 0;
        case vst::op::processEvents: {
            const auto* list = static_cast<const vst::EventListHead*>(ptr);
            for (int32_t i = 0; i < list->numEvents; ++i) {
                // Copied by value because process reads the events after this call has returned.
                // Every entry is read as a MidiEvent with no check of its type.
                r->pending.push_back(*reinterpret_cast<const vst::MidiEvent*>(list->events[i]));
            }
            return 1;
        }
        case vst::op::close: {
            // The log reaches disk only here, replacing any earlier file at that path. If the
            // variable is unset or the file cannot be opened, the record is dropped, but the
            // instance is still freed.
            if (const char* path = std::getenv("RECORDING_PLUGIN_LOG")) {
                if (std::FILE* f = std::fopen(path, "w")) {
                    std::fprintf(f, "version %ld\n%s", static_cast<long>(r->hostVersion), r->log.c_str());
                    std::fclose(f);
                }
            }
            // This also frees the embedded record, so the host's effect pointer is invalid from
            // here on.
            delete r;
            return 0;
        }
        default:
            return 0;
    }
}

void process(vst::EffectRecord* effect, float**, float** outputs, int32_t frames) {
    Recorder* r = recorderOf(effect);
    // Both channels start silent because only the impulse frames of the left one are written
    // below.
    std::memset(outputs[0], 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(outputs[1], 0, sizeof(float) * static_cast<size_t>(frames));
    const auto* time = reinterpret_cast<const vst::TimeInfo*>(
        r->host(effect, vst::hostOp::getTime, 0, vst::timeFlag::requestMask, nullptr, 0.0f));
    // Without time info the block line is left out, but events are still logged and played.
    if (time != nullptr) {
        append(r->log, "block %lld frames %d pos %.0f ppq %.6f tempo %.3f bar %.6f sig %d/%d flags 0x%x\n",
               static_cast<long long>(r->position), frames, time->samplePos, time->ppqPos, time->tempo,
               time->barStartPos, time->timeSigNumerator, time->timeSigDenominator, static_cast<unsigned>(time->flags));
    }
    for (const vst::MidiEvent& e : r->pending) {
        // Position is still the block's first frame here: an event at delta 10 in a block starting
        // at 512 is logged at 522.
        append(r->log, "event %lld %02x %02x %02x\n", static_cast<long long>(r->position + e.deltaFrames),
               e.midiData[0], e.midiData[1], e.midiData[2]);
        const bool noteOn = (e.midiData[0] & 0xF0) == 0x90 && e.midiData[2] > 0;
        // Velocity 64 gives 64 / 127, about 0.504. Two notes on one frame do not add up: the later
        // one overwrites. An event outside the block is logged but makes no impulse.
        if (noteOn && e.deltaFrames >= 0 && e.deltaFrames < frames) outputs[0][e.deltaFrames] = e.midiData[2] / 127.0f;
    }
    // Otherwise the next block would log and play the same events again, at shifted positions.
    r->pending.clear();
    r->position += frames;
}

// Values set here are neither kept nor logged, and getParameter reports 0 regardless; only text
// entries leave a trace.
void setParameter(vst::EffectRecord*, int32_t, float) {}
float getParameter(vst::EffectRecord*, int32_t) {
    return 0.0f;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) vst::EffectRecord* VSTPluginMain(vst::HostCallback host) {
    // Refuses before anything is allocated, so there is nothing to release.
    if (std::getenv("RECORDING_PLUGIN_REFUSE") != nullptr) return nullptr;
    auto* r = new Recorder;
    r->host = host;
    // No effect exists for the host yet, so it gets null and its callback must cope with that.
    r->hostVersion = host(nullptr, vst::hostOp::version, 0, 0, nullptr, 0.0f);
    vst::EffectRecord& e = r->record;
    e.magic = vst::kEffectMagic;
    e.dispatcher = &dispatcher;
    e.setParameter = &setParameter;
    e.getParameter = &getParameter;
    e.processReplacing = &process;
    e.numPrograms = 1;
    // Matches the index range accepted by getParamName, just as the two outputs match the buffers
    // process writes.
    e.numParams = 2;
    e.numOutputs = 2;
    e.flags = vst::kFlagReplacing | vst::kFlagInstrument;
    e.ioRatio = 1.0f;
    e.object = r;
    return &e;
}
