// Marks the host's audio-thread calls as real-time. In the RealtimeSanitizer
// build every allocation, lock or blocking call made inside a scope is
// reported and aborts the test; in every other build the scope is empty.
#pragma once

#if defined(BRISVANE_RTSAN)
// The runtime's scope markers (what a [[clang::nonblocking]] function calls
// on entry and exit); the installed interface header does not declare them.
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
#endif

namespace reliability {

class RealtimeScope {
public:
#if defined(BRISVANE_RTSAN)
    RealtimeScope() {
        __rtsan_realtime_enter();
    }
    ~RealtimeScope() {
        __rtsan_realtime_exit();
    }
#else
    RealtimeScope() {}  // user-provided: a scope is used only for its lifetime
    ~RealtimeScope() {}
#endif
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;
};

constexpr bool kRealtimeChecked =
#if defined(BRISVANE_RTSAN)
    true;
#else
    false;
#endif

}  // namespace reliability
