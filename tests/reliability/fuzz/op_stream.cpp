// The operation stream: the input is read as a sequence of host operations,
// each a tag byte followed by its arguments; a stream that ends early reads
// as zeros. Tag % 8:
//   0 request      opcode selector, index, value, opt, then the buffer the
//                  request takes (text buffers of the promised size, records,
//                  chunk bytes, event lists, vendor records)
//   1 write        parameter index and value
//   2 read         parameter index
//   3 block        frame count (-4..4096), input and output pointer layout
//   4 events       an event list of up to 1100 entries: MIDI with any bytes
//                  and offsets, other types, null entries
//   5 time         the host's time record (any doubles, flags and signature)
//   6 lifecycle    sample rate, block size, switch on or off
//   7 state        save the chunk, perhaps change a byte, load it back
// Every buffer is allocated at exactly the size the interface promises, so
// the address sanitizer sees any access beyond it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "fuzz_inputs.h"

namespace reliability {

namespace {

// Decodes the input from front to back with a single cursor. Past the end, reads give zeros and
// the cursor stays put, so callers need no length checks and a truncated operation still runs.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Each byte is read in its own statement: the order of operands is
    // unspecified, and every build must decode a stream the same way.
    uint16_t u16() {
        const uint16_t low = u8();
        // Low byte first, whatever the machine's own byte order: the bytes 34 12 give 0x1234.
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    uint32_t u32() {
        const uint32_t low = u16();
        // The cast comes before the shift because a uint16_t is promoted to int, and 0x8000
        // shifted left by 16 does not fit there.
        return low | (static_cast<uint32_t>(u16()) << 16);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { return floatFromBits(u32()); }
    double f64() {
        const uint64_t low = u32();
        const uint64_t bits = low | (static_cast<uint64_t>(u32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Writes all n bytes of out, with zeros once the input has run out.
    void bytes(uint8_t* out, size_t n) {
        for (size_t k = 0; k < n; ++k) out[k] = u8();
    }

private:
    // Borrowed, not copied: the input must outlive the reader.
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Picked by selector % 34, so adding, removing or moving an entry changes what existing corpus
// files decode to. 4, 44, 71 and 72 are here but not in kListed: a stream can reach them, and they
// must then answer 0.
constexpr int32_t kOpcodes[] = {2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 23, 24, 25, 26, 27, 29, 33,
                                34, 35, 44, 45, 47, 48, 49, 50, 51, 52, 56, 58, 71, 72, 77, 78, 79};
// The opcodes that may answer something other than 0; request() fails any other that does.
const std::set<int32_t> kListed = {2,  3,  5,  6,  7,  8,  10, 11, 12, 23, 24, 25, 26, 27, 29,
                                   33, 34, 35, 45, 47, 48, 49, 50, 51, 52, 56, 58, 77, 78, 79};
const float kRates[] = {1.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 1.41e6f, 0.0f, -1.0f, NAN, INFINITY};
const float kSpecialFloats[] = {NAN, -NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -0.0f, 1.5f, -0.2f};
const double kSpecialDoubles[] = {0.0, -0.0, NAN, INFINITY, -INFINITY, 1e308, -1e308, 5e-324, -1.0, 1e9};
const char* const kCanDo[] = {"receiveVstEvents",
                              "receiveVstMidiEvent",
                              "sendVstEvents",
                              "sendVstMidiEvent",
                              "receiveVstTimeInfo",
                              "MPE",
                              "zelMPESettings",
                              "bypass",
                              "offline",
                              ""};
// Bounds the rendering work of one input. A block that would pass the limit is skipped, while
// shorter ones after it may still run.
constexpr int64_t kMaxFramesPerInput = 200000;
constexpr size_t kMpeSettingsBytes = 64;  // the host's MPE settings record

// Text answers: the request's limit plus the terminating zero.
size_t textBufferSize(int32_t opcode) {
    // A result of 0 means the opcode takes no text buffer. request() relies on that twice: to
    // choose the buffer and to decide whether the answer needs a terminator.
    switch (opcode) {
        case vst::op::getProgramName:
        case vst::op::getProgramNameIndexed:
            return vst::kProgramNameChars + 1;
        case vst::op::getParamUnit:
        case vst::op::getParamDisplay:
        case vst::op::getParamName:
            return vst::kParamTextChars + 1;
        case vst::op::getEffectName:
            return vst::kEffectNameChars + 1;
        case vst::op::getVendorText:
        case vst::op::getProductText:
            return vst::kVendorTextChars + 1;
        default:
            return 0;
    }
}

// Runs all operations of one input on one instance, so each operation meets the state left by
// those before it. The handlers take their own arguments from in_, and one that reads a byte more
// or less shifts the meaning of everything after it.
class Stream {
public:
    Stream(EntryPoint entry, const uint8_t* data, size_t size) : synth_(entry, 16), in_(data, size) {}

    std::string run() {
        if (!synth_.valid()) return "no instance";
        // Each pass consumes at least the tag byte, so the loop ends for any input. The first
        // failure stops it, and finish() is then left out.
        for (step_ = 0; !in_.done() && failure_.empty(); ++step_) {
            switch (in_.u8() % 8) {
                case 0:
                    request();
                    break;
                case 1:
                    write();
                    break;
                case 2:
                    read();
                    break;
                case 3:
                    block();
                    break;
                case 4:
                    events();
                    break;
                case 5:
                    time();
                    break;
                case 6:
                    lifecycle();
                    break;
                default:
                    state();
                    break;
            }
        }
        if (failure_.empty()) finish();
        return failure_;
    }

private:
    void fail(const std::string& what) {
        // Keeps the first failure only. Steps count from 0, so a failure in finish() carries the
        // number of operations that were run.
        if (failure_.empty()) failure_ = "operation " + std::to_string(step_) + ": " + what;
    }

    int32_t index() {
        const uint8_t selector = in_.u8();
        // Small selectors give -5 to 54: 0 gives -5, 59 gives 54 and 60 starts again at -5. From
        // 200 on, the next four bytes can give any index.
        return selector < 200 ? selector % 60 - 5 : in_.i32();
    }
    float value() {
        const uint8_t selector = in_.u8();
        // Three classes: 0 to 1 in steps of 1/65535, a special value from the table, or any bit
        // pattern, NaNs included.
        if (selector < 160) return static_cast<float>(in_.u16()) / 65535.0f;
        if (selector < 220) return kSpecialFloats[in_.u8() % std::size(kSpecialFloats)];
        return in_.f32();
    }
    double anyDouble() {
        switch (in_.u8() % 3) {
            case 0:
                return in_.f64();
            case 1:
                // Covers -100 to about 3996 in steps of 1/16; a u16 of 1600 gives exactly 0.
                return static_cast<double>(in_.u16()) / 16.0 - 100.0;
            default:
                return kSpecialDoubles[in_.u8() % std::size(kSpecialDoubles)];
        }
    }

    void write() {
        // Taken in its own statement: with both calls as arguments of setParam, the compiler could
        // choose which one reads the stream first.
        const int32_t i = index();
        synth_.setParam(i, value());
    }

    void read() {
        const int32_t i = index();
        const float v = synth_.param(i);
        // The range test is written as a negation so that a NaN fails it too. An index outside the
        // parameters must read as 0.
        if (i >= 0 && i < kNumParams ? !(v >= 0.0f && v <= 1.0f) : v != 0.0f)
            fail("parameter " + std::to_string(i) + " reads " + std::to_string(v));
    }

    void request() {
        const uint8_t selector = in_.u8();
        // The table serves selectors 0 to 239; the top 16 take four more bytes as an opcode of any
        // value.
        int32_t opcode = selector < 0xF0 ? kOpcodes[selector % std::size(kOpcodes)] : in_.i32();
        if (opcode == vst::op::close) opcode = vst::op::open;  // the stream keeps its instance
        // Index, value and opt are read for every opcode, even where they go unused, so the bytes
        // ahead of the buffer always have the same layout.
        const int32_t idx = index();
        intptr_t val = in_.i32();
        const float opt = in_.f32();
        std::vector<uint8_t> buffer;
        void* ptr = nullptr;
        const uint8_t* chunkData = nullptr;
        if (size_t textSize = textBufferSize(opcode)) {
            // Filled with 0x55 rather than zeros, so that the fill cannot pass for a terminator
            // and an untouched buffer can be told from a written one below.
            buffer.assign(textSize, 0x55);
            ptr = buffer.data();
        } else if (opcode == vst::op::getInputPinProperties || opcode == vst::op::getOutputPinProperties) {
            buffer.assign(sizeof(vst::PinProperties), 0);
            ptr = buffer.data();
        } else if (opcode == vst::op::getParamProperties) {
            buffer.assign(sizeof(vst::ParamProperties), 0);
            ptr = buffer.data();
        } else if (opcode == vst::op::getChunk) {
            ptr = &chunkData;
        } else if (opcode == vst::op::setChunk) {
            // At most 2047 bytes. The length may be 0, and data() of an empty vector may be null.
            buffer.resize(in_.u16() % 2048);
            in_.bytes(buffer.data(), buffer.size());
            // The flag byte is read only when the buffer holds at least four bytes; an odd flag
            // then overwrites the first four.
            if (buffer.size() >= 4 && (in_.u8() & 1)) std::memcpy(buffer.data(), "ZELP", 4);
            // Replaces the value from the stream, so the length announced is the length allocated.
            val = static_cast<intptr_t>(buffer.size());
            ptr = buffer.data();
        } else if (opcode == vst::op::processEvents) {
            // events() builds and dispatches its own list; the index, value and opt read above are
            // dropped.
            events();
            return;
        } else if (opcode == vst::op::textToParam || opcode == vst::op::canDo) {
            const uint8_t length = in_.u8();
            if (opcode == vst::op::canDo && length < 128) {
                const char* question = kCanDo[length % std::size(kCanDo)];
                // The extra 1 copies the terminating zero along with the question.
                buffer.assign(question, question + std::strlen(question) + 1);
            } else {
                // Between 1 and 64 bytes with the last one zero: a length byte of 63 gives 64, and
                // 64 gives 1, an empty text.
                buffer.resize(length % 64 + 1u);
                in_.bytes(buffer.data(), buffer.size() - 1);
                buffer.back() = 0;
            }
            ptr = buffer.data();
        } else if (opcode == vst::op::vendorSpecific) {
            vendor(idx, val);
            return;
        } else if (in_.u8() & 1) {
            // Opcodes without a buffer of their own get either null or 1024 zero bytes.
            buffer.assign(1024, 0);
            ptr = buffer.data();
        }
        const intptr_t answer = synth_.dispatch(opcode, idx, val, ptr, opt);
        if (answer != 0 && kListed.count(opcode) == 0)
            fail("unlisted opcode " + std::to_string(opcode) + " answered " + std::to_string(answer));
        // A first byte still at 0x55 counts as no text written, which is allowed. Otherwise a zero
        // must lie within the buffer.
        if (textBufferSize(opcode) != 0 && buffer[0] != 0x55 && std::memchr(buffer.data(), 0, buffer.size()) == nullptr)
            fail("opcode " + std::to_string(opcode) + " left its text unterminated");
        if (opcode == vst::op::getChunk && answer > 0 && chunkData == nullptr)
            fail("get chunk answered " + std::to_string(answer) + " without data");
    }

    // 'ZEls' and 'MPEs' with the records they take, or any other code.
    void vendor(int32_t idx, intptr_t val) {
        const uint8_t which = in_.u8() % 3;
        const int32_t code = which == 0 ? vst::kVendorDescriptor : (which == 1 ? vst::kVendorMpeSettings : idx);
        // Gives 0 to 4. With the descriptor code, 1 to 3 have branches of their own below, while 0
        // and 4 end in the last one with null or a plain buffer.
        const intptr_t sub = which == 2 ? val : in_.u8() % 5;
        std::vector<uint8_t> buffer;
        const char* text = nullptr;
        void* ptr = nullptr;
        if (code == vst::kVendorDescriptor && sub == 1) {
            ptr = &text;
        } else if (code == vst::kVendorDescriptor && sub == 2) {
            const int32_t kCounts[] = {kNumParams, kNumParams - 1, kNumParams + 1, 0, -1};
            const uint8_t pick = in_.u8();
            // Picks 0 to 4 choose counts at and around the right one, zero and a negative; from 5
            // on, the byte is the count itself.
            const int32_t count = pick < 5 ? kCounts[pick] : pick;
            // The larger of the two counts sets the size, so a count of 0 or -1 still comes with
            // room for kNumParams floats, and no negative number reaches the cast.
            buffer.resize(4 + 4 * static_cast<size_t>(std::max(count, kNumParams)));
            std::memcpy(buffer.data(), &count, 4);
            for (size_t k = 4; k + 4 <= buffer.size(); k += 4) {
                // The scaling takes ordinary values up to 100; the other half of the selectors
                // gives any bit pattern.
                const float v = in_.u8() < 128 ? value() * 100.0f : in_.f32();
                std::memcpy(buffer.data() + k, &v, 4);
            }
            ptr = buffer.data();
        } else if (code == vst::kVendorDescriptor && sub == 3) {
            buffer.resize(4 * kNumParams);
            ptr = buffer.data();
        } else if (code == vst::kVendorMpeSettings) {
            buffer.resize(kMpeSettingsBytes);
            in_.bytes(buffer.data(), buffer.size());
            ptr = buffer.data();
        } else if (in_.u8() & 1) {
            buffer.assign(1024, 0);
            ptr = buffer.data();
        }
        const intptr_t answer = synth_.dispatch(vst::op::vendorSpecific, code, sub, ptr, 0.0f);
        // The null test must come first, since strlen may not be given a null pointer.
        if (code == vst::kVendorDescriptor && sub == 1 && answer > 0 &&
            (text == nullptr || static_cast<intptr_t>(std::strlen(text)) != answer))
            fail("the descriptor's length is not its answer");
    }

    void events() {
        const size_t count = in_.u16() % (kMaxHostEvents + 1);
        // Sized once, before any address is taken: growing the vector later would leave the
        // pointers in the list dangling.
        std::vector<vst::MidiEvent> records(count);
        std::vector<uint8_t> list(vst::kEventListPointersOffset + count * sizeof(vst::Event*));
        auto** pointers = reinterpret_cast<vst::Event**>(list.data() + vst::kEventListPointersOffset);
        for (size_t k = 0; k < count; ++k) {
            vst::MidiEvent& e = records[k];
            const uint8_t kind = in_.u8();
            // A null entry still has its record decoded below, so it uses up as many bytes as a
            // MIDI entry of the same kind range.
            pointers[k] = kind % 16 == 0 ? nullptr : reinterpret_cast<vst::Event*>(&e);
            if (kind % 16 == 1) {  // another type, any contents
                in_.bytes(reinterpret_cast<uint8_t*>(&e), sizeof e);
                continue;
            }
            // Usually -100 to 4899, so offsets fall before a block, inside it and past its end.
            // Kinds from 240 on allow any offset.
            const int32_t frame = kind < 240 ? in_.u16() % 5000 - 100 : in_.i32();
            uint8_t bytes[3];
            in_.bytes(bytes, 3);
            if (kind & 0x10) bytes[0] |= 0x80;  // mostly real status bytes
            e = hostkit::midiEvent(frame, bytes[0], bytes[1], bytes[2]);
        }
        const auto numEvents = static_cast<int32_t>(count);
        std::memcpy(list.data(), &numEvents, sizeof numEvents);
        intptr_t answer;
        {
            // The scope encloses only the plug-in call; the vectors above are allocated before it
            // opens.
            RealtimeScope realtime;
            answer = synth_.dispatch(vst::op::processEvents, 0, 0, list.data());
        }
        // The answer must be 1 for every list, an empty one and one made of null entries included.
        if (answer != 1) fail("process events answered " + std::to_string(answer));
    }

    void block() {
        // A u16 of 0 gives -4, 4 gives 0 and 4100 gives 4096.
        const int32_t frames = static_cast<int32_t>(in_.u16() % 4101) - 4;
        const uint8_t layout = in_.u8();
        // Stands after both reads, so a skipped block consumes the same three bytes as a rendered
        // one.
        if (frames > 0 && framesRendered_ + frames > kMaxFramesPerInput) return;
        const size_t length = frames > 0 ? static_cast<size_t>(frames) : 1;
        // With NaN as the fill, a sample the plug-in leaves unwritten cannot pass for silence.
        // Blocks of 0 or fewer frames get one sample of 7.0 per channel instead, a mark that must
        // still be there afterwards.
        std::vector<float> left(length, frames > 0 ? NAN : 7.0f), right(length, frames > 0 ? NAN : 7.0f);
        std::vector<float> inLeft(length, 0.25f), inRight(length, -0.25f);
        // Outputs: a stereo pair, one buffer for both channels, or a null
        // second channel. Inputs: none, the outputs themselves, or their own.
        const uint8_t outputLayout = (layout / 3) % 3;
        float* outputs[2] = {left.data(),
                             outputLayout == 0 ? right.data() : (outputLayout == 1 ? left.data() : nullptr)};
        float* separate[2] = {inLeft.data(), inRight.data()};
        // Layout 4 gives 4 / 3 = 1 and 4 % 3 = 1: one buffer for both outputs, which are also the
        // inputs. Layout 8 gives a null second output with separate inputs.
        float** inputs = layout % 3 == 0 ? nullptr : (layout % 3 == 1 ? outputs : separate);
        {
            RealtimeScope realtime;
            synth_.effect()->processReplacing(synth_.effect(), inputs, outputs, frames);
        }
        if (frames <= 0) {
            if (left[0] != 7.0f || right[0] != 7.0f) fail("a block of " + std::to_string(frames) + " frames wrote");
            return;
        }
        framesRendered_ += frames;
        // Only the separate pair has a second channel to check; in the other layouts that pointer
        // repeats the first or is null.
        if (const BadSample bad = findBadSample(outputs, outputLayout == 0 ? 2 : 1, frames))
            fail("block of " + std::to_string(frames) + " (output layout " + std::to_string(outputLayout) +
                 "): " + bad.describe());
    }

    void time() {
        hostkit::Host& host = synth_.host;
        // The record below is filled whatever this bit says, so the bytes consumed do not depend
        // on it.
        host.answerTime = in_.u8() & 1;
        vst::TimeInfo& t = host.time;
        t.samplePos = anyDouble();
        t.sampleRate = anyDouble();
        t.nanoSeconds = anyDouble();
        t.ppqPos = anyDouble();
        t.tempo = anyDouble();
        t.barStartPos = anyDouble();
        t.cycleStartPos = anyDouble();
        t.cycleEndPos = anyDouble();
        // Two different bytes: the first chooses the form, the second gives 0 to 16, so a zero in
        // the signature is common.
        t.timeSigNumerator = in_.u8() < 200 ? in_.u8() % 17 : in_.i32();
        t.timeSigDenominator = in_.u8() < 200 ? in_.u8() % 17 : in_.i32();
        t.smpteOffset = in_.i32();
        t.smpteFrameRate = in_.i32();
        t.samplesToNextClock = in_.i32();
        t.flags = in_.u8() < 128 ? static_cast<int32_t>(in_.u16()) : in_.i32();
    }

    void lifecycle() {
        switch (in_.u8() % 4) {
            case 0: {
                const uint8_t selector = in_.u8();
                synth_.setRate(selector < 200 ? kRates[selector % std::size(kRates)] : in_.f32());
                break;
            }
            case 1:
                // block() chooses its frame counts without regard to this value, so a block may be
                // longer than the size announced here.
                synth_.dispatch(vst::op::setBlockSize, 0, in_.u8() < 200 ? in_.u16() : in_.i32());
                break;
            case 2:
                // Nothing records the current state, so a stream may switch on twice in a row or
                // render while switched off.
                synth_.dispatch(vst::op::switchOnOff, 0, 1);
                break;
            default:
                synth_.dispatch(vst::op::switchOnOff, 0, 0);
                break;
        }
    }

    void state() {
        std::vector<uint8_t> chunk = synth_.chunk();
        // Besides reporting the failure, this keeps the remainder by chunk.size() below from
        // dividing by zero.
        if (chunk.empty()) return fail("get chunk gave nothing");
        if (in_.u8() & 1) {
            const size_t offset = in_.u16() % chunk.size();
            chunk[offset] = in_.u8();
        }
        const intptr_t answer = synth_.loadChunk(chunk);
        // A refusal is as good as an acceptance here, even for an unchanged chunk; what the load
        // did to the values is left to read() and finish().
        if (answer != 0 && answer != 1) fail("set chunk answered " + std::to_string(answer));
    }

    // Whatever the stream did, the instance still holds sound values and
    // plays a note within the bound.
    void finish() {
        // The stored values are checked before the note, so bad state is reported as such and not
        // as bad sound.
        if (const int32_t cell = badCell(synth_); cell >= 0)
            return fail("parameter " + std::to_string(cell) + " holds " + std::to_string(synth_.param(cell)));
        if (badChunkFloat(synth_.chunk()) >= 0) return fail("the saved chunk holds a non-finite value");
        synth_.noteOn(0, 64, 100);
        for (int32_t block = 0; block < 2; ++block)
            if (const BadSample bad = synth_.render(512)) return fail("final block: " + bad.describe());
    }

    Synth synth_;
    Reader in_;
    int64_t step_ = 0;
    // Counts only the frames of block(); the two final blocks of finish() are outside the limit.
    int64_t framesRendered_ = 0;
    std::string failure_;
};

}  // namespace

std::string runOpStream(EntryPoint entry, const uint8_t* data, size_t size) {
    // A new instance for each input, so a failing input can be replayed alone.
    return Stream(entry, data, size).run();
}

}  // namespace reliability
