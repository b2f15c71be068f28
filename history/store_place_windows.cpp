// A store's place on Windows: the full path from the system, network drives
// and UNC paths by their names and GetDriveTypeW, read-only files by their
// attribute. Paths reach the system through its wide API.
#if defined(_WIN32)

#include <windows.h>

#include <cstring>
#include <string>

#include "history/store_place.h"
#include "mvprot/history.h"

namespace mvprot::history::place {

namespace {

// Asks for the length first, then converts into a string of that size. The byte count is passed
// explicitly, so n includes no terminator. Empty text returns early because the API fails on a
// length of 0.
std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// "\\server\share\...", not the local device names "\\?\C:\" and "\\.\".
bool is_unc(const std::wstring& p) {
    if (p.size() < 3 || p[0] != L'\\' || p[1] != L'\\') return false;
    // "\\?\UNC\server\share" is the long spelling of a share, so this eight-character prefix still
    // counts as a network path.
    if (p[2] == L'?' || p[2] == L'.') return p.compare(0, 8, L"\\\\?\\UNC\\") == 0;
    return true;
}

HANDLE open_for_reading(const std::string& path) {
    // Sharing all three ways lets the open succeed while another process has the file open for
    // writing. OPEN_EXISTING keeps a mere look from creating the file.
    return CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string sqlite_path(const std::string& path, const std::string& shown) {
    if (path.empty()) throw Error(Error::Kind::kCannotCreate, "the history's file name is empty");
    const std::wstring w = wide(path);
    // With no buffer the call returns the size including the terminator, the second call the
    // length without it. For "C:\h.db" n is 8 and got is 7, so the resize drops the NUL.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) throw Error(Error::Kind::kCannotCreate, shown + ": not a usable file name");
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(got);
    return narrow(full);
}

// Returns the reason as a clause, or an empty string when these checks find none.
std::string why_not_writable(const std::string& sqlite_path) {
    const std::wstring p = wide(sqlite_path);
    if (is_unc(p))
        return "it lies on a network share, where SQLite's WAL mode is unsafe: it needs memory shared by the "
               "processes of one machine";
    if (p.size() >= 3 && p[1] == L':') {
        // GetDriveTypeW wants a root with its trailing backslash: "C:\data\h.db" gives "C:\".
        const std::wstring root = p.substr(0, 2) + L"\\";
        if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE)
            return "it lies on a network drive, where SQLite's WAL mode is unsafe: it needs memory shared by the "
                   "processes of one machine";
        if (GetDriveTypeW(root.c_str()) == DRIVE_CDROM) return "it lies on a read-only medium";
    }
    const DWORD a = GetFileAttributesW(p.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a file that does not
    // exist yet would count as read-only.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0) return "the file is read-only";
    return {};
}

// A result of 0 stands for an empty file, a directory and a failed query alike.
std::uint64_t file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &d)) return 0;
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    // The high half is widened before the shift, which would be undefined on 32 bits. High 1 and
    // low 5 give 4294967301.
    return (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

bool is_hot_journal(const std::string& path) {
    static constexpr unsigned char kMagic[8] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD7};
    const HANDLE h = open_for_reading(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned char head[8] = {};
    DWORD n = 0;
    const BOOL ok = ReadFile(h, head, sizeof head, &n, nullptr);
    CloseHandle(h);
    // ReadFile also succeeds on a file shorter than eight bytes, so the count is checked before
    // the comparison.
    return ok && n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

}  // namespace mvprot::history::place

#endif
