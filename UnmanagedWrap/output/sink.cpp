#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "../util/thread_exit.h"
#include "../util/util.h"
#include "output.h"

namespace mvprot {

namespace detail {

constinit thread_local OutputSink* t_sink = nullptr;

namespace {
void release_sink(void* block, bool forget) {
    if (forget) t_sink = nullptr;
    delete static_cast<OutputSink*>(block);
}
}  // namespace

OutputSink& first_sink() {
    // Default-initialised: the 5 MiB buffer is not cleared, a run writes
    // what it reads. Freed when the thread ends (util/thread_exit.h).
    auto* const s = new OutputSink;
    if (!release_at_thread_exit(s, release_sink)) {
        delete s;
        throw std::bad_alloc();
    }
    t_sink = s;
    t_sink->stamp_layout = kNoStamp;
    t_sink->stamp_day_start = 0;
    std::memset(t_sink->stamp_text, 0, sizeof t_sink->stamp_text);
    for (RowText& r : t_sink->row_text) r = RowText{0, 0, -1, 0, {}};
    for (RateText& r : t_sink->rate_text) r = RateText{0, -1, 0, {}};
    t_sink->row_text_lookups = 0;
    t_sink->row_text_hits = 0;
    return *t_sink;
}

}  // namespace detail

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
    if (idx <= kOutBufSize - kLineBufSize) {
        // Room for any text of the guard's 128 bytes: one copy, zero included.
        const std::size_t n = strnlen(cTextToAdd, kLineBufSize);
        if (n < kLineBufSize) {
            std::memcpy(out + idx, cTextToAdd, n + 1);
            o.TmpOutIndex = idx + static_cast<std::uint32_t>(n);
            return;
        }
    }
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
    const int n = c99_vsnprintf(line, kLineBufSize, format, ap);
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
