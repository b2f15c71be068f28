// The walk over the sections of a dump, in their fixed order: version ("v",
// or "b" alone for dumps without one), "h", "s", "c", "b", each found by
// searching forward from the end of the one before.
#include <cstring>

#include "../util/util.h"
#include "mvprotparse.h"
#include "thresholds.h"
#include "walk.h"

namespace mvprot {

const char rcsid[] = "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $";

namespace {
const char kEndOfDump[] = "end of dump reached";
}

void init_walk(walk_state& ws, const of_s* ofs, std::uint16_t no_of_dls) {
    ws = walk_state{};
    ws.ofs = ofs;
    ws.no_of_dls = no_of_dls;
    ws.pending_oob = -1;
    ws.rate_scale = 64;
}

const char* next_line(walk_state& ws, char** line) {
    if (ws.cursor >= ws.no_of_dls) return kEndOfDump;
    *line = line_table()[ws.cursor];
    ++ws.cursor;
    return nullptr;
}

const char* find_section(walk_state& ws, const char* name) {
    for (;;) {
        char* line = nullptr;
        if (const char* m = next_line(ws, &line)) return m;
        if (std::strcmp(line, name) == 0) return nullptr;
    }
}

void split_fields(char* line, char** fields, int max) {
    int n = 0;
    char* rest = line;
    while (n < max) {
        char* piece = mvprot::strsep(&rest, " \t");
        if (piece == nullptr) break;
        if (*piece != '\0') fields[n++] = piece;
    }
    for (int i = n; i < max; ++i) fields[i] = nullptr;
}

namespace {

// The version line: the line after "v", searching on past "Standard" (no
// version). Dumps without a version section start with their memory
// section: they are read as firmware 1.99 (fallback), and the "b" line is
// left for the memory image step.
const char* find_version_line(walk_state& ws, char* fallback, char** version_line) {
    for (;;) {
        char* line = nullptr;
        if (const char* m = next_line(ws, &line)) return m;
        if (std::strcmp(line, "b") == 0) {
            *version_line = fallback;
            --ws.cursor;
            return nullptr;
        }
        if (std::strcmp(line, "v") == 0) {
            if (const char* m = next_line(ws, &line)) return m;
            if (std::strcmp(line, "Standard") != 0) {
                *version_line = line;
                return nullptr;
            }
        }
    }
}

// The line after the section line name, handed to out.
const char* report_section_line(walk_state& ws, const char* name, void (*out)(const char*)) {
    char* line = nullptr;
    if (const char* m = find_section(ws, name)) return m;
    if (const char* m = next_line(ws, &line)) return m;
    out(line);
    return nullptr;
}

// The hardware line ("h") and the status line ("s") of the firmware that
// has them.
const char* read_device_lines(walk_state& ws) {
    if (ws.v_version > fw::kHwSection) {
        if (const char* m = report_section_line(ws, "h", ws.ofs->out_dev_hw_info)) return m;
    }
    if (ws.v_version > fw::kStatSection) return report_section_line(ws, "s", ws.ofs->out_dev_statc);
    ws.ofs->out_dev_statc("N/A");
    return nullptr;
}

// The sections in their order, on the walk's cursor and state.
const char* walk(walk_state& ws) {
    ws.ofs->out_sw_version(rcsid);

    // The version parser writes into the text, so the fallback is a copy.
    char fallback[] = "Version 1.99";
    char* version_line = nullptr;
    if (const char* m = find_version_line(ws, fallback, &version_line)) return m;
    if (const char* m = analyse_v(ws.ofs, version_line, &ws.v_version, &ws.v_valid)) return m;
    if (const char* m = read_device_lines(ws)) return m;
    if (const char* m = read_calibration(ws)) return m;
    if (const char* m = read_memory_image(ws)) return m;
    begin_rates(ws);
    return decode_events(ws);
}

// True for the message of an event whose bytes ran out.
bool ran_out(const char* m) {
    return std::strncmp(m, kPrematureEop, sizeof kPrematureEop - 1) == 0 ||
           std::strncmp(m, kEodm, sizeof kEodm - 1) == 0;
}

}  // namespace

const char* analyse(const of_s* ofs, std::uint16_t no_of_dls) {
    walk_state ws;
    init_walk(ws, ofs, no_of_dls);
    return walk(ws);
}

const char* analyse_keeping_cut(const of_s* ofs, std::uint16_t no_of_dls, const char* tail, bool* cut) {
    walk_state ws;
    init_walk(ws, ofs, no_of_dls);
    listing_cut kept{};
    kept.tail = tail;
    ws.keep_cut = &kept;
    const char* m = walk(ws);
    *cut = kept.cut;
    if (!kept.cut || (m != nullptr && !ran_out(m))) return m;
    // The events went on to the end of the bytes that arrived, where an
    // event that the cut took part of fails its payload check and is
    // dropped: the message is the cut listing's, the reports' own. (Events
    // that stop at a fault before that end give the fault, as a full
    // download of the same memory does.)
    return shit("%s", kept.message);
}

}  // namespace mvprot
