// Where the output of an export or history command goes, by the tool's one
// meaning of -o: standard output (no -o, or "-"), a device or FIFO as it
// stands, a file written under a temporary name and renamed into place when
// complete, or, for an existing folder or a PATH ending in "/", the file
// `batch_name` in that folder.
#pragma once

#include <string>
#include <vector>

#include "cli/io/output_file.h"
#include "cli/io/own_files.h"
#include "mvprot/formats.h"

namespace mvprot::cli {

class Output : public formats::ByteSink {
public:
    // `own` are the files the output must never be (the inputs, a history
    // and SQLite's files beside it). 0, or the exit status after a message
    // on stderr.
    int open(const std::string* path, const std::string& batch_name, const OwnFiles& own);
    // False once a stop signal (SIGINT, SIGTERM) came: the writing stops.
    bool write(const char* data, std::size_t size) override;
    // Completes the output (a file is renamed into place); 0, or the exit
    // status after a message: 74, or 130 and 143 after a stop signal, when
    // a file is left as it was.
    int finish();

private:
    std::string shown_;  // the output in messages
    bool standard_output_ = true;
    fs::Handle dir_;
    OutputFile file_;
};

// The batch name of an output made from `input`: its name in a batch
// (output_name), or "output" and `extension` when it has none.
std::string batch_name(const std::string& input, const char* extension);

}  // namespace mvprot::cli
