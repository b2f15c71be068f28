// The structure-aware mode of the report target: the same properties on
// every input, with libFuzzer's mutations applied to the protocol bytes of
// the dump's listing instead of its text.
#include <cstddef>
#include <cstdint>

#include "report_properties.h"
#include "structured_mutator.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mvprot::fuzz::check_report_properties(data, size);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return mvprot::fuzz::mutate_dump(data, size, max_size, seed, LLVMFuzzerMutate);
}
