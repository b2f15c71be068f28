// mvprot text|csv|check|summary|html: one dump into its output, or a batch
// of dumps into a folder.
#pragma once

#include <string>
#include <vector>

namespace mvprot::cli {

// Runs a report command; args as they follow the program's name (the
// command's name first). The exit status.
int run_report_command(const std::vector<std::string>& args);

}  // namespace mvprot::cli
