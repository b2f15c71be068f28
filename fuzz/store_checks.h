// What must hold for every store the tool opens, whatever its file holds:
// its listings, its exports in every format and its page are made without
// a crash, each export valid (export_checks.h).
#pragma once

#include <string>

namespace mvprot::fuzz {

// A folder of this process's own for store files: in /dev/shm where there
// is one, so that a fuzzer's many stores cost no disk writes.
std::string scratch_folder();

// Reads the store at path as every reading command does; a store that is
// refused (not ours, damaged) throws history::Error, which is caught here.
void read_store_everywhere(const std::string& path);

}  // namespace mvprot::fuzz
