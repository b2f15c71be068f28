// What Windows makes of output names (cli/fs/windows_names.h): the names of
// its devices, which open the device wherever the folder is, and the last
// component of paths with "\" and drive letters. Pure functions, checked on
// every system.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "cli/fs/windows_names.h"

namespace mvprot::cli::fs {
namespace {

TEST(WindowsNames, DevicesAreReservedInAnyCaseAndWithAnyExtension) {
    const char* reserved[] = {
        "con",    "CON.txt",     "nul.dmp",      "Nul.csv",   "aux",        "prn.json",        "com1.txt",
        "COM9",   "lpt1.x.y",    "LPT0.html",    "con .csv",  "nul:stream", "com\xC2\xB9.txt", "lpt\xB3",
        "conin$", "CONOUT$.txt", "out\\nul.txt", "C:con.txt", "dir/aux.csv"};
    for (const char* name : reserved) EXPECT_TRUE(is_reserved_device_name(name)) << name;
    const char* allowed[] = {"console.txt",     "nul_.txt",   "com10.txt", "lpt.txt", "com.txt",  "xcon.txt",
                             "con\\report.txt", "my nul.txt", "conin.txt", "",        "demo.txt", "COMA.txt"};
    for (const char* name : allowed) EXPECT_FALSE(is_reserved_device_name(name)) << name;
}

TEST(WindowsNames, LastComponentAfterEitherSlashOrTheDrive) {
    struct Case {
        const char* path;
        std::size_t start;
    };
    const Case cases[] = {{"demo.dmp", 0},
                          {"dir\\demo.dmp", 4},
                          {"dir/sub\\demo.dmp", 8},
                          {"C:demo.dmp", 2},
                          {"C:\\dumps\\a.dmp", 9},
                          {"\\\\server\\share\\a.dmp", 15},
                          {"dir\\", 4},
                          {"1:demo", 0}};
    for (const Case& c : cases) EXPECT_EQ(last_component_start(c.path), c.start) << c.path;
}

TEST(WindowsNames, ErrorTextsAreGlibcs) {
    EXPECT_EQ(posix_error_text(ENOENT), "No such file or directory");
    EXPECT_EQ(posix_error_text(ELOOP), "Too many levels of symbolic links");
    EXPECT_EQ(posix_error_text(EACCES), "Permission denied");
}

}  // namespace
}  // namespace mvprot::cli::fs
