// Flush-to-zero for the span of an audio block. FlushToZeroScope saves the
// processor's floating-point control register, switches denormal flushing on
// and writes the saved value back when the scope ends, also when an exception
// leaves it. Denormal arithmetic is many times slower on ARM; the synthesis
// never needs values that small.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace zel {

#if defined(__aarch64__)
using FpControlWord = uint64_t;
constexpr FpControlWord kFlushToZeroBits = FpControlWord{1} << 24;  // FPCR.FZ

inline FpControlWord readFpControl() {
    FpControlWord value;
    asm volatile("mrs %0, fpcr" : "=r"(value) : : "memory");
    return value;
}
inline void writeFpControl(FpControlWord value) {
    asm volatile("msr fpcr, %0" : : "r"(value) : "memory");
}

#elif defined(__arm__)
using FpControlWord = uint32_t;
constexpr FpControlWord kFlushToZeroBits = FpControlWord{1} << 24;  // FPSCR.FZ

inline FpControlWord readFpControl() {
    FpControlWord value;
    asm volatile("vmrs %0, fpscr" : "=r"(value) : : "memory");
    return value;
}
inline void writeFpControl(FpControlWord value) {
    asm volatile("vmsr fpscr, %0" : : "r"(value) : "memory");
}

#elif defined(__x86_64__) || defined(__i386__)
// The development build: MXCSR flush-to-zero for results, denormals-are-zero
// for operands, which together match the ARM bit.
using FpControlWord = uint32_t;
constexpr FpControlWord kMxcsrFlushToZero = 0x8000;
constexpr FpControlWord kMxcsrDenormalsAreZero = 0x0040;
constexpr FpControlWord kFlushToZeroBits = kMxcsrFlushToZero | kMxcsrDenormalsAreZero;

inline FpControlWord readFpControl() {
    return _mm_getcsr();
}
inline void writeFpControl(FpControlWord value) {
    _mm_setcsr(value);
}

#else
#error "no flush-to-zero control for this processor"
#endif

class FlushToZeroScope {
public:
    FlushToZeroScope() : saved_(readFpControl()) { writeFpControl(saved_ | kFlushToZeroBits); }
    ~FlushToZeroScope() { writeFpControl(saved_); }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
    FpControlWord saved_;
};

}  // namespace zel
