// The text report of the dump file named on the command line, through the
// installed library's public class; the same report through run_report into
// a sink must be the same bytes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "mvprot/MyMVNativeWrapper.h"
#include "mvprot/records.h"
#include "mvprot/report.h"

namespace {

struct Collect : mvprot::ReportSink {
    std::string text;
    void write(std::string_view piece) override { text.append(piece); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return 66;
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UnmanagedWrap::MyMVNativeWrapper wrapper;
    const std::string report = wrapper.ParseReport(dump, true);
    Collect sink;
    const mvprot::ReportResult r = mvprot::run_report(dump.c_str(), mvprot::ReportKind::kText, sink);
    if (sink.text != report || r.status != mvprot::read_records(dump.c_str())->status) return 1;
    return std::fwrite(report.data(), 1, report.size(), stdout) == report.size() ? 0 : 74;
}
