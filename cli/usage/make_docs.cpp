// Writes the man page and the bash completion of mvprot, made from the
// command table:  mvprot_make_docs MAN_PAGE COMPLETION
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/usage/command_table.h"
#include "mvprot_version.h"

namespace {

// Creates missing parent folders, then replaces the file at path. The folder error in ec is not
// looked at, since a folder that could not be made shows up as a failed fopen.
bool write(const char* path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the test so that the file is closed after a short write too; buffered
    // bytes may fail only here.
    if (std::fclose(f) != 0 || !ok) {
        std::perror(path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MAN_PAGE COMPLETION\n", argv[0]);
        return 64;
    }
    using namespace mvprot::cli::usage;
    const bool ok = write(argv[1], man_page(MVPROT_VERSION_TEXT)) && write(argv[2], bash_completion());
    return ok ? 0 : 74;
}
