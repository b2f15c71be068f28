// Writes a long dump for the browser test of the HTML report:
//   mvprot_chart_sample FILE [INTERVALS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/long_dump.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mvprot_chart_sample FILE [INTERVALS]\n");
        return 64;
    }
    mvprot::test::LongDumpShape shape;
    shape.intervals = argc > 2 ? std::atoi(argv[2]) : 1008;  // a week of 10-minute intervals
    const std::string dump = mvprot::test::long_dump(shape);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(dump.data(), 1, dump.size(), f) != dump.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 74;
    }
    return 0;
}
