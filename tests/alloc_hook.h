// A replacement of the global allocation functions for tests of exhausted memory. Include it in one
// source file of a test program only: it defines operator new and delete.
#ifndef UNTRA_TEST_ALLOC_HOOK_H
#define UNTRA_TEST_ALLOC_HOOK_H

#include <cstdlib>
#include <new>

// Counts the allocations of at least `min_size` bytes made on the armed thread, and makes the
// `fail_at`-th of them (1-based; 0 never) throw std::bad_alloc as an exhausted heap would.
namespace alloc_hook {
thread_local bool armed = false;
thread_local std::size_t min_size = 0;
thread_local int fail_at = 0;
thread_local int counted = 0;

inline void arm(std::size_t size, int fail) {
    min_size = size;
    fail_at = fail;
    counted = 0;
    armed = true;
}
inline void disarm() { armed = false; }
}  // namespace alloc_hook

// Kept out of line, so that the compiler does not pair an inlined free with the operator new.
#define UNTRA_TEST_OUT_OF_LINE __attribute__((noinline))

UNTRA_TEST_OUT_OF_LINE void* operator new(std::size_t n) {
    using namespace alloc_hook;
    if (armed && n >= min_size && ++counted == fail_at) throw std::bad_alloc();
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
UNTRA_TEST_OUT_OF_LINE void* operator new[](std::size_t n) { return ::operator new(n); }
UNTRA_TEST_OUT_OF_LINE void operator delete(void* p) noexcept { std::free(p); }
UNTRA_TEST_OUT_OF_LINE void operator delete[](void* p) noexcept { std::free(p); }
UNTRA_TEST_OUT_OF_LINE void operator delete(void* p, std::size_t) noexcept { std::free(p); }
UNTRA_TEST_OUT_OF_LINE void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The non-throwing forms too (std::stable_sort's buffer, new (std::nothrow)): a sanitizer's own
// versions of them would otherwise allocate what the replacements above release.
UNTRA_TEST_OUT_OF_LINE void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
UNTRA_TEST_OUT_OF_LINE void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return ::operator new(n, t);
}
UNTRA_TEST_OUT_OF_LINE void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
UNTRA_TEST_OUT_OF_LINE void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif
