// The output sink of a report run and the record formatters that fill it.
//
// One sink per thread: the output buffer, the 128-byte line buffer, the row
// callback and report type of the run, and the row and interval counters.
// A run resets it, the formatters append their lines, the run hands the
// whole buffer to the row callback in one call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../util/util.h"
#include "of_s.h"

namespace mvprot {

using RowCallbackFn = std::int32_t (*)(const char* text);

// Size of the output buffer. The largest report is bounded by the protocol
// bytes: the costliest event per byte is the flag byte 0xFF of the newer
// event codes, one byte giving three text lines of 26 + 23 + 27 = 76
// characters (a count word gives at most about 107 characters for its two
// bytes, an older interval byte 56). 65,535 protocol bytes thus give at most
// 76 x 65,535 = 4,980,660 characters; the header lines before the events
// (at most about 20 lines of at most 127 characters, 2,540) and the CSV
// header add less than 8 KiB. 5 MiB leaves more than 250 KiB to spare, so a
// report is never cut; the append guard stays as a defence.
inline constexpr std::size_t kWorstReportChars = 76u * 65535u + 8192u;
inline constexpr std::size_t kOutBufSize = 5u * 1024u * 1024u;
static_assert(kWorstReportChars < kOutBufSize, "output buffer below the report bound");

inline constexpr std::size_t kLineBufSize = 128;

// The text of a data row after its timestamp, for rows that repeat: a
// background protocol repeats a few hundred pulse counts on one interval,
// and the head of a row depends only on them and the layout. head is
// "%llu;%u;" (CSV) or " %7llu pulses in %7us" (text) of pulses and
// interval, at most 43 characters, copied whole: it reaches 48 bytes.
struct RowText {
    std::uint64_t pulses;
    std::uint32_t interval;
    std::int32_t layout;  // 0 CSV, 1 text, -1 empty
    std::uint8_t head_len;
    char head[48];
};
inline constexpr unsigned kRowTextBits = 12;

// The text of a rate, "%f;\r\n" or ", dH/dt = %11.6f uSv/h\r\n" of the
// float with these bits, kept when it fits into 32 characters and copied
// whole. A run has few distinct rates (one per scaled rate and calibration
// table), so that nearly every row finds its rate's text kept.
struct RateText {
    std::uint32_t bits;
    std::int32_t layout;  // 0 CSV, 1 text, -1 empty
    std::uint8_t len;
    char text[32];
};
inline constexpr unsigned kRateTextBits = 12;

struct OutputSink {
    char cTmpOutArr[kOutBufSize];
    std::uint32_t TmpOutIndex;
    char cTmpArr[kLineBufSize];
    RowCallbackFn UsedCallback;
    std::int32_t TmpOutReportType;
    std::int32_t ncheckedRowCount;
    std::int32_t ncheckedInterval;
    // Timestamp text of the latest timed line, "dd.mm.yyyy;hh:mm:ss;" (CSV,
    // stamp_layout 0) or "dd.mm.yyyy  hh:mm:ss " (text, 1), kept with the
    // time of its day's midnight: a line of the same day and layout rewrites
    // only the time of day in it and copies the whole 32 bytes. Only days of
    // the years 1000 to 9999 are kept; stamp_layout -1 stands for none.
    std::int64_t stamp_day_start;
    std::int32_t stamp_layout;
    char stamp_text[32];
    // Text of recent data rows after their timestamp (RowText), in slots by
    // their pulses and interval, and of recent rates, in slots by their bits.
    RowText row_text[1u << kRowTextBits];
    RateText rate_text[1u << kRateTextBits];
    std::uint64_t row_text_lookups;  // this thread's totals, pulses and rates
    std::uint64_t row_text_hits;
};
inline constexpr std::int32_t kNoStamp = -1;

namespace detail {
// This thread's sink once it is allocated; constant-initialised to null, so
// reading it needs no initialisation check.
extern constinit thread_local OutputSink* t_sink;
OutputSink& first_sink();
}  // namespace detail

// This thread's sink; allocated on the thread's first call and kept for the
// thread's lifetime, so a run never allocates.
inline OutputSink& sink() {
    OutputSink* const s = detail::t_sink;
    return s != nullptr ? *s : detail::first_sink();
}

// Resets the sink for a run (the buffers' old text is not cleared).
void reset_output(RowCallbackFn cb, std::int32_t report_type);

// Appends a text of at most 127 characters; a full buffer keeps its
// terminating zero in the last byte and drops the rest.
void AddToOutput(const char* cTextToAdd);

// Formats one report line into the line buffer. A line longer than 127
// characters is cut to 125 and ended with "\r\n" again, so it never runs
// into the next line. Returns the line buffer.
const char* format_line(const char* format, ...) MVPROT_PRINTF_FORMAT(1, 2);

// Hands the whole output buffer to the row callback.
void hand_over_output();

// Fills every slot with the record formatter of the same name.
void fill_formatters(of_s* table);

// Fills every slot for a run that only counts: no slot formats or appends
// anything; out_dr raises the row counter for rates of zero or more and
// out_new_pi sets the interval counter, as the text layout's formatters do.
// After reset_output, a decoder walk with this table leaves the counters of
// a pre-check run (report type 3).
void fill_counters(of_s* table);

// Timestamp text of a timed line, in the layout of the current run:
// "01.01.2021;00:10:00;" (CSV) or "01.01.2021  00:10:00 " (text), or the
// fixed "(ts conversion failed!!)" texts.
const char* tsc(std::int64_t ts);

}  // namespace mvprot
