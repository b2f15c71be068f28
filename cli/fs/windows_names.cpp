/*
 * Judges Windows paths by their text alone, converts paths for the wide API and words error
 * numbers. The device check first cuts the path to its last component, strips extension, stream
 * and trailing blanks, then compares without regard to ASCII case. Only the conversion calls the
 * Windows API, and only in a Windows build. The functions keep no state of their own, so they can
 * be called in any order.
 */
#include "cli/fs/windows_names.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mvprot::cli::fs {

namespace {

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass through
// unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace

std::size_t last_component_start(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    // A path that ends in a separator gives path.size(), so the component is empty but substr()
    // from there is still valid.
    if (slash != std::string_view::npos) return slash + 1;
    // "C:name" is name in the working folder of drive C.
    if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) return 2;
    return 0;
}

bool is_reserved_device_name(std::string_view path) {
    // For "C:\x\Con .csv" this leaves "Con .csv"; the cut at the dot gives "Con ", the loop below
    // "Con", which matches CON.
    std::string_view name = path.substr(last_component_start(path));
    // The device name is what stands before the first dot (or a colon, which
    // opens a stream), less trailing blanks.
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    static constexpr std::string_view kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view d : kPlain)
        if (equal_ignoring_case(name, d)) return true;
    for (std::string_view d : {std::string_view("COM"), std::string_view("LPT")}) {
        // At least one byte must follow the prefix: "COM" alone is no device. "COM10" leaves "10",
        // which matches none of the forms below.
        if (name.size() < 4 || !equal_ignoring_case(name.substr(0, 3), d)) continue;
        const std::string_view digit = name.substr(3);
        if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
        // Superscript one, two and three in UTF-8 and in Windows-1252.
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
        if (digit == "\xB9" || digit == "\xB2" || digit == "\xB3") return true;
    }
    return false;
}

std::wstring wide_path(const std::string& path) {
#if defined(_WIN32)
    // MultiByteToWideChar fails on a length of 0, which would look like invalid UTF-8 below.
    if (path.empty()) return {};
    const int size = static_cast<int>(path.size());
    UINT code_page = CP_UTF8;
    // With no buffer the call only measures. MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0
    // instead of being replaced silently, and that 0 selects the fallback.
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (n == 0) {
        code_page = CP_ACP;
        n = MultiByteToWideChar(code_page, 0, path.data(), size, nullptr, 0);
    }
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    // Must use the code page that n was measured with, or the text may not fit.
    MultiByteToWideChar(code_page, 0, path.data(), size, w.data(), n);
    return w;
#else
    (void)path;
    return {};
#endif
}

std::string posix_error_text(int error) {
    // glibc's texts, for the numbers the file-system layer gives.
    switch (error) {
        case ENOENT: return "No such file or directory";
        case EACCES: return "Permission denied";
        case EEXIST: return "File exists";
        case ENOTDIR: return "Not a directory";
        case EISDIR: return "Is a directory";
        case EINVAL: return "Invalid argument";
        case ENOSPC: return "No space left on device";
        case EIO: return "Input/output error";
        case EBADF: return "Bad file descriptor";
        case EMFILE: return "Too many open files";
        case ENAMETOOLONG: return "File name too long";
        case ELOOP: return "Too many levels of symbolic links";
        case EROFS: return "Read-only file system";
        case EBUSY: return "Device or resource busy";
        case EPIPE: return "Broken pipe";
        case EINTR: return "Interrupted system call";
        case ENOMEM: return "Cannot allocate memory";
        // Other numbers get the C library's own wording, which can differ between systems.
        default: return std::strerror(error);
    }
}

}  // namespace mvprot::cli::fs
