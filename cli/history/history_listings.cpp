// mvprot history devices and dumps: one tab-separated line per device or
// per imported dump, after a header line.
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/history/common.h"
#include "cli/history/history_commands.h"

namespace mvprot::cli::history {

namespace {

// A field of a listing: no tab or line break can split it.
std::string field(std::string_view s) { return s.empty() ? "-" : printable(std::string(s)); }

int finish_listing() { return finish_standard_output(); }

}  // namespace

int history_devices(const Arguments& a) {
    h::Store store = h::Store::open(a.operands[0], h::OpenMode::kExisting);
    std::printf("serial\tfirmware\tfirst_interval_end\tlast_interval_end\tintervals\tdumps\n");
    for (const h::DeviceRow& d : store.devices()) {
        const bool any = d.intervals > 0;
        // A device whose firmware was changed shows every version and from
        // when, not only the latest.
        const std::string changes = firmware_changes(d.firmwares);
        std::printf("%s\t%s\t%s\t%s\t%llu\t%llu\n", field(d.serial).c_str(),
                    changes.empty() ? field(d.firmware).c_str() : changes.c_str(),
                    any ? formats::iso_time_text(d.first_end).c_str() : "-",
                    any ? formats::iso_time_text(d.last_end).c_str() : "-",
                    static_cast<unsigned long long>(d.intervals), static_cast<unsigned long long>(d.dumps));
    }
    return finish_listing();
}

int history_dumps(const Arguments& a) {
    h::Store store = h::Store::open(a.operands[0], h::OpenMode::kExisting);
    // memory: the memory the dump belongs to ("-": it holds no protocol
    // record); cut: 1 when its memory listing ended early.
    std::printf("id\tfile\tdevice\timported\tstatus\tmessage\tnew_intervals\tmemory\tclock_offset\tcut\n");
    for (const h::DumpRow& d : store.dumps()) {
        const std::string memory = d.memory != 0 ? std::to_string(d.memory) : "-";
        std::printf("%lld\t%s\t%s\t%s\t%d\t%s\t%llu\t%s\t%s\t%d\n", static_cast<long long>(d.id),
                    field(d.file_name).c_str(), field(d.device).c_str(), formats::iso_time_text(d.imported_at).c_str(),
                    d.status, field(d.message).c_str(), static_cast<unsigned long long>(d.interval_counts.added),
                    memory.c_str(), formats::clock_offset_text(d.clock_offset).c_str(), d.cut ? 1 : 0);
    }
    return finish_listing();
}

}  // namespace mvprot::cli::history
