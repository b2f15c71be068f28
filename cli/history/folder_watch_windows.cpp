// The folder's change notifications on Windows (ReadDirectoryChangesW): one
// read of the folder's changes is always outstanding, so that the system
// keeps the changes that come between two waits. A folder whose file system
// has no notifications (some network shares) is listed instead.
#if defined(_WIN32)

#include <windows.h>

#include <filesystem>

#include "cli/fs/windows_names.h"
#include "cli/history/folder_watch.h"

namespace mvprot::cli::history {

namespace {

// The changes that make a file worth looking at: a name that appears
// (created, renamed into the folder), and a file that grows or is written.
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// 64 KiB is the most a network share takes for one read.
constexpr DWORD kBufferSize = 64 * 1024;

}  // namespace

struct FolderWatch::Notifications {
    std::wstring folder;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    bool outstanding = false;
    alignas(DWORD) unsigned char buffer[kBufferSize];

    ~Notifications() {
        if (outstanding) {
            CancelIoEx(handle, &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
        }
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (event != nullptr) CloseHandle(event);
    }

    // Asks for the next changes; false where the folder's file system gives
    // none (ERROR_INVALID_FUNCTION on a share without them) or the folder
    // is gone.
    bool read_next() {
        ResetEvent(event);
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        outstanding =
            ReadDirectoryChangesW(handle, buffer, kBufferSize, FALSE, kChanges, nullptr, &overlapped, nullptr) != 0;
        return outstanding;
    }

    // The file's name as a listing of the folder gives it. A change may
    // name a file by its short (8.3) name; the long one is asked for then.
    bool name_of(std::wstring name, std::string* out) const {
        if (name.find(L'~') != std::wstring::npos) {
            const std::wstring path = folder + L"\\" + name;
            std::wstring full(MAX_PATH, L'\0');
            DWORD n = GetLongPathNameW(path.c_str(), full.data(), static_cast<DWORD>(full.size()));
            if (n > full.size()) {
                full.resize(n);
                n = GetLongPathNameW(path.c_str(), full.data(), static_cast<DWORD>(full.size()));
            }
            if (n > 0 && n < full.size()) {
                full.resize(n);
                name = full.substr(full.find_last_of(L"\\/") + 1);
            }
        }
        try {
            *out = std::filesystem::path(name).filename().string();
        } catch (const std::exception&) {
            return false;  // no narrow name: the caller lists the folder
        }
        return !out->empty();
    }

    // The names of the changes in the buffer's first `size` bytes.
    void names_in(DWORD size, std::vector<std::string>* names, bool* rescan) const {
        constexpr DWORD kHead = offsetof(FILE_NOTIFY_INFORMATION, FileName);
        for (DWORD at = 0; at + kHead <= size;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
            if (at + kHead + info->FileNameLength > size) {
                *rescan = true;
                break;
            }
            std::string name;
            if (name_of(std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR)), &name))
                names->push_back(std::move(name));
            else
                *rescan = true;
            if (info->NextEntryOffset == 0) break;
            at += info->NextEntryOffset;
        }
    }
};

FolderWatch::FolderWatch(const std::string& folder, bool poll) {
    if (poll) return;
    auto n = std::make_unique<Notifications>();
    n->folder = fs::wide_path(folder);
    // Sharing everything: files are written, renamed and deleted in the
    // folder while it is watched.
    n->handle =
        CreateFileW(n->folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (n->handle == INVALID_HANDLE_VALUE) return;
    n->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (n->event == nullptr || !n->read_next()) return;
    notifications_ = std::move(n);
}

FolderWatch::~FolderWatch() = default;

std::vector<std::string> FolderWatch::notified_wait(std::chrono::milliseconds timeout, bool* rescan) {
    std::vector<std::string> names;
    Notifications& n = *notifications_;
    if (WaitForSingleObject(n.event, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return names;
    DWORD size = 0;
    const bool done = GetOverlappedResult(n.handle, &n.overlapped, &size, FALSE) != 0;
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    n.outstanding = false;
    // No bytes, or ERROR_NOTIFY_ENUM_DIR: more changed than the system
    // kept, so which names is not known.
    if (done && size > 0)
        n.names_in(size, &names, rescan);
    else
        *rescan = true;
    // A read that failed, or cannot be asked for again (the folder went
    // away, a share stopped answering): listings from now on.
    if ((!done && error != ERROR_NOTIFY_ENUM_DIR) || !n.read_next()) notifications_.reset();
    return names;
}

}  // namespace mvprot::cli::history

#endif
