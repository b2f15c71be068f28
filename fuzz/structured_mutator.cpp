#include "structured_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dump_listing.h"

namespace mvprot::fuzz {

namespace {

constexpr std::size_t kMinValid = 7;  // the smallest size a version line may name

std::size_t put(const std::string& text, std::uint8_t* data, std::size_t max_size) {
    const std::size_t n = std::min(text.size(), max_size);
    std::memcpy(data, text.data(), n);
    return n;
}

std::size_t mutate_bytes(std::vector<std::uint8_t>& bytes, std::size_t cap, ByteMutator mutate) {
    const std::size_t size = std::min(bytes.size(), cap);
    bytes.resize(cap);
    const std::size_t n = mutate(bytes.data(), size, cap);
    bytes.resize(std::min(n, cap));
    return bytes.size();
}

}  // namespace

std::size_t mutate_dump(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed, ByteMutator mutate,
                        MutationKind* kind) {
    MutationKind unused;
    if (kind == nullptr) kind = &unused;
    *kind = MutationKind::kPlainBytes;
    std::minstd_rand rng(seed);
    DumpText d = split_dump(data, size);
    Listing l = find_listing(d);
    const unsigned choice = rng() % 16;
    if (l.kind == ListingKind::kNone || choice == 0) return mutate(data, size, max_size);

    if (choice <= 2 && l.first > 0) {
        // One line before the listing: the version line, a calibration
        // line, a section line. Lines hold at most 122 characters.
        *kind = MutationKind::kLineBeforeListing;
        std::string& line = d.lines[rng() % l.first];
        std::vector<std::uint8_t> bytes(line.begin(), line.end());
        mutate_bytes(bytes, 122, mutate);
        bytes.erase(std::remove(bytes.begin(), bytes.end(), '\n'), bytes.end());
        line.assign(bytes.begin(), bytes.end());
        // The size field may have moved: list the bytes again for it.
        l = find_listing(d);
        if (l.kind != ListingKind::kNone) write_listing(d, l);
        return put(join_dump(d), data, max_size);
    }

    // The room the protocol bytes may take within max_size.
    std::size_t rest = 0;
    for (std::size_t i = 0; i < d.lines.size(); ++i)
        if (i < l.first || i >= l.end) rest += d.lines[i].size() + d.eol.size();
    rest += d.tail.size() + 8;  // and the size field growing by a few digits
    if (rest >= max_size) return mutate(data, size, max_size);
    const std::size_t per_line = listing_line_size(d, l.kind);
    const std::size_t bytes_per_line = l.kind == ListingKind::kDumpline5 ? 16 : 32;
    std::size_t cap = (max_size - rest) / per_line * bytes_per_line;
    cap = std::min<std::size_t>(cap, l.kind == ListingKind::kDumpline5 ? 0x6FF : 0xFFFF);
    if (l.kind == ListingKind::kDumpline5 && choice == 3) {
        // The device memory before the protocol: serial number and flag
        // bytes. The protocol pointer is written again from the bytes.
        *kind = MutationKind::kDeviceMemoryHead;
        mutate_bytes(l.head, 0x100, mutate);
        l.head.resize(0x100, 0xFF);
    } else {
        if (cap < kMinValid) return mutate(data, size, max_size);
        *kind = MutationKind::kProtocolBytes;
        mutate_bytes(l.protocol, cap, mutate);
        // A size below 7 is refused by the version line: fill up with bytes
        // that are one event each.
        if (l.kind == ListingKind::kDumpline6 && l.protocol.size() < kMinValid) l.protocol.resize(kMinValid, 0xFF);
    }
    write_listing(d, l);
    return put(join_dump(d), data, max_size);
}

}  // namespace mvprot::fuzz
