// Fuzz target: any bytes as a dump imported into a new store, twice (the
// second time it is known; an input that is no dump is stored neither time
// and makes no device), then the store read as every reading command reads
// it (store_checks.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "mvprot/history.h"
#include "store_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace h = mvprot::history;
    const std::string path = mvprot::fuzz::scratch_folder() + "/import.db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        h::Store store = h::Store::open(path, h::OpenMode::kCreate);
        const bool dump = !store.add("fuzzed.dmp", bytes, 0).not_a_dump;
        const h::ImportResult again = store.add("fuzzed.dmp", bytes, 0);
        if (dump ? !again.already_imported : !again.not_a_dump || !store.devices().empty()) std::abort();
    } catch (const h::Error& e) {
        // Only a dump that is no dump text is refused.
        if (e.kind() != h::Error::Kind::kInvalidInput) std::abort();
        return 0;
    }
    mvprot::fuzz::read_store_everywhere(path);
    return 0;
}
