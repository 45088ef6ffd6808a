// Counts heap allocations and releases made while counting is switched on.
// The C allocator and the global operator new/delete of this program are
// replaced; a module loaded with dlopen calls the same malloc, so its
// allocations are counted too.
#pragma once

#include <atomic>
#include <cstdint>

namespace alloccount {

struct Counts {
    int64_t allocations = 0;
    int64_t releases = 0;
};

// Counts what happens between construction and counts(); one at a time.
class CountingScope {
public:
    CountingScope();
    ~CountingScope();
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;

    Counts counts() const;
    void pause();
    void resume();
};

}  // namespace alloccount
