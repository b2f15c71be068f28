// The "b" section: the hexadecimal listing of the protocol memory, rebuilt
// into the memory image P. Firmware below 6.0055 lists the whole device
// memory with addresses (dumpline5), newer firmware only the protocol bytes
// with a checksum per line (dumpline6).
#include <cstdlib>
#include <cstring>

#include "../util/hex_pairs.h"
#include "../util/util.h"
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

const char* read_dumpline5(walk_state& ws) {
    char* line = nullptr;
    if (const char* m = next_line(ws, &line)) return m;
    if (line[0] != '\0') return "parse_prot: missing blank line";

    std::uint8_t* const P = memory_image();
    std::size_t stored = 0;
    std::uint16_t limit = kDeviceMemoryEnd;
    std::uint16_t address = 0;
    do {
        if (const char* m = next_line(ws, &line)) return m;
        if (std::strlen(line) != kDumpline5Len) return shit("parse_prot: dumpline5: improper len: %s", line);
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
        if (const char* m = next_line(ws, &line)) return m;
        if (std::strlen(line) != kDumpline6Len) return shit("parse_prot: dumpline6: improper len: %s", line);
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
