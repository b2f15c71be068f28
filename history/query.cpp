// Reading the merged history: rows for the export formats, in time order
// across devices, and one device's history as records for the summary and
// the page.
#include <limits>

#include "history/memory.h"
#include "history/store_impl.h"

namespace mvprot::history {

namespace {

constexpr std::int64_t kBeforeAll = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kAfterAll = std::numeric_limits<std::int64_t>::max();

struct DeviceName {
    std::int64_t id;
    std::string serial;
};

std::vector<DeviceName> selected_devices(Store::Impl& s, const Selection& sel) {
    std::vector<DeviceName> devices;
    if (sel.device) {
        const auto id = s.device_id(*sel.device);
        if (!id) throw Error(Error::Kind::kNotFound, s.path + ": no device \"" + *sel.device + "\" in the history");
        devices.push_back({*id, *sel.device});
        return devices;
    }
    sql::Statement q(s.db, "SELECT id, serial FROM device ORDER BY serial");
    while (q.step()) devices.push_back({q.int64(0), std::string(q.text(1))});
    return devices;
}

bool has_range(const Selection& sel) { return sel.from.has_value() || sel.to.has_value(); }

// An interval lies in the range when it starts at or after `from` and
// ends at or before `to`.
// Records of one time are ordered by their place in their memory and their
// values, never by memory: the order must not depend on the order of imports.
constexpr char kIntervalsSql[] = R"sql(
    SELECT end_utc, seconds, pulses, usv_h FROM interval
    WHERE device_id = :device AND end_utc BETWEEN :from AND :to AND end_utc - seconds >= :from
    ORDER BY end_utc, position, seconds, pulses, usv_h)sql";
constexpr char kEventsInRangeSql[] = R"sql(
    SELECT time_utc, kind, value, value2 FROM event
    WHERE device_id = :device AND time_utc BETWEEN :from AND :to
    ORDER BY time_utc, position, kind, value, value2)sql";
constexpr char kAllEventsSql[] = R"sql(
    SELECT time_utc, kind, value, value2 FROM event WHERE device_id = :device
    ORDER BY time_utc, position, kind, value, value2)sql";

// The selected intervals or events of a device, in the order of their
// time, as a statement that bind_rows makes ready: the events of a
// selection without a range include those without a time.
const char* rows_sql(bool intervals, const Selection& sel) {
    return intervals ? kIntervalsSql : (has_range(sel) ? kEventsInRangeSql : kAllEventsSql);
}

void bind_rows(sql::Statement& st, std::int64_t device, bool intervals, const Selection& sel) {
    st.bind(":device", device);
    if (!intervals && !has_range(sel)) return;
    std::int64_t to = sel.to.value_or(kAfterAll);
    if (intervals && sel.to && sel.to_ends_a_day && to < kAfterAll) ++to;
    st.bind(":from", sel.from.value_or(kBeforeAll)).bind(":to", to);
}

// One ordered stream of rows: the intervals or the events of one device.
class Cursor {
public:
    Cursor(Store::Impl& s, const DeviceName& device, bool intervals, const Selection& sel, int rank)
        : st_(s.db, rows_sql(intervals, sel)), device_(device.serial), intervals_(intervals), rank_(rank) {
        st_.many_rows();
        bind_rows(st_, device.id, intervals, sel);
        next();
    }

    bool live() const { return live_; }
    // Time order; at one time intervals before events; then the devices'
    // order by name.
    bool before(const Cursor& o) const {
        if (key_ != o.key_) return key_ < o.key_;
        if (intervals_ != o.intervals_) return intervals_;
        return rank_ < o.rank_;
    }
    void next() {
        live_ = st_.step();
        if (!live_) return;
        // Events without a time come first.
        key_ = st_.is_null(0) ? kBeforeAll : st_.int64(0);
    }
    void write(formats::ExportWriter& w) const {
        if (intervals_) {
            formats::IntervalRow r;
            r.device = device_;
            r.end = st_.int64(0);
            r.seconds = static_cast<std::uint32_t>(st_.int64(1));
            r.pulses = static_cast<std::uint64_t>(st_.int64(2));
            r.has_rate = !st_.is_null(3);
            r.rate = r.has_rate ? static_cast<float>(st_.real(3)) : 0.0f;
            w.interval(r);
        } else {
            formats::EventRow r;
            r.device = device_;
            r.timed = !st_.is_null(0);
            r.time = r.timed ? st_.int64(0) : 0;
            r.event = st_.text(1);
            r.has_value = !st_.is_null(2);
            r.value = r.has_value ? static_cast<std::uint32_t>(st_.int64(2)) : 0;
            w.event(r);
        }
    }

private:
    sql::Statement st_;
    std::string device_;
    bool intervals_;
    int rank_;
    bool live_ = false;
    std::int64_t key_ = 0;
};

// The dump's own date "DD.MM.YYYY" (or "DD.MM.YY") and time "HH:MM:SS" as
// one number YYYYMMDDHHMMSS that orders them; -1 when they are no such text.
std::int64_t dump_moment(std::string_view date, std::string_view time) {
    auto number = [](std::string_view t, std::size_t at, std::size_t n, std::int64_t* v) {
        if (t.size() < at + n) return false;
        *v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            *v = *v * 10 + (t[i] - '0');
        }
        return true;
    };
    std::int64_t d = 0, m = 0, y = 0, hh = 0, mm = 0, ss = 0;
    if (!number(date, 0, 2, &d) || !number(date, 3, 2, &m)) return -1;
    if (!number(date, 6, 4, &y)) {
        if (!number(date, 6, 2, &y)) return -1;
        y += 2000;
    }
    if (!number(time, 0, 2, &hh) || !number(time, 3, 2, &mm)) return -1;
    if (!number(time, 6, 2, &ss)) ss = 0;
    return ((((y * 100 + m) * 100 + d) * 100 + hh) * 100 + mm) * 100 + ss;
}

// The newest dump of the device: by the date and time the device wrote into
// it, then by the order of import; 0 when it has none.
std::int64_t newest_dump(Store::Impl& s, std::int64_t device) {
    sql::Statement q(s.db, "SELECT id, dump_date, dump_time FROM dump WHERE device_id = :device ORDER BY id");
    q.bind(":device", device);
    std::int64_t best = 0, best_moment = -2;
    while (q.step()) {
        const std::int64_t moment = dump_moment(q.text(1), q.text(2));
        if (moment >= best_moment) {
            best = q.int64(0);
            best_moment = moment;
        }
    }
    return best;
}

// The device's dumps, those of them that did not decode to the end and
// the worst status, counting only the dumps whose intervals lie in the
// selected range (any of the first `intervals + events` records of its
// memory); without a range every dump.
constexpr char kDumpCountsSql[] = R"sql(
    SELECT count(*), count(*) FILTER (WHERE status <> 0), max(status) FROM dump p
    WHERE p.device_id = :device
      AND (NOT :ranged
           OR EXISTS (SELECT 1 FROM interval i WHERE i.memory_id = p.memory_id
                      AND i.position < p.intervals + p.events
                      AND i.end_utc BETWEEN :from AND :to AND i.end_utc - i.seconds >= :from)))sql";

}  // namespace

void Store::export_rows(const Selection& selection, formats::ExportWriter& writer) {
    Impl& s = *impl_;
    // One read transaction: the rows are one consistent state of the file,
    // whatever other processes import meanwhile.
    sql::Transaction read(s.db, sql::Transaction::kRead);
    const std::vector<DeviceName> devices = selected_devices(s, selection);
    std::vector<std::unique_ptr<Cursor>> cursors;
    for (std::size_t d = 0; d < devices.size(); ++d) {
        const int rank = static_cast<int>(d);
        if (writer.takes_intervals()) cursors.push_back(std::make_unique<Cursor>(s, devices[d], true, selection, rank));
        if (writer.takes_events()) cursors.push_back(std::make_unique<Cursor>(s, devices[d], false, selection, rank));
    }
    for (;;) {
        Cursor* first = nullptr;
        for (const auto& c : cursors)
            if (c->live() && (first == nullptr || c->before(*first))) first = c.get();
        if (first == nullptr) break;
        first->write(writer);
        first->next();
    }
    cursors.clear();
    read.commit();
}

MergedHistory Store::load(const Selection& selection) {
    Impl& s = *impl_;
    sql::Transaction read(s.db, sql::Transaction::kRead);
    const std::vector<DeviceName> devices = selected_devices(s, selection);
    if (devices.empty()) throw Error(Error::Kind::kNotFound, s.path + ": the history holds no device yet");
    if (devices.size() > 1)
        throw Error(Error::Kind::kNotFound, s.path + ": the history holds " + std::to_string(devices.size()) +
                                                " devices; choose one with --device");
    const DeviceName& device = devices.front();
    MergedHistory h{};  // no device information where the store holds no dump bytes for it
    h.device = device.serial;
    h.firmwares = s.firmwares(device.id);
    // The device information of the newest dump, decoded again from its bytes.
    if (const std::int64_t newest = newest_dump(s, device.id); newest != 0) {
        sql::Statement bytes(s.db, "SELECT bytes FROM dump_bytes WHERE dump_id = :dump");
        bytes.bind(":dump", newest);
        if (bytes.step()) h.records.device = decode_dump(bytes.blob(0)).device;
    }
    sql::Statement counts(s.db, kDumpCountsSql);
    bind_rows(counts, device.id, true, selection);
    counts.bind(":ranged", std::int64_t{has_range(selection) ? 1 : 0});
    h.records.status = 0;
    if (counts.step()) {
        h.dumps = static_cast<std::uint64_t>(counts.int64(0));
        h.stopped_dumps = static_cast<std::uint64_t>(counts.int64(1));
        // The history's status is the worst of its dumps', and its message
        // says how many did not decode to the end.
        h.records.status = static_cast<std::int32_t>(counts.int64(2));
    }
    counts.reset();
    sql::Statement offsets(s.db,
                           "SELECT EXISTS (SELECT 1 FROM memory WHERE device_id = :device AND clock_offset <> 0)");
    offsets.bind(":device", device.id);
    h.clock_offset = offsets.step() && offsets.int64(0) != 0;
    if (h.stopped_dumps > 0)
        h.records.message = std::to_string(h.stopped_dumps) + " of " + std::to_string(h.dumps) +
                            " dumps did not decode to the end (mvprot history dumps lists them)";

    sql::Statement iv(s.db, rows_sql(true, selection));
    iv.many_rows();
    bind_rows(iv, device.id, true, selection);
    while (iv.step()) {
        Interval i{};
        i.end = iv.int64(0);
        i.seconds = static_cast<std::uint32_t>(iv.int64(1));
        i.pulses = static_cast<std::uint64_t>(iv.int64(2));
        i.rate = iv.is_null(3) ? -1.0f : static_cast<float>(iv.real(3));
        h.records.intervals.push_back(i);
    }
    sql::Statement ev(s.db, rows_sql(false, selection));
    ev.many_rows();
    bind_rows(ev, device.id, false, selection);
    while (ev.step()) {
        Event e{};
        if (!event_kind_of_name(ev.text(1), &e.kind)) continue;
        e.timed = !ev.is_null(0);
        e.time = e.timed ? ev.int64(0) : 0;
        e.value = ev.is_null(2) ? 0 : static_cast<std::uint32_t>(ev.int64(2));
        e.value2 = static_cast<std::uint8_t>(ev.int64(3));
        h.records.events.push_back(e);
    }
    read.commit();
    return h;
}

}  // namespace mvprot::history
