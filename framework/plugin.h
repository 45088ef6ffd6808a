// zel::Plugin: the format-neutral base of a plug-in. It owns identity,
// capabilities, the parameters and their value cells, programs, the
// prepare/reset bookkeeping, the MIDI queues and the buffers for texts handed
// to the host. A concrete plug-in derives from it, adds its parameters in its
// constructor and overrides prepare, reset, process and displayOverride.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/param_spec.h"
#include "framework/process_context.h"

// The VST door's records, opaque here: the framework only keeps the
// pointers the door hands it.
namespace vst {
struct EffectRecord;
struct TimeInfo;
using HostCallback = intptr_t (*)(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
}  // namespace vst

namespace zel {

using vst::EffectRecord;
using vst::HostCallback;

// One normalized parameter value (0..1). Written by host threads, read by the
// audio thread once per block; relaxed atomics keep that race-free and still
// compile to a plain 32-bit load and store.
struct ParamCell {
    std::atomic<float> value{0.0f};
    float load() const { return value.load(std::memory_order_relaxed); }
    void store(float v) { value.store(v, std::memory_order_relaxed); }
};
static_assert(std::atomic<float>::is_always_lock_free, "parameter cells must be lock-free");

struct Program {
    std::string name;
    std::vector<float> values;  // plain values in parameter index order
};

// The host's 64-byte MPE settings record (all fields little-endian int32).
struct MpeSettings {
    int32_t recordSize;
    int32_t recordVersion;
    int32_t enabled;
    int32_t upperZone;
    int32_t firstMemberChannel;
    int32_t lastMemberChannel;
    int32_t pitchBendRange;
    int32_t reserved[9];
};
static_assert(sizeof(MpeSettings) == 64, "MPE settings record");

// paramRoles entries that carry behaviour.
enum ParamRole : int32_t {
    kRoleMpeFollower = 0,
    kRoleMpeEnabled = 1,
    kRoleMpeZone = 2,
    kRoleMpeMemberCount = 3,
    kRoleMpeBendRange = 4,
    kNumParamRoles = 19,
};

constexpr int32_t kMaxEvents = 1024;

// Writes "[plugin] ", the formatted message and a newline to stderr.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Plugin {
public:
    Plugin();
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // --- Virtual operations, in slot order ---------------------------------
    virtual void prepare(double sampleRate, int32_t maxBlockSize);                    // audio thread or switch-on
    virtual void reset();                                                             // audio thread or switch-on
    virtual void process(ProcessContext& context) = 0;                                // audio thread
    virtual void parameterChanged(int32_t index, float plainValue);                   // any thread
    virtual void writeExtraState(std::vector<uint8_t>& out);                          // any thread
    virtual void readExtraState(const uint8_t* data, uint32_t size);                  // any thread
    virtual bool displayOverride(int32_t index, std::string& out, float plainValue);  // any thread

    // --- Parameters (creation only) -----------------------------------------
    int32_t addParameter(const ParamSpec& spec);
    int32_t numParams() const { return static_cast<int32_t>(params.size()); }

    // --- Parameters (any thread) ---------------------------------------------
    // Every write path funnels into setNormalized: clamp, store, notify. A NaN
    // changes nothing and answers false.
    bool setNormalized(int32_t index, float normalized);
    // A NaN plain value changes nothing and answers false, for every kind
    // (the Bool mapping alone would read it as off).
    bool setParameterPlain(int32_t index, float plainValue);
    bool textToValue(int32_t index, const char* text);
    std::string getParameterDisplay(int32_t index);
    float paramValue(int32_t index) const { return paramValues[static_cast<size_t>(index)]->load(); }
    float paramPlain(int32_t index) const {
        return normalizedToPlain(params[static_cast<size_t>(index)], paramValue(index));
    }
    // Grows with every stored value, after the store: the audio thread
    // derives settings again only when it differs from the count it saw.
    uint32_t parameterWrites() const { return paramWrites.load(std::memory_order_acquire); }

    // --- Programs (any thread) -----------------------------------------------
    int32_t numProgramsReported() const { return programs.empty() ? 1 : static_cast<int32_t>(programs.size()); }
    void setProgram(int32_t index);
    // Name of program `index`, or of the current program when index < 0.
    // Answers false for an index that names no program.
    bool programName(int32_t index, std::string& out) const;
    std::string currentProgramName() const;

    // --- State chunk (any thread) --------------------------------------------
    // Builds chunkBuffer and answers its size; the pointer stays valid until
    // the next call.
    int32_t getChunk(const uint8_t** data);
    bool setChunk(const uint8_t* data, intptr_t size);

    // --- Vendor requests (any thread) ----------------------------------------
    int32_t descriptorRequest(intptr_t subCommand, void* data);
    int32_t mpeRequest(intptr_t subCommand, void* data);
    int32_t getMpeSettings(MpeSettings* record);
    int32_t setMpeSettings(MpeSettings* record);
    void setRoleParameter(int32_t index, float plainValue);
    bool hasMpe() const { return paramRoles[kRoleMpeEnabled] >= 0; }

    // --- Lifecycle -----------------------------------------------------------
    void resume();                    // switch-on: host thread
    void setSampleRate(double rate);  // any thread
    void setBlockSize(int32_t size);  // any thread
    void requestReset() { resetPending.store(true, std::memory_order_release); }

    // --- Audio thread --------------------------------------------------------
    // Appends one MIDI message to inEvents; false when the queue is full.
    bool queueEvent(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2);
    void queueEvents(const void* hostEventList);
    void processBlock(float** inputs, float** outputs, int32_t numFrames);

    // --- Requests to the host (skipped while the host link is missing) -------
    bool hostLinked() const { return hostCallback != nullptr && effect != nullptr; }
    void requestDisplayUpdate();                            // audio thread
    void requestAutomate(int32_t index, float normalized);  // any thread
    const vst::TimeInfo* requestTimeInfo();                 // audio thread
    void sendOutgoingEvents();                              // audio thread

    // --- Fields, in declaration order ----------------------------------------
    EffectRecord* effect = nullptr;
    HostCallback hostCallback = nullptr;
    const char* name = "";
    const char* vendor = "";
    int32_t uniqueId = 0;
    int32_t version = 1;
    bool isInstrument = false;
    int32_t numInputs = 0;
    int32_t numOutputs = 2;
    bool receivesMidi = false;
    bool producesMidi = false;
    int32_t initialDelay = 0;
    int32_t tailSize = 0;
    std::vector<ParamSpec> params;
    std::vector<std::unique_ptr<ParamCell>> paramValues;
    std::atomic<uint32_t> paramWrites{0};
    std::vector<Program> programs;
    std::array<int32_t, kNumParamRoles> paramRoles;
    int32_t currentProgram = 0;
    // Written by the dispatcher from any host thread, read by the audio thread.
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int32_t> blockSize{128};
    std::atomic<bool> prepared{false};
    std::atomic<bool> resetPending{false};
    std::vector<uint8_t> chunkBuffer;
    std::string descriptorText;
    std::array<TimedEvent, kMaxEvents> inEvents{};
    int32_t inEventCount = 0;
    std::array<TimedEvent, kMaxEvents> outEvents{};
    int32_t outEventCount = 0;
};

}  // namespace zel
