#include "dump_listing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "UnmanagedWrap/util/util.h"
#include "support/dump_builder.h"

namespace mvprot::fuzz {

namespace {

constexpr std::size_t kDumpline5Len = 52;
constexpr std::size_t kDumpline6Len = 66;

bool hex_pair(const std::string& s, std::size_t at, std::uint8_t* out) {
    if (at + 2 > s.size()) return false;
    const std::int8_t hi = kHexDigitValue[static_cast<unsigned char>(s[at])];
    const std::int8_t lo = kHexDigitValue[static_cast<unsigned char>(s[at + 1])];
    if (hi < 0 || lo < 0) return false;
    *out = static_cast<std::uint8_t>(hi * 16 + lo);
    return true;
}

// Listing lines as the decoder takes them: by their length alone. Pairs
// that are no hexadecimal digits are read as 0xFF here and listed again as
// digits.
bool is_dumpline6(const std::string& s) { return s.size() == kDumpline6Len; }
bool is_dumpline5(const std::string& s) { return s.size() == kDumpline5Len; }

struct Field {
    std::size_t at, len;
};

std::vector<Field> fields_of(const std::string& line) {
    std::vector<Field> f;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) f.push_back({start, i - start});
    }
    return f;
}

// The version line as the decoder finds it: after the first "v" that is not
// followed by "Standard", unless a "b" comes first.
std::ptrdiff_t version_line_of(const DumpText& d) {
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        if (d.lines[i] == "b") return -1;
        if (d.lines[i] == "v" && i + 1 < d.lines.size()) {
            if (d.lines[i + 1] == "Standard") {
                ++i;
                continue;
            }
            return static_cast<std::ptrdiff_t>(i + 1);
        }
    }
    return -1;
}

// The field that holds the size: none below 6.0195, the hardware field
// before it from 6.9 to below 7.0215.
std::ptrdiff_t size_field_of(const std::string& version_line) {
    const std::vector<Field> f = fields_of(version_line);
    if (f.size() < 2) return -1;
    const std::string v = version_line.substr(f[1].at, f[1].len);
    const double version = static_cast<float>(std::strtod(v.c_str(), nullptr));
    if (version < 6.0195) return -1;
    const std::ptrdiff_t index = version >= 6.9 && version < 7.0215 ? 4 : 3;
    return index < static_cast<std::ptrdiff_t>(f.size()) ? index : -1;
}

}  // namespace

DumpText split_dump(const std::uint8_t* data, std::size_t size) {
    // Lines as the report run sees them: carriage returns dropped wherever
    // they stand. The line end of the first line is kept for all lines.
    DumpText d;
    std::string line;
    bool first = true;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            if (first) d.eol = i > 0 && data[i - 1] == '\r' ? "\r\n" : "\n";
            first = false;
            d.lines.push_back(std::move(line));
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    d.tail = line;
    return d;
}

std::string join_dump(const DumpText& d) {
    std::string s;
    for (const std::string& l : d.lines) s += l + d.eol;
    return s + d.tail;
}

Listing find_listing(const DumpText& d) {
    Listing l;
    std::size_t header = 0;
    for (; header + 1 < d.lines.size(); ++header)
        if (d.lines[header] == "b" && d.lines[header + 1] == "MIRVALDETIX Protokoll") break;
    if (header + 1 >= d.lines.size()) return l;
    l.version_line = version_line_of(d);
    if (l.version_line >= 0) l.size_field = size_field_of(d.lines[static_cast<std::size_t>(l.version_line)]);

    std::size_t i = header + 2;
    if (i + 1 < d.lines.size() && d.lines[i].empty() && is_dumpline5(d.lines[i + 1])) {
        l.kind = ListingKind::kDumpline5;
        l.first = i + 1;
        std::uint8_t memory[0x800];
        std::memset(memory, 0xFF, sizeof memory);
        std::size_t end = l.first;
        // The lines stand at 0x000, 0x010, ... in this order.
        while (end < d.lines.size() && end - l.first < 0x80 && is_dumpline5(d.lines[end])) {
            const std::size_t address = (end - l.first) * 16;
            for (std::size_t k = 0; k < 16; ++k) hex_pair(d.lines[end], 5 + 3 * k, &memory[address + k]);
            ++end;
        }
        l.end = end;
        unsigned pointer = memory[0x21] * 256u + memory[0x20];
        if (pointer < 0x100 || pointer > 0x7FF) pointer = 0x100;
        l.head.assign(memory, memory + 0x100);
        l.protocol.assign(memory + 0x100, memory + pointer);
        return l;
    }

    l.kind = ListingKind::kDumpline6;
    l.first = i;
    std::size_t end = i;
    std::vector<std::uint8_t> listed;
    while (end < d.lines.size() && is_dumpline6(d.lines[end])) {
        for (int k = 0; k < 32; ++k) {
            std::uint8_t b = 0xFF;
            hex_pair(d.lines[end], 2 * static_cast<std::size_t>(k), &b);
            listed.push_back(b);
        }
        ++end;
    }
    l.end = end;
    std::size_t valid = listed.size();
    if (l.size_field >= 0) {
        const std::string& v = d.lines[static_cast<std::size_t>(l.version_line)];
        const Field f = fields_of(v)[static_cast<std::size_t>(l.size_field)];
        valid = std::min<std::size_t>(valid, std::strtoul(v.substr(f.at, f.len).c_str(), nullptr, 16) & 0xFFFF);
    }
    l.protocol.assign(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(valid));
    return l;
}

std::size_t listing_line_size(const DumpText& d, ListingKind kind) {
    return (kind == ListingKind::kDumpline5 ? kDumpline5Len : kDumpline6Len) + d.eol.size();
}

namespace {

// A dumpline6 listing of the protocol bytes (at most 0xFFFF, the last line
// filled with 0xFF), 32 a line with their checksum; the size field of the
// version line, where there is one, says how many.
std::vector<std::string> dumpline6_listing(DumpText& d, const Listing& l) {
    std::vector<std::string> listing;
    const std::size_t n = std::min<std::size_t>(l.protocol.size(), 0xFFFF);
    for (std::size_t off = 0; off < n; off += 32) {
        std::uint8_t line[32];
        for (std::size_t k = 0; k < 32; ++k) line[k] = off + k < n ? l.protocol[off + k] : 0xFF;
        listing.push_back(test::dumpline6(line));
    }
    if (l.size_field >= 0) {
        std::string& v = d.lines[static_cast<std::size_t>(l.version_line)];
        const Field f = fields_of(v)[static_cast<std::size_t>(l.size_field)];
        char size[8];
        std::snprintf(size, sizeof size, "%zX", n);
        v.replace(f.at, f.len, size);
    }
    return listing;
}

// A dumpline5 listing of the device memory up to the protocol pointer: the
// head (0x000 to 0x0FF) as it was, the pointer at 0x020 set to the end of
// the protocol bytes (at most 0x6FF) that follow.
std::vector<std::string> dumpline5_listing(const Listing& l) {
    std::vector<std::string> listing;
    const std::size_t n = std::min<std::size_t>(l.protocol.size(), 0x6FF);
    std::uint8_t memory[0x800];
    std::memset(memory, 0xFF, sizeof memory);
    // No protocol bytes (pointer 0x100) is a valid listing too.
    if (!l.head.empty()) std::memcpy(memory, l.head.data(), std::min<std::size_t>(l.head.size(), 0x100));
    if (n != 0) std::memcpy(memory + 0x100, l.protocol.data(), n);
    const unsigned pointer = 0x100 + static_cast<unsigned>(n);
    memory[0x20] = static_cast<std::uint8_t>(pointer & 0xFF);
    memory[0x21] = static_cast<std::uint8_t>(pointer >> 8);
    for (unsigned address = 0; address < pointer; address += 16)
        listing.push_back(test::dumpline5(static_cast<std::uint16_t>(address), memory + address));
    return listing;
}

}  // namespace

void write_listing(DumpText& d, const Listing& l) {
    std::vector<std::string> listing;
    if (l.kind == ListingKind::kDumpline6) {
        listing = dumpline6_listing(d, l);
    } else if (l.kind == ListingKind::kDumpline5) {
        listing = dumpline5_listing(l);
    } else {
        return;
    }
    std::vector<std::string> lines(d.lines.begin(), d.lines.begin() + static_cast<std::ptrdiff_t>(l.first));
    lines.insert(lines.end(), listing.begin(), listing.end());
    lines.insert(lines.end(), d.lines.begin() + static_cast<std::ptrdiff_t>(l.end), d.lines.end());
    d.lines = std::move(lines);
}

}  // namespace mvprot::fuzz
