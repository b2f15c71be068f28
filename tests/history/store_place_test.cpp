// Where a store lies and what it is before the store opens it: paths
// through symbolic links and names that SQLite would read as URIs,
// read-only media, network file systems, stores whose creation was stopped
// and other programs' SQLite files, which are never changed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "history/store_place.h"
#include "mvprot/history.h"
#include "sql_query.h"
#include "support/files.h"
#include "support/history_dumps.h"

namespace mvprot::history {
namespace {

namespace fs = std::filesystem;
using test::device_dump;
using test::ten_minute_protocol;

std::string a_dump(int intervals = 4) { return device_dump(ten_minute_protocol(2021, 11, 3, 7, intervals)); }

// The names and bytes of the files in a folder: what a refused or read-only
// open must leave exactly as it was.
std::string folder_state(const std::string& dir) {
    std::string state;
    for (const auto& e : fs::directory_iterator(dir)) {
        state += e.path().filename().string();
        if (e.is_regular_file())
            state += " " + std::to_string(std::hash<std::string>{}(test::read_file(e.path().string())));
        state += "\n";
    }
    return state;
}

void sql(const std::string& path, const char* text) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

std::uint64_t devices_of(const std::string& path) { return Store::open(path, OpenMode::kExisting).devices().size(); }

Error::Kind kind_of_failure(const std::string& path, OpenMode mode, std::string* message) {
    try {
        Store::open(path, mode);
    } catch (const Error& e) {
        *message = e.what();
        return e.kind();
    }
    *message = "opened";
    return Error::Kind::kIo;
}

TEST(StorePlace, PathsThroughSymbolicLinksAndTheStoreFileAsALink) {
    test::TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // A folder reached through a link, as /var/run is on Debian.
    Store::open(dir / "link/h.db", OpenMode::kCreate).add("a.dmp", a_dump(), 0);
    EXPECT_EQ(devices_of(dir / "link/h.db"), 1u);
    EXPECT_TRUE(fs::is_regular_file(dir / "real/h.db"));

    // The store file itself a link: the history is its target, and SQLite's
    // files lie beside the target, where every other name of it finds them.
    fs::create_symlink(dir / "real/h.db", dir / "h-link.db");
    {
        Store s = Store::open(dir / "h-link.db", OpenMode::kCreate);
        s.add("b.dmp", a_dump(6), 0);
        EXPECT_TRUE(fs::exists(dir / "real/h.db-wal"));
        EXPECT_FALSE(fs::exists(dir / "h-link.db-wal"));
    }
    EXPECT_TRUE(fs::is_symlink(dir / "h-link.db"));
    EXPECT_EQ(Store::open(dir / "real/h.db", OpenMode::kExisting).dumps().size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "real/h.db-wal"));

    // A link to nothing is not created through.
    fs::create_symlink(dir / "real/none.db", dir / "dangling.db");
    std::string message;
    EXPECT_EQ(kind_of_failure(dir / "dangling.db", OpenMode::kCreate, &message), Error::Kind::kCannotCreate);
    EXPECT_NE(message.find("symbolic link to a file that does not exist"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir / "real/none.db"));
}

TEST(StorePlace, NamesAreFileNamesNeverSqliteUris) {
    test::TempDir dir;
    sql(dir / "app.db", "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine')");
    const std::string app_before = test::read_file(dir / "app.db");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    // "file:app.db" and "file:app.db?mode=memory" are files of those names,
    // not app.db and not a database in memory; ":memory:" is a file too.
    for (const char* name : {"file:app.db", "file:app.db?mode=rwc&cache=shared", ":memory:"}) {
        Store::open(name, OpenMode::kCreate).add("a.dmp", a_dump(), 0);
        EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
        EXPECT_EQ(devices_of(name), 1u) << name;
    }
    fs::current_path(cwd);
    EXPECT_EQ(test::read_file(dir / "app.db"), app_before);
    EXPECT_FALSE(fs::exists(dir / "app.db-wal"));
    std::string message;
    EXPECT_EQ(kind_of_failure("", OpenMode::kCreate, &message), Error::Kind::kCannotCreate);
    EXPECT_NE(message.find("empty"), std::string::npos) << message;
}

// A tmpfs mounted in a test folder and turned read-only, as a CD or a
// backup share is; needs the right to mount (root in most containers).
class ReadOnlyMount : public ::testing::Test {
protected:
    void SetUp() override {
        mount_ = dir_ / "media";
        fs::create_directory(mount_);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "): needs CAP_SYS_ADMIN";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount(mount_.c_str());
    }
    void make_read_only() {
        ASSERT_EQ(::mount("tmpfs", mount_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0)
            << std::strerror(errno);
    }
    test::TempDir dir_;
    std::string mount_;
    bool mounted_ = false;
};

TEST_F(ReadOnlyMount, ReadingWorksAndLeavesNothingWritingIsRefusedAndChangesNothing) {
    const std::string db = mount_ + "/h.db";
    const std::string plain = mount_ + "/plain.db";  // not in WAL mode
    Store::open(db, OpenMode::kCreate).add("a.dmp", a_dump(), 0);
    sql(plain, "CREATE TABLE t(x)");
    make_read_only();
    const std::string before = folder_state(mount_);
    {
        Store s = Store::open(db, OpenMode::kExisting);
        EXPECT_EQ(s.devices().size(), 1u);
        EXPECT_EQ(s.dumps().size(), 1u);
        EXPECT_EQ(s.load({}).records.intervals.size(), 4u);
        EXPECT_TRUE(s.dump_bytes(1).has_value());
    }
    EXPECT_EQ(folder_state(mount_), before);
    std::string message;
    EXPECT_EQ(kind_of_failure(db, OpenMode::kCreate, &message), Error::Kind::kCannotCreate);
    EXPECT_NE(message.find(db + ": the history cannot be written here: it lies on a read-only file system"),
              std::string::npos)
        << message;
    // What the file is comes first; a new store cannot be made there either.
    EXPECT_EQ(kind_of_failure(plain, OpenMode::kCreate, &message), Error::Kind::kNotHistory) << message;
    EXPECT_EQ(kind_of_failure(mount_ + "/new.db", OpenMode::kCreate, &message), Error::Kind::kCannotCreate);
    EXPECT_NE(message.find("read-only file system"), std::string::npos) << message;
    EXPECT_EQ(folder_state(mount_), before);
}

TEST(StorePlace, NetworkFileSystemsByTheirType) {
    const struct {
        std::uint64_t f_type;
        const char* name;
    } cases[] = {
        {0x6969, "NFS"},       {0xFF534D42, "CIFS"}, {0xFE534D42, "SMB2"}, {0x517B, "SMB"},
        {0x01021997, "9P"},    {0x00C36400, "Ceph"}, {0x6B414653, "AFS"},  {0xEF53, nullptr},  // ext4
        {0x01021994, nullptr},                                                                 // tmpfs
        {0x58465342, nullptr},                                                                 // XFS
        {0x9123683E, nullptr},                                                                 // Btrfs
        {0x794C7630, nullptr},                                                                 // overlayfs
    };
    for (const auto& c : cases) {
        const char* got = place::network_file_system(c.f_type);
        if (c.name == nullptr)
            EXPECT_EQ(got, nullptr) << std::hex << c.f_type;
        else
            EXPECT_STREQ(got, c.name) << std::hex << c.f_type;
    }
    // The folder of these tests is local: writing there is allowed.
    test::TempDir dir;
    EXPECT_EQ(place::why_not_writable(dir / "h.db"), "");
}

TEST(StorePlace, AnImmutableLookEncodesEveryByteThatCouldMeanSomething) {
    EXPECT_EQ(place::immutable_uri("/a b/h%?#&=.db"), "file:/a%20b/h%25%3F%23%26%3D.db?immutable=1");
    EXPECT_EQ(place::immutable_uri("/d/\xC3\xA4.db"), "file:/d/%C3%A4.db?immutable=1");
}

// Copies of a database (`committed` run on it first, when given) and of its
// rollback journal taken while a transaction that has written pages into
// the file is still open: the state a kill during that transaction leaves.
void leave_unfinished(const std::string& scratch, const std::string& db, const char* committed, const char* sql_text) {
    if (committed != nullptr) sql(scratch, committed);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(scratch.c_str(), &h), SQLITE_OK);
    // A tiny page cache spills the transaction's pages into the file before
    // the commit; the journal is then hot.
    ASSERT_EQ(sqlite3_exec(h, "PRAGMA cache_size = 1; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql_text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    fs::copy_file(scratch, db);
    fs::copy_file(scratch + "-journal", db + "-journal");
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    ASSERT_GT(fs::file_size(db), 0u);
}

constexpr char kManyPages[] =
    "PRAGMA application_id = 1836479602; CREATE TABLE filler(x BLOB);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
    " INSERT INTO filler SELECT randomblob(600) FROM n;";

TEST(StorePlace, AStoreWhoseCreationWasStoppedIsCompletedByTheNextWritingCommand) {
    test::TempDir dir;
    const std::string db = dir / "h.db";
    leave_unfinished(dir / "scratch.db", db, nullptr, kManyPages);
    std::string message;
    EXPECT_EQ(kind_of_failure(db, OpenMode::kExisting, &message), Error::Kind::kNotHistory);
    EXPECT_EQ(message.find("another program"), std::string::npos) << message;
    {
        Store s = Store::open(db, OpenMode::kCreate);
        EXPECT_EQ(s.add("a.dmp", a_dump(), 0).intervals.added, 4u);
    }
    EXPECT_FALSE(fs::exists(db + "-journal"));
    EXPECT_EQ(devices_of(db), 1u);
    EXPECT_EQ(test::sql_query(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(test::sql_query(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'filler'"), "0");

    // A history that was stopped after its schema, before WAL mode, is
    // completed too and keeps what it holds.
    const std::string plain = dir / "plain.db";
    Store::open(plain, OpenMode::kCreate).add("a.dmp", a_dump(), 0);
    sql(plain, "PRAGMA journal_mode = DELETE");
    EXPECT_EQ(devices_of(plain), 1u);
    Store::open(plain, OpenMode::kCreate).add("b.dmp", a_dump(6), 0);
    EXPECT_EQ(test::sql_query(plain, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Store::open(plain, OpenMode::kExisting).dumps().size(), 2u);
}

TEST(StorePlace, AnotherProgramsSqliteFileIsNeverChangedHoweverEmpty) {
    test::TempDir dir;
    sql(dir / "versioned", "PRAGMA user_version = 7");
    sql(dir / "blank", "PRAGMA user_version = 0");
    sql(dir / "wal-mode", "PRAGMA journal_mode = WAL");
    sql(dir / "with-id", "PRAGMA application_id = 42");
    const std::string before = folder_state(dir.path());
    for (const char* name : {"versioned", "blank", "wal-mode", "with-id"}) {
        for (const OpenMode mode : {OpenMode::kCreate, OpenMode::kExisting}) {
            std::string message;
            EXPECT_EQ(kind_of_failure(dir / name, mode, &message), Error::Kind::kNotHistory) << name;
            EXPECT_NE(message.find("another program"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(folder_state(dir.path()), before);
    // Another program's transaction left unfinished is played back, as
    // SQLite itself would, and its file then refused as it stands.
    leave_unfinished(dir / "scratch.db", dir / "theirs.db", "CREATE TABLE theirs(x); INSERT INTO theirs VALUES (1)",
                     kManyPages);
    std::string message;
    EXPECT_EQ(kind_of_failure(dir / "theirs.db", OpenMode::kCreate, &message), Error::Kind::kNotHistory) << message;
    EXPECT_NE(message.find("another program"), std::string::npos) << message;
    EXPECT_EQ(test::sql_query(dir / "theirs.db", "SELECT x FROM theirs"), "1");
}

}  // namespace
}  // namespace mvprot::history
