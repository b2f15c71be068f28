// The start of a store's file on Windows: the path (UTF-8) reaches the
// system through its wide API, so that names outside the ANSI code page,
// drive letters, "\" and UNC paths work as SQLite's own Windows layer opens
// them. The file is opened sharing read, write and delete, so that looking
// at it never stands in the way of another process's import.
#if defined(_WIN32)

#include <windows.h>

#include <string>

#include "history/store_file.h"
#include "mvprot/history.h"

namespace mvprot::history {

namespace {

std::wstring wide(const std::string& path) {
    if (path.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), w.data(), n);
    return w;
}

// The system's message for an error code, in English where it has one,
// without the line end it ends with.
std::string reason(DWORD error) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                   MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    if (s.empty()) s = "Windows error " + std::to_string(error);
    return s;
}

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

}  // namespace

FileHead read_file_head(const std::string& path) {
    FileHead head;
    const std::wstring w = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (w.empty() || !GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &attributes)) {
        const DWORD error = w.empty() ? ERROR_INVALID_NAME : GetLastError();
        if (is_missing(error)) {
            head.missing = true;
            return head;
        }
        throw Error(Error::Kind::kCannotCreate, path + ": " + reason(error));
    }
    head.regular = (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    if (!head.regular) return head;
    head.size = (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    if (head.size == 0) return head;
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw Error(Error::Kind::kCannotCreate, path + ": cannot read: " + reason(GetLastError()));
    DWORD n = 0;
    const BOOL ok = ReadFile(h, head.bytes, sizeof head.bytes, &n, nullptr);
    CloseHandle(h);
    head.got = ok ? n : 0;
    return head;
}

}  // namespace mvprot::history

#endif
