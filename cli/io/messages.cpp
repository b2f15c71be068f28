/*
 * Builds the words the tool prints on stderr when output fails, an input cannot be read or the
 * decoder stops, and returns the exit status that goes with a failure. The wording of a failure is
 * built apart from its printing, so a caller can use the same words elsewhere. Paths and the
 * decoder's message pass through printable before they join a line. Standard output is checked in
 * two steps, because bytes that fwrite accepted may still sit in the buffer and fail only at the
 * flush.
 */
#include "cli/io/messages.h"

#include <cerrno>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/fs/file_system.h"
#include "cli/fs/stop_signal.h"
#include "cli/text/counted.h"
#include "cli/text/escape.h"

namespace mvprot::cli {

std::string standard_output_failure(int error) { return "cannot write to standard output: " + fs::error_text(error); }

int write_standard_output(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        // A short count does not promise an errno, so EIO stands in and the message has a reason
        // to show.
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "mvprot: %s\n", standard_output_failure(error).c_str());
        return kExitIoErr;
    }
    return finish_standard_output();
}

int finish_standard_output() {
    // Cleared first, so that an errno left by some earlier call is not reported as the reason of
    // this flush.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // The flush alone is not enough: the stream's error flag stays set after an earlier failed
    // write, even when nothing is left to flush.
    if (flushed && std::ferror(stdout) == 0) return 0;
    // A write that failed before keeps no reason of its own.
    const int error = !flushed && errno != 0 ? errno : EIO;
    std::fprintf(stderr, "mvprot: %s\n", standard_output_failure(error).c_str());
    return kExitIoErr;
}

std::string printable(const std::string& text) { return terminal_text(text); }

std::string shown_name(const std::string& path) { return path == "-" ? "<stdin>" : printable(path); }

namespace {

std::string status_line(std::int32_t status, const std::string& message, const LineFacts& lines) {
    switch (status) {
        case 1: return "status 1, the decoder stopped: " + printable(message);
        case 2:
            return "status 2, too many lines: the decoder holds " + std::to_string(kMaxDumpLines) + ", line " +
                   std::to_string(kMaxDumpLines + 1) + " is one too many";
        default:
            return "status 3, a line too long: line " + std::to_string(lines.long_line) + " has more than " +
                   std::to_string(kMaxLineChars) + " characters";
    }
}

// The status line comes first, then hints that apply only to some dumps. The facts in lines cover
// just the part that was read, so after an overflow they say nothing of the rest of the input.
std::vector<std::string> stop_explanation(std::int32_t status, const std::string& message, const LineFacts& lines) {
    std::vector<std::string> out{status_line(status, message, lines)};
    if (lines.cr_alone > 0) {
        // Without any line feed the CRs are all the line ends there are, so no count is given:
        // "its line ends are CR alone". With 2 line feeds and 3 lone CRs it reads "3 of its line
        // ends are CR alone".
        const std::string which = lines.line_feeds == 0
                                      ? std::string(lines.cr_alone == 1 ? "its line end is" : "its line ends are")
                                      : std::to_string(lines.cr_alone) +
                                            (lines.cr_alone == 1 ? " of its line ends is" : " of its line ends are");
        out.push_back(which + " CR alone: the decoder ends a line only at a line feed (LF or CR LF)");
    }
    // The hint hangs on the exact text of the decoder's message; if that wording changes, this
    // comparison must change with it.
    if (status == 1 && message == "end of dump reached" && lines.unterminated_last)
        out.emplace_back("its last line was not read: it has no line end");
    return out;
}

}  // namespace

std::string stop_explanation_text(const std::string& path, std::int32_t status, const std::string& message,
                                  const LineFacts& lines) {
    const std::string shown = shown_name(path);
    std::string text;
    // The prefix is repeated for each line, so a line still names its dump when the output of
    // several dumps is mixed.
    for (const std::string& line : stop_explanation(status, message, lines))
        text.append("mvprot: ").append(shown).append(": ").append(line).append("\n");
    return text;
}

void print_stop_explanation(const std::string& path, std::int32_t status, const std::string& message,
                            const LineFacts& lines, std::FILE* err) {
    std::fputs(stop_explanation_text(path, status, message, lines).c_str(), err);
}

std::string listing_cut_text(std::uint32_t bytes_arrived) {
    return "the memory listing was cut after " + counted(bytes_arrived, "byte", "bytes");
}

std::string standard_input_into_folder(const std::string& dir, const char* ext) {
    const std::string shown = printable(dir);
    // The separator is added only where one is missing: "out" and "out/" with ".html" both give
    // "out/NAME.html", and an empty folder gives "NAME.html", not a path from the root.
    const std::string file = shown + (shown.empty() || fs::is_path_separator(shown.back()) ? "" : "/") + "NAME" + ext;
    return "-o " + shown +
           " is a folder, and a dump from standard input has no name for its output there: " + "write -o " + file +
           ", or give the dump as a file";
}

std::string input_failure_line(const std::string& shown, const DumpInput& in) {
    switch (in.outcome) {
        case InputOutcome::kUnreadable: return shown + ": cannot read: " + fs::error_text(in.error);
        case InputOutcome::kNulByte:
            return shown + ": NUL byte at offset " + std::to_string(in.nul_offset) + ": not a dump text";
        case InputOutcome::kCarriageReturns:
            return shown + ": more than " + std::to_string(kMaxLoneCarriageReturns) +
                   " carriage returns without a line feed (read up to offset " + std::to_string(in.nul_offset) +
                   "): not a dump text";
        // Too many lines or a line too long are no input failures: they are the run's own statuses
        // 2 and 3, explained by stop_explanation. An interrupted read has no line either.
        default: return {};
    }
}

int input_failure(const std::string& path, const DumpInput& in, std::FILE* err) {
    switch (in.outcome) {
        case InputOutcome::kUnreadable:
        case InputOutcome::kNulByte:
        case InputOutcome::kCarriageReturns:
            std::fprintf(err, "mvprot: %s\n", input_failure_line(shown_name(path), in).c_str());
            return in.outcome == InputOutcome::kUnreadable ? kExitNoInput : kExitNotDumpText;
        // A stop ends without a message; the exit status is derived from the signal that came.
        case InputOutcome::kInterrupted: return fs::stopped_exit_status(fs::stop_signal());
        default: return 0;
    }
}

}  // namespace mvprot::cli
