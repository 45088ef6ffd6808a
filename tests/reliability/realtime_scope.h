// Marks the host's audio-thread calls as real-time. In the RealtimeSanitizer
// build every allocation, lock or blocking call made inside a scope is
// reported and aborts the test; in every other build the scope is empty.
#pragma once

#if defined(BRISVANE_RTSAN)
#include <sanitizer/rtsan_interface.h>
#endif

namespace reliability {

class RealtimeScope {
public:
#if defined(BRISVANE_RTSAN)
    RealtimeScope() { __rtsan_realtime_enter(); }
    ~RealtimeScope() { __rtsan_realtime_exit(); }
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
