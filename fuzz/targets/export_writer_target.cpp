// Fuzz target: rows of any device text, time, length, pulses and rate (its
// bits as they come: infinities, NaNs, the ends of the 64-bit times) given
// to the export writers, the line protocol and the aggregates by month
// too, every output checked (export_checks.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "export_checks.h"

namespace {

// Takes bytes off the front of the input; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
    template <class T>
    T take() {
        T v{};
        const std::size_t k = n_ < sizeof v ? n_ : sizeof v;
        std::memcpy(&v, p_, k);
        p_ += k;
        n_ -= k;
        return v;
    }
    std::string text() {
        const std::size_t k = take<std::uint8_t>() % 24;
        const std::size_t m = n_ < k ? n_ : k;
        std::string s(reinterpret_cast<const char*>(p_), m);
        p_ += m;
        n_ -= m;
        return s;
    }
    bool empty() const { return n_ == 0; }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvprot::formats;
    struct Output {
        Format format;
        Rows rows;
        std::optional<Period> by;  // months: a garbage interval of 136 years is 1,600 of them
    };
    for (const Output& o : {Output{Format::kCsv, Rows::kIntervals, {}}, Output{Format::kCsv, Rows::kEvents, {}},
                            Output{Format::kNdjson, Rows::kBoth, {}}, Output{Format::kInflux, Rows::kBoth, {}},
                            Output{Format::kCsv, Rows::kIntervals, Period::kMonth},
                            Output{Format::kNdjson, Rows::kIntervals, Period::kMonth}}) {
        const Format format = o.format;
        const Rows rows = o.rows;
        Bytes in(data, size);
        StringSink out;
        ExportWriter w(out, format, rows, o.by);
        for (int row = 0; row < 64 && !in.empty(); ++row) {
            const std::string device = in.text();
            const auto kind = in.take<std::uint8_t>();
            if (kind & 1) {
                const std::string event = in.text();
                w.event({device, in.take<std::int64_t>(), (kind & 2) != 0, event, in.take<std::uint32_t>(),
                         (kind & 4) != 0});
            } else {
                const auto end = in.take<std::int64_t>();
                const auto seconds = in.take<std::uint32_t>();
                const auto pulses = in.take<std::uint64_t>();
                w.interval({device, end, seconds, pulses, in.take<float>(), (kind & 2) != 0});
            }
        }
        if (!w.finish()) mvprot::fuzz::export_failed("a string sink failed", "");
        if (o.by)
            mvprot::fuzz::check_period_text(out.text, format);
        else if (format == Format::kInflux)
            mvprot::fuzz::check_influx_text(out.text);
        else
            mvprot::fuzz::check_export_text(out.text, format, rows);
    }
    return 0;
}
