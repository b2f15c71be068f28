// The "b" section: the hexadecimal listing of the protocol memory, rebuilt
// into the memory image P. Firmware below 6.0055 lists the whole device
// memory with addresses (dumpline5), newer firmware only the protocol bytes
// with a checksum per line (dumpline6).
#include <cstdlib>
#include <cstring>

#include "../util/hex_pairs.h"
#include "../util/util.h"
#include "mvprotparse.h"
#include "thresholds.h"
#include "walk.h"

namespace mvprot {

namespace {

constexpr std::size_t kDumpline5Len = 52;
constexpr std::size_t kDumpline6Len = 66;
constexpr std::uint16_t kDeviceMemoryEnd = 0x800;  // 2 KiB of device memory
constexpr std::uint16_t kProtocolStart = 0x100;    // after the header area

// Byte k of a dumpline5 line stands at columns 5 + 3k and 6 + 3k.
std::uint8_t dumpline5_byte(const char* line, int k) { return static_cast<std::uint8_t>(hconv_pair(line + 5 + 3 * k)); }

// Flag byte encoding: 0x5A set; 0xFF and 0xA5 not set; anything else is bad.
bool flag_set(const of_s* ofs, std::uint8_t byte, BD_E bad_kind) {
    if (byte == 0x5A) return true;
    if (byte != 0xFF && byte != 0xA5) ofs->out_bad_data(bad_kind, 0);
    return false;
}

// Line 0x000: the serial number, six BCD digits, least significant pair
// first; the digits are taken as they stand in the line.
void read_serial_number(const walk_state& ws, const char* line) {
    char sn[7];
    c99_snprintf(sn, sizeof sn, "%.2s%.2s%.2s", line + 11, line + 8, line + 5);
    process_sn(ws.ofs, sn);
}

// Line 0x020: the protocol pointer (bytes 0 and 1), where the listing ends,
// and the two flag bytes (bytes 6 and 7).
const char* read_protocol_pointer(const walk_state& ws, const char* line, std::uint16_t* limit) {
    const auto pointer = static_cast<std::uint16_t>(dumpline5_byte(line, 1) * 256 + dumpline5_byte(line, 0));
    if (pointer < kProtocolStart || pointer > 0x7FF)
        return shit("parse_prot: invalid protocol pointer: 0x%x", unsigned{pointer});
    *limit = pointer;
    char flags[2] = {'0', '\0'};
    if (flag_set(ws.ofs, dumpline5_byte(line, 6), BD_FF_BYTE1)) flags[0] += 1;
    if (flag_set(ws.ofs, dumpline5_byte(line, 7), BD_FF_BYTE2)) flags[0] += 2;
    ws.ofs->out_dev_ff(flags);
    return nullptr;
}

// A line of the protocol area: its 16 pairs side by side, then read in wide
// steps into bytes.
void store_protocol_line(const char* line, std::uint8_t* bytes) {
    char pairs[32];
    for (int k = 0; k < 16; ++k) std::memcpy(pairs + 2 * k, line + 5 + 3 * k, 2);
    read_hex_pairs(pairs, 16, bytes);
}

// ---- A listing that ends early, for a walk that keeps a cut listing.

// True when the dump holds nothing after the line just taken: no line with
// a character in it, no text after the last line end.
bool nothing_follows(const walk_state& ws) {
    if (ws.keep_cut->tail != nullptr && ws.keep_cut->tail[0] != '\0') return false;
    for (std::uint16_t i = ws.cursor; i < ws.no_of_dls; ++i)
        if (line_table()[i][0] != '\0') return false;
    return true;
}

// The listing line just asked for is missing (message m: the lines ran
// out; line null) or has another length than `length`: the message that
// ends the listing. In a walk that keeps a cut listing, *cut is then the cut
// last line when the listing ended early at the end of the text: a line too
// short with nothing after it, or, when the lines ran out, the text after
// the last line end ("" for none); else null. Out of line: the listing's
// loop stays as short as it was for the lines that are whole.
[[gnu::noinline]] const char* listing_ended(const walk_state& ws, const char* m, const char* line, std::size_t length,
                                            const char* layout, const char** cut) {
    *cut = nullptr;
    if (m != nullptr) {
        if (ws.keep_cut != nullptr) *cut = ws.keep_cut->tail != nullptr ? ws.keep_cut->tail : "";
        return m;
    }
    if (ws.keep_cut != nullptr && std::strlen(line) < length && nothing_follows(ws)) *cut = line;
    return shit("parse_prot: %s: improper len: %s", layout, line);
}

// Takes the next line of a listing whose lines have `length` characters
// (layout: "dumpline5" or "dumpline6", for the message). Returns null with
// *line set, or the message that ends the listing, with *cut as
// listing_ended sets it.
inline const char* take_listing_line(walk_state& ws, std::size_t length, const char* layout, char** line,
                                     const char** cut) {
    const char* m = next_line(ws, line);
    if (m == nullptr && std::strlen(*line) == length) return nullptr;
    return listing_ended(ws, m, m == nullptr ? *line : nullptr, length, layout, cut);
}

bool is_hex_pair(const char* s) {
    return kHexDigitValue[static_cast<unsigned char>(s[0])] >= 0 &&
           kHexDigitValue[static_cast<unsigned char>(s[1])] >= 0;
}

// The listing ended early: the bytes that arrived whole become the valid
// bytes (never more than the listing announced), and the walk goes on with
// them instead of ending with `message`, which is kept for its end.
void keep_cut_listing(walk_state& ws, std::uint32_t arrived, const char* message) {
    listing_cut& kept = *ws.keep_cut;
    kept.cut = true;
    std::strncpy(kept.message, message, sizeof kept.message - 1);
    kept.message[sizeof kept.message - 1] = '\0';
    if (arrived < ws.v_valid) ws.v_valid = static_cast<std::uint16_t>(arrived);
}

// The whole bytes of the cut last line of a dumpline6 listing, into bytes:
// the pairs of hexadecimal digits from its start up to the first pair that
// is not two digits, at most 32. A cut line lost its checksum or part of it:
// its bytes cannot be checked and are taken as they arrived, since a cut
// only takes away the end of a line. A line that kept its checksum and lost
// only its line end is checked like every other line, and gives no byte
// when the check fails.
std::uint32_t cut_dumpline6_bytes(const char* line, std::uint8_t* bytes) {
    const std::size_t length = std::strlen(line);
    if (length > kDumpline6Len) return 0;
    std::uint32_t k = 0;
    for (; k < 32 && 2 * k + 2 <= length && is_hex_pair(line + 2 * k); ++k)
        bytes[k] = static_cast<std::uint8_t>(hconv_pair(line + 2 * k));
    if (length < kDumpline6Len) return k;
    unsigned sum = 0;
    for (std::uint32_t i = 0; i < k; ++i) sum += bytes[i];
    return k == 32 && is_hex_pair(line + 64) && hconv_pair(line + 64) == (sum & 0xFFu) ? 32 : 0;
}

// The whole bytes of the cut last line of a dumpline5 listing, into bytes:
// none unless the line's address arrived whole (the character after it
// too) and is the one expected; then the bytes whose two digits arrived,
// up to the first that are not two hexadecimal digits. The lines have no
// checksum. Only lines of the protocol area (address 0x100 and above) carry
// protocol bytes; a cut line of the header area gives none.
std::uint32_t cut_dumpline5_bytes(const char* line, std::uint16_t address, std::uint8_t* bytes) {
    const std::size_t length = std::strlen(line);
    if (address < kProtocolStart || length < 5 || length > kDumpline5Len) return 0;
    if (mvprot::strtoul(line, nullptr, 16) != address) return 0;
    std::uint32_t k = 0;
    for (; k < 16 && 7 + 3 * k <= length && is_hex_pair(line + 5 + 3 * k); ++k)
        bytes[k] = dumpline5_byte(line, static_cast<int>(k));
    return k;
}

const char* read_dumpline5(walk_state& ws) {
    char* line = nullptr;
    if (const char* m = next_line(ws, &line)) {
        if (ws.keep_cut == nullptr) return m;
        keep_cut_listing(ws, 0, m);
        return nullptr;
    }
    if (line[0] != '\0') return "parse_prot: missing blank line";

    std::uint8_t* const P = memory_image();
    std::size_t stored = 0;
    std::uint16_t limit = kDeviceMemoryEnd;
    std::uint16_t address = 0;
    do {
        const char* cut = nullptr;
        if (const char* m = take_listing_line(ws, kDumpline5Len, "dumpline5", &line, &cut)) {
            if (cut == nullptr) return m;
            // Before the protocol pointer (line 0x020) no protocol byte has
            // arrived: the limit is then still the end of the memory.
            ws.v_valid = static_cast<std::uint16_t>(limit - kProtocolStart);
            keep_cut_listing(ws, static_cast<std::uint32_t>(stored + cut_dumpline5_bytes(cut, address, P + stored)), m);
            return nullptr;
        }
        if (mvprot::strtoul(line, nullptr, 16) != address)
            return shit("parse_prot: inconsistent address at 0x%x", unsigned{address});

        if (address == 0x000) {
            read_serial_number(ws, line);
        } else if (address == 0x020) {
            if (const char* m = read_protocol_pointer(ws, line, &limit)) return m;
        } else if (address >= kProtocolStart) {
            store_protocol_line(line, P + stored);
            stored += 16;
        }
        address = static_cast<std::uint16_t>(address + 16);
    } while (address < limit);

    ws.v_valid = static_cast<std::uint16_t>(limit - kProtocolStart);
    return nullptr;
}

const char* read_dumpline6(walk_state& ws) {
    std::uint8_t* const P = memory_image();
    // 32-bit count: the largest size, 0xFFFF, needs 2048 lines, 65,536 bytes.
    for (std::uint32_t listed = 0; listed < ws.v_valid; listed += 32) {
        char* line = nullptr;
        const char* cut = nullptr;
        if (const char* m = take_listing_line(ws, kDumpline6Len, "dumpline6", &line, &cut)) {
            if (cut == nullptr) return m;
            keep_cut_listing(ws, listed + cut_dumpline6_bytes(cut, P + listed), m);
            return nullptr;
        }
        std::uint8_t* const bytes = P + listed;
        read_hex_pairs(line, 32, bytes);
        unsigned sum = 0;
        for (int k = 0; k < 32; ++k) sum += bytes[k];
        sum &= 0xFFu;
        const std::uint32_t checksum = hconv_pair(line + 64);
        if (checksum != sum) return shit("parse_prot: checksum error: %02x vs. %02x", sum, checksum);
    }
    return nullptr;
}

}  // namespace

const char* read_memory_image(walk_state& ws) {
    char* line = nullptr;
    if (const char* m = find_section(ws, "b")) return m;
    if (const char* m = next_line(ws, &line)) return m;
    if (std::strcmp(line, "MIRVALDETIX Protokoll") != 0) return "parse_prot: bad header";

    const char* m = ws.v_version >= fw::kDumpline6 ? read_dumpline6(ws) : read_dumpline5(ws);
    if (m != nullptr) return m;
    ws.ofs->out_valid_bytes(ws.v_valid);
    return nullptr;
}

}  // namespace mvprot
