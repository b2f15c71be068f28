// Writes DIR/clock_set_back.dmp: a counter whose clock was set back within
// one download, so that three intervals end at the same times as the three
// before them and two timestamps name the same second.
//   mvprot_make_clock_set_back DIR
#include <cstdio>
#include <exception>
#include <string>

#include "support/files.h"
#include "support/history_dumps.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvprot_make_clock_set_back DIR\n");
        return 64;
    }
    using namespace mvprot::test;
    // 07:10, 07:20, 07:30; then the clock is set back to 07:00.
    const Bytes protocol = ten_minute_protocol(2021, 11, 3, 7, 3) + timestamp6(2021, 11, 3, 7, 0, 0) + counts(3, 700);
    try {
        write_file(std::string(argv[1]) + "/clock_set_back.dmp", device_dump(protocol, "70001"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mvprot_make_clock_set_back: %s\n", e.what());
        return 1;
    }
    return 0;
}
