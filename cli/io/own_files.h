// The files a command reads or keeps: its input files, a history database
// and the files SQLite keeps beside it (-wal, -shm, -journal). No output of
// the command may be one of them, whatever name leads to it: standard
// output redirected onto one, or -o naming one (also one that is not there
// yet, as a -wal file between two commands), is refused before anything is
// written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/fs/file_system.h"

namespace mvprot::cli {

class OwnFiles {
public:
    // An input file; "-" stands for standard input, when it is a file.
    void add_input(const std::string& path);
    // A history database: the file its name leads to and SQLite's files
    // beside that file.
    void add_store(const std::string& path);

    // The message (without "mvprot: ") that refuses standard output when it
    // is one of the files, or an empty text.
    std::string standard_output_clash() const;
    // The same for an open output (a device or a name of an open
    // descriptor such as /dev/stdout), shown as `shown`.
    std::string open_output_clash(const fs::Handle& h, const std::string& shown) const;
    // The message that refuses the output `name` in `dir`, shown as `shown`,
    // when it is one of the files, or an empty text.
    std::string clash_in(const fs::Handle& dir, const std::string& name, const std::string& shown) const;
    // The identities of those that exist, sorted.
    std::vector<fs::FileId> ids() const;

private:
    struct File {
        std::string shown;                 // as messages name it
        const char* role;                  // "an input of the command", ...
        std::optional<fs::FileId> id;      // when it exists
        std::optional<fs::FileId> folder;  // the folder it is (or would be) in
        std::string name;                  // its name in that folder
    };
    void add(const std::string& path, const std::string& shown, const char* role);
    std::vector<File> files_;
};

}  // namespace mvprot::cli
