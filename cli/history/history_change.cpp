// mvprot history remove, offset and rebuild: the commands that change what
// the store holds without importing, each in one transaction.
#include <cstdio>
#include <cstdlib>

#include "cli/exit_codes.h"
#include "cli/history/common.h"
#include "cli/history/history_commands.h"

namespace mvprot::cli::history {

namespace {

// A dump's id as the operand names it: a positive decimal number.
bool dump_id(const std::string& text, std::int64_t* id) {
    // Digits only, so a sign, a blank or a trailing letter is refused. At most 18 digits stay
    // below 2^63 (19 digits), so strtoll cannot overflow; leading zeros count towards the 18.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *id = std::strtoll(text.c_str(), nullptr, 10);
    // "0" and "000" pass the test for digits and are refused here.
    return *id > 0;
}

std::string id_error(const std::string& text) {
    return "a dump's ID is a number (see mvprot history dumps), not \"" + printable(text) + "\"";
}

// A store that must exist already (these commands never create one),
// opened for writing.
h::Store open_for_change(const std::string& path) {
    // The store opened here is dropped at once: this call is there to fail on a missing store
    // before kCreate below could make an empty one.
    h::Store::open(path, h::OpenMode::kExisting);
    return h::Store::open(path, h::OpenMode::kCreate);
}

// printf may only have filled the buffer, so the flush comes first; ferror also catches a write
// that failed earlier.
int finish() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : kExitIoErr; }

}  // namespace

int history_remove(const Arguments& a) {
    std::vector<std::int64_t> ids;
    // Operand 0 is the store. Every ID is parsed before the store is opened, so a bad last one
    // leaves all dumps in place.
    for (std::size_t i = 1; i < a.operands.size(); ++i) {
        std::int64_t id = 0;
        if (!dump_id(a.operands[i], &id)) return usage_error(id_error(a.operands[i]), kHistoryUsage);
        ids.push_back(id);
    }
    h::Store store = open_for_change(a.operands[0]);
    store.remove(ids);
    // Printed after remove has returned: if it throws, no dump is reported as removed.
    for (const std::int64_t id : ids) std::printf("dump %lld removed\n", static_cast<long long>(id));
    return finish();
}

int history_offset(const Arguments& a) {
    std::int64_t id = 0;
    if (!dump_id(a.operands[1], &id)) return usage_error(id_error(a.operands[1]), kHistoryUsage);
    std::int32_t offset = 0;
    if (!formats::parse_clock_offset(a.operands[2], &offset))
        return usage_error("the clock offset is +HH:MM or -HH:MM, not \"" + printable(a.operands[2]) + "\"",
                           kHistoryUsage);
    h::Store store = open_for_change(a.operands[0]);
    // The offset belongs to the dump's whole memory; 0 means that the dump has none.
    const std::int64_t memory = store.set_offset(id, offset);
    if (memory != 0)
        std::printf("memory %lld (of dump %lld): clock offset %s, its times derived anew\n",
                    static_cast<long long>(memory), static_cast<long long>(id),
                    formats::clock_offset_text(offset).c_str());
    else
        std::printf("dump %lld: clock offset %s (it holds no protocol record)\n", static_cast<long long>(id),
                    formats::clock_offset_text(offset).c_str());
    return finish();
}

int history_rebuild(const Arguments& a) {
    h::Store store = open_for_change(a.operands[0]);
    store.rebuild();
    std::printf("%s: every record derived anew from the %zu stored dumps\n", printable(a.operands[0]).c_str(),
                store.dumps().size());
    return finish();
}

}  // namespace mvprot::cli::history
