#include "cli/io/target.h"

#include <utility>

#include "cli/fs/file_system.h"

namespace mvprot::cli {

namespace {

ResolvedTarget folder(const std::string& path) {
    return ResolvedTarget{Target{TargetKind::kFolder, path, "", ""}, "", ""};
}

// A device or FIFO, written as it stands.
ResolvedTarget stream(const std::string& path) {
    return ResolvedTarget{Target{TargetKind::kStream, path, "", ""}, "", ""};
}

ResolvedTarget failed(const std::string& error) { return ResolvedTarget{Target{}, "", error}; }

// A file at `path`: links are followed, so that a link's target is
// replaced and the link stays.
ResolvedTarget file(const std::string& path) {
    const std::string real = fs::real_path(path).value_or(path);
    fs::PathParts parts = fs::split_path(real);
    return ResolvedTarget{Target{TargetKind::kFile, path, std::move(parts.folder), std::move(parts.name)}, "", ""};
}

bool is_standard_output(const fs::Entry& e) {
    const fs::Entry out = fs::entry_of(fs::standard_output());
    return out.kind != fs::Kind::kMissing && out.id == e.id;
}

ResolvedTarget one_output(const std::string& path) {
    if (path == "-") return ResolvedTarget{};
    if (fs::is_path_separator(path.back())) return folder(path);
    // /dev/stderr, /dev/fd/N, ...: written through the descriptor itself,
    // whatever it leads to; a regular file behind it is neither replaced nor
    // truncated.
    if (fs::open_descriptor_named(path)) return stream(path);
    const fs::Entry e = fs::entry_of(path, true);
    if (e.error != 0) return failed("cannot use it: " + fs::error_text(e.error));
    switch (e.kind) {
        case fs::Kind::kDirectory: return folder(path);
        case fs::Kind::kStream: return stream(path);
        case fs::Kind::kRegular:
            if (is_standard_output(e)) return ResolvedTarget{};
            return file(path);
        case fs::Kind::kMissing:
            if (fs::entry_of(path, false).kind == fs::Kind::kSymbolicLink)
                return failed("is a symbolic link to nothing");
            return file(path);
        default: return failed("is no file, folder, device or FIFO to write to");
    }
}

}  // namespace

ResolvedTarget resolve_target(const std::optional<std::string>& output, std::size_t inputs) {
    if (!output) return ResolvedTarget{};
    if (inputs <= 1) return one_output(*output);
    const fs::Entry e = fs::entry_of(*output, true);
    if (*output == "-" || (e.kind != fs::Kind::kMissing && e.kind != fs::Kind::kDirectory))
        return ResolvedTarget{Target{}, "with several input files, -o needs a folder: " + *output + " is none", ""};
    return folder(*output);
}

}  // namespace mvprot::cli
