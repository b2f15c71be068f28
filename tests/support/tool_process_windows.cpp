// The Windows part of run_tool: CreateProcessW with the standard handles
// given, the arguments quoted as the C runtime of the tool splits them again.
#if defined(_WIN32)

#include <windows.h>

#include <string>
#include <vector>

#include "tool_process.h"

namespace mvprot::test {

namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted when it holds a blank, a tab or a quote (or is empty), quotes and
// the backslashes before them escaped.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = 2 * backslashes + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE open_inherited(const std::string& path, bool for_writing, bool in_place = false) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                       for_writing && !in_place ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void close_handle(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
}

}  // namespace

int detail::spawn_and_wait(const std::string& tool, const std::vector<std::string>& args, const ToolStreams& streams,
                           const std::string& in, const std::string& out_path, const std::string& err) {
    using Input = ToolStreams::Input;
    HANDLE child_in = nullptr, pipe_write = nullptr;
    switch (streams.input) {
        case Input::kBytes:
            write_file(in, streams.bytes);
            child_in = open_inherited(in, false);
            break;
        case Input::kPipe: {
            SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
            if (!CreatePipe(&child_in, &pipe_write, &sa, 0)) return -1;
            SetHandleInformation(pipe_write, HANDLE_FLAG_INHERIT, 0);
            break;
        }
        case Input::kFile: child_in = open_inherited(streams.path, false); break;
        case Input::kClosed: break;
    }
    HANDLE child_out = open_inherited(out_path, true, streams.stdout_in_place);
    HANDLE child_err = open_inherited(err, true);

    std::wstring line;
    append_quoted(line, wide(tool));
    for (const std::string& a : args) {
        line += L' ';
        append_quoted(line, wide(a));
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = child_err;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    close_handle(child_in);
    close_handle(child_out);
    close_handle(child_err);
    if (pipe_write != nullptr) {
        // The tool reads while this writes; one that stops reading ends it.
        std::size_t done = 0;
        while (started && done < streams.bytes.size()) {
            DWORD n = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(streams.bytes.size() - done, 1 << 16));
            if (!WriteFile(pipe_write, streams.bytes.data() + done, chunk, &n, nullptr) || n == 0) break;
            done += n;
        }
        close_handle(pipe_write);
    }
    if (!started) return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    int exit_code = -1;
    // Exit codes from 0xC0000000 on are exceptions that ended the process.
    if (GetExitCodeProcess(pi.hProcess, &code) && code < 0xC0000000u) exit_code = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return exit_code;
}

}  // namespace mvprot::test

#endif
