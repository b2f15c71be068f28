// A count with its noun in the number the count takes, for the tool's lines:
// "1 dump", "0 dumps", "2 dumps".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvprot::cli {

inline std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A count with its thousands grouped by commas, for counts that can be
// large in a message: "1,653".
inline std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

// Names for a message, each in quotes and joined by ", ", at most `shown`
// of them and then "… and N more", so that a store of a thousand devices
// makes one readable line. The names are shown as they are given.
inline std::string listed(const std::vector<std::string>& names, std::size_t shown = 10) {
    std::string s;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) s += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    if (names.size() > shown) s += ", \xE2\x80\xA6 and " + grouped(names.size() - shown) + " more";
    return s;
}

}  // namespace mvprot::cli
