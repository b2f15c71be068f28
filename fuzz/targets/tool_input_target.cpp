// Fuzz target: any bytes read as the tool reads a dump file, then checked
// against the report run that would get the whole input:
//   - read to its end, the text is the input without its carriage returns
//     and without a leading UTF-8 byte-order mark;
//   - stopped at a line too many or a line too long, the text makes the
//     report run stop with that status (2 or 3), and the input has no NUL
//     byte before the deciding byte;
//   - stopped at a NUL byte, the input has one at the offset given;
//   - stopped at a flood of carriage returns, more than the bound of them
//     are without a line feed before the offset given.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/../UnmanagedWrap/run/run.h"
#include "cli/io/dump_input.h"

namespace {

[[noreturn]] void failed(const char* what) {
    std::fprintf(stderr, "input property broken: %s\n", what);
    std::abort();
}

void check_whole(const mvprot::cli::DumpInput& in, const std::string& bytes) {
    std::string expected = in.byte_order_mark ? bytes.substr(3) : bytes;
    expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    if (in.text != expected) failed("a whole input read other than without its CRs");
    if (!in.raw_cut && in.raw != bytes) failed("the raw bytes of a whole input differ from it");
}

void check_overflow(const mvprot::cli::DumpInput& in) {
    std::uint16_t lines = 0;
    const std::int32_t status = mvprot::split_into_lines(in.text.c_str(), &lines);
    const std::int32_t expected = in.outcome == mvprot::cli::InputOutcome::kTooManyLines ? 2 : 3;
    if (status != expected) failed("the report run does not stop where the reading did");
    if (in.raw.find('\0') != std::string::npos) failed("a NUL byte before the deciding byte");
}

void check_carriage_returns(const mvprot::cli::DumpInput& in, const std::string& bytes) {
    if (in.nul_offset > bytes.size()) failed("the offset lies beyond the input");
    std::uint64_t crs = 0;
    for (std::size_t i = 0; i < in.nul_offset; ++i)
        if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')) ++crs;
    if (crs < mvprot::cli::kMaxLoneCarriageReturns) failed("too few carriage returns for the bound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using mvprot::cli::InputOutcome;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const int fd = ::memfd_create("dump", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) failed("memfd");
    const mvprot::cli::DumpInput in = mvprot::cli::read_dump("/proc/self/fd/" + std::to_string(fd), 1 << 20);
    ::close(fd);
    switch (in.outcome) {
        case InputOutcome::kWhole: check_whole(in, bytes); break;
        case InputOutcome::kTooManyLines:
        case InputOutcome::kLineTooLong: check_overflow(in); break;
        case InputOutcome::kNulByte:
            if (in.nul_offset >= bytes.size() || bytes[in.nul_offset] != '\0') failed("no NUL byte at its offset");
            break;
        case InputOutcome::kCarriageReturns: check_carriage_returns(in, bytes); break;
        default: failed("an unexpected outcome");
    }
    return 0;
}
