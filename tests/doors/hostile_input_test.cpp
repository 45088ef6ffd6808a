// What a careless or broken LV2 host may hand the door: each hostile take
// must render exactly what its well-behaved twin renders (a NaN control is
// no change, an out-of-range one is the range's end, junk in the sequence is
// skipped, past 1024 events the rest is dropped, an unconnected port is not
// read), and the output stays finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "doors/door_render.h"

namespace {

// Renders each case twice through play, once with the hostile script and once with its twin, and
// compares the two recordings. A script is called once before activation and then ahead of each of
// the 12 blocks, so it can alter controls, port connections and the event sequence at a chosen
// moment. Both scripts of a case play the same phrase, so a difference in the audio comes from
// what else they do. A final test leaves rendering aside and checks when an instance can be
// created at all.
constexpr int32_t kBlock = 256;
constexpr int32_t kBlocks = 12;
// Below any block number, since blocks run from 0 to 11, so a script can tell the set-up call
// apart and phrase adds nothing for it.
constexpr int32_t kBeforeActivation = -1;

// Called with kBeforeActivation, then before every run with the block's
// number; fills the sequence and may change controls or connections.
using Script = std::function<void(doors::Lv2Take&, int32_t block)>;

doors::Audio play(const Script& script) {
    doors::Take take;
    take.block = kBlock;
    doors::Lv2Take lv2(take);
    EXPECT_TRUE(lv2.valid());
    // EXPECT_TRUE only records the failure, so the early return is what keeps an invalid instance
    // from being activated.
    if (!lv2.valid()) return {};
    script(lv2, kBeforeActivation);
    lv2.instance().activate();
    doors::Audio audio;
    for (int32_t b = 0; b < kBlocks; ++b) {
        // Clearing ahead of the script drops the last block's events and anything added before
        // activation; otherwise the chord of block 0 would be sent again in later blocks.
        lv2.sequence().clear();
        script(lv2, b);
        lv2.run(kBlock, audio);
    }
    return audio;
}

// A short phrase: a chord in block 0, a release in block 6.
void phrase(lv2host::Sequence& sequence, int32_t block) {
    if (block == 0) {
        sequence.midi(0, 0x90, 60, 100);
        sequence.midi(10, 0x90, 67, 90);
    }
    if (block == 6) sequence.midi(5, 0x80, 60, 0);
}

void connectControls(doors::Lv2Take& take, bool connected) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(doors::table().numParams()); ++i)
        take.instance().connect(lv2door::kFirstParamPort + i,
                                connected ? &take.control(doors::table().params[i].id.c_str()) : nullptr);
}

struct Case {
    const char* name;
    Script hostile;
    Script twin;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const std::vector<Case> kCases = {
    {"NaN controls change nothing",
     [](doors::Lv2Take& t, int32_t b) {
         if (b == kBeforeActivation) t.control("drive") = kNaN;
         if (b == 2) t.control("volume") = kNaN;
         if (b == 3) t.control("attack") = kNaN;
         phrase(t.sequence(), b);
     },
     [](doors::Lv2Take& t, int32_t b) { phrase(t.sequence(), b); }},
    {"out-of-range and infinite controls clamp to the range",
     [](doors::Lv2Take& t, int32_t b) {
         // Each twin value is the end that the hostile one overshoots: volume stops at 6, voices
         // at 1, layout at 2 and release at 5000.
         if (b == 0) {
             t.control("volume") = kInf;
             t.control("voices") = -1e30f;
             t.control("layout") = 7.0f;
             t.control("release") = 1e9f;
         }
         phrase(t.sequence(), b);
     },
     [](doors::Lv2Take& t, int32_t b) {
         if (b == 0) {
             t.control("volume") = 6.0f;
             t.control("voices") = 1.0f;
             t.control("layout") = 2.0f;
             t.control("release") = 5000.0f;
         }
         phrase(t.sequence(), b);
     }},
    {"zero-frame runs are no runs",
     [](doors::Lv2Take& t, int32_t b) {
         if (b == kBeforeActivation) return;
         phrase(t.sequence(), b);
         t.instance().run(0);  // the events stay for the real run
     },
     [](doors::Lv2Take& t, int32_t b) { phrase(t.sequence(), b); }},
    {"non-MIDI atoms, empty and system-exclusive messages are skipped",
     [](doors::Lv2Take& t, int32_t b) {
         lv2host::Sequence& s = t.sequence();
         const float number = 0.5f;
         const uint8_t sysex[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
         const uint32_t notAPosition[2] = {0, s.floatType()};  // an object of another type
         s.add(0, s.floatType(), &number, sizeof number);
         s.add(0, s.midiType(), nullptr, 0);
         s.add(1, s.midiType(), sysex, sizeof sysex);
         s.add(2, s.objectType(), notAPosition, sizeof notAPosition);
         phrase(s, b);
     },
     [](doors::Lv2Take& t, int32_t b) { phrase(t.sequence(), b); }},
    {"past 1024 events the rest of the run is dropped",
     [](doors::Lv2Take& t, int32_t b) {
         phrase(t.sequence(), b);
         if (b != 0) return;
         // The phrase has put 2 events in block 0, so 1022 controllers bring the count to exactly
         // 1024 and the 600 notes after them must go unheard.
         for (int i = 0; i < 1022; ++i) t.sequence().midi(i % kBlock, 0xB0, 1, static_cast<uint8_t>(i % 128));
         for (int i = 0; i < 600; ++i) t.sequence().midi(i % kBlock, 0x90, static_cast<uint8_t>(30 + i % 60), 127);
     },
     [](doors::Lv2Take& t, int32_t b) {
         phrase(t.sequence(), b);
         if (b != 0) return;
         for (int i = 0; i < 1022; ++i) t.sequence().midi(i % kBlock, 0xB0, 1, static_cast<uint8_t>(i % 128));
     }},
    {"a record longer than the sequence ends the walk",
     [](doors::Lv2Take& t, int32_t b) {
         phrase(t.sequence(), b);
         if (b != 0) return;
         // The size is overwritten only after the next note is in place, so there is a record
         // behind the broken one that the walk must not reach. Neither note 72 nor note 76 may
         // sound.
         const uint32_t broken = t.sequence().midi(20, 0x90, 72, 127);
         t.sequence().midi(30, 0x90, 76, 127);
         t.sequence().claimBodySize(broken, 1u << 30);
     },
     [](doors::Lv2Take& t, int32_t b) { phrase(t.sequence(), b); }},
    {"unconnected controls keep their values until connected",
     [](doors::Lv2Take& t, int32_t b) {
         if (b == kBeforeActivation) {
             connectControls(t, false);
             t.control("volume") = -20.0f;  // not read while unconnected
         }
         // The volume set earlier starts to count here, so the twin changes its own volume at
         // block 3 and not before.
         if (b == 3) connectControls(t, true);
         phrase(t.sequence(), b);
     },
     [](doors::Lv2Take& t, int32_t b) {
         if (b == 3) t.control("volume") = -20.0f;
         phrase(t.sequence(), b);
     }},
    {"an unconnected atom input is an empty one",
     [](doors::Lv2Take& t, int32_t b) {
         phrase(t.sequence(), b);
         // The phrase has no event in block 3, so only the extra note is lost while the port is
         // null. The port is back by block 4, in time for the release in block 6.
         if (b == 3) {
             t.instance().connect(lv2door::kPortControl, nullptr);
             t.sequence().midi(0, 0x90, 80, 127);
         }
         if (b == 4) t.instance().connect(lv2door::kPortControl, t.sequence().data());
     },
     [](doors::Lv2Take& t, int32_t b) { phrase(t.sequence(), b); }},
};

bool finite(const doors::Audio& audio) {
    for (const float s : audio)
        if (!std::isfinite(s)) return false;
    return true;
}

TEST(HostileLv2Input, RendersWhatTheWellBehavedTwinRenders) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const doors::Audio hostile = play(c.hostile);
        const doors::Audio twin = play(c.twin);
        EXPECT_TRUE(finite(hostile));
        // Without a twin that really sounds, two silent renders would match and the case would
        // prove nothing.
        EXPECT_GT(doors::energy(twin), 1.0);
        EXPECT_TRUE(doors::sameBits(hostile, twin));
    }
}

TEST(HostileLv2Input, NoInstanceWithoutTheUridMapOrAUsableRate) {
    lv2host::Module module(BRISVANE_LV2_BINARY_PATH);
    ASSERT_NE(module.descriptor(), nullptr);
    EXPECT_STREQ(module.descriptor()->URI, lv2door::kPluginUri);
    EXPECT_FALSE(lv2host::Instance(module, 48000.0, std::vector<const LV2_Feature*>{}).valid());
    lv2host::UridMap map;
    // Zero, negative, infinite and NaN rates are refused; the last line repeats the call with
    // 48000 to show that the rate was the reason.
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(lv2host::Instance(module, rate, map).valid()) << rate;
    EXPECT_TRUE(lv2host::Instance(module, 48000.0, map).valid());
}

}  // namespace
