// Files for tests: whole files read and written as bytes, the dumps of the
// bundled samples and of the fuzz corpus, and temporary directories that
// clean up after themselves.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mvprot::test {

// The bytes of a file; "" when it cannot be read.
std::string read_file(const std::string& path);
// Writes bytes to path, replacing the file; throws when it cannot.
void write_file(const std::string& path, const std::string& bytes);

// The path of a file of the bundled samples folder, e.g. sample_path("demo.dmp")
// or sample_path("expected/demo.txt").
std::string sample_path(const std::string& name);

// The dump files (*.dmp) of a folder, not of its subfolders, sorted by name;
// none when there is no such folder.
std::vector<std::filesystem::path> dump_files_in(const std::filesystem::path& dir);
// Every dump of the bundled samples, then every input of the fuzz corpus.
std::vector<std::filesystem::path> sample_and_corpus_dumps();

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

}  // namespace mvprot::test
