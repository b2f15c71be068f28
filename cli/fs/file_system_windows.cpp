// The file-system layer on Windows. Paths are UTF-8 (or, where they are no
// valid UTF-8, text of the ANSI code page) and reach the system through its
// wide API, so that names outside the code page work. A file is told from
// another by its volume's serial number and its file index; reparse points
// (symbolic links, junctions) stand where POSIX has symbolic links; the
// names of the system's devices (CON, NUL, COM1, ...) are refused as output
// names, whatever their folder. Error numbers are the C library's errno
// values, with the texts that glibc gives them, so that the tool's messages
// read as on Linux. Windows has no permission bits: new files get the
// folder's access rights, and set_permissions keeps them.
#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "cli/fs/file_system.h"
#include "cli/fs/stop_signal.h"
#include "cli/fs/windows_names.h"

namespace mvprot::cli::fs {

namespace {

// The error of an output name that is a device of the system.
constexpr int kReservedDeviceName = 0x10000;

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_INVALID_NAME: return EINVAL;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_OPERATION_ABORTED: return EINTR;
        case ERROR_INVALID_HANDLE: return EBADF;
        default: return EIO;
    }
}

int last_errno() { return errno_of(GetLastError()); }

HANDLE os_handle(const Handle& h) { return reinterpret_cast<HANDLE>(_get_osfhandle(h.fd())); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Opened failure(int error) {
    Opened o;
    o.error = error;
    return o;
}

// A C runtime descriptor over the system's handle, which it then owns.
Opened opened(HANDLE h, int flags) {
    if (h == INVALID_HANDLE_VALUE) return failure(last_errno());
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return failure(EMFILE);
    }
    Opened o;
    o.handle = Handle::own(fd);
    return o;
}

Entry entry_from(HANDLE h, bool links_are_entries) {
    Entry e;
    const DWORD type = GetFileType(h);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        e.kind = Kind::kStream;
        return e;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        e.kind = Kind::kOther;
        return e;
    }
    e.id =
        FileId{info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    if (links_are_entries && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        e.kind = Kind::kSymbolicLink;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        e.kind = Kind::kDirectory;
    else
        e.kind = Kind::kRegular;
    e.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u;
    return e;
}

Entry entry_of_wide(const std::wstring& path, bool follow_links) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Entry e;
        const int error = last_errno();
        if (error != ENOENT) e.error = error;
        return e;
    }
    const Entry e = entry_from(h, !follow_links);
    CloseHandle(h);
    return e;
}

Entry reserved_entry() {
    Entry e;
    e.kind = Kind::kOther;
    e.error = kReservedDeviceName;
    return e;
}

// The system's name of an open folder, for the names made in it.
std::wstring path_of(const Handle& dir) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(os_handle(dir), path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

std::wstring in_folder(const Handle& dir, const std::string& name) {
    std::wstring folder = path_of(dir);
    if (folder.empty()) return wide_path(name);
    if (folder.back() != L'\\') folder += L'\\';
    return folder + wide_path(name);
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

bool is_directory(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// mkdir -p: the folder and every missing folder above it.
int make_directories(const std::wstring& path) {
    for (std::size_t p = path.find_first_of(L"\\/", 1); p != std::wstring::npos;
         p = path.find_first_of(L"\\/", p + 1)) {
        const std::wstring part = path.substr(0, p);
        if (part.empty() || part.back() == L':' || is_directory(part)) continue;
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return last_errno();
    }
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return last_errno();
    return 0;
}

}  // namespace

void use_binary_standard_streams() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

std::vector<std::string> arguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i) args.push_back(utf8(wide[i]));
    LocalFree(wide);
    return args;
}

Handle standard_input() { return Handle::borrow(0); }
bool standard_error_is_terminal() { return _isatty(2) != 0; }
Handle standard_output() { return Handle::borrow(1); }

Entry entry_of(const std::string& path, bool follow_links) {
    if (is_reserved_device_name(path)) return reserved_entry();
    return entry_of_wide(wide_path(path), follow_links);
}

Entry entry_in(const Handle& dir, const std::string& name) {
    if (is_reserved_device_name(name)) return reserved_entry();
    return entry_of_wide(in_folder(dir, name), false);
}

Entry entry_of(const Handle& h) {
    const HANDLE os = os_handle(h);
    if (os == INVALID_HANDLE_VALUE) {
        Entry e;
        e.error = EBADF;
        return e;
    }
    return entry_from(os, false);
}

std::optional<std::string> real_path(const std::string& path) {
    const HANDLE h = CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring w(MAX_PATH, L'\0');
    DWORD n = 0;
    for (;;) {
        n = GetFinalPathNameByHandleW(h, w.data(), static_cast<DWORD>(w.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0 || n < w.size()) break;
        w.resize(n + 1);
    }
    CloseHandle(h);
    if (n == 0) return std::nullopt;
    w.resize(n);
    // "\\?\C:\..." is "C:\...", "\\?\UNC\server\share" is "\\server\share".
    if (w.rfind(L"\\\\?\\UNC\\", 0) == 0)
        w = L"\\\\" + w.substr(8);
    else if (w.rfind(L"\\\\?\\", 0) == 0)
        w = w.substr(4);
    return utf8(w);
}

Opened open_directory(const std::string& path, bool create) {
    const std::wstring w = wide_path(path);
    if (create && GetFileAttributesW(w.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (const int e = make_directories(w); e != 0) return failure(e);
    }
    const HANDLE h =
        CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE && entry_from(h, false).kind != Kind::kDirectory) {
        CloseHandle(h);
        return failure(ENOTDIR);
    }
    return opened(h, _O_RDONLY);
}

Opened open_for_reading(const std::string& path) {
    const std::wstring w = wide_path(path);
    if (is_directory(w)) return failure(EISDIR);
    return opened(
        CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
        _O_RDONLY);
}

// Windows gives its descriptors no names in the file system.
std::optional<int> open_descriptor_named(const std::string&) { return std::nullopt; }

Opened open_stream_for_writing(const std::string& path) {
    if (is_reserved_device_name(path)) return failure(kReservedDeviceName);
    return opened(CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr),
                  _O_WRONLY);
}

Opened create_new(const Handle& dir, const std::string& name) {
    if (is_reserved_device_name(name)) return failure(kReservedDeviceName);
    // Never through a link: a reparse point of that name is the name taken.
    return opened(CreateFileW(in_folder(dir, name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                  _O_WRONLY);
}

ReadResult read_some(const Handle& h, char* buffer, std::size_t size) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(os_handle(h), buffer, chunk, &n, nullptr)) {
        const DWORD error = GetLastError();
        // The writer of a pipe has gone: its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return ReadResult{0, 0};
        return ReadResult{0, errno_of(error)};
    }
    return ReadResult{n, 0};
}

bool is_interrupted(int error) { return error == EINTR; }

int write_all(const Handle& h, std::string_view bytes) {
    const HANDLE os = os_handle(h);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // After a stop signal the rest is given up (a write blocked on a
        // pipe's reader is cancelled).
        if (stop_signal() != 0) return EINTR;
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(os, bytes.data() + done, chunk, &n, nullptr)) return last_errno();
        if (n == 0) return EIO;  // nothing taken: the file cannot grow
        done += n;
    }
    return 0;
}

int sync(const Handle& h) {
    const HANDLE os = os_handle(h);
    if (GetFileType(os) != FILE_TYPE_DISK) return 0;  // a pipe or device: nothing to sync
    return FlushFileBuffers(os) ? 0 : last_errno();
}

int set_permissions(const Handle&, unsigned) { return 0; }

// A batch here syncs each output on its own (FlushFileBuffers), and its
// renames are written through (MOVEFILE_WRITE_THROUGH).
int start_writeback(const Handle&) { return 0; }
int sync_folder(const Handle&) { return 0; }

// A batch here syncs each output on its own and needs no folders of
// temporaries.
int rename_between(const Handle& from_dir, const std::string& from, const Handle& to_dir, const std::string& to) {
    if (&from_dir != &to_dir) return ENOSYS;
    return rename_in(to_dir, from, to);
}
Opened make_folder_in(const Handle&, const std::string&) {
    Opened o;
    o.error = ENOSYS;
    return o;
}
int remove_folder_in(const Handle&, const std::string&) { return ENOSYS; }

int rename_in(const Handle& dir, const std::string& from, const std::string& to) {
    if (is_reserved_device_name(to)) return kReservedDeviceName;
    return MoveFileExW(in_folder(dir, from).c_str(), in_folder(dir, to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : last_errno();
}

int remove_in(const Handle& dir, const std::string& name) {
    return DeleteFileW(in_folder(dir, name).c_str()) ? 0 : last_errno();
}

bool is_symbolic_link_error(int error) { return error == ELOOP; }

std::string error_text(int error) {
    if (error == kReservedDeviceName) return "Reserved name of a Windows device";
    return posix_error_text(error);
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

PathParts split_path(const std::string& path) {
    const std::size_t start = last_component_start(path);
    if (start == 0) return PathParts{".", path};
    std::string folder = path.substr(0, start);
    // "C:\", "\" and "C:" stay as they are; "C:\dir\" loses its separator.
    const bool root = folder.size() == 1 || (folder.size() == 3 && folder[1] == ':') || folder.back() == ':';
    if (!root && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return PathParts{folder, path.substr(start)};
}

}  // namespace mvprot::cli::fs

#endif
