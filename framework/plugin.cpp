// Base-class lifecycle, default virtual operations and the diagnostic line.
#include "framework/plugin.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace zel {

// Defers preparation to switch-on: the rate and size setters only store their value and clear the
// prepared flag. When resume finds the flag clear it runs prepare with the stored values. It then
// resets the engine and empties the input queue, whether or not it had to prepare.
void logMessage(const char* format, ...) {
    std::fputs("[plugin] ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

Plugin::Plugin() {
    // -1 means no parameter holds the role; hasMpe relies on it.
    paramRoles.fill(-1);
}

Plugin::~Plugin() = default;

void Plugin::prepare(double, int32_t) {}
void Plugin::reset() {}
void Plugin::parameterChanged(int32_t, float) {}
void Plugin::writeExtraState(std::vector<uint8_t>&) {}
void Plugin::readExtraState(const uint8_t*, uint32_t) {}
bool Plugin::displayOverride(int32_t, std::string&, float) {
    return false;
}

void Plugin::resume() {
    if (!prepared.load(std::memory_order_acquire)) {
        prepare(sampleRate.load(std::memory_order_relaxed), blockSize.load(std::memory_order_relaxed));
        prepared.store(true, std::memory_order_release);
    }
    reset();
    inEventCount = 0;
}

void Plugin::setSampleRate(double rate) {
    sampleRate.store(rate, std::memory_order_relaxed);
    // Stored after the rate, with release, so resume's acquire load of this false also sees the
    // new rate.
    prepared.store(false, std::memory_order_release);
}

void Plugin::setBlockSize(int32_t size) {
    blockSize.store(size, std::memory_order_relaxed);
    prepared.store(false, std::memory_order_release);
}

}  // namespace zel
