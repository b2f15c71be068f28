// Writes COUNT whole dumps of one counter into FOLDER, w0000.dmp, ...: each
// its own download (three intervals of different counts), for the watched
// folder of the Windows tool.
//   make_watch_dumps FOLDER COUNT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/files.h"
#include "support/history_dumps.h"

int main(int argc, char** argv) {
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: make_watch_dumps FOLDER COUNT\n");
        return 64;
    }
    using namespace mvprot::test;
    try {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/w%04d.dmp", i);
            write_file(argv[1] + std::string(name),
                       device_dump(ten_minute_protocol(2021, 1, 1, 0, 3, 100 + i), "4711"));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_watch_dumps: %s\n", e.what());
        return 1;
    }
    return 0;
}
