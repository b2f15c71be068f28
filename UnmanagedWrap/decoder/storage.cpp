// The decoder's fixed areas, one set per thread: the line table D and the
// protocol memory image P. Allocated on a thread's first run and kept for
// the thread's lifetime, so a run itself never allocates; freed when the
// thread ends (util/thread_exit.h).
#include <memory>

#include "../util/thread_exit.h"
#include "mvprotparse.h"
#include "walk.h"

namespace mvprot {

namespace {
struct DecoderAreas {
    LineTable D;
    std::uint8_t P[65536];
    rate_cache rates;
};

// Default-initialised: the areas are not cleared, a run writes what it
// reads; the kept rates start with no stamp in any slot.
DecoderAreas& areas() {
    return this_threads<DecoderAreas>([] {
        std::unique_ptr<DecoderAreas> a(new DecoderAreas);
        a->rates = rate_cache{};
        return a;
    });
}
}  // namespace

LineTable& line_table() { return areas().D; }
std::uint8_t* memory_image() { return areas().P; }
rate_cache* kept_rates() { return &areas().rates; }

}  // namespace mvprot
