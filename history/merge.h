// Merging a download into its device's memories: which stored memory it
// continues, is a prefix of, or conflicts with, or whether it begins a new
// one; and storing what it adds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "history/memory.h"
#include "history/store_impl.h"

namespace mvprot::history {

struct MemoryMatch {
    MatchKind kind = MatchKind::kBegins;
    std::int64_t memory = 0;   // the stored memory; 0 for a new one
    std::uint64_t stored = 0;  // its records before the download
    std::uint64_t common = 0;  // records the download shares with it from its start
    std::int32_t offset = 0;   // its clock offset
};

// The memory of `device` (none: a device not stored yet) that the records
// belong to. Only reads.
// `digests` are prefix_digests(image).
MemoryMatch match_memory(Store::Impl& s, std::optional<std::int64_t> device, const MemoryImage& image,
                         const std::vector<std::uint64_t>& digests);

// What merging the records would add, find known and find conflicting.
// Only reads.
void count_merge(Store::Impl& s, const MemoryImage& image, const MemoryMatch& m, ImportCounts* intervals,
                 ImportCounts* events);

// Stores what the download adds (a new memory with offset m.offset when
// m.kind is kBegins, records past the stored end, conflicts, header data
// errors), all brought by dump `dump`; returns the memory (0 when the
// download holds no protocol record).
std::int64_t apply_merge(Store::Impl& s, std::int64_t device, std::int64_t dump, const MemoryImage& image,
                         const std::vector<std::uint64_t>& digests, const MemoryMatch& m);

// The clock offset that applies to the download: the memory's, or for a new
// memory the one asked for (0 when none is). An asked offset that
// contradicts the memory's is refused (kOffsetMismatch, naming the file),
// or with keep_memorys (a rebuild) gives way to the memory's.
std::int32_t resolve_offset(Store::Impl& s, std::string_view file_name, const MemoryMatch& m,
                            std::optional<std::int32_t> asked, bool keep_memorys);

// Notes in the dump's row which memory it belongs to, the offset applied
// and what its merge added, found known and found conflicting.
void record_merge(Store::Impl& s, std::int64_t dump, std::int64_t memory, std::int32_t offset,
                  const ImportCounts& intervals, const ImportCounts& events);

}  // namespace mvprot::history
