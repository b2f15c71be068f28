// The one opener of a command's output, by the tool's one meaning of -o
// (target.h): standard output (no -o, or "-"), a device or FIFO as it
// stands, a file written under a temporary name and renamed into place when
// complete, or, for an existing folder or a PATH ending in "/", the file
// `batch_name` in that folder. Every command that writes one output (a
// report of one dump, export, the history's export, dump and html) opens it
// here, so that each fault has one message.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/io/output_file.h"
#include "cli/io/own_files.h"
#include "cli/io/target.h"
#include "mvprot/formats.h"

namespace mvprot::cli {

class Output : public formats::ByteSink {
public:
    // Messages go to `err`.
    explicit Output(std::FILE* err = stderr) : err_(err) {}

    // Resolves -o (null: none) and opens what it names. `own` are the files
    // the output must never be (the inputs, a history and SQLite's files
    // beside it). 0, or the exit status after a message on `err`.
    int open(const std::string* path, const std::string& batch_name, const OwnFiles& own);
    // The same for a target already resolved (resolve_target).
    int open(const Target& target, const std::string& batch_name, const OwnFiles& own);

    // The output itself, for writers that take it as it is.
    OutputFile& file() { return file_; }
    // False once a stop signal (SIGINT, SIGTERM) came: the writing stops.
    bool write(const char* data, std::size_t size) override;
    // Completes the output (a file is renamed into place); 0, or the exit
    // status after a message: 73 or 74, or 130 and 143 after a stop signal,
    // when a file is left as it was.
    int finish();

private:
    int cannot(const char* what, int error);
    int open_file(const std::string& folder, const std::string& name, bool in_folder, const OwnFiles& own);

    std::FILE* err_;
    std::string shown_;  // the output in messages
    bool standard_output_ = true;
    fs::Handle dir_;
    OutputFile file_;
};

// The folder a command writes its files into, made with its parents when
// missing; a closed handle after "mvprot: FOLDER: cannot write into this
// folder: REASON" on `err`.
fs::Handle open_output_folder(const std::string& folder, std::FILE* err);

// The exit status (73) of a -o PATH that cannot be an output at all, after
// "mvprot: PATH: ERROR" on `err` (ERROR from resolve_target).
int unusable_target(const std::string& path, const std::string& error, std::FILE* err);

// The output file name of an input: its last path component without its
// extension, plus `ext`. No name for inputs whose name is empty, "." or
// "..", so that nothing is ever written outside the folder.
std::optional<std::string> output_name(std::string_view input, const char* ext);

// The batch name of an output made from `input`: its name in a batch
// (output_name), or "output" and `extension` when it has none.
std::string batch_name(const std::string& input, const char* extension);

}  // namespace mvprot::cli
