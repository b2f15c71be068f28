#include "cli/help.h"

#include <cerrno>
#include <cstring>

#include "cli/exit_codes.h"
#include "cli/io/messages.h"
#include "cli/usage/command_table.h"

namespace mvprot::cli {

// The usage lines, laid out from the command table (usage/command_table.cpp).
const char* const kUsage = usage::tool_usage().c_str();

int write_or_74(std::FILE* out, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0) return 0;
    std::fprintf(stderr, "mvprot: %s\n", standard_output_failure(errno).c_str());
    return kExitIoErr;
}

}  // namespace mvprot::cli
