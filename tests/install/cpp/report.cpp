// The text report of the dump file named on the command line, through the
// installed library's public class.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "UnmanagedWrap/api/MyMVNativeWrapper.h"

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return 66;
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UnmanagedWrap::MyMVNativeWrapper wrapper;
    const std::string report = wrapper.ParseReport(dump, true);
    return std::fwrite(report.data(), 1, report.size(), stdout) == report.size() ? 0 : 74;
}
