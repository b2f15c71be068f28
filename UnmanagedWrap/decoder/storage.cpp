// The decoder's fixed areas, one set per thread: the line table D and the
// protocol memory image P. Allocated on a thread's first run and kept for
// the thread's lifetime, so a run itself never allocates.
#include <memory>

#include "mvprotparse.h"
#include "walk.h"

namespace mvprot {

namespace {
struct DecoderAreas {
    LineTable D;
    std::uint8_t P[65536];
};

DecoderAreas& areas() {
    thread_local std::unique_ptr<DecoderAreas> a{new DecoderAreas};
    return *a;
}
}  // namespace

LineTable& line_table() { return areas().D; }
std::uint8_t* memory_image() { return areas().P; }

}  // namespace mvprot
