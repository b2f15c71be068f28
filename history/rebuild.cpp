/*
 * Throws away what was derived from a device's dumps and derives it again by replaying the dumps
 * one by one, oldest id first. Each pass decodes the stored bytes, matches them against the
 * memories rebuilt so far, settles the clock offset, then counts, applies and records the merge.
 * The result of one pass is the input of the next, so the order of the passes matters.
 */
#include "history/rebuild.h"

#include <string>
#include <vector>

#include "history/merge.h"

namespace mvprot::history {

namespace {

// The derived rows of a device, in the order that leaves no row pointing
// at a removed one.
constexpr const char* kClearDeviceSql[] = {
    "DELETE FROM interval_conflict WHERE memory_id IN (SELECT id FROM memory WHERE device_id = :device)",
    "DELETE FROM event_conflict WHERE memory_id IN (SELECT id FROM memory WHERE device_id = :device)",
    "DELETE FROM interval WHERE device_id = :device",
    "DELETE FROM event WHERE device_id = :device",
    "UPDATE dump SET memory_id = NULL WHERE device_id = :device",
    "DELETE FROM memory WHERE device_id = :device",
};
constexpr char kDeviceDumpsSql[] = R"sql(
    SELECT id, clock_offset, file_name FROM dump WHERE device_id = :device ORDER BY id)sql";
constexpr char kDumpCutSql[] = "UPDATE dump SET cut = :cut WHERE id = :dump";
constexpr char kRemoveEmptyDeviceSql[] =
    "DELETE FROM device WHERE id = :device AND NOT EXISTS (SELECT 1 FROM dump WHERE device_id = :device)";

struct StoredDump {
    std::int64_t id;
    std::int32_t offset;
    std::string file_name;
};

}  // namespace

void rebuild_device(Store::Impl& s, std::int64_t device) {
    for (const char* sql : kClearDeviceSql) s.statement(sql).bind(":device", device).run();
    // Read in full before the merging starts, because the loop below updates rows of the table
    // that this query walks.
    std::vector<StoredDump> dumps;
    {
        sql::Statement& q = s.statement(kDeviceDumpsSql);
        q.bind(":device", device);
        while (q.step()) dumps.push_back({q.int64(0), static_cast<std::int32_t>(q.int64(1)), std::string(q.text(2))});
        q.reset();
    }
    for (const StoredDump& d : dumps) {
        // The bytes are read again for each dump: the decoded records of one
        // dump at a time live in this thread's records.
        sql::Statement q(s.db, "SELECT bytes FROM dump_bytes WHERE dump_id = :dump");
        q.bind(":dump", d.id);
        // A dump without stored bytes adds no records and keeps the NULL memory_id set above, but
        // its row still keeps the device from being removed.
        if (!q.step()) continue;
        const Records& records = decode_dump(q.blob(0));
        const MemoryImage image = memory_image(records);
        const std::vector<std::uint64_t> digests = prefix_digests(image);
        MemoryMatch m = match_memory(s, device, image, digests);
        m.offset = resolve_offset(s, d.file_name, m, d.offset, true);
        ImportCounts intervals, events;
        // Counted before apply_merge, while the tables hold only the records of earlier dumps:
        // with dumps 3 and 5, the counts for 5 are taken against what 3 left.
        count_merge(s, image, m, &intervals, &events);
        const std::int64_t memory = apply_merge(s, device, d.id, image, digests, m);
        record_merge(s, d.id, memory, m.offset, intervals, events);
        s.statement(kDumpCutSql).bind(":cut", std::int64_t{records.cut ? 1 : 0}).bind(":dump", d.id).run();
    }
    s.statement(kRemoveEmptyDeviceSql).bind(":device", device).run();
}

void rebuild_all(Store::Impl& s) {
    std::vector<std::int64_t> devices;
    // The ids are collected first, since rebuild_device may delete the device row it is given.
    sql::Statement q(s.db, "SELECT id FROM device ORDER BY id");
    while (q.step()) devices.push_back(q.int64(0));
    for (const std::int64_t d : devices) rebuild_device(s, d);
}

}  // namespace mvprot::history
