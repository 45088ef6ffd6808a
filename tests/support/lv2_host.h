// A small LV2 host for tests: loads the bundle's binary with dlopen, maps
// URIs, drives one instance through its descriptor and builds atom sequences
// in a fixed buffer (nothing allocates once an instance runs).
#pragma once

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lv2host {

// URIs in the order they were first asked for; ids start at 1.
class UridMap {
public:
    UridMap() {
        feature_.URI = LV2_URID__map;
        feature_.data = &map_;
        map_.handle = this;
        map_.map = &UridMap::mapCallback;
    }
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri) {
        for (size_t i = 0; i < uris_.size(); ++i)
            if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris_.emplace_back(uri);
        return static_cast<LV2_URID>(uris_.size());
    }
    const LV2_Feature* feature() const { return &feature_; }
    LV2_URID_Map* lv2Map() { return &map_; }

private:
    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<UridMap*>(handle)->map(uri);
    }
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_Feature feature_{};
};

// The loaded binary; dlclose on destruction.
class Module {
public:
    explicit Module(const char* path) {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle_, "lv2_descriptor"));
        if (entry != nullptr) descriptor_ = entry(0);
    }
    ~Module() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    const LV2_Descriptor* descriptor() const { return descriptor_; }

private:
    void* handle_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
};

// One instance: instantiated with the given features (by default the URID
// map alone), cleaned up on destruction.
class Instance {
public:
    Instance(const Module& module, double rate, UridMap& map) : Instance(module, rate, {map.feature()}) {}
    Instance(const Module& module, double rate, std::vector<const LV2_Feature*> features)
        : descriptor_(module.descriptor()) {
        features.push_back(nullptr);
        if (descriptor_ != nullptr) handle_ = descriptor_->instantiate(descriptor_, rate, "", features.data());
    }
    ~Instance() {
        if (handle_ == nullptr) return;
        if (active_ && descriptor_->deactivate != nullptr) descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return handle_ != nullptr; }
    void connect(uint32_t port, void* data) { descriptor_->connect_port(handle_, port, data); }
    void activate() {
        if (descriptor_->activate != nullptr) descriptor_->activate(handle_);
        active_ = true;
    }
    void run(uint32_t frames) { descriptor_->run(handle_, frames); }

private:
    const LV2_Descriptor* descriptor_ = nullptr;
    LV2_Handle handle_ = nullptr;
    bool active_ = false;
};

// An atom sequence in a fixed, 8-byte aligned buffer, as a host fills the
// plug-in's input before each run.
class Sequence {
public:
    explicit Sequence(UridMap& map)
        : sequenceType_(map.map(LV2_ATOM__Sequence)),
          midiType_(map.map(LV2_MIDI__MidiEvent)),
          objectType_(map.map(LV2_ATOM__Object)),
          floatType_(map.map(LV2_ATOM__Float)),
          longType_(map.map(LV2_ATOM__Long)),
          position_(map.map(LV2_TIME__Position)),
          bpm_(map.map(LV2_TIME__beatsPerMinute)),
          speed_(map.map(LV2_TIME__speed)),
          bar_(map.map(LV2_TIME__bar)),
          barBeat_(map.map(LV2_TIME__barBeat)),
          beatUnit_(map.map(LV2_TIME__beatUnit)),
          beatsPerBar_(map.map(LV2_TIME__beatsPerBar)) {
        clear();
    }

    void clear() {
        header().atom.type = sequenceType_;
        header().atom.size = sizeof(LV2_Atom_Sequence_Body);
        header().body.unit = 0;
        header().body.pad = 0;
    }
    // Any event: `size` body bytes of `type` at `frame`. Answers the event's
    // byte offset in the buffer, 0 when it does not fit.
    uint32_t add(int64_t frame, LV2_URID type, const void* body, uint32_t size) {
        const uint32_t end = sizeof(LV2_Atom) + header().atom.size;
        const uint32_t padded = (static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + size + 7u) & ~7u;
        if (end + padded > sizeof buffer_) return 0;
        LV2_Atom_Event event{};
        event.time.frames = frame;
        event.body.type = type;
        event.body.size = size;
        uint8_t* at = buffer_ + end;
        std::memset(at, 0, padded);
        std::memcpy(at, &event, sizeof event);
        if (size > 0) std::memcpy(at + sizeof event, body, size);
        header().atom.size += padded;
        return end;
    }
    uint32_t midi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
        const uint8_t bytes[3] = {status, data1, data2};
        return add(frame, midiType_, bytes, 3);
    }
    // A time:Position object with tempo, speed and a 4/4 position.
    uint32_t position(int64_t frame, float beatsPerMinute, float speed, int64_t bar, float barBeat) {
        struct FloatProperty {
            LV2_Atom_Property_Body head;
            float value;
            uint32_t pad;
        };
        struct LongProperty {
            LV2_Atom_Property_Body head;
            int64_t value;
        };
        struct Body {
            LV2_Atom_Object_Body object;
            FloatProperty tempo, rolling, beat, unit, perBar;
            LongProperty barIndex;
        } body{};
        const auto floatProperty = [this](LV2_URID key, float value) {
            FloatProperty p{};
            p.head.key = key;
            p.head.value.type = floatType_;
            p.head.value.size = sizeof(float);
            p.value = value;
            return p;
        };
        body.object.otype = position_;
        body.tempo = floatProperty(bpm_, beatsPerMinute);
        body.rolling = floatProperty(speed_, speed);
        body.beat = floatProperty(barBeat_, barBeat);
        body.unit = floatProperty(beatUnit_, 4.0f);
        body.perBar = floatProperty(beatsPerBar_, 4.0f);
        body.barIndex.head.key = bar_;
        body.barIndex.head.value.type = longType_;
        body.barIndex.head.value.size = sizeof(int64_t);
        body.barIndex.value = bar;
        return add(frame, objectType_, &body, sizeof body);
    }

    LV2_Atom_Sequence* data() { return &header(); }
    // Rewrites the body size of the event at `offset` without moving
    // anything: a record that claims more bytes than it has.
    void claimBodySize(uint32_t offset, uint32_t size) {
        std::memcpy(bytes() + offset + offsetof(LV2_Atom_Event, body.size), &size, sizeof size);
    }
    LV2_URID midiType() const { return midiType_; }
    LV2_URID floatType() const { return floatType_; }
    LV2_URID objectType() const { return objectType_; }
    uint8_t* bytes() { return buffer_; }
    static constexpr uint32_t capacity() { return sizeof(buffer_); }

private:
    LV2_Atom_Sequence& header() { return *reinterpret_cast<LV2_Atom_Sequence*>(buffer_); }

    alignas(8) unsigned char buffer_[65536];  // room for more than 2000 MIDI events
    LV2_URID sequenceType_, midiType_, objectType_, floatType_, longType_;
    LV2_URID position_, bpm_, speed_, bar_, barBeat_, beatUnit_, beatsPerBar_;
};

}  // namespace lv2host
