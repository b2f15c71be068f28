/*
 * Records the files a command uses and compares its outputs with them. Each record holds the
 * identity the file had when it was added, if it existed, and the identity of its folder with its
 * name there. The add functions therefore run before the checks, since a check sees only what is
 * already recorded. An open output is compared by identity alone, a name in a folder by identity
 * or by place. The checks return a message or an empty text and leave refusing to the caller.
 */
#include "cli/io/own_files.h"

#include <algorithm>

#include "cli/io/messages.h"

namespace mvprot::cli {

namespace {

// A missing file gets no identity, so two missing files never count as the same one.
std::optional<fs::FileId> id_of(const fs::Entry& e) {
    if (e.kind == fs::Kind::kMissing) return std::nullopt;
    return e.id;
}

}  // namespace

void OwnFiles::add(const std::string& path, const std::string& shown, const char* role) {
    const fs::PathParts parts = fs::split_path(path);
    files_.push_back(
        File{shown, role, id_of(fs::entry_of(path, true)), id_of(fs::entry_of(parts.folder, true)), parts.name});
}

void OwnFiles::add_input(const std::string& path) {
    if (path != "-") {
        add(path, printable(path), "an input of the command");
        return;
    }
    const fs::Entry in = fs::entry_of(fs::standard_input());
    // Recorded without folder or name, so only the identity can match; a pipe or terminal is not
    // recorded at all.
    if (in.kind == fs::Kind::kRegular) files_.push_back(File{"standard input", "an input", in.id, std::nullopt, {}});
}

// With h.db a link to /data/real.db, the side files recorded are /data/real.db-wal, -shm and
// -journal, not h.db-wal.
void OwnFiles::add_store(const std::string& path) {
    // SQLite keeps its files beside the file a link leads to.
    const std::string file = fs::real_path(path).value_or(path);
    const std::string shown = printable(path);
    add(file, shown, "the history database");
    // Beside a link's target they are named by the target.
    const bool link = fs::entry_of(path, false).kind == fs::Kind::kSymbolicLink;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        add(file + suffix, printable((link ? file : path) + suffix), "a file SQLite keeps beside the history database");
}

std::string OwnFiles::standard_output_clash() const {
    return open_output_clash(fs::standard_output(), "standard output");
}

std::string OwnFiles::open_output_clash(const fs::Handle& h, const std::string& shown) const {
    const fs::Entry out = fs::entry_of(h);
    if (out.kind != fs::Kind::kRegular) return {};
    for (const File& f : files_)
        if (f.id && *f.id == out.id) return shown + " is " + f.shown + ", " + f.role + "; nothing written";
    return {};
}

std::string OwnFiles::clash_in(const fs::Handle& dir, const std::string& name, const std::string& shown) const {
    const fs::Entry target = fs::entry_in(dir, name);
    const fs::Entry folder = fs::entry_of(dir);
    for (const File& f : files_) {
        const bool same_file = target.kind != fs::Kind::kMissing && f.id && *f.id == target.id;
        // Catches a file that does not exist yet, such as a -wal file, which has no identity to
        // compare.
        const bool same_name =
            f.folder && folder.kind != fs::Kind::kMissing && *f.folder == folder.id && f.name == name;
        if (same_file || same_name) return shown + ": is " + f.shown + ", " + f.role + "; not overwritten";
    }
    return {};
}

std::vector<fs::FileId> OwnFiles::ids() const {
    std::vector<fs::FileId> ids;
    for (const File& f : files_)
        if (f.id) ids.push_back(*f.id);
    // OutputFile::open_replacing needs its inputs sorted. A file added twice stays in the list
    // twice.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace mvprot::cli
