/* mvprot.h: the C interface of libmvprot.so (mvprot.dll on Windows).
 *
 * Turns the memory dump of a radiation counter into a report. One call runs
 * one report: the dump text goes in, the report comes back through a row
 * callback, the status is the result; the pre-check's two counters are read
 * afterwards.
 *
 *     static int32_t print_text(const char *text, void *context) {
 *         fputs(text, (FILE *)context);
 *         return 0;
 *     }
 *     int32_t status = mvprot_run_report(dump, MVPROT_REPORT_TEXT, print_text, stdout);
 *
 * Texts are 8-bit and zero-terminated; the library passes every byte of the
 * dump through unchanged and applies no character set. Report lines end with
 * "\r\n".
 *
 * Threads. The library keeps one report state per thread: the line table, the
 * memory image, the output buffer and the two counters. Calls on different
 * threads are independent and may run at the same time. On one thread, one
 * call at a time: a callback must not start another report, nor read
 * records, on its own thread (such a call returns MVPROT_STATUS_BUSY and
 * does nothing), and the counters read the last report of the calling
 * thread only. A thread's first
 * report allocates about 5.6 MB for that state; it is kept until the thread
 * ends, and no later report allocates.
 *
 * The records of a dump: mvprot_read_records hands what the report shows to
 * callbacks as plain values instead of text: the device information, each
 * counting interval and each event.
 *
 *     static void on_interval(const mvprot_interval_record *i, void *context) {
 *         if (i->rate >= 0) printf("%lld %llu %f\n", (long long)i->end, (unsigned long long)i->pulses, i->rate);
 *     }
 *     int32_t status = mvprot_read_records(dump, NULL, on_interval, NULL, NULL);
 *
 * mvprot_version and mvprot_status_text say which library was loaded and
 * what a status means, for a host's messages and logs:
 *
 *     fprintf(stderr, "mvprot %s: %s\n", mvprot_version(), mvprot_status_text(status));
 *
 * The history: mvprot_history_open opens (or creates) a history store, one
 * SQLite file that keeps the merged records of successive dumps of one or
 * more counters, as the tool's "mvprot history" commands do; the functions
 * below import dumps into it and export it again.
 *
 *     mvprot_history *h;
 *     mvprot_import_result r;
 *     if (mvprot_history_open("counter.db", MVPROT_HISTORY_CREATE, &h) == 0 &&
 *         mvprot_history_add(h, "today.dmp", bytes, size, &r) <= 1)
 *         mvprot_history_export(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, print_text, stdout);
 *     else
 *         fprintf(stderr, "%s\n", mvprot_history_message(h));
 *     mvprot_history_close(h);
 *
 * Compiles as C99 and as C++. Only the functions below are exported. On
 * Linux the library's SONAME is libmvprot.so.0: a program linked with
 * -lmvprot loads libmvprot.so.0, which every 0.x version provides.
 */
#ifndef MVPROT_H
#define MVPROT_H

#include <stddef.h>
#include <stdint.h>

/* On Windows the functions live in mvprot.dll: a caller imports them (define
 * MVPROT_STATIC when linking the interface into the program instead). */
#if defined(_WIN32)
#if defined(MVPROT_BUILDING_DLL)
#define MVPROT_API __declspec(dllexport)
#elif defined(MVPROT_STATIC)
#define MVPROT_API
#else
#define MVPROT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define MVPROT_API __attribute__((visibility("default")))
#else
#define MVPROT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Report types. Every value other than 0 gives the text layout. */
#define MVPROT_REPORT_CSV 0      /* CSV table: header "date;time;puls;interval[s];dH/dt[uSv/h];comment" */
#define MVPROT_REPORT_TEXT 1     /* text report */
#define MVPROT_REPORT_PRECHECK 3 /* text report, for the counters after the run */

/* Status codes of mvprot_run_report. */
#define MVPROT_STATUS_OK 0           /* decoded to the end */
#define MVPROT_STATUS_STOPPED 1      /* the decoder stopped; the report ends with "Error: <message>\r\n" */
#define MVPROT_STATUS_ROW_OVERFLOW 2 /* more than 2485 lines; the only text: "ERROR: Input buffer Row overflow\r\n" */
/* a line longer than 122 bytes; the only text: "ERROR: Input buffer Col overflow\r\n" */
#define MVPROT_STATUS_COL_OVERFLOW 3
#define MVPROT_STATUS_BUSY (-1)      /* called from a callback of the library on the thread of its call */
#define MVPROT_STATUS_NO_MEMORY (-2) /* the thread's report state could not be allocated */

/* The library's version, "MAJOR.MINOR.PATCH" (the version of the tool's
 * --version and of the CMake package and mvprot.pc): a constant text that
 * lives as long as the library is loaded. */
MVPROT_API const char* mvprot_version(void);

/* The status in words, for messages: "decoded to the end" for
 * MVPROT_STATUS_OK, and so on for every MVPROT_STATUS_* that a function of
 * this interface returns; "unknown status" for any other value. Never NULL;
 * a constant text that lives as long as the library is loaded. Safe on any
 * thread and from a callback. */
MVPROT_API const char* mvprot_status_text(int32_t status);

/* Receives the texts of a report, on the calling thread, before
 * mvprot_run_report returns: first the whole report (CSV header or
 * identification line and everything decoded), then, after status 1, the
 * error line; after status 2 or 3 only the overflow line.
 *
 * text:    owned by the library; read-only, zero-terminated and valid only
 *          until the callback returns. Copy it to keep it.
 * context: the pointer given to mvprot_run_report, passed back unchanged.
 * The result is ignored; return 0. The callback must return normally (no
 * longjmp, no exception through the library). */
typedef int32_t (*mvprot_row_callback)(const char* text, void* context);

/* Runs one report of the dump text and returns its status (MVPROT_STATUS_*).
 *
 * dump:        owned by the caller; a zero-terminated 8-bit text, read during
 *              the call only and never written. NULL is the empty dump.
 *              Reading stops at the first zero byte.
 * report_type: MVPROT_REPORT_CSV, MVPROT_REPORT_TEXT or MVPROT_REPORT_PRECHECK.
 * callback:    receives the report's texts (see mvprot_row_callback); NULL
 *              discards them, the status and counters are kept all the same.
 * context:     owned by the caller; the library never reads it, only hands
 *              it to the callback.
 * Nothing that the call is given or hands out is kept after it returns. */
MVPROT_API int32_t mvprot_run_report(const char* dump, int32_t report_type, mvprot_row_callback callback,
                                     void* context);

/* The number of data rows with a dose rate (a rate of zero or more) found by
 * the calling thread's last report; 0 before the first one and after status
 * 2, 3 or MVPROT_STATUS_NO_MEMORY. A nested call (MVPROT_STATUS_BUSY) leaves
 * the counters alone. */
MVPROT_API int32_t mvprot_row_count(void);

/* The protocol interval in seconds that the dump of the calling thread's last
 * report announced last: 0 when it announced none or the last announcement
 * stopped the protocol. Kept by the text layout only (report types 1 and 3);
 * 0 after a CSV report. */
MVPROT_API int32_t mvprot_interval(void);

/* The pre-check without its text, for hosts that want only the status, the
 * rows and the interval: the same results as mvprot_run_report with
 * MVPROT_REPORT_PRECHECK, but no line of the report is formatted and no text
 * is handed out, which takes a quarter to a third of the time.
 *
 * dump:     as for mvprot_run_report; NULL is the empty dump.
 * rows:     receives the number of data rows with a dose rate (a rate of
 *           zero or more); may be NULL.
 * interval: receives the protocol interval in seconds announced last, 0 when
 *           none was or the protocol was stopped; may be NULL.
 * Returns the status (MVPROT_STATUS_*). After status 2, 3 or
 * MVPROT_STATUS_NO_MEMORY both counts are 0. mvprot_row_count and
 * mvprot_interval return the same counts afterwards. Threads, nesting and
 * allocation as for mvprot_run_report: called from a callback on the thread
 * whose call is running it returns MVPROT_STATUS_BUSY and writes nothing. */
MVPROT_API int32_t mvprot_precheck(const char* dump, int32_t* rows, int32_t* interval);

/* ---- The records of a dump ----------------------------------------------
 *
 * Times count seconds since 1970-01-01 00:00:00 and hold the device's clock
 * reading taken as UTC, as in the reports. */

/* Kinds of events (mvprot_event_record.kind). The numbers are stable. */
#define MVPROT_EVENT_OVERFLOW 0        /* the dose rate overflowed */
#define MVPROT_EVENT_DOSE_ALARM 1      /* the dose alarm fired */
#define MVPROT_EVENT_DOSE_RATE_ALARM 2 /* the dose-rate alarm fired */
#define MVPROT_EVENT_INTERVAL_CHANGE 3 /* value: the new protocol interval in s; 0: the protocol stopped */
#define MVPROT_EVENT_OUT_OF_BAND 4     /* value: the length in s of the next interval, which ends at time */
#define MVPROT_EVENT_TIMESTAMP 5       /* the device set a new timestamp: time */
#define MVPROT_EVENT_CALIBRATION_SET 6 /* value: the number of the calibration data set now active */
/* a value of the dump out of its range, which the report shows as "data
 * error value,value2"; value: its kind (1 serial number, 2 time, 3 date,
 * 4 tube, 5 device type, 6 flags text, 7 and 8 flag bytes) */
#define MVPROT_EVENT_DATA_ERROR 7

/* What the dump says about the device, and how decoding ended. Each text is
 * as the report shows it, NULL where the decoder never reported it (it
 * stopped before); items that the dump does not carry are "N/A". */
typedef struct mvprot_dump_info {
    int32_t status;           /* MVPROT_STATUS_OK, _STOPPED, _ROW_OVERFLOW or _COL_OVERFLOW */
    const char* message;      /* NULL after MVPROT_STATUS_OK; else the decoder's message, whole ("Error: <message>"
                                 in the report), or "Input buffer Row overflow" / "Input buffer Col overflow" */
    const char* version_line; /* the dump's version line */
    const char* firmware;
    const char* fw_tube; /* the tube that the firmware version names */
    const char* device_type;
    const char* flags;
    const char* serial; /* the serial number; of two in a dump, the later (the memory image's) */
    const char* dump_date;
    const char* dump_time;
    const char* hw_info;
    const char* status_section;
    const char* cal_tube;    /* the tube that the calibration data name */
    int32_t valid_bytes;     /* protocol bytes decoded; -1 where not reported */
    uint32_t interval_count; /* the number of intervals that follow */
    uint32_t event_count;    /* the number of events that follow */
    /* 1 when the memory listing ended early at the end of the dump (its
     * lines ran out, or its last line was cut): the records are those of the
     * valid_bytes protocol bytes that arrived whole, every complete record
     * and nothing past the last whole byte; the status is
     * MVPROT_STATUS_STOPPED and the message what the report gives ("end of
     * dump reached" or the cut line's "parse_prot: dumpline6: improper len:
     * ..."), unless the events stop at a fault before the end of the bytes
     * that arrived: then that fault. 0 otherwise.
     * The last member: added after the others, so that a caller built with
     * an older mvprot.h, which does not know it, reads the members before it
     * unchanged. */
    int32_t listing_cut;
} mvprot_dump_info;

/* One counting interval: pulses counted in the seconds before end. */
typedef struct mvprot_interval_record {
    int64_t start; /* end - seconds */
    int64_t end;   /* the time the reports show for the interval */
    uint64_t pulses;
    uint32_t seconds;
    float rate; /* dose rate in uSv/h; negative (-1) where the decoder gave none */
} mvprot_interval_record;

/* One event. Events other than timestamps carry no time of their own in
 * the protocol: they get the latest time the protocol had shown before them
 * (the end of the interval before, a timestamp, or the end of an
 * out-of-band interval), or none. */
typedef struct mvprot_event_record {
    int64_t time;              /* valid where timed is 1; 0 otherwise */
    uint32_t value;            /* see the kinds */
    uint32_t intervals_before; /* how many intervals came before the event */
    uint8_t kind;              /* MVPROT_EVENT_* */
    uint8_t value2;            /* data errors: the report's second number; else 0 */
    uint8_t timed;             /* 1: time holds the event's time; 0: no time was known yet */
} mvprot_event_record;

/* The callbacks of mvprot_read_records, each given the caller's context
 * pointer unchanged. The record is owned by the library: read-only and, with
 * every text it points to, valid only until the callback returns. Copy what
 * is to be kept. A callback must return normally (no longjmp, no exception
 * through the library). */
typedef void (*mvprot_dump_info_callback)(const mvprot_dump_info* info, void* context);
typedef void (*mvprot_interval_callback)(const mvprot_interval_record* interval, void* context);
typedef void (*mvprot_event_callback)(const mvprot_event_record* event, void* context);

/* Decodes the dump text into its records and hands them to the callbacks,
 * on the calling thread, before it returns: first the dump information
 * once, then the intervals and events in protocol order (each event after
 * the intervals_before intervals before it). A dump that stopped gives what
 * was decoded before the fault; after an overflow only the dump information
 * comes. Returns the status (MVPROT_STATUS_*), the one in the information
 * too.
 *
 * dump:      owned by the caller; a zero-terminated 8-bit text, read during
 *            the call only and never written. NULL is the empty dump.
 *            Reading stops at the first zero byte.
 * callbacks: each may be NULL, which skips that kind of record.
 * context:   owned by the caller; the library never reads it, only hands it
 *            to the callbacks.
 *
 * Threads and nesting as for mvprot_run_report: calls on different threads
 * are independent; a callback that calls mvprot_read_records or
 * mvprot_run_report on its own thread gets MVPROT_STATUS_BUSY. The counters
 * of mvprot_row_count and mvprot_interval are left alone. A thread's first
 * call allocates room for the largest dump's records (about 5.5 MB, of which
 * a dump touches what it fills) and the decoder's line table and memory
 * image (about 0.4 MB, shared with mvprot_run_report), kept until the thread
 * ends; no later call allocates. Nothing that the call is given or hands out
 * is kept after it returns. */
MVPROT_API int32_t mvprot_read_records(const char* dump, mvprot_dump_info_callback on_dump_info,
                                       mvprot_interval_callback on_interval, mvprot_event_callback on_event,
                                       void* context);

/* ---- The history --------------------------------------------------------
 *
 * A handle stands for one open history file. Threads: one thread at a time
 * per handle; handles are independent of each other, also on the same file
 * (processes and handles may import into one file at once: a writer waits
 * up to a minute for another's transaction). A history call made from a
 * callback of the library, on the thread of the call that runs it (a
 * report, records, an export or the device list), returns
 * MVPROT_STATUS_BUSY and does nothing (mvprot_history_open still hands out
 * a handle, to be closed); mvprot_history_message may be called there.
 *
 * Results: 0, or the exit status of the tool's history commands for the
 * same fault, with the tool's message in mvprot_history_message (without
 * its "mvprot: "):
 *   64 an argument is wrong (a NULL that may not be, an unknown format),
 *   65 the file is no SQLite database, another program's, a history of a
 *      newer version (it is left as it is), or the bytes hold a NUL byte,
 *   66 the file, the device or the dump does not exist,
 *   73 the file cannot be created or opened for writing,
 *   74 reading or writing failed, or an export's callback stopped it,
 *   75 another process held the file locked for more than a minute;
 * MVPROT_STATUS_BUSY (-1) as above, MVPROT_STATUS_NO_MEMORY (-2) when
 * memory ran out.
 *
 * Times count seconds since 1970-01-01 00:00:00 UTC: the store keeps true
 * UTC (the device's clock reading less its clock offset). Texts are UTF-8
 * and zero-terminated. */

typedef struct mvprot_history mvprot_history; /* opaque */

#define MVPROT_HISTORY_CREATE 1 /* flags of mvprot_history_open: create the file when missing or empty */

#define MVPROT_EXPORT_CSV 0    /* formats of mvprot_history_export: RFC 4180 CSV */
#define MVPROT_EXPORT_NDJSON 1 /* one JSON object per line */
/* rows: the intervals (in NDJSON with the events among them, as the tool
 * writes it without --events) */
#define MVPROT_EXPORT_INTERVALS 0
#define MVPROT_EXPORT_EVENTS 1 /* rows: the events alone (the tool's --events) */

/* How an import went for one kind of record. */
typedef struct mvprot_import_counts {
    uint64_t added;       /* new: stored now */
    uint64_t known;       /* stored before with the same values */
    uint64_t conflicting; /* stored before with other values: the stored one stays */
} mvprot_import_counts;

typedef struct mvprot_import_result {
    int64_t dump_id;          /* the new dump, or the earlier one with the same bytes */
    int32_t already_imported; /* 1: the same bytes were imported before, nothing was added */
    int32_t status;           /* the run's status, 0 to 3 (MVPROT_STATUS_OK ... _COL_OVERFLOW) */
    mvprot_import_counts intervals, events;
} mvprot_import_result;

/* Opens the history file at path (UTF-8; on Windows drive letters, "\" and
 * UNC paths as the system takes them). flags: 0, the file must be a history
 * already (it is then only read: add fails with 73); MVPROT_HISTORY_CREATE,
 * it is created when missing or empty and opened for writing.
 *
 * *history receives a handle also when the open fails (NULL only when
 * memory runs out), so that mvprot_history_message can say why; every other
 * call on such a handle returns the open's result again. The handle is the
 * caller's: close it in every case with mvprot_history_close. path is read
 * during the call only. */
MVPROT_API int32_t mvprot_history_open(const char* path, int32_t flags, mvprot_history** history);

/* Imports one dump in one transaction (all of it is stored or nothing), as
 * "mvprot history add" does, with the clock offset that the store remembers
 * for the dump's memory (0 where it remembers none).
 *
 * file_name: the name kept with the dump (UTF-8); NULL is "".
 * bytes:     the dump's bytes exactly as they were read, size of them: any
 *            bytes (a NUL byte is refused with 65, as the tool refuses it);
 *            they are kept in the store exactly. Bytes without a version
 *            line (NULL with size 0 among them) are no dump: refused with
 *            65 and not stored, as the tool refuses them. Read during the
 *            call only.
 * result:    receives the import's figures; may be NULL.
 * Returns the run's status, 0 or 1, when the dump was stored (or had been
 * before: already_imported), 2 or 3 for a dump whose every line could not
 * be read (stored all the same, as the tool does), else the failure; after 1
 * to 3 the message is the decoder's. */
MVPROT_API int32_t mvprot_history_add(mvprot_history* history, const char* file_name, const char* bytes, size_t size,
                                      mvprot_import_result* result);

/* As mvprot_history_add, with the clock offset given: the device's clock ran
 * on UTC plus clock_offset seconds (whole minutes, up to 23:59 either way:
 * -86340 to 86340; else 64), so that the store keeps true UTC, as
 * "mvprot history add --clock-offset" does. */
MVPROT_API int32_t mvprot_history_add_with_offset(mvprot_history* history, const char* file_name, const char* bytes,
                                                  size_t size, int32_t clock_offset, mvprot_import_result* result);

/* Removes the dumps dump_ids[0 .. count-1] (as "mvprot history dumps" lists
 * their IDs) and what only they brought, in one transaction, as
 * "mvprot history remove" does: the history is then what the remaining dumps
 * make. An ID that is not in the store fails with 66 and removes nothing;
 * count 0, dump_ids NULL or an ID below 1 fail with 64; a handle opened
 * without MVPROT_HISTORY_CREATE fails with 73. dump_ids is read during the
 * call only. */
MVPROT_API int32_t mvprot_history_remove(mvprot_history* history, const int64_t* dump_ids, size_t count);

/* Sets the clock offset of the memory that dump dump_id belongs to and
 * derives the times of its records anew, as "mvprot history offset" does:
 * clock_offset in seconds (the device's clock ran on UTC plus it), whole
 * minutes up to 23:59 either way (-86340 to 86340; else 64). An unknown
 * dump fails with 66, a handle opened without MVPROT_HISTORY_CREATE with 73. */
MVPROT_API int32_t mvprot_history_set_offset(mvprot_history* history, int64_t dump_id, int32_t clock_offset);

/* Exports the merged history in time order: the callback receives the
 * export's bytes in order, zero-terminated pieces whose concatenation is
 * exactly what "mvprot history export" writes for the same device, format
 * and rows. The texts are owned by the library and valid until the
 * callback returns; a callback that returns a value other than 0 stops the
 * export (result 74).
 *
 * device: the serial number whose history is exported (UTF-8); NULL: all
 *         devices. An unknown device fails with 66 before any byte.
 * format: MVPROT_EXPORT_CSV or MVPROT_EXPORT_NDJSON.
 * rows:   MVPROT_EXPORT_INTERVALS or MVPROT_EXPORT_EVENTS. */
MVPROT_API int32_t mvprot_history_export(mvprot_history* history, const char* device, int32_t format, int32_t rows,
                                         mvprot_row_callback callback, void* context);

/* As mvprot_history_export, of a time range, as the tool's --from and --to:
 * an interval is exported when it lies wholly within from to to (both
 * inclusive, UTC), an event when its time does; events without a time only
 * when neither is given. from, to: NULL for no bound; read during the call
 * only. A from after to fails with 64. */
MVPROT_API int32_t mvprot_history_export_range(mvprot_history* history, const char* device, int32_t format,
                                               int32_t rows, const int64_t* from, const int64_t* to,
                                               mvprot_row_callback callback, void* context);

/* One device of the history, as "mvprot history devices" lists it. */
typedef struct mvprot_history_device {
    const char* serial;   /* UTF-8 */
    const char* firmware; /* of the device's latest imported dump; "" when unknown */
    uint64_t intervals;
    int64_t first_end, last_end; /* the first and last interval end; 0 when intervals is 0 */
    uint64_t dumps;
} mvprot_history_device;

/* Receives a device; the record and its texts are owned by the library and
 * valid until the callback returns. */
typedef void (*mvprot_history_device_callback)(const mvprot_history_device* device, void* context);

/* Hands each device of the history to the callback, ordered by serial
 * number, on the calling thread before it returns. */
MVPROT_API int32_t mvprot_history_devices(mvprot_history* history, mvprot_history_device_callback callback,
                                          void* context);

/* Why the handle's last call failed: the tool's message for it, naming the
 * file; after mvprot_history_add returned 1 to 3, the decoder's message;
 * "" after success. Owned by the handle, valid until its next call or its
 * close. NULL handle: "out of memory". */
MVPROT_API const char* mvprot_history_message(const mvprot_history* history);

/* Closes the handle and frees it; NULL does nothing. */
MVPROT_API void mvprot_history_close(mvprot_history* history);

#ifdef __cplusplus
}
#endif

#endif /* MVPROT_H */
