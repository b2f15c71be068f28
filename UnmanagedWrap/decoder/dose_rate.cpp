// Dose rate of a pulse record: N pulses in T seconds become a scaled rate R
// (pulses per second x rate scale, rounded), which the built-in tables
// (firmware below 6.0115) or the device's calibration items convert into
// uSv/h. The integer widths and the order of the double and single-precision
// steps are those of the device software, so that rates match to the bit.
#include "thresholds.h"
#include "walk.h"

namespace mvprot {

namespace {

constexpr float kNoRate = -1.0f;

float table_method(const nscds_s* g, std::uint64_t R) {
    if (g == nullptr) return kNoRate;
    std::size_t i = 0;
    while (g[i].upper != 0 && R >= g[i].upper) ++i;  // a rate equal to upper is the next segment's
    auto x = static_cast<std::uint32_t>(R);
    if (i > 0) x -= g[i - 1].upper;
    const auto X = static_cast<float>(x);
    const auto Rs = static_cast<float>(R);
    // One rounding to double per step, in this order. Each step is its own
    // statement: a product and a sum written in one expression may be fused
    // into one instruction on targets with FMA, which changes the last bit.
    const double slope_x = static_cast<double>(g[i].slope) * X;
    const double factor = slope_x + g[i].base;
    const double scaled = factor * Rs;
    return static_cast<float>(scaled / 655360.0);
}

float cdi_method(const walk_state& ws, std::uint64_t R) {
    const cal_table& table = ws.cal[ws.active];
    const cdi_s* item = nullptr;
    for (std::uint8_t i = 0; i < table.count; ++i) {
        if (table.items[i].upper >= R) {
            item = &table.items[i];
            break;
        }
    }
    if (item == nullptr) return kNoRate;

    const unsigned shift = item->dt_fine != 0 ? 16 : 8;
    const std::uint64_t numerator = (std::uint64_t{item->gain} << 16) * R;
    const std::uint64_t dead_time = (std::uint64_t{item->dtime} * R) >> shift;
    // A dead-time term at or above denom means a saturated tube: no rate,
    // rather than a divisor wrapped round to a meaningless value. This also
    // takes the divisor 0 (denom 0, or a term equal to denom).
    if (dead_time >= item->denom) return kNoRate;
    const auto divisor = static_cast<std::uint32_t>(item->denom - dead_time);
    const std::uint64_t q = numerator / divisor;
    const double rate = static_cast<double>(q) * 1.52587890625e-05;  // q / 2^16
    const double adjust_steps = ws.adjust * 0.015625;                // adjust / 64
    const double adjust_factor = adjust_steps + 1.0;
    return static_cast<float>(rate * adjust_factor);
}

float rate_of(const walk_state& ws, std::uint64_t R) {
    if (ws.v_version < fw::kCalBlock) return table_method(ws.conv, R);
    return cdi_method(ws, R);
}

// Rounded to the nearest integer, halves upward. Carried pulses keep R well
// inside 64 bits: at most one count word of 2047 x 2^29 per 6 protocol
// bytes, times 512, stays below 2^63.
std::uint64_t scaled_rate(const walk_state& ws, std::uint64_t pulses, std::uint32_t interval) {
    const std::uint64_t n = ws.rate_scale * pulses + interval / 2;
    return divide_by_interval(ws.recip, n, interval);
}

}  // namespace

namespace {

bool same_items(const cal_table& a, const cal_table& b) {
    if (a.count != b.count) return false;
    for (std::uint8_t i = 0; i < a.count; ++i) {
        const cdi_s& x = a.items[i];
        const cdi_s& y = b.items[i];
        if (x.upper != y.upper || x.gain != y.gain || x.denom != y.denom || x.dtime != y.dtime ||
            x.dt_fine != y.dt_fine)
            return false;
    }
    return true;
}

}  // namespace

bool same_basis(const rate_basis& a, const rate_basis& b) {
    if (a.by_table != b.by_table) return false;
    if (a.by_table) return a.conv == b.conv;
    return a.adjust == b.adjust && same_items(a.cal[0], b.cal[0]) && same_items(a.cal[1], b.cal[1]);
}

void begin_rates(walk_state& ws) {
    rate_cache* const c = kept_rates();
    rate_basis basis{};
    basis.by_table = ws.v_version < fw::kCalBlock;
    basis.conv = ws.conv;
    basis.cal[0] = ws.cal[0];
    basis.cal[1] = ws.cal[1];
    basis.adjust = ws.adjust;
    if (c->stamp == 0 || !same_basis(basis, c->basis)) {
        if (++c->stamp == 0) {  // after 2^32 changes of basis: the slots are cleared once
            *c = rate_cache{};
            c->stamp = 1;
        }
        c->basis = basis;
    }
    ws.rates = c;
    ws.rate_stamp = c->stamp;
}

float dose_rate(const walk_state& ws, std::uint64_t pulses, std::uint32_t interval) {
    if (interval == 0) return kNoRate;  // the event decoder never reports such a record
    return rate_of(ws, scaled_rate(ws, pulses, interval));
}

namespace {

// The rate of a record from the walk's kept rates where R is in their
// range: computed once per R and calibration table.
__attribute__((noinline)) void convert_record_general(const walk_state& ws, std::uint64_t pulses,
                                                      std::uint32_t interval) {
    if (interval == 0 || ws.rates == nullptr) {
        ws.ofs->out_dr(dose_rate(ws, pulses, interval));
        return;
    }
    const std::uint64_t R = scaled_rate(ws, pulses, interval);
    if (R >= kKeptRates) {
        ws.ofs->out_dr(rate_of(ws, R));
        return;
    }
    rate_cache::slot& s = ws.rates->slots[ws.active][R];
    if (s.stamp != ws.rate_stamp) {
        s.rate = rate_of(ws, R);
        s.stamp = ws.rate_stamp;
    }
    ws.ofs->out_dr(s.rate);
}

}  // namespace

// Nearly every record has the interval of the record before it (whose
// reciprocal is kept), a product below 2^32 and a kept rate: that record
// takes its rate here without a call but the formatter's; every other one
// goes through convert_record_general, which gives the same rate.
void convert_record(const walk_state& ws, std::uint64_t pulses, std::uint32_t interval) {
    const std::uint64_t n = ws.rate_scale * pulses + interval / 2;
    if (ws.rates == nullptr || interval < 2 || ws.recip.d != interval || n > 0xFFFFFFFFu) [[unlikely]] {
        convert_record_general(ws, pulses, interval);
        return;
    }
    // The quotient of divide_by_interval for these n and d.
    const auto R = static_cast<std::uint64_t>((static_cast<unsigned __int128>(ws.recip.m) * n) >> 64);
    const rate_cache::slot* s = R < kKeptRates ? &ws.rates->slots[ws.active][R] : nullptr;
    if (s == nullptr || s->stamp != ws.rate_stamp) [[unlikely]] {
        convert_record_general(ws, pulses, interval);
        return;
    }
    ws.ofs->out_dr(s->rate);
}

void switch_calibration(walk_state& ws, std::uint8_t cds) { ws.active = cds == 0 ? 0 : 1; }

}  // namespace mvprot
