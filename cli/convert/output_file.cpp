#include "convert/output_file.h"

#include <algorithm>

namespace mvprot::cli {

OutputError OutputFile::open(const OutputTarget& target, const std::vector<fs::FileId>& inputs) {
    // The file is opened without truncating it, so that an input is never
    // emptied before it is recognised.
    fs::Opened o = fs::open_for_writing(target.dir, target.name, target.follow_links);
    if (!o.handle.is_open()) {
        const bool link = !target.follow_links && fs::is_symbolic_link_error(o.error);
        return OutputError{link ? OutputFault::kSymbolicLink : OutputFault::kCannotCreate, o.error};
    }
    const std::optional<fs::FileFacts> facts = fs::facts_of(o.handle);
    if (target.regular_only && !(facts && facts->regular)) return OutputError{OutputFault::kNotRegular, 0};
    if (facts && std::binary_search(inputs.begin(), inputs.end(), facts->id))
        return OutputError{OutputFault::kIsAnInput, 0};
    file_ = std::move(o.handle);
    write_error_ = fs::truncate(file_);
    return {};
}

void OutputFile::write(std::string_view bytes) {
    if (write_error_ == 0) write_error_ = fs::write_all(file_, bytes);
}

OutputError OutputFile::finish() {
    const int closed = file_.close();
    const int error = write_error_ != 0 ? write_error_ : closed;
    if (error != 0) return OutputError{OutputFault::kCannotWrite, error};
    return {};
}

std::vector<fs::FileId> file_ids(const std::vector<std::string>& paths) {
    std::vector<fs::FileId> ids;
    for (const std::string& p : paths)
        if (const std::optional<fs::FileId> id = fs::id_of(p)) ids.push_back(*id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace mvprot::cli
