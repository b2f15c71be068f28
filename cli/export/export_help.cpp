// What mvprot export --help prints after the usage. The formats and the
// event kinds it names come from their tables (mvprot/formats.h,
// mvprot/records.h): a format is described here by its paragraph, a kind
// with a value by the words of its value; the compiler asks for both when
// a format or a kind is added.
#include <string>
#include <string_view>

#include "cli/usage/help_texts.h"
#include "mvprot/formats.h"
#include "mvprot/records.h"

namespace mvprot::cli::exports {

namespace {

// The help's columns: an option in the first 19, its text up to column 74.
constexpr std::size_t kTextColumn = 19;
constexpr std::size_t kWidth = 74;

// `text` wrapped at word boundaries into lines of at most kWidth columns,
// the first after `heading` (padded to kTextColumn), the others indented
// to kTextColumn; without the last line's line feed.
std::string wrapped(std::string_view heading, std::string_view text) {
    std::string out(heading);
    out.resize(kTextColumn, ' ');
    std::size_t column = kTextColumn;
    bool first_word = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (!first_word && column + 1 + word.size() > kWidth) {
            out += '\n';
            out.append(kTextColumn, ' ');
            column = kTextColumn;
        } else if (!first_word) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first_word = false;
    }
    return out;
}

const char kIntro[] =
    "\n"
    "Writes the counting intervals of the dump (or with --events its events)\n"
    "for other programs, in time as true UTC. FILE omitted or \"-\" reads\n"
    "standard input; a UTF-8 byte-order mark at the start is not part of the\n"
    "dump.\n"
    "\n";

// Each format's paragraph, its heading "  --format NAME" included.
const char* format_paragraph(formats::Format format) {
    switch (format) {
        case formats::Format::kCsv:
            return "  --format csv     (default) RFC 4180: comma separator, dot decimals, a\n"
                   "                   header line, \"\\n\" line ends, quotes only where a field\n"
                   "                   needs them. One row per interval:\n"
                   "                     device,start,end,seconds,counts,cpm,usv_h,usv_h_u,cpm_u\n"
                   "                   the serial number as the report shows it; start and end\n"
                   "                   in ISO 8601 UTC (2021-11-03T07:00:00Z; end is the time\n"
                   "                   the reports show, start is end less the length); the\n"
                   "                   length in s; the pulses; counts per minute; the dose\n"
                   "                   rate in uSv/h, empty where the decoder gave none; the\n"
                   "                   standard uncertainties (k = 1) of the rate and of cpm\n"
                   "                   from the count: rate / sqrt(counts) (a count of 0 is\n"
                   "                   taken as the uncertainty of one count: cpm_u = 60 /\n"
                   "                   seconds, usv_h_u = usv_h). Rates are the shortest\n"
                   "                   decimals that read back as the same single-precision\n"
                   "                   value. A text cell that begins with\n"
                   "                   =, +, -, @, a tab or a carriage return gets a leading\n"
                   "                   ' so that no spreadsheet runs it as a formula.\n";
        case formats::Format::kNdjson:
            return "  --format ndjson  one JSON object per line with the same fields and a\n"
                   "                   \"type\" of \"interval\" or \"event\", both in protocol\n"
                   "                   order (only events with --events); null where CSV is\n"
                   "                   empty; texts as they are, without the leading '\n";
        case formats::Format::kInflux:
            return "  --format influx  the line protocol of time-series databases, timestamps\n"
                   "                   in seconds (write it with precision=s):\n"
                   "                     radiation,device=SN pulses=180i,seconds=600i,cpm=18,\n"
                   "                       usv_h=0.1,usv_h_u=0.0075,cpm_u=1.34 1635923400\n"
                   "                   at the interval's end, and the timed events as\n"
                   "                     radiation_event,device=SN,kind=K event=\"K\"[,value=Ni] T\n"
                   "                   (an event without a time is left out)\n";
    }
    return "";
}

// What the value of an event of the kind is; null for a kind without one.
const char* value_words(EventKind kind) {
    switch (kind) {
        case EventKind::kIntervalChange: return "seconds, 0 = stopped";
        case EventKind::kOutOfBand: return "seconds";
        case EventKind::kCalibrationSet: return "the set";
        case EventKind::kDataError: return "the kind";
        case EventKind::kOverflow:
        case EventKind::kDoseAlarm:
        case EventKind::kDoseRateAlarm:
        case EventKind::kTimestamp: return nullptr;
    }
    return nullptr;
}

// The --events paragraph: the event rows, every kind by its stable name.
std::string events_paragraph() {
    std::string kinds = "the events";
    for (std::size_t i = 0; i < kEventKindCount; ++i) {
        kinds += i == 0 ? " " : ", ";
        kinds += kEventKinds[i].name;
        if (const char* words = value_words(kEventKinds[i].kind)) kinds += std::string(" (value: ") + words + ")";
    }
    // The sentence's end follows the last kind on its line.
    return "  --events         one row per event instead: device,time,event,value with\n" + wrapped("", kinds) +
           "; time empty where the protocol showed none yet\n";
}

const char kByAndClock[] =
    "  --by hour|day|week|month\n"
    "                   one row per period (UTC; ISO weeks from Monday) and\n"
    "                   device instead, csv or ndjson (\"type\":\"period\"):\n"
    "                     device,period_start,period_end,intervals,seconds,\n"
    "                     coverage,pulses,usv_h,usv_h_u,usv_h_min,usv_h_max,\n"
    "                     dose_usv,dose_usv_u\n"
    "                   an interval that spans a boundary is divided by time\n"
    "                   (pulses may then have a fraction); coverage is the\n"
    "                   share of the period that intervals cover (0 to 1);\n"
    "                   usv_h the mean rate weighted by seconds, min and max\n"
    "                   the interval rates, dose_usv in uSv; _u the standard\n"
    "                   uncertainty (k = 1) from the counts\n"
    "  --clock-offset +HH:MM\n"
    "                   the device's clock was set to UTC plus this offset (a\n"
    "                   counter keeps it all year: a fixed offset, no time\n"
    "                   zone); the times written are true UTC. Default +00:00,\n"
    "                   the reading of the clock that the reports show\n";

// -o: the names of the files in a folder, one per format.
std::string output_paragraph() {
    std::string names;
    const auto formats = formats::export_formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
        names += std::string("NAME") + formats[i].extension;
    }
    return wrapped("  -o PATH",
                   "write to the file PATH instead of standard output (an existing folder or a PATH "
                   "ending in \"/\": " +
                       names + " in it); the file appears only when complete") +
           "\n";
}

const char kStatuses[] =
    "\n"
    "A dump that stopped with an error gives what decoded before the fault,\n"
    "says so on stderr and exits with the run's status (1, 2 or 3). A download\n"
    "whose memory listing was cut short (its last lines, or the end of its\n"
    "last line, missing) gives the records of the protocol bytes that arrived\n"
    "whole, and stderr says after how many bytes the listing was cut; the\n"
    "status stays the run's (1). 64 usage error, 65 no dump text (a NUL byte,\n"
    "or more than 305655 carriage returns without a line feed), 66 the input\n"
    "cannot be read, 73 the output cannot be created, 74 it could not be\n"
    "written.\n";

}  // namespace

}  // namespace mvprot::cli::exports

namespace mvprot::cli::usage {

// The export row of the command table points to this text.
const char* export_help_text() {
    using namespace exports;
    // The default format first, with the event rows that it describes.
    static const std::string text = [] {
        std::string t = kIntro;
        const auto formats = formats::export_formats();
        t += format_paragraph(formats[0].format);
        t += events_paragraph();
        for (std::size_t i = 1; i < formats.size(); ++i) t += format_paragraph(formats[i].format);
        return t + kByAndClock + output_paragraph() + kStatuses;
    }();
    return text.c_str();
}

}  // namespace mvprot::cli::usage
