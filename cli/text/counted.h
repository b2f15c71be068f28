// A count with its noun in the number the count takes, for the tool's lines:
// "1 dump", "0 dumps", "2 dumps".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mvprot::cli {

inline std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace mvprot::cli
