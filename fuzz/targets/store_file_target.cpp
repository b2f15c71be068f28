// Fuzz target: any bytes as the file of a store (a store damaged or edited
// by hand), read as every reading command reads it (store_checks.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "store_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = mvprot::fuzz::scratch_folder() + "/file.db";
    for (const char* suffix : {"-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    mvprot::fuzz::read_store_everywhere(path);
    return 0;
}
