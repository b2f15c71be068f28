// The tool's version: the project's, written once in the top-level
// CMakeLists.txt (the generated mvprot_version.h).
#pragma once

#include "mvprot_version.h"

namespace mvprot::cli {
inline constexpr char kMvprotVersion[] = MVPROT_VERSION_TEXT;
}
