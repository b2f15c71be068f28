// The history store (mvprot/history.h) behind the handles of mvprot.h:
// each handle owns a Store, or the failure of its open, and the message of
// its last call. Every failure of the store becomes the exit status that
// the tool's history commands give for it.
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "call.h"
#include "mvprot.h"
#include "mvprot/formats.h"
#include "mvprot/history.h"

namespace h = mvprot::history;

// Puts a history store behind an opaque C handle. Opening allocates the handle first and then
// tries to fill its store; the later import, export, remove, offset and device calls pass a lambda
// to history_call, which checks the handle, runs the lambda on the store and turns store errors
// into a result plus a kept message. Nested use is refused by the thread's call binding and by
// in_call, which is set while an export or device list hands out data. The handle owns store and
// message, so closing it ends both.
struct mvprot_history {
    // Empty until an open succeeds; history_call takes an empty store as a failed open.
    std::optional<h::Store> store;
    std::int32_t open_result = 0;  // the failure of the open, which every later call gives again
    std::string message;
    bool in_call = false;  // an export's callback is running
};

namespace {

using mvprot::c_abi::CallBinding;
using mvprot::c_abi::CCall;

constexpr std::int32_t kUsage = 64;
constexpr std::int32_t kDataErr = 65;
constexpr std::int32_t kIoErr = 74;

// The message is taken by value, so a text from an exception's what() outlives that exception.
// Returning the result lets callers write the failure as one return statement.
std::int32_t fail(mvprot_history* hist, std::int32_t result, std::string message) {
    hist->message = std::move(message);
    return result;
}

// Runs one call on a handle: refused while a call of the library runs on
// this thread (a callback calling back), the open's failure given again,
// every failure turned into its result and message.
template <class Call>
std::int32_t history_call(mvprot_history* hist, Call call) {
    if (hist == nullptr) return kUsage;
    // Both BUSY returns come before message.clear(), so a refused nested call leaves the handle's
    // message as it was.
    if (hist->in_call) return MVPROT_STATUS_BUSY;
    CCall none{nullptr, nullptr};
    const CallBinding bound(none);
    if (!bound) return MVPROT_STATUS_BUSY;
    // Also before the clear: the message that explains the failed open stays readable however
    // often the handle is used.
    if (!hist->store) return hist->open_result;
    hist->message.clear();
    try {
        return call(*hist->store);
    } catch (const h::Error& e) {
        return fail(hist, e.exit_code(), e.what());
    } catch (const std::bad_alloc&) {
        return fail(hist, MVPROT_STATUS_NO_MEMORY, "out of memory");
    }
}

// The one place where an import reaches the store. nullopt stands for the
// clock offset that the store remembers for the dump's memory (0 for a new
// memory).
h::ImportResult store_add(h::Store& store, std::string_view file_name, std::string_view bytes,
                          std::optional<std::int32_t> clock_offset) {
    return store.add(file_name, bytes, clock_offset);
}

std::int32_t add(mvprot_history* hist, const char* file_name, const char* bytes, std::size_t size,
                 std::optional<std::int32_t> clock_offset, mvprot_import_result* result) {
    return history_call(hist, [&](h::Store& store) -> std::int32_t {
        // NULL with size 0 passes as an empty dump; NULL with size 5 is refused, since there is
        // nothing to read.
        if (bytes == nullptr && size != 0) return fail(hist, kUsage, "the dump's bytes are NULL");
        const std::string_view dump = bytes == nullptr ? std::string_view() : std::string_view(bytes, size);
        // A std::string must not be built from a null pointer, hence the empty name.
        const std::string name = file_name == nullptr ? "" : file_name;
        const h::ImportResult r = store_add(store, name, dump, clock_offset);
        // An input without a version line is no dump: not stored, as the
        // tool refuses it.
        if (r.not_a_dump) return fail(hist, kDataErr, name + ": not a dump (no version line): not imported");
        // Reached only when the import was accepted; on each earlier failure the caller's struct
        // is left untouched.
        if (result != nullptr) {
            *result = mvprot_import_result{};
            result->dump_id = r.dump_id;
            result->already_imported = r.already_imported ? 1 : 0;
            result->status = r.status;
            result->intervals = {r.intervals.added, r.intervals.known, r.intervals.conflicting};
            result->events = {r.events.added, r.events.known, r.events.conflicting};
        }
        // Statuses 1 to 3 arrive as a normal return, not as an exception, so the decoder's message
        // has to be copied here.
        hist->message = r.message;
        return r.status;
    });
}

// Whole minutes up to 23:59 either way, as --clock-offset takes them.
bool usable_offset(std::int32_t clock_offset) {
    // 86340 is 23 * 3600 + 59 * 60. An offset of 5400 passes; 5430 leaves 30 and is refused, and
    // -90 leaves -30, so the test against 0 works for negative offsets too.
    return clock_offset % 60 == 0 && clock_offset >= -86340 && clock_offset <= 86340;
}

std::string offset_error(std::int32_t clock_offset) {
    return "the clock offset " + std::to_string(clock_offset) +
           " s is no whole number of minutes up to 23:59 either way";
}

// The export's bytes as zero-terminated pieces for the caller's callback.
class CallbackSink : public mvprot::formats::ByteSink {
public:
    CallbackSink(mvprot_row_callback callback, void* context) : callback_(callback), context_(context) {}
    bool write(const char* data, std::size_t size) override {
        // Without a callback the bytes are dropped but reported as written, so the export still
        // runs to its end and its result counts.
        if (callback_ == nullptr || size == 0) return true;
        // The data come with a length, not a promised terminator, so they are copied. The buffer
        // is reused: the next piece overwrites the text.
        piece_.assign(data, size);
        return callback_(piece_.c_str(), context_) == 0;
    }

private:
    mvprot_row_callback callback_;
    void* context_;
    std::string piece_;
};

std::int32_t export_rows(mvprot_history* hist, const char* device, std::int32_t format, std::int32_t rows,
                         const std::int64_t* from, const std::int64_t* to, mvprot_row_callback callback,
                         void* context) {
    return history_call(hist, [&](h::Store& store) -> std::int32_t {
        using mvprot::formats::Format;
        using mvprot::formats::Rows;
        // Unknown values must stop here, because the choice below takes everything that is not CSV
        // as NDJSON.
        if (format != MVPROT_EXPORT_CSV && format != MVPROT_EXPORT_NDJSON)
            return fail(hist, kUsage, "unknown export format " + std::to_string(format));
        if (rows != MVPROT_EXPORT_INTERVALS && rows != MVPROT_EXPORT_EVENTS)
            return fail(hist, kUsage, "unknown export rows " + std::to_string(rows));
        // Equal bounds pass: 100 to 100 is a range, 101 to 100 is not. With one bound missing
        // there is nothing to compare.
        if (from != nullptr && to != nullptr && *from > *to) return fail(hist, kUsage, "from lies after to");
        const Format f = format == MVPROT_EXPORT_CSV ? Format::kCsv : Format::kNdjson;
        // As the tool: NDJSON of the intervals carries the events among them.
        const Rows r = rows == MVPROT_EXPORT_EVENTS ? Rows::kEvents
                       : f == Format::kCsv          ? Rows::kIntervals
                                                    : Rows::kBoth;
        h::Selection selection;
        if (device != nullptr) selection.device = device;
        if (from != nullptr) selection.from = *from;
        if (to != nullptr) selection.to = *to;
        CallbackSink sink(callback, context);
        mvprot::formats::ExportWriter writer(sink, f, r);
        hist->in_call = true;
        // Clears the flag on a normal return and also when the store throws; otherwise the handle
        // would answer BUSY from then on.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{hist->in_call};
        store.export_rows(selection, writer);
        if (!writer.finish()) return fail(hist, kIoErr, store.path() + ": the export's callback stopped it");
        return 0;
    });
}

}  // namespace

extern "C" {

int32_t mvprot_history_open(const char* path, int32_t flags, mvprot_history** history) {
    if (history == nullptr) return kUsage;
    *history = new (std::nothrow) mvprot_history;
    if (*history == nullptr) return MVPROT_STATUS_NO_MEMORY;
    mvprot_history* hist = *history;
    CCall none{nullptr, nullptr};
    const CallBinding bound(none);
    // The result is kept in open_result, so this handle goes on returning BUSY after the outer
    // call has ended; a new open is needed.
    if (!bound) return hist->open_result = MVPROT_STATUS_BUSY;
    if (path == nullptr) return hist->open_result = fail(hist, kUsage, "the history's path is NULL");
    // Masks out the one known flag: 1 leaves 0 and passes, 3 leaves 2 and is refused.
    if ((flags & ~MVPROT_HISTORY_CREATE) != 0)
        return hist->open_result = fail(hist, kUsage, "unknown flags " + std::to_string(flags));
    try {
        // If open throws, emplace is never reached and store stays empty.
        hist->store.emplace(
            h::Store::open(path, (flags & MVPROT_HISTORY_CREATE) != 0 ? h::OpenMode::kCreate : h::OpenMode::kExisting));
        return 0;
    } catch (const h::Error& e) {
        return hist->open_result = fail(hist, e.exit_code(), e.what());
    } catch (const std::bad_alloc&) {
        return hist->open_result = fail(hist, MVPROT_STATUS_NO_MEMORY, "out of memory");
    }
}

int32_t mvprot_history_add(mvprot_history* history, const char* file_name, const char* bytes, size_t size,
                           mvprot_import_result* result) {
    return add(history, file_name, bytes, size, std::nullopt, result);
}

int32_t mvprot_history_add_with_offset(mvprot_history* history, const char* file_name, const char* bytes, size_t size,
                                       int32_t clock_offset, mvprot_import_result* result) {
    // The offset is judged only on an open handle outside its own callbacks; otherwise add gives
    // the result that belongs to the handle's state.
    if (history != nullptr && history->store && !history->in_call && !usable_offset(clock_offset))
        return fail(history, kUsage, offset_error(clock_offset));
    return add(history, file_name, bytes, size, clock_offset, result);
}

int32_t mvprot_history_export(mvprot_history* history, const char* device, int32_t format, int32_t rows,
                              mvprot_row_callback callback, void* context) {
    return export_rows(history, device, format, rows, nullptr, nullptr, callback, context);
}

int32_t mvprot_history_export_range(mvprot_history* history, const char* device, int32_t format, int32_t rows,
                                    const int64_t* from, const int64_t* to, mvprot_row_callback callback,
                                    void* context) {
    return export_rows(history, device, format, rows, from, to, callback, context);
}

int32_t mvprot_history_remove(mvprot_history* history, const int64_t* dump_ids, size_t count) {
    return history_call(history, [&](h::Store& store) -> std::int32_t {
        if (count == 0) return fail(history, kUsage, "no dump to remove");
        if (dump_ids == nullptr) return fail(history, kUsage, "the dumps' IDs are NULL");
        const std::vector<std::int64_t> ids(dump_ids, dump_ids + count);
        // All IDs are checked before the store is touched, so a list of 3 and 0 removes nothing.
        for (const std::int64_t id : ids)
            if (id < 1) return fail(history, kUsage, "a dump's ID is a number from 1, not " + std::to_string(id));
        store.remove(ids);
        return 0;
    });
}

int32_t mvprot_history_set_offset(mvprot_history* history, int64_t dump_id, int32_t clock_offset) {
    return history_call(history, [&](h::Store& store) -> std::int32_t {
        if (dump_id < 1) return fail(history, kUsage, "a dump's ID is a number from 1, not " + std::to_string(dump_id));
        if (!usable_offset(clock_offset)) return fail(history, kUsage, offset_error(clock_offset));
        store.set_offset(dump_id, clock_offset);
        return 0;
    });
}

int32_t mvprot_history_devices(mvprot_history* history, mvprot_history_device_callback callback, void* context) {
    return history_call(history, [&](h::Store& store) -> std::int32_t {
        // The whole list is read before the first callback, so a store error comes before any
        // device is handed out.
        const std::vector<h::DeviceRow> devices = store.devices();
        if (callback == nullptr) return 0;
        history->in_call = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{history->in_call};
        for (const h::DeviceRow& d : devices) {
            // Filled by position, so the order must match the struct in mvprot.h. The texts point
            // into devices, which outlives the loop.
            const mvprot_history_device row{d.serial.c_str(),
                                            d.firmware.c_str(),
                                            d.intervals,
                                            d.intervals > 0 ? d.first_end : 0,
                                            d.intervals > 0 ? d.last_end : 0,
                                            d.dumps};
            callback(&row, context);
        }
        return 0;
    });
}

const char* mvprot_history_message(const mvprot_history* history) {
    return history == nullptr ? "out of memory" : history->message.c_str();
}

// Close only when no call runs on the handle: an export or device list still writes in_call as it
// ends.
void mvprot_history_close(mvprot_history* history) { delete history; }

}  // extern "C"
