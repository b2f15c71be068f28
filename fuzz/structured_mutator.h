// The structure-aware mutation of a dump text: most of the time it mutates
// the protocol bytes of the memory listing and lists them again with correct
// checksums (dumpline6) or protocol pointer and addresses (dumpline5);
// sometimes one line before the listing (version line, calibration block);
// sometimes the text as plain bytes, so that no part of the dump is out of
// reach. An input without a listing is mutated as plain bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvprot::fuzz {

// A byte mutator such as libFuzzer's LLVMFuzzerMutate: mutates data[0..size)
// in place, returns the new size, at most max_size.
using ByteMutator = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t max_size);

// What a mutation changed.
enum class MutationKind { kPlainBytes, kLineBeforeListing, kDeviceMemoryHead, kProtocolBytes };

std::size_t mutate_dump(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed, ByteMutator mutate,
                        MutationKind* kind = nullptr);

}  // namespace mvprot::fuzz
