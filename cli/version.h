/*
 * Gives the version text as one compile-time constant for its includers.
 */
#pragma once

namespace mvprot::cli {
inline constexpr char kMvprotVersion[] = "0.1.0";
}
