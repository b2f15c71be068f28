// mvprot history export and dump: the merged history in the export
// formats, and an imported dump's bytes.
#include <cstdio>
#include <optional>

#include "cli/exit_codes.h"
#include "cli/history/common.h"
#include "cli/history/history_commands.h"

namespace mvprot::cli::history {

// Writes stored history out through Output: export streams the selected rows through an
// ExportWriter, dump copies one import's bytes unchanged. Both check their arguments before
// opening the store and open the output only after it, so a usage error touches neither. The
// status of Output::finish is the command's result.
int history_export(const Arguments& a) {
    formats::Format format;
    formats::Rows rows;
    std::optional<formats::Period> by;
    h::Selection selection;
    // Both option parsers run before the loop starts; if both fail, the format's message is the
    // one shown.
    for (const std::string& e : {format_options(a, &format, &rows, &by), selection_options(a, &selection)})
        if (!e.empty()) return usage_error(e, kHistoryUsage);
    h::Store store = h::Store::open(a.operands[0], h::OpenMode::kExisting);
    Output out;
    const char* extension = formats::export_format(format).extension;
    if (const int r = out.open(a.value("--output"), batch_name(a.operands[0], extension), own_files(a)); r != 0)
        return r;
    formats::ExportWriter writer(out, format, rows, by);
    store.export_rows(selection, writer);
    // The writer writes into out, so it is finished first.
    writer.finish();
    return out.finish();
}

int history_dump(const Arguments& a) {
    const std::string& id_text = a.operands[1];
    std::int64_t id = 0;
    // At most 18 digits: 999999999999999999 still fits an int64, so the sum below cannot overflow.
    bool number = !id_text.empty() && id_text.size() <= 18;
    for (const char c : id_text) {
        // Once false, number stays false: "12a" stops at 12 and is refused below.
        number = number && c >= '0' && c <= '9';
        if (number) id = id * 10 + (c - '0');
    }
    if (!number) return usage_error("the dump's ID is a number, not \"" + printable(id_text) + "\"", kHistoryUsage);
    h::Store store = h::Store::open(a.operands[0], h::OpenMode::kExisting);
    const std::optional<std::string> bytes = store.dump_bytes(id);
    if (!bytes) {
        std::fprintf(stderr, "mvprot: %s: no dump with the ID %lld\n", printable(a.operands[0]).c_str(),
                     static_cast<long long>(id));
        return kExitNoInput;
    }
    Output out;
    // The name keeps the ID as typed: 007 finds dump 7 but writes dump007.dmp.
    if (const int r = out.open(a.value("--output"), "dump" + id_text + ".dmp", own_files(a)); r != 0) return r;
    out.write(bytes->data(), bytes->size());
    return out.finish();
}

}  // namespace mvprot::cli::history
