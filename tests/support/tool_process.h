// Runs the mvprot tool as a process for tests of its commands.
#pragma once

#include <string>
#include <vector>

namespace mvprot::test {

struct ToolRun {
    int exit_code = -1;  // the exit status, or -1 when the tool did not exit normally
    std::string out;     // everything it wrote to stdout
    std::string err;     // everything it wrote to stderr
};

// Runs `tool` with args, stdin from stdin_text, in the current directory.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& stdin_text = "");

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace mvprot::test
