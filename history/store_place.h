// Where a store lies, as the operating system sees it: the path that SQLite
// is given (every symbolic link resolved, never read as an SQLite URI),
// whether a writing command may change the store there (read-only media,
// permissions, network file systems), and the files SQLite keeps beside it.
// One implementation per system (store_place_posix.cpp,
// store_place_windows.cpp); paths are UTF-8, as SQLite takes them.
#pragma once

#include <cstdint>
#include <string>

namespace mvprot::history::place {

// The absolute path of the store with every symbolic link resolved, the
// store file's own included: SQLite keeps the -wal, -shm and -journal files
// beside this path, so they lie beside the file they belong to. An absolute
// path never begins with "file:", so SQLite never reads it as a URI. A
// missing file is resolved by its folder. Throws Error (kMissing for a
// missing folder, kCannotCreate otherwise) naming `shown`.
std::string sqlite_path(const std::string& path, const std::string& shown);

// Why a writing command must not change the store at sqlite_path (which may
// not exist yet), or an empty text when it may: a read-only file system, no
// write permission on the file or on its folder (SQLite creates its -wal and
// -shm files there), or a network file system (SQLite's WAL mode needs
// memory shared by the processes of one machine).
std::string why_not_writable(const std::string& sqlite_path);

// The name of the network file system that a Linux statfs f_type stands
// for ("NFS", "SMB", ...), or nullptr for a local one.
const char* network_file_system(std::uint64_t f_type);

// The URI that opens the store at sqlite_path read-only and immutable
// (SQLITE_OPEN_URI): SQLite then creates no -wal or -shm file, which a
// read-only folder or medium could not take. Every byte of the path that
// could mean something in a URI is percent-encoded.
std::string immutable_uri(const std::string& sqlite_path);

// The size of the file at path; 0 when it is missing or no regular file.
std::uint64_t file_size(const std::string& path);

// Whether path is a rollback journal that SQLite would play back: a
// non-empty file that starts with the journal's magic bytes.
bool is_hot_journal(const std::string& path);

}  // namespace mvprot::history::place
