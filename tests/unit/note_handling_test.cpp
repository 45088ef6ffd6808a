// Note handling and voice allocation: slots, stealing, the tail hand-off,
// pedal, all-notes-off and the controller values, driven event by event
// without rendering.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/brisvane.h"
#include "engine/param_index.h"

namespace {

using brisvane::Brisvane;
using brisvane::EnvStage;
using brisvane::NoteSlot;
using brisvane::Voice;

// Feeds MIDI events straight into the synth and inspects its slots, voices and controller values
// after each one. Slot k belongs to main voice k (0 to 7), while voices 8 to 15 form the tail pool
// that lets stolen notes fade. Nothing is rendered, so envelopes do not advance by themselves:
// tests write levels and positions by hand, and a position that keeps its value proves that a
// stage was not restarted. Stealing is forced by lowering maxNotes, and loops call reset() to
// start again from empty slots and a fresh order count.
class NoteHandlingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rate fixes expected step sizes: a 4 ms fade is 0.004 * 32000 = 128 samples.
        synth->setSampleRate(32000.0);
        synth->resume();
    }

    // The casts keep all eight bits, so tests can also send data bytes above 127.
    void midi(int32_t status, int32_t data1, int32_t data2 = 0) {
        synth->handleMidiEvent(zel::TimedEvent{0, static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                                               static_cast<uint8_t>(data2), 3});
    }
    void on(int32_t note, int32_t velocity = 100) { midi(0x90, note, velocity); }
    void off(int32_t note) { midi(0x80, note); }
    void pedal(bool down) { midi(0xB0, 64, down ? 127 : 0); }

    const NoteSlot& slot(int32_t k) const { return synth->noteSlots[static_cast<size_t>(k)]; }
    Voice& voice(int32_t k) { return synth->voices[static_cast<size_t>(k)]; }
    // Gives every sounding main voice an audible level, as rendering would.
    void sound(float level = 0.5f) {
        // A new note has level 0 until something renders it. Without this, a stolen voice would
        // count as silent and be cut instead of moving to the tail pool.
        for (int32_t k = 0; k < brisvane::kNumMainVoices; ++k)
            if (brisvane::envActive(voice(k).env)) voice(k).env.level = level;
    }
    // A free slot reads as -1.
    std::vector<int32_t> slotNotes() const {
        std::vector<int32_t> notes;
        for (const NoteSlot& s : synth->noteSlots) notes.push_back(s.note);
        return notes;
    }

    std::unique_ptr<Brisvane> synth = std::make_unique<Brisvane>();
};

TEST_F(NoteHandlingTest, NoteOnFillsTheLowestFreeSlotAndStartsItsVoice) {
    // Leftovers from an earlier note: the start must clear the sync and sub phases and the
    // envelope, but let fmPhase run on.
    voice(0).syncPhase = voice(0).subPhase = 0.7f;
    voice(0).fmPhase = 0.3f;
    voice(0).env.level = 0.9f;
    synth->notePressure[60] = 0.5f;
    midi(0x93, 60, 127);  // channel 4: channels are ignored

    const NoteSlot& first = slot(0);
    EXPECT_EQ(first.note, 60);
    EXPECT_EQ(first.velocity, 127);
    EXPECT_EQ(first.tag, 0);
    // A sum of 2 means both flags are set, as each is 0 or 1.
    EXPECT_EQ(first.active + first.keyDown, 2);
    EXPECT_EQ(first.sustained, 0);
    EXPECT_EQ(first.order, 1u);
    EXPECT_EQ(synth->lastNote, 60);
    EXPECT_EQ(voice(0).note, 60);
    EXPECT_EQ(voice(0).syncPhase + voice(0).subPhase, 0.0f);
    EXPECT_EQ(voice(0).fmPhase, 0.3f);
    EXPECT_EQ(voice(0).env.state, EnvStage::Attack);
    EXPECT_EQ(voice(0).env.pos, 0.0);
    EXPECT_EQ(voice(0).env.level + voice(0).env.startLevel, 0.0f);
    EXPECT_EQ(synth->notePressure[60], 0.0f);

    on(64, 1);
    EXPECT_EQ(slot(1).note, 64);
    EXPECT_EQ(slot(1).order, 2u);
    EXPECT_EQ(voice(0).velocityGain, 1.0f);
    // Velocity scales the gain from 0.25 up to 1.0; velocity 1 gives about 0.256, so the softest
    // note is still heard.
    EXPECT_EQ(voice(1).velocityGain, 0.25f + 0.75f * (1.0f / 127.0f));

    synth->reset();
    on(50);
    EXPECT_EQ(slot(0).order, 1u);
    EXPECT_EQ(slotNotes(), (std::vector<int32_t>{50, -1, -1, -1, -1, -1, -1, -1}));
}

// A note-on with velocity 0 is a note-off in MIDI, so it must behave like status 0x80 on whatever
// channel it comes.
TEST_F(NoteHandlingTest, NoteEndsWhicheverWayAndChannelItArrives) {
    struct Case {
        int32_t status;
        int32_t velocity;
    };
    for (const Case& c : {Case{0x80, 0}, Case{0x8F, 64}, Case{0x90, 0}, Case{0x9F, 0}}) {
        SCOPED_TRACE(c.status);
        synth->reset();
        on(60);
        sound(0.4f);
        midi(c.status, 60, c.velocity);
        EXPECT_EQ(slot(0).keyDown, 0);
        EXPECT_EQ(slot(0).active, 1);  // counted until the release has ended
        EXPECT_EQ(voice(0).env.state, EnvStage::Release);
        // The release starts from the level reached so far, which avoids a jump in the sound.
        EXPECT_EQ(voice(0).env.startLevel, 0.4f);

        // A second note-off finds no held slot and restarts nothing.
        voice(0).env.pos = 0.5;
        off(60);
        EXPECT_EQ(voice(0).env.pos, 0.5);
    }
    off(99);  // never started
    EXPECT_EQ(synth->activeSlotCount(), 1);
}

TEST_F(NoteHandlingTest, SameKeyTwiceIsEndedOldestFirst) {
    on(60);
    on(60);
    off(60);
    EXPECT_EQ(slot(0).keyDown, 0);
    EXPECT_EQ(slot(1).keyDown, 1);
    // Only a slot whose key is still down is found, so the released slot 0 is passed over. The
    // second argument is the tag: -1 accepts any, 0 is what these notes carry, and 5 matches none.
    EXPECT_EQ(synth->findNoteSlot(60, -1), 1);
    EXPECT_EQ(synth->findNoteSlot(60, 0), 1);
    EXPECT_EQ(synth->findNoteSlot(60, 5), -1);
    off(60);
    EXPECT_EQ(slot(1).keyDown, 0);
    EXPECT_EQ(synth->findNoteSlot(60, -1), -1);
}

TEST_F(NoteHandlingTest, StartPhasesFollowTheSyncMode) {
    synth->unisonCount = 4;
    synth->syncSkew = 1.0f;
    for (const brisvane::SyncMode mode : {brisvane::kSyncNote, brisvane::kSyncLoop}) {
        synth->syncMode = mode;
        on(60);
        // With full skew the four unison voices are spread evenly over one cycle: 0, 0.25, 0.5,
        // 0.75, and then again, so i = 6 starts at 0.5.
        for (int32_t i = 0; i < brisvane::kMaxUnison; ++i)
            EXPECT_EQ(voice(0).phase[static_cast<size_t>(i)], 0.25f * static_cast<float>(i % 4)) << i;
        off(60);
        synth->reset();
    }
    synth->syncSkew = 0.0f;
    on(60);
    for (float phase : voice(0).phase) EXPECT_EQ(phase, 0.0f);

    // Free: sixteen draws from the shared generator, which moves on.
    synth->syncMode = brisvane::kSyncFree;
    // A copy of the generator state, taken before the note, lets the test replay the same draws in
    // the same order.
    uint32_t x = synth->rngState;
    on(61);
    // The shift leaves 24 bits, which a float holds exactly; scaled by 2^-24 they fall in 0 up to,
    // but not including, 1.
    for (float phase : voice(1).phase) EXPECT_EQ(phase, static_cast<float>(brisvane::xorshift32(x) >> 8) * 0x1p-24f);
    EXPECT_EQ(synth->rngState, x);
}

TEST_F(NoteHandlingTest, NoteStartRestartsLfosOnlyInNoteModes) {
    using namespace brisvane;
    for (const LfoMode mode : {kLfoModeFree, kLfoModeNote, kLfoModeSync, kLfoModeSyncNote}) {
        SCOPED_TRACE(mode);
        synth->lfoMode = mode;
        // A nonzero phase tells a restart, which gives 0, from an LFO that was left running.
        for (brisvane::Lfo& lfo : synth->lfos) lfo.phase = 0.6f;
        on(60 + mode);
        const bool restarted = mode == kLfoModeNote || mode == kLfoModeSyncNote;
        for (const brisvane::Lfo& lfo : synth->lfos) EXPECT_EQ(lfo.phase, restarted ? 0.0f : 0.6f);
    }
}

// Releasing and sustained notes form one group, and its oldest member goes first. Held keys are
// taken only when that group is empty. In the last case 63 is releasing with order 4 and 60 is
// sustained with order 1, so slot 0 is the victim.
TEST_F(NoteHandlingTest, StealingPrefersTheOldestReleasedNote) {
    // Four notes 60..63 in slots 0..3 (orders 1..4), then a fifth.
    struct Case {
        const char* name;
        std::vector<int32_t> released;   // note-offs with the pedal up
        std::vector<int32_t> sustained;  // note-offs with the pedal down
        int32_t victim;
    };
    const std::vector<Case> cases = {
        {"all held", {}, {}, 0},
        {"one releasing", {62}, {}, 2},
        {"one sustained", {}, {63}, 3},
        {"releasing older than sustained", {61}, {63}, 1},
        {"sustained older than releasing", {63}, {60}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth->reset();
        synth->maxNotes = 4;
        for (int32_t note = 60; note < 64; ++note) on(note);
        for (int32_t note : c.released) off(note);
        // The pedal goes down between the two groups: the earlier note-offs start a release, the
        // later ones are only marked as sustained.
        pedal(true);
        for (int32_t note : c.sustained) off(note);
        const int32_t stolenNote = slot(c.victim).note;
        on(70);
        EXPECT_EQ(slot(c.victim).note, 70);
        EXPECT_EQ(slot(c.victim).order, 5u);
        EXPECT_EQ(slot(c.victim).keyDown, 1);
        EXPECT_EQ(synth->activeSlotCount(), 4);
        EXPECT_EQ(synth->findNoteSlot(stolenNote, -1), -1);
        // Leaves the pedal up for the next case, whose first note-offs must start a release.
        pedal(false);
    }
}

TEST_F(NoteHandlingTest, OrderIsComparedUnsignedAndTiesGoToTheLowerSlot) {
    synth->maxNotes = 3;
    on(60);
    on(61);
    on(62);
    // Orders 2^31 and near 2^32 are newer than 3 as unsigned numbers.
    synth->noteSlots[0].order = 0x80000000u;
    synth->noteSlots[1].order = 0xFFFFFFF0u;
    synth->noteSlots[2].order = 3u;
    on(63);
    EXPECT_EQ(slotNotes()[2], 63);

    // Slots 0 and 1 tie at 7 and slot 2 is newer, so the lower index decides.
    synth->noteSlots[0].order = 7u;
    synth->noteSlots[1].order = 7u;
    synth->noteSlots[2].order = 9u;
    on(64);
    EXPECT_EQ(slotNotes()[0], 64);

    // The counter wraps: the next start is stamped 0.
    synth->noteCounter = 0xFFFFFFFFu;
    // Released notes are preferred, so this makes slot 1 the next victim.
    off(61);
    on(65);
    EXPECT_EQ(slot(1).order, 0u);
}

TEST_F(NoteHandlingTest, StolenVoiceFadesInTheTailPool) {
    // With a limit of one, each new note has to steal the one before it.
    synth->maxNotes = 1;
    on(60, 90);
    sound(0.5f);
    // Values unlike those of the fade, so the checks below show that the tail voice gets its own
    // straight, short release instead of the note's.
    voice(0).env.releaseCurve = 0.6f;
    voice(0).env.releaseStep = 0.001;
    on(62);

    const Voice& tail = voice(8);
    EXPECT_EQ(tail.note, 60);
    EXPECT_EQ(tail.velocityGain, 0.25f + 0.75f * (90.0f / 127.0f));
    EXPECT_EQ(tail.env.state, EnvStage::Release);
    EXPECT_EQ(tail.env.pos, 0.0);
    EXPECT_EQ(tail.env.startLevel, 0.5f);
    EXPECT_EQ(tail.env.releaseCurve, 0.0f);
    EXPECT_EQ(tail.env.releaseStep, 1.0 / 128.0);  // 4 ms at 32 kHz
    EXPECT_EQ(slot(0).note, 62);
    EXPECT_EQ(voice(0).note, 62);
    EXPECT_EQ(voice(0).env.state, EnvStage::Attack);

    // The next steal takes the next idle tail voice.
    sound(0.5f);
    on(64);
    // Voice 8 is still fading, so it is left alone and the search goes on to voice 9.
    EXPECT_EQ(voice(9).note, 62);
    EXPECT_EQ(voice(8).note, 60);
}

// The hand-off needs a level of at least 1e-4 and an idle tail voice. If one is missing, the old
// note stops at once, and a fading tail is never overwritten for it.
TEST_F(NoteHandlingTest, QuietOrUnplacedStolenVoiceIsCut) {
    struct Case {
        float level;
        int32_t busyTails;
        bool handedOff;
    };
    for (const Case& c : {Case{0.99e-4f, 0, false}, Case{1e-4f, 0, true}, Case{0.5f, 7, true}, Case{0.5f, 8, false}}) {
        SCOPED_TRACE(testing::Message() << c.level << " with " << c.busyTails << " busy tails");
        synth->reset();
        for (int32_t k = 8; k < 16; ++k) {
            // Clears the tail voice by hand so that the number of busy ones is exact in each case.
            voice(k) = Voice{};
            if (k < 8 + c.busyTails) {
                voice(k).env.state = EnvStage::Release;
                // Notes from 108 up mark the busy voices, so an overwritten one is noticed.
                voice(k).note = 100 + k;
            }
        }
        synth->maxNotes = 1;
        on(60);
        sound(c.level);
        on(61);
        int32_t tailsWith60 = 0;
        for (int32_t k = 8; k < 16; ++k) {
            tailsWith60 += voice(k).note == 60 ? 1 : 0;
            if (k < 8 + c.busyTails) {
                EXPECT_EQ(voice(k).note, 100 + k);
            }
        }
        EXPECT_EQ(tailsWith60, c.handedOff ? 1 : 0);
        EXPECT_EQ(voice(0).note, 61);
        EXPECT_EQ(slot(0).order, 2u);
    }
}

TEST_F(NoteHandlingTest, LoweredLimitStealsDownToItAtTheNextNote) {
    synth->maxNotes = 8;
    for (int32_t note = 60; note < 68; ++note) on(note);
    synth->maxNotes = 2;
    EXPECT_EQ(synth->activeSlotCount(), 8);  // nothing stops before a new note
    on(80);
    EXPECT_EQ(synth->activeSlotCount(), 2);
    // The oldest notes go until there is room for the new one: 60 to 66 are stolen, 67 stays in
    // slot 7, and 80 takes slot 0, the lowest free one.
    EXPECT_EQ(slotNotes(), (std::vector<int32_t>{80, -1, -1, -1, -1, -1, -1, 67}));
}

TEST_F(NoteHandlingTest, PedalHoldsReleasedNotesUntilItGoesUp) {
    on(60);
    on(61);
    on(62);
    off(60);  // before the pedal: goes on releasing
    voice(0).env.pos = 0.25;
    midi(0xB0, 64, 64);  // 64 and above is down
    EXPECT_TRUE(synth->sustainPedal);
    off(61);
    EXPECT_EQ(slot(1).sustained, 1);
    EXPECT_EQ(slot(1).keyDown, 0);
    // A sustained note plays on as if the key were down; its release waits for the pedal.
    EXPECT_EQ(voice(1).env.state, EnvStage::Attack);
    EXPECT_EQ(synth->activeSlotCount(), 3);

    midi(0xB0, 64, 63);
    EXPECT_FALSE(synth->sustainPedal);
    EXPECT_EQ(slot(1).sustained, 0);
    EXPECT_EQ(voice(1).env.state, EnvStage::Release);
    EXPECT_EQ(voice(2).env.state, EnvStage::Attack);  // still held
    EXPECT_EQ(slot(2).keyDown, 1);
    // Raising the pedal must not restart a release that was already running.
    EXPECT_EQ(voice(0).env.pos, 0.25);
}

TEST_F(NoteHandlingTest, AllNotesOffReleasesHeldAndSustainedNotes) {
    // Both controllers are expected to act alike: notes go into their release instead of being
    // cut.
    for (int32_t controller : {120, 123}) {
        SCOPED_TRACE(controller);
        synth->reset();
        on(60);
        on(61);
        on(62);
        off(62);
        voice(2).env.pos = 0.25;  // already releasing: left alone
        pedal(true);
        off(61);
        // A fading tail voice, which has no slot; it has to run on undisturbed.
        voice(9).env.state = EnvStage::Release;
        voice(9).env.pos = 0.5;
        synth->modWheel = synth->channelPressure = synth->notePressure[5] = 0.5f;

        midi(0xB3, controller, 0);
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(slot(k).keyDown + slot(k).sustained, 0) << k;
            EXPECT_EQ(slot(k).active, 1) << k;
            EXPECT_EQ(voice(k).env.state, EnvStage::Release) << k;
        }
        EXPECT_EQ(voice(2).env.pos, 0.25);
        EXPECT_EQ(voice(9).env.pos, 0.5);
        // The pedal and the wheel keep their state, while both kinds of pressure are cleared.
        EXPECT_TRUE(synth->sustainPedal);
        EXPECT_EQ(synth->channelPressure + synth->notePressure[5], 0.0f);
        EXPECT_EQ(synth->modWheel, 0.5f);
    }
}

TEST_F(NoteHandlingTest, ControllersAndPressureAreStored) {
    midi(0xB4, 1, 64);
    EXPECT_EQ(synth->modWheel, 64.0f / 127.0f);
    midi(0xD5, 100);
    EXPECT_EQ(synth->channelPressure, 100.0f / 127.0f);
    // 0x85 & 0x7F = 5, which keeps the index inside the table.
    midi(0xA0, 0x85, 127);  // the note number is masked into the table
    EXPECT_EQ(synth->notePressure[5], 1.0f);
    // Pressure belongs to one key press, so both the start and the end of a note clear it for that
    // key.
    on(5);
    EXPECT_EQ(synth->notePressure[5], 0.0f);
    midi(0xA0, 5, 30);
    off(5);
    EXPECT_EQ(synth->notePressure[5], 0.0f);

    // Ignored: other controllers, program change, system and data bytes.
    synth->modWheel = 0.25f;
    const int32_t active = synth->activeSlotCount();
    // The modulation wheel and the active count stand in for the whole state: neither may move.
    for (auto e : std::vector<std::array<int32_t, 3>>{{0xB0, 7, 100}, {0xC0, 1, 0}, {0xF8, 0, 0}, {0x40, 1, 1}})
        midi(e[0], e[1], e[2]);
    EXPECT_EQ(synth->modWheel, 0.25f);
    EXPECT_EQ(synth->activeSlotCount(), active);

    // 121 clears wheel and pressures and nothing else.
    synth->bendValue = 0.5f;
    synth->bendFactor = 1.5f;
    pedal(true);
    on(60);
    synth->channelPressure = synth->notePressure[9] = 0.5f;
    midi(0xB0, 121, 0);
    EXPECT_EQ(synth->modWheel + synth->channelPressure + synth->notePressure[9], 0.0f);
    EXPECT_EQ(synth->bendValue, 0.5f);
    EXPECT_EQ(synth->bendFactor, 1.5f);
    EXPECT_TRUE(synth->sustainPedal);
    EXPECT_GE(synth->findNoteSlot(60, -1), 0);
}

// Values are limited to 127, not masked: 0x80 must read as 1.0, where a mask to seven bits would
// give 0.
TEST_F(NoteHandlingTest, OverrangeDataBytesReadAsFullScaleControllers) {
    midi(0xB0, 1, 0xFF);
    midi(0xD0, 0x80);
    midi(0xA0, 7, 0xC8);
    EXPECT_EQ(synth->modWheel, 1.0f);
    EXPECT_EQ(synth->channelPressure, 1.0f);
    EXPECT_EQ(synth->notePressure[7], 1.0f);

    // The wheel on Volume at +100 % then still only lowers the level.
    synth->setParameterPlain(brisvane::kWheelDest, 9.0f);
    synth->setParameterPlain(brisvane::kWheelAmount, 100.0f);
    for (int i = 0; i < 400; ++i) synth->controlUpdate(32);
    EXPECT_LE(synth->ampMod, 1.0f);
}

// The two 7-bit halves make a number from 0 to 16383 with its centre at 8192. For 0x60 and 0x00
// that is 96 * 128 = 12288, so (12288 - 8192) / 8192 = 0.5; with a range of 12 this is six
// semitones, a factor of 2^0.5. The top reaches only 8191 / 8192, just short of 1.
TEST_F(NoteHandlingTest, PitchBendIsConvertedExactly) {
    struct Case {
        int32_t lsb, msb;
        float range;
        float value;
        float factor;
    };
    const std::vector<Case> cases = {
        {0x00, 0x40, 2.0f, 0.0f, 1.0f},
        {0x00, 0x00, 2.0f, -1.0f, std::exp2(-2.0f / 12.0f)},
        {0x7F, 0x7F, 2.0f, 8191.0f / 8192.0f, std::exp2(2.0f * (8191.0f / 8192.0f) / 12.0f)},
        {0x00, 0x60, 12.0f, 0.5f, std::sqrt(2.0f)},
        {0x00, 0x00, 0.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lsb << " " << c.msb);
        // The range has to be in place before the event, since the factor is checked right after
        // it.
        synth->bendRange = c.range;
        midi(0xEA, c.lsb, c.msb);
        EXPECT_EQ(synth->bendValue, c.value);
        EXPECT_FLOAT_EQ(synth->bendFactor, c.factor);
    }
}

}  // namespace
