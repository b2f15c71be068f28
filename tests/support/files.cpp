/*
 * Reads and writes whole files for the tests, finds the dump files kept in the source tree, and
 * makes temporary directories that are removed with their object. Contents pass in binary mode, so
 * line ends stay as they are.
 */
#include "files.h"

#include <stdlib.h>

#if defined(_WIN32)
#include <process.h>

#include <atomic>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mvprot::test {

namespace {

// The path of a UTF-8 name: on Windows through the wide API, so that names
// outside the ANSI code page work; elsewhere the bytes as they stand.
std::filesystem::path native(const std::string& path) {
#if defined(_WIN32)
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return std::filesystem::path(path);
#endif
}

}  // namespace

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream f(native(path), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(native(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since writing to it leaves the stream failed.
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string sample_path(const std::string& name) { return std::string(MVPROT_SOURCE_DIR "/samples/") + name; }

std::vector<std::filesystem::path> dump_files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".dmp") out.push_back(e.path());
    // directory_iterator promises no order; sorting gives the tests the same one on every run.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::filesystem::path> sample_and_corpus_dumps() {
    std::vector<std::filesystem::path> inputs = dump_files_in(MVPROT_SOURCE_DIR "/samples");
    const std::vector<std::filesystem::path> corpus = dump_files_in(MVPROT_SOURCE_DIR "/fuzz/corpus");
    inputs.insert(inputs.end(), corpus.begin(), corpus.end());
    return inputs;
}

TempDir::TempDir() {
#if defined(_WIN32)
    // A name no other directory has: the process and a counter, made with
    // create_directory, which fails on a name that exists.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() /
            ("mvprot-test-" + std::to_string(::_getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // False with ec clear means the directory exists, perhaps from an earlier process with the
        // same id, and the loop tries the next number. With ec set it must stop, or it could go
        // round for ever.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p.generic_string();
            return;
        }
        if (ec) throw std::runtime_error("cannot make a temporary directory: " + ec.message());
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "mvprot-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in pattern, so it needs a buffer it may
    // change.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal without throwing; an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace mvprot::test
