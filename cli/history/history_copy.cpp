// mvprot history copy: one store's dumps imported into another (a file into
// a server's history and back), each with its memory's clock offset, so
// that the copy exports what the source does.
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/history/common.h"
#include "cli/history/history_commands.h"

namespace mvprot::cli::history {

int history_copy(const Arguments& a) {
    const std::string& source = a.operands[0];
    const std::string& target = a.operands[1];
    h::Store from = h::Store::open(source, h::OpenMode::kExisting);
    h::Store to = h::Store::open(target, h::OpenMode::kCreate);
    if (from.path() == to.path()) return usage_error("history copy: SRC and DST are the same store", kHistoryUsage);
    std::uint64_t copied = 0, known = 0, intervals = 0, events = 0;
    // In the order of import: the copy merges them as the source did.
    for (const h::DumpRow& d : from.dumps()) {
        const std::optional<std::string> bytes = from.dump_bytes(d.id);
        if (!bytes) continue;
        const h::ImportResult r = to.add(d.file_name, *bytes, d.clock_offset);
        if (r.already_imported) {
            ++known;
        } else {
            ++copied;
            intervals += r.intervals.added;
            events += r.events.added;
        }
    }
    std::printf("%s: %llu dumps copied into %s, %llu already there; %llu new intervals, %llu new events\n",
                printable(from.path()).c_str(), static_cast<unsigned long long>(copied), printable(to.path()).c_str(),
                static_cast<unsigned long long>(known), static_cast<unsigned long long>(intervals),
                static_cast<unsigned long long>(events));
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : kExitIoErr;
}

}  // namespace mvprot::cli::history
