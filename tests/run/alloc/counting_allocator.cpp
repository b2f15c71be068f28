/*
 * Puts counting wrappers in front of the C library's heap, so that allocations made inside library
 * code are seen as well as those of the tests. The allocating entry points call note() and then go
 * straight to a __libc_ function, while the releasing ones are not counted. The flag and the count
 * are per thread, so start and stop must be called on the thread being measured.
 */
#include "counting_allocator.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// The C library's own allocator, under the names it exports besides malloc.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {
// Constant initial values, so note() can read these inside malloc without running an initialiser.
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;

inline void note() {
    if (t_counting) ++t_allocations;
}

// Calls __libc_malloc rather than malloc, which would count the same request twice.
void* new_or_throw(std::size_t size, std::size_t alignment = 0) {
    note();
    // operator new may not return null for size 0, but malloc(0) may, and that would be thrown as
    // bad_alloc.
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

namespace mvprot::test {

void start_counting_allocations() {
    t_allocations = 0;
    t_counting = true;
}

std::size_t stop_counting_allocations() {
    t_counting = false;
    return t_allocations;
}

}  // namespace mvprot::test

extern "C" {
void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    note();
    return __libc_calloc(n, size);
}
// Counts one per call, even when the block shrinks or stays in place.
void* realloc(void* p, std::size_t size) {
    note();
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    note();
    void* p = __libc_memalign(alignment, size);
    // On failure *out keeps its old value.
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t size) { return new_or_throw(size); }
void* operator new[](std::size_t size) { return new_or_throw(size); }
void* operator new(std::size_t size, std::align_val_t a) { return new_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return new_or_throw(size, static_cast<std::size_t>(a)); }
// A failed request has already been counted when the exception becomes null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return new_or_throw(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return new_or_throw(size);
    } catch (...) {
        return nullptr;
    }
}
// One release function serves the plain and the aligned forms, since __libc_free takes blocks from
// __libc_memalign too; size and alignment are not needed.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
