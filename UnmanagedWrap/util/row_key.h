// The slot of a data row's (pulses, interval) pair in the direct-mapped
// caches of the dose-rate conversion and of the row text: a multiplicative
// hash, whose top bits spread the few hundred pulse counts of a background
// protocol evenly over the table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvprot {

template <unsigned Bits>
constexpr std::size_t row_slot(std::uint64_t pulses, std::uint32_t interval) {
    static_assert(Bits > 0 && Bits < 32);
    const std::uint64_t h = (pulses ^ (std::uint64_t{interval} << 40) ^ interval) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> (64 - Bits));
}

}  // namespace mvprot
