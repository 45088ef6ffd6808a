/*
 * Turns host requests into dispatcher calls on one effect record and copies the answers into
 * strings and vectors. The record comes from createEffect, moves hand it over, and close ends it.
 * Except for close, the requests here use the record without a null check, so valid() must hold
 * first.
 */
#include "tools/host_kit/instance.h"

#include <cstring>
#include <utility>

namespace hostkit {

namespace {

// Room for any text answer: the interface's limits are at most 64
// characters, and some plug-ins write more than they should.
constexpr size_t kTextBuffer = 256;

}  // namespace

Instance::Instance(EntryPoint entry, Host& host) : effect_(createEffect(entry, host)) {}

Instance::Instance(Instance&& other) noexcept : effect_(std::exchange(other.effect_, nullptr)) {}

Instance& Instance::operator=(Instance&& other) noexcept {
    // Assigning an instance to itself would otherwise close the record it is meant to keep.
    if (this != &other) {
        close();
        effect_ = std::exchange(other.effect_, nullptr);
    }
    return *this;
}

bool Instance::setParamText(int32_t index, const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return dispatch(vst::op::textToParam, index, 0, copy.data()) != 0;
}

std::string Instance::text(int32_t opcode, int32_t index) {
    char buffer[kTextBuffer] = {};
    dispatch(opcode, index, 0, buffer);
    // Guarantees an end when the plug-in filled the whole buffer: the text is then 255 characters.
    buffer[kTextBuffer - 1] = '\0';
    return buffer;
}

std::vector<uint8_t> Instance::chunk() {
    void* data = nullptr;
    // The plug-in stores the address of its bytes in data and returns their count.
    const intptr_t size = dispatch(vst::op::getChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Instance::loadChunk(const void* data, intptr_t size) {
    // The interface passes a mutable pointer; the plug-in only reads it.
    return dispatch(vst::op::setChunk, 0, size, const_cast<void*>(data));
}

std::string Instance::descriptor() {
    const char* json = nullptr;
    const intptr_t length = dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 1, &json);
    if (length <= 0 || json == nullptr) return {};
    // Stops at a terminator inside the length: length 10 with a zero at index 6 gives 6
    // characters.
    return std::string(json, strnlen(json, static_cast<size_t>(length)));
}

void Instance::start(float rate, int32_t blockSize) {
    setSampleRate(rate);
    dispatch(vst::op::setBlockSize, 0, blockSize);
    dispatch(vst::op::switchOnOff, 0, 1);
}

void Instance::close() {
    // The null check makes a second close, or the destructor after one, do nothing.
    if (effect_ != nullptr) {
        dispatch(vst::op::close);
        effect_ = nullptr;
    }
}

}  // namespace hostkit
