// Checks the structure-aware mutator on the corpus: every mutation of the
// protocol bytes (or of the device memory before them) of a dump whose
// listing is accepted must give a dump whose listing is accepted too, so
// the fuzzer works on the event decoder and the dose-rate conversion, not
// on checksum errors; and, over all mutations, data rows with a dose rate
// must come out. Every mutated dump also goes through the report
// properties.
//
//   fuzz_mutator_check DIR   (the corpus)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "report_properties.h"
#include "structured_mutator.h"

namespace {

using mvprot::fuzz::MutationKind;

std::minstd_rand g_rng(20260101);

// A stand-in for libFuzzer's byte mutator: changes, inserts or erases a few
// bytes, biased towards the control bytes of the event codes.
std::size_t small_mutations(std::uint8_t* data, std::size_t size, std::size_t max_size) {
    static const std::uint8_t kInteresting[] = {0x00, 0x01, 0x0B, 0x0D, 0xEA, 0xEB, 0xED, 0xEE, 0xEF,
                                                0xF0, 0xF2, 0xF5, 0xF8, 0xF9, 0xFA, 0xFC, 0xFE, 0xFF};
    const int steps = 1 + static_cast<int>(g_rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const std::uint8_t b =
            g_rng() % 2 ? kInteresting[g_rng() % sizeof kInteresting] : static_cast<std::uint8_t>(g_rng());
        switch (g_rng() % 3) {
            case 0:
                if (size > 0) data[g_rng() % size] = b;
                break;
            case 1:
                if (size < max_size) {
                    const std::size_t at = size > 0 ? g_rng() % (size + 1) : 0;
                    std::memmove(data + at + 1, data + at, size - at);
                    data[at] = b;
                    ++size;
                }
                break;
            default:
                if (size > 0) {
                    const std::size_t at = g_rng() % size;
                    std::memmove(data + at, data + at + 1, size - at - 1);
                    --size;
                }
        }
    }
    return size;
}

// The extremes a byte mutator may return: nothing left, or everything kept.
std::size_t erase_all(std::uint8_t*, std::size_t, std::size_t) { return 0; }
std::size_t keep_all(std::uint8_t*, std::size_t size, std::size_t) { return size; }

std::string g_report;
std::int32_t collect(const char* text) {
    g_report += text;
    return 0;
}

struct Outcome {
    std::int32_t status;
    bool listing_accepted;
    std::int32_t rows;
};

Outcome text_report(const std::string& dump) {
    g_report.clear();
    mvprot::Unmanaged run;
    const std::int32_t status = run.NativeParseReport(dump.c_str(), collect, mvprot::kReportText);
    return {status, g_report.find("\r\nValid bytes: ") != std::string::npos, run.GetumRowCount()};
}

// What the checks of all seeds found.
struct Tally {
    int seeds = 0;
    int listing_mutations = 0;
    int failures = 0;
    long rows = 0;
};

// Every seed with its protocol bytes erased, then that dump with its bytes
// kept (or its device memory head mutated): the listing written again must
// be accepted, also when it holds no byte.
void check_rewritten_listings(const std::filesystem::path& path, const std::string& original, Tally& tally) {
    std::string base = original;
    for (const mvprot::fuzz::ByteMutator m : {erase_all, keep_all}) {
        std::string next = base;
        for (unsigned seed = 0; seed < 16; ++seed) {
            std::vector<std::uint8_t> buf(base.begin(), base.end());
            buf.resize(base.size() + 4096);
            MutationKind kind;
            const std::size_t n = mvprot::fuzz::mutate_dump(buf.data(), base.size(), buf.size(), seed, m, &kind);
            const std::string mutated(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
            if (kind != MutationKind::kProtocolBytes && kind != MutationKind::kDeviceMemoryHead) continue;
            ++tally.listing_mutations;
            if (!text_report(mutated).listing_accepted) {
                ++tally.failures;
                std::fprintf(stderr, "%s: listing refused after %s:\n%s\n", path.c_str(),
                             m == erase_all ? "erasing its bytes" : "keeping its bytes", g_report.c_str());
            } else if (kind == MutationKind::kProtocolBytes) {
                next = mutated;
            }
        }
        base = next;
    }
}

// 40 mutations of the seed, each building on the last one whose listing
// was accepted; every mutated dump also goes through the report properties.
void check_mutation_chain(const std::filesystem::path& path, const std::string& original, Tally& tally) {
    std::string dump = original;
    for (int i = 0; i < 40; ++i) {
        std::vector<std::uint8_t> buf(dump.begin(), dump.end());
        const std::size_t max_size = dump.size() + 4096;
        buf.resize(max_size);
        MutationKind kind;
        const std::size_t n = mvprot::fuzz::mutate_dump(buf.data(), dump.size(), max_size,
                                                        static_cast<unsigned>(g_rng()), small_mutations, &kind);
        const std::string mutated(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        mvprot::fuzz::check_report_properties(reinterpret_cast<const std::uint8_t*>(mutated.data()), mutated.size());
        const Outcome o = text_report(mutated);
        if (kind == MutationKind::kProtocolBytes || kind == MutationKind::kDeviceMemoryHead) {
            ++tally.listing_mutations;
            tally.rows += o.rows;
            if (!o.listing_accepted) {
                ++tally.failures;
                std::fprintf(stderr, "%s: mutation %d of the listing was refused:\n%s\n", path.c_str(), i,
                             g_report.c_str());
            }
        }
        if (o.listing_accepted) dump = mutated;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 64;
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(argv[1]))
        if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());

    Tally tally;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (original.size() > 20000 || !text_report(original).listing_accepted) continue;
        ++tally.seeds;
        check_rewritten_listings(path, original, tally);
        check_mutation_chain(path, original, tally);
    }
    std::printf("%d seeds, %d listing mutations, %ld rows with a dose rate, %d refused\n", tally.seeds,
                tally.listing_mutations, tally.rows, tally.failures);
    if (tally.seeds == 0 || tally.listing_mutations == 0) {
        std::fprintf(stderr, "no seed with an accepted listing in %s\n", argv[1]);
        return 1;
    }
    if (tally.rows == 0) {
        std::fprintf(stderr, "no mutated dump reached the dose-rate conversion\n");
        return 1;
    }
    return tally.failures == 0 ? 0 : 1;
}
