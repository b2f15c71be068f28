#include <cstdarg>
#include <cstdio>
#include <memory>

#include "output.h"

namespace mvprot {

OutputSink& sink() {
    // Default-initialised: the 5 MiB buffer is not cleared, a run writes
    // what it reads.
    thread_local std::unique_ptr<OutputSink> s{new OutputSink};
    return *s;
}

void reset_output(RowCallbackFn cb, std::int32_t report_type) {
    OutputSink& o = sink();
    o.UsedCallback = cb;
    o.TmpOutReportType = report_type;
    o.cTmpArr[kLineBufSize - 1] = '\0';
    o.cTmpOutArr[kOutBufSize - 1] = '\0';
    o.TmpOutIndex = 0;
    o.ncheckedRowCount = 0;
    o.ncheckedInterval = 0;
}

void AddToOutput(const char* cTextToAdd) {
    OutputSink& o = sink();
    char* const out = o.cTmpOutArr;
    std::uint32_t idx = o.TmpOutIndex;
    if (idx >= kOutBufSize) {
        out[kOutBufSize - 1] = '\0';
        return;
    }
    for (std::size_t taken = 0; taken < kLineBufSize; ++taken) {
        const char c = cTextToAdd[taken];
        out[idx] = c;
        if (c == '\0') {
            o.TmpOutIndex = idx;  // stays on the terminating zero
            return;
        }
        ++idx;
        if (idx >= kOutBufSize) {
            // Full: the last character written becomes the terminator.
            out[kOutBufSize - 1] = '\0';
            o.TmpOutIndex = idx;
            return;
        }
    }
    // Guard only: no appended text is longer than 127 characters. The cut
    // text is terminated, so no older text behind it reaches the report.
    o.TmpOutIndex = idx;
    out[idx] = '\0';
    out[kOutBufSize - 1] = '\0';
}

const char* format_line(const char* format, ...) {
    char* line = sink().cTmpArr;
    std::va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line, kLineBufSize, format, ap);
    va_end(ap);
    if (n < 0) {
        line[0] = '\0';
    } else if (static_cast<std::size_t>(n) > kLineBufSize - 1) {
        // Cut to 125 characters and keep the line end.
        line[kLineBufSize - 3] = '\r';
        line[kLineBufSize - 2] = '\n';
        line[kLineBufSize - 1] = '\0';
    }
    return line;
}

void hand_over_output() {
    OutputSink& o = sink();
    o.cTmpOutArr[kOutBufSize - 1] = '\0';
    o.UsedCallback(o.cTmpOutArr);
}

}  // namespace mvprot
