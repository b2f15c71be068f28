// The decoder's fixed areas, one set per thread: the line table D and the
// protocol memory image P. Allocated on a thread's first run and kept for
// the thread's lifetime, so a run itself never allocates; freed when the
// thread ends (util/thread_exit.h).
#include <new>

#include "../util/thread_exit.h"
#include "mvprotparse.h"
#include "walk.h"

namespace mvprot {

namespace {
struct DecoderAreas {
    LineTable D;
    std::uint8_t P[65536];
};

constinit thread_local DecoderAreas* t_areas = nullptr;

void release_areas(void* block, bool forget) {
    if (forget) t_areas = nullptr;
    delete static_cast<DecoderAreas*>(block);
}

DecoderAreas& areas() {
    if (t_areas != nullptr) return *t_areas;
    auto* const a = new DecoderAreas;
    if (!release_at_thread_exit(a, release_areas)) {
        delete a;
        throw std::bad_alloc();
    }
    t_areas = a;
    return *a;
}
}  // namespace

LineTable& line_table() { return areas().D; }
std::uint8_t* memory_image() { return areas().P; }

}  // namespace mvprot
