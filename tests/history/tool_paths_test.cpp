// The history commands on the paths and files users give them: folders
// through symbolic links, names SQLite would read as URIs or as a database
// in memory, standard output and -o onto the store or SQLite's files beside
// it, and stores that the user may read but not write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/files.h"
#include "support/history_dumps.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

namespace fs = std::filesystem;

ToolRun tool(const std::vector<std::string>& args) { return run_tool(MVPROT_TOOL, args); }

std::string a_dump() { return device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)); }

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HistoryPaths, FoldersThroughLinksAndNamesThatAreNoFileNames) {
    TempDir d;
    write_file(d / "a.dmp", a_dump());
    fs::create_directory(d / "real");
    fs::create_directory_symlink(d / "real", d / "link");
    const ToolRun add = tool({"history", "add", d / "link/h.db", d / "a.dmp"});
    EXPECT_EQ(add.exit_code, 0) << add.err;
    for (const char* command : {"devices", "dumps", "summary"})
        EXPECT_EQ(tool({"history", command, d / "link/h.db"}).exit_code, 0) << command;

    // The empty name and ":memory:" are usage errors of their own.
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"", "DB is a file name, not an empty text"}, {":memory:", "not a database in memory"}};
    for (const auto& c : cases) {
        for (const char* command : {"add", "devices", "export"}) {
            std::vector<std::string> args{"history", command, c.name};
            if (std::string(command) == "add") args.push_back(d / "a.dmp");
            const ToolRun r = tool(args);
            EXPECT_EQ(r.exit_code, 64) << command << " " << c.name;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

TEST(HistoryPaths, StandardOutputAndDashOAreNeverTheStoreOrItsFiles) {
    TempDir d;
    const std::string db = d / "h.db";
    write_file(d / "a.dmp", a_dump());
    ASSERT_EQ(tool({"history", "add", db, d / "a.dmp"}).exit_code, 0);
    const std::string stored = read_file(db);
    // Standard output onto the store, a -wal file of it and a dump to add.
    write_file(db + "-wal", "");
    const struct {
        std::vector<std::string> args;
        std::string onto;
        std::string says;
    } cases[] = {
        {{"history", "export", db}, db, "standard output is " + db + ", the history database"},
        {{"history", "devices", db}, db, "standard output is " + db},
        {{"history", "summary", db}, db + "-wal", "standard output is " + db + "-wal, a file SQLite keeps"},
        {{"history", "add", db, d / "a.dmp"}, d / "a.dmp", "standard output is " + d / "a.dmp" + ", an input"},
    };
    for (const auto& c : cases) {
        const std::string before = read_file(c.onto);
        const ToolRun r = run_tool(MVPROT_TOOL, c.args, ToolStreams::from_bytes("").stdout_onto(c.onto));
        EXPECT_EQ(r.exit_code, 73) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read_file(c.onto), before) << c.onto;
    }
    fs::remove(db + "-wal");
    // -o onto SQLite's files, also those that are not there between two
    // commands, and onto the store through a link.
    fs::create_symlink(db, d / "alias.db");
    for (const std::string& o : {db + "-wal", db + "-shm", db + "-journal", db, d / "alias.db"}) {
        const ToolRun r = tool({"history", "export", db, "-o", o});
        EXPECT_EQ(r.exit_code, 73) << o;
        EXPECT_NE(r.err.find("not overwritten"), std::string::npos) << r.err;
        const ToolRun page = tool({"history", "html", d / "alias.db", "-o", o});
        EXPECT_EQ(page.exit_code, 73) << o << ": " << page.err;
    }
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"a.dmp", "alias.db", "h.db"}));
    EXPECT_EQ(read_file(db), stored);
    EXPECT_EQ(tool({"history", "devices", db}).exit_code, 0);
}

// A store the user may read but not write, by permission bits: the
// commands run as the user nobody (root ignores the bits).
class AnotherUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "runs commands as the user nobody: needs root and setpriv (util-linux)";
        ::chmod(d_.path().c_str(), 0755);
    }
    ToolRun as_nobody(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", MVPROT_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        return run_tool("/usr/bin/setpriv", all);
    }
    TempDir d_;
};

TEST_F(AnotherUser, ReadOnlyFilesAndFoldersAreReadWithoutLeavingAnythingAndNotWritten) {
    write_file(d_ / "a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)));
    ::chmod((d_ / "a.dmp").c_str(), 0644);
    const struct {
        const char* folder;
        unsigned folder_mode, file_mode;
        const char* says;
    } cases[] = {
        {"file", 0777, 0644, "the file is read-only to this user"},
        {"folder", 0755, 0666, "its folder (where SQLite keeps the -wal and -shm files) is read-only to this user"},
    };
    for (const auto& c : cases) {
        const std::string dir = d_ / c.folder, db = dir + "/h.db";
        fs::create_directory(dir);
        ASSERT_EQ(tool({"history", "add", db, d_ / "a.dmp"}).exit_code, 0);
        ::chmod(db.c_str(), c.file_mode);
        ::chmod(dir.c_str(), c.folder_mode);
        const std::string stored = read_file(db);
        for (const char* command : {"devices", "dumps", "export", "summary"}) {
            const ToolRun r = as_nobody({"history", command, db});
            EXPECT_EQ(r.exit_code, 0) << c.folder << " " << command << ": " << r.err;
            EXPECT_EQ(names_in(dir), std::vector<std::string>{"h.db"}) << c.folder << " " << command;
        }
        const ToolRun page = as_nobody({"history", "html", db, "-o", "-"});
        EXPECT_EQ(page.exit_code, 0) << page.err;
        const ToolRun add = as_nobody({"history", "add", db, d_ / "a.dmp"});
        EXPECT_EQ(add.exit_code, 73) << add.err;
        EXPECT_NE(add.err.find(db + ": the history cannot be written here: " + c.says), std::string::npos) << add.err;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"h.db"});
        EXPECT_EQ(read_file(db), stored);
    }
}

}  // namespace
}  // namespace mvprot::test
