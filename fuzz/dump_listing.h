// Reads the memory listing of a dump text into bytes and writes it back,
// for the structure-aware mutator: it changes the protocol bytes of a valid
// dump and lists them again with correct dumpline6 checksums (and the
// protocol pointer and addresses of a dumpline5 listing), so that mutated
// dumps get past the listing checks into the event decoder and the
// dose-rate conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mvprot::fuzz {

struct DumpText {
    std::vector<std::string> lines;  // without their line ends and carriage returns
    std::string eol = "\r\n";        // the line end of the first line
    std::string tail;                // bytes after the last line feed
};

DumpText split_dump(const std::uint8_t* data, std::size_t size);
std::string join_dump(const DumpText& d);

enum class ListingKind { kNone, kDumpline5, kDumpline6 };

struct Listing {
    ListingKind kind = ListingKind::kNone;
    std::size_t first = 0;  // first listing line (after the header, and the blank line of dumpline5)
    std::size_t end = 0;    // one past the last listing line
    // dumpline6: the protocol bytes (as many as the size field names, when
    // the version line has one and the lines hold them). dumpline5: the
    // protocol bytes from device address 0x100 up to the protocol pointer.
    std::vector<std::uint8_t> protocol;
    // dumpline5 only: the device memory 0x000 to 0x0FF (serial number,
    // protocol pointer, flag bytes).
    std::vector<std::uint8_t> head;
    std::ptrdiff_t version_line = -1;  // index of the version line, -1 when none
    std::ptrdiff_t size_field = -1;    // field number of its size field, -1 when none
};

Listing find_listing(const DumpText& d);

// Writes the listing back with l.protocol (and l.head): dumpline6 lines with
// their checksums, the last one filled up with 0xFF, and the size field set
// to the number of bytes; or a dumpline5 listing with the protocol pointer
// 0x100 + bytes. At most 0xFFFF (dumpline6) or 0x6FF (dumpline5) bytes.
void write_listing(DumpText& d, const Listing& l);

// Bytes of text one listing line takes, with its line end.
std::size_t listing_line_size(const DumpText& d, ListingKind kind);

}  // namespace mvprot::fuzz
