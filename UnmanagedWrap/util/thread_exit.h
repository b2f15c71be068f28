// The end of the library's per-thread blocks (the output sink, the decoder's
// line table and memory image, the public class's result string): each is
// allocated on its thread's first report and freed when that thread ends,
// on any thread of any host, those that the host makes with the platform's
// own calls (CreateThread, a .NET thread pool) included.
//
// The library reaches each block through a thread_local pointer, which is
// trivially destructible: no C++ thread-exit destructor is involved, whose
// order against the runtime's own teardown of thread-local storage differs
// between platforms (MinGW's emulated TLS frees the storage first). The
// block is freed by a thread-exit hook of the platform instead:
//   POSIX    a pthread key's destructor, which runs after the C++ thread_local
//            destructors of the host, while the thread's variables still exist;
//   Windows  a TLS callback of the image (exe or DLL) on DLL_THREAD_DETACH,
//            placed after every other callback of the image, once the
//            thread-local variables are gone (an access after that gets a
//            fresh null pointer and a new block, which is freed in turn).
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace mvprot {

// Frees a block. With forget, it first sets the calling thread's pointer to
// the block to null; without it (on Windows, where the hook runs after the
// thread's variables are gone) it must not touch a thread-local variable.
using ThreadBlockRelease = void (*)(void* block, bool forget);

// Hands `block` over to the calling thread's end, where release(block, ...)
// runs once. Returns false when the platform's hook cannot be had (out of
// resources, or more blocks than a thread keeps): the caller frees the block
// itself then and fails.
bool release_at_thread_exit(void* block, ThreadBlockRelease release);

// Blocks handed over and not yet released, in all threads: for the tests,
// which check that a thread's end frees everything its reports allocated.
std::size_t live_thread_blocks();

// This thread's object made by make() (a std::unique_ptr<T>) on the
// thread's first call, deleted when the thread ends. Each call site, with
// its own lambda, has its own object:
//   Records& r = this_threads<Records>([] { return std::make_unique<Records>(); });
template <class T, class Make>
T& this_threads(Make make) {
    static constinit thread_local T* t = nullptr;
    if (t != nullptr) return *t;
    std::unique_ptr<T> p = make();
    const ThreadBlockRelease release = [](void* block, bool forget) {
        if (forget) t = nullptr;
        delete static_cast<T*>(block);
    };
    if (!release_at_thread_exit(p.get(), release)) throw std::bad_alloc();
    t = p.release();
    return *t;
}

}  // namespace mvprot
