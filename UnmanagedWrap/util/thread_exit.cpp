#include "thread_exit.h"

#include <atomic>
#include <cstdlib>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace mvprot {

namespace {

// The blocks of one thread. A thread has at most a handful: the library's
// three and a few of the tool's commands.
struct ThreadBlocks {
    static constexpr std::size_t kMax = 8;
    void* block[kMax];
    ThreadBlockRelease release[kMax];
    std::size_t count;
};

std::atomic<std::size_t> g_live{0};

void release_all(ThreadBlocks& t, bool forget) {
    // Latest first, so that a block may rely on those allocated before it.
    while (t.count != 0) {
        --t.count;
        t.release[t.count](t.block[t.count], forget);
        g_live.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool add(ThreadBlocks& t, void* block, ThreadBlockRelease release) {
    if (t.count == ThreadBlocks::kMax) return false;
    t.block[t.count] = block;
    t.release[t.count] = release;
    ++t.count;
    g_live.fetch_add(1, std::memory_order_relaxed);
    return true;
}

#if defined(_WIN32)

// The list lives in a slot of the system's own thread-local storage, which
// nothing frees behind the callback's back (the emulated TLS of the
// compiler's runtime is gone when the callback runs).
DWORD g_slot = TLS_OUT_OF_INDEXES;
INIT_ONCE g_slot_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK allocate_slot(PINIT_ONCE, PVOID, PVOID*) {
    g_slot = TlsAlloc();
    return TRUE;
}

DWORD slot() {
    InitOnceExecuteOnce(&g_slot_once, allocate_slot, nullptr, nullptr);
    return g_slot;
}

void NTAPI on_tls_event(PVOID, DWORD reason, PVOID reserved) {
    if (g_slot == TLS_OUT_OF_INDEXES) return;
    // A thread ends, or the DLL is unloaded by FreeLibrary (reserved null):
    // the calling thread's blocks go. Other threads' blocks stay behind
    // after an unload; at the end of the process (reserved set) nothing is
    // freed, other threads may still be inside a report.
    const bool thread_ends = reason == DLL_THREAD_DETACH;
    const bool unloaded = reason == DLL_PROCESS_DETACH && reserved == nullptr;
    if (!thread_ends && !unloaded) return;
    if (auto* t = static_cast<ThreadBlocks*>(TlsGetValue(g_slot))) {
        release_all(*t, false);
        TlsSetValue(g_slot, nullptr);
        std::free(t);
    }
    if (unloaded) TlsFree(g_slot);
}

}  // namespace

// The image's TLS callbacks run in the order of their sections' names; "Y"
// comes after those of the C runtime and of winpthreads, which end the
// thread's emulated TLS and its thread_local objects, and before the end
// marker "Z".
extern "C" {
extern const PIMAGE_TLS_CALLBACK mvprot_thread_exit_callback;
__attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK mvprot_thread_exit_callback = on_tls_event;
}

bool release_at_thread_exit(void* block, ThreadBlockRelease release) {
    const DWORD s = slot();
    if (s == TLS_OUT_OF_INDEXES) return false;
    auto* t = static_cast<ThreadBlocks*>(TlsGetValue(s));
    if (t == nullptr) {
        t = static_cast<ThreadBlocks*>(std::calloc(1, sizeof(ThreadBlocks)));
        if (t == nullptr) return false;
        if (!TlsSetValue(s, t)) {
            std::free(t);
            return false;
        }
    }
    return add(*t, block, release);
}

#else

// The list is this thread's own variable; the key's value points to it, so
// that the key's destructor runs at the thread's end.
constinit thread_local ThreadBlocks t_blocks{};

void on_thread_exit(void* value) { release_all(*static_cast<ThreadBlocks*>(value), true); }

struct Key {
    pthread_key_t key{};
    bool ok = pthread_key_create(&key, on_thread_exit) == 0;
};

}  // namespace

bool release_at_thread_exit(void* block, ThreadBlockRelease release) {
    // Made once; never deleted: the library stays loaded while any thread
    // may still end with blocks (the shared library is linked -z nodelete).
    static const Key k;
    if (!k.ok) return false;
    if (pthread_getspecific(k.key) == nullptr && pthread_setspecific(k.key, &t_blocks) != 0) return false;
    return add(t_blocks, block, release);
}

#endif

std::size_t live_thread_blocks() { return g_live.load(std::memory_order_relaxed); }

}  // namespace mvprot
