// The counting allocator. Normally every C allocator entry point and the
// global operator new/delete are replaced and forward to glibc's own
// implementation. In an address or thread sanitizer build the sanitizer owns
// the allocator; its allocation hooks do the counting there instead.
#include "alloc/counting_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Counts heap traffic with one flag and two counters that every CountingScope shares. Each
// replaced C function, or in a sanitizer build each hook, reports to noteAllocation or
// noteRelease, which add to a counter while the flag is on. A scope zeroes the counters, switches
// the flag and reads the totals. In the replacing build the C++ operators end in malloc, memalign
// or free, so one new or delete is counted once, down there.
#define BRISVANE_ALLOC_SANITIZER_HOOKS 1
#endif

namespace alloccount {
namespace {

// Constant-initialized, so an allocation made before this file's dynamic initialization can
// already read them. The flag is process-wide: while it is on, allocations of every thread count.
std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};
std::atomic<int64_t> releases{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
// Freeing null releases nothing, so free(nullptr) leaves the count unchanged.
void noteRelease(const volatile void* pointer) {
    if (pointer != nullptr && counting.load(std::memory_order_relaxed))
        releases.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

CountingScope::CountingScope() {
    // The totals are zeroed before the flag goes on, so no counted call is wiped. A second scope
    // inside this one would zero them again, and its end would stop the counting for both.
    allocations.store(0);
    releases.store(0);
    counting.store(true);
}
CountingScope::~CountingScope() {
    counting.store(false);
}
Counts CountingScope::counts() const {
    return Counts{allocations.load(), releases.load()};
}
void CountingScope::pause() {
    // The totals stay: 3 allocations before a pause and 2 after the resume read as 5.
    counting.store(false);
}
void CountingScope::resume() {
    counting.store(true);
}

}  // namespace alloccount

#if BRISVANE_ALLOC_SANITIZER_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void countedMalloc(const volatile void*, size_t) {
    alloccount::noteAllocation();
}
void countedFree(const volatile void* pointer) {
    alloccount::noteRelease(pointer);
}
// Exists for its initializer, which installs the hooks during static initialization; allocations
// before that go uncounted.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&countedMalloc, &countedFree);

}  // namespace

#else

extern "C" {
// glibc's own entry points. Forwarding to the plain names would call the replacements below
// without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
}

using alloccount::noteAllocation;
using alloccount::noteRelease;

extern "C" {

void* malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    // Counts as one allocation and no release, even when the block moves.
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    noteRelease(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* pointer = memalign(alignment, size);
    // Failure is told by the result, and *out keeps its old value.
    if (pointer == nullptr) return 12;  // ENOMEM
    *out = pointer;
    return 0;
}

}  // extern "C"

namespace {

void* allocateOrThrow(size_t size) {
    // malloc(0) may return null, which the next line would take for a failure, so an empty request
    // asks for 1 byte.
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}
void* allocateAlignedOrThrow(size_t size, std::align_val_t alignment) {
    void* pointer = memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

}  // namespace

void* operator new(size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](size_t size) {
    return allocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}
void operator delete(void* pointer) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    std::free(pointer);
}
// glibc's free also takes memalign memory, so the aligned forms need no path of their own.
void operator delete(void* pointer, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept {
    std::free(pointer);
}

#endif  // BRISVANE_ALLOC_SANITIZER_HOOKS
