// The tool's usage lines and the writing of a help or version text. The
// tool's help text is usage::tool_help_text() (cli/usage/help_texts.h),
// defined in help.cpp.
#pragma once

#include <cstdio>
#include <string>

namespace mvprot::cli {

extern const char* const kUsage;

// Writes text to `out` and flushes it: 0, or 74 after a failed write (with
// the reason on stderr).
int write_or_74(std::FILE* out, const std::string& text);

}  // namespace mvprot::cli
