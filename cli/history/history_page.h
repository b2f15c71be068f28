// The page of a device's merged history: the tool's page, with a chart that
// stays readable over years.
#pragma once

#include <string>
#include <string_view>

#include "mvprot/history.h"

namespace mvprot::cli::history {

// The whole page of the merged history; `source` names it in the title.
std::string history_page(const mvprot::history::MergedHistory& m, std::string_view source);

}  // namespace mvprot::cli::history
