// Runs the mvprot tool as a process for tests of its commands: the one way
// the tests start it, with standard input from bytes, a file, a pipe or
// closed, and standard output and error captured or sent to a file.
#pragma once

#include <string>
#include <vector>

#include "files.h"

namespace mvprot::test {

struct ToolRun {
    int exit_code = -1;  // the exit status, or -1 when the tool could not start or did not exit normally
    std::string out;     // everything it wrote to stdout (empty when stdout went to a file of the caller)
    std::string err;     // everything it wrote to stderr
};

// Where the tool's standard streams come from and go to.
struct ToolStreams {
    enum class Input {
        kBytes,   // `bytes` from a file (a regular file: the tool can seek and stat it)
        kPipe,    // `bytes` written into a pipe while the tool runs, more than a pipe holds
        kFile,    // the file `path` opened for reading
        kClosed,  // no standard input at all
    };
    Input input = Input::kBytes;
    std::string bytes;
    std::string path;
    std::string stdout_path;       // when set, stdout goes into this file instead of ToolRun::out
    bool stdout_in_place = false;  // stdout_path opened as it stands (1<>FILE), not emptied

    static ToolStreams from_bytes(std::string b) { return {Input::kBytes, std::move(b), {}, {}}; }
    static ToolStreams from_pipe(std::string b) { return {Input::kPipe, std::move(b), {}, {}}; }
    static ToolStreams from_file(std::string p) { return {Input::kFile, {}, std::move(p), {}}; }
    static ToolStreams closed() { return {Input::kClosed, {}, {}, {}}; }
    ToolStreams& stdout_to(std::string p) {
        stdout_path = std::move(p);
        return *this;
    }
    // Standard output onto the existing file p, which keeps its bytes until
    // the tool writes (the shell's 1<>p).
    ToolStreams& stdout_onto(std::string p) {
        stdout_path = std::move(p);
        stdout_in_place = true;
        return *this;
    }
};

// Runs `tool` with args in the current directory.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args, const ToolStreams& streams);
// The same with stdin_text as standard input.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& stdin_text = "");

namespace detail {
// The platform's part of run_tool: starts the tool with its standard input
// as `streams` says (kBytes from the file in_path, which it writes first),
// standard output into out_path and standard error into err_path, and
// waits for it. Returns its exit status, or -1 when it could not start or
// did not exit normally.
int spawn_and_wait(const std::string& tool, const std::vector<std::string>& args, const ToolStreams& streams,
                   const std::string& in_path, const std::string& out_path, const std::string& err_path);
}  // namespace detail

}  // namespace mvprot::test
