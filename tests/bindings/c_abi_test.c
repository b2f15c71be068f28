/* Tests of the C interface of libmvprot.so, written in C99 against mvprot.h.
 * Run under AddressSanitizer in the test build: the dumps sit in heap blocks
 * of exactly their size, so a read past a dump's terminating zero, or of a
 * dump after the call that was given it, is reported.
 *
 * usage: mvprot_c_abi_test DUMPS_FOLDER   (the folder written by make_dumps) */
#define _POSIX_C_SOURCE 200809L

/* First, to show that the header needs nothing before it. */
#include "mvprot.h"

#include <inttypes.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns 0 on success; main counts the result as one more check. */
int mvprot_cxx_header_check(void); /* header_cxx_check.cpp */

static int passed;
/* Decides the exit code: main returns 1 as soon as this is not 0. */
static int failed;

/* A failed check is printed and counted, and the test goes on, so code after it must still cope
   with the failure, for example by testing r.count before it reads a text. The do/while makes the
   macro a single statement, usable as the body of a for without braces. The condition is evaluated
   exactly once, which matters because several checks contain the call under test. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (cond) {                                                                  \
            ++passed;                                                                \
        } else {                                                                     \
            ++failed;                                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                            \
    } while (0)

static const char kIdLine[] = "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $\r\n";
static const char kCsvHeader[] = "date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n";
static const char kEndOfDump[] = "Error: end of dump reached\r\n";

/* What a row callback received: each text copied into its own heap block. */
struct received {
    /* Counts every call, also those beyond the four texts that are kept, so a report in too many
       pieces shows up as a wrong count. */
    int count;
    char* texts[4];
    const void* context_seen;
};

/* Leaves the struct zeroed, ready for the next run and harmless to free again. The loop stops at 4
   because count can be larger than the array. A text that was taken out and replaced by NULL is
   skipped by free. */
static void received_free(struct received* r) {
    int i;
    for (i = 0; i < r->count && i < 4; ++i) free(r->texts[i]);
    memset(r, 0, sizeof *r);
}

/* Copies the text, as the header tells callers to: it is valid only during
 * the call. */
static int32_t collect(const char* text, void* context) {
    struct received* r = (struct received*)context;
    /* From the fifth text on, nothing is stored and only the count grows. */
    if (r->count < 4) {
        size_t n = strlen(text) + 1;
        r->texts[r->count] = (char*)malloc(n);
        memcpy(r->texts[r->count], text, n);
    }
    r->count++;
    r->context_seen = context;
    return 0;
}

/* The dump in a heap block of exactly its size. */
static char* exact_copy(const char* text) {
    /* The terminating zero is included, so the empty dump is a block of one byte, and reading a
       second byte is already out of bounds. */
    size_t n = strlen(text) + 1;
    char* p = (char*)malloc(n);
    memcpy(p, text, n);
    return p;
}

/* Returns the whole file with a zero added, in a block of size + 1 bytes that the caller frees. A
   file that cannot be opened or read in full ends the program with exit code 2, so callers need no
   NULL check. */
static char* read_file(const char* folder, const char* name) {
    char path[4096];
    FILE* f;
    long size;
    char* text;
    snprintf(path, sizeof path, "%s/%s", folder, name);
    f = fopen(path, "rb");
    if (f == NULL) {
        perror(path);
        exit(2);
    }
    /* The size is the offset of the end of the file; the position must go back to the start, or
       fread would find nothing to read. */
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    text = (char*)malloc((size_t)size + 1);
    if (fread(text, 1, (size_t)size, f) != (size_t)size) {
        perror(path);
        exit(2);
    }
    text[size] = '\0';
    fclose(f);
    return text;
}

/* An s shorter than prefix gives 0, because strncmp stops at the zero of s. */
static int starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

/* Runs a report of an exact-size copy of dump, which is freed right after
 * the call: the library keeps nothing of it. */
static int32_t run(const char* dump, int32_t type, struct received* r) {
    /* NULL is passed on as NULL, so the library's own handling of it is tested. */
    char* copy = dump != NULL ? exact_copy(dump) : NULL;
    int32_t status;
    /* Drops the texts of the previous run, so r afterwards describes this run alone. For that r
       must be zeroed before its first use. */
    received_free(r);
    status = mvprot_run_report(copy, type, collect, r);
    if (copy != NULL) {
        CHECK(strcmp(copy, dump) == 0); /* never written */
        free(copy);
    }
    return status;
}

/* A stopped report arrives in two calls: what was formatted so far, here just the first line of
   the layout, and then the error line. The same struct serves all four runs, since run empties it
   each time. */
static void test_empty_dump(void) {
    struct received r = {0, {NULL}, NULL};
    int32_t status;

    status = run("", MVPROT_REPORT_TEXT, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kIdLine) == 0 && strcmp(r.texts[1], kEndOfDump) == 0);
    /* The context must come back as the same pointer that was passed in. */
    CHECK(r.context_seen == &r);

    status = run("", MVPROT_REPORT_CSV, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kCsvHeader) == 0 && strcmp(r.texts[1], kEndOfDump) == 0);

    status = run("", MVPROT_REPORT_PRECHECK, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kIdLine) == 0);
    CHECK(mvprot_row_count() == 0 && mvprot_interval() == 0);

    /* NULL is the empty dump. */
    status = run(NULL, MVPROT_REPORT_TEXT, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kIdLine) == 0 && strcmp(r.texts[1], kEndOfDump) == 0);
    received_free(&r);
}

/* Runs one complete dump through the three report types and then without a callback. The counters,
   155 rows and 600 seconds, are checked after each run, because they belong to the thread's latest
   run. */
static void test_full_dump(const char* folder) {
    struct received r = {0, {NULL}, NULL};
    char* dump = read_file(folder, "full-7.10.dmp");
    int32_t status;

    status = run(dump, MVPROT_REPORT_PRECHECK, &r);
    CHECK(status == MVPROT_STATUS_OK);
    /* A dump decoded to the end arrives as one text, with no second call for an error line. */
    CHECK(r.count == 1 && starts_with(r.texts[0], kIdLine));
    CHECK(mvprot_row_count() == 155);
    CHECK(mvprot_interval() == 600);

    /* The text report is the pre-check's text; the counters are kept alike. */
    {
        char* precheck_text = r.texts[0];
        /* Moves the text out of r. Otherwise run would free it through received_free before it is
           compared below; it is now freed at the end of this block. */
        r.texts[0] = NULL;
        status = run(dump, MVPROT_REPORT_TEXT, &r);
        CHECK(status == MVPROT_STATUS_OK);
        CHECK(r.count == 1 && strcmp(r.texts[0], precheck_text) == 0);
        /* The same row is looked for in the CSV report further down, so both layouts are held to
           the same date, time, 0 pulses, 600 s and rate. */
        CHECK(strstr(r.texts[0], "02.03.2021  10:40:15        0 pulses in     600s, dH/dt =    0.000000 uSv/h\r\n") !=
              NULL);
        CHECK(mvprot_row_count() == 155 && mvprot_interval() == 600);
        free(precheck_text);
    }

    /* The CSV layout counts the rows but keeps no interval. */
    status = run(dump, MVPROT_REPORT_CSV, &r);
    CHECK(status == MVPROT_STATUS_OK);
    CHECK(r.count == 1 && starts_with(r.texts[0], kCsvHeader));
    /* The CR LF in front ties the match to the start of a line, and the one after the last
       semicolon demands an empty comment column. */
    CHECK(strstr(r.texts[0], "\r\n02.03.2021;10:40:15;0;600;0.000000;\r\n") != NULL);
    CHECK(mvprot_row_count() == 155 && mvprot_interval() == 0);

    /* No callback: nothing is handed out, status and counters stay. */
    status = mvprot_run_report(dump, MVPROT_REPORT_PRECHECK, NULL, NULL);
    CHECK(status == MVPROT_STATUS_OK);
    CHECK(mvprot_row_count() == 155 && mvprot_interval() == 600);

    received_free(&r);
    free(dump);
}

static void test_error_line_and_high_bytes(const char* folder) {
    struct received r = {0, {NULL}, NULL};
    char* dump = read_file(folder, "high-bytes-error.dmp");
    int32_t status = run(dump, MVPROT_REPORT_TEXT, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2);
    /* With fewer than two texts, texts[1] would be NULL and strcmp would crash instead of letting
       the failed check be reported. */
    if (r.count == 2) {
        CHECK(starts_with(r.texts[0], kIdLine));
        /* The bytes from 0x80 up must arrive as single raw bytes, neither escaped nor converted to
           UTF-8. */
        CHECK(strcmp(r.texts[1],
                     "Error: parse_v: output contains additional crap: "
                     "\"\xA7\xE9\xFF\x80\x81\x8D\x8F\x90\x9D\"\r\n") == 0);
    }
    received_free(&r);
    free(dump);
}

/* Builds lines of x, each ended by a newline, with a zero at the end. Each line takes columns + 1
   bytes: 1 line of 123 columns needs 1 * 124 + 1 = 125 bytes, and 2486 lines of 1 column need 2486
   * 2 + 1 = 4973. The caller frees the block. */
static char* repeated_lines(int lines, int columns) {
    char* text = (char*)malloc((size_t)lines * (size_t)(columns + 1) + 1);
    char* p = text;
    int i;
    for (i = 0; i < lines; ++i) {
        memset(p, 'x', (size_t)columns);
        p += columns;
        *p++ = '\n';
    }
    *p = '\0';
    return text;
}

/* An overflowing dump must not leave the counters of an earlier run behind. */
static void test_overflows_reset_counters(const char* folder) {
    struct received r = {0, {NULL}, NULL};
    char* full = read_file(folder, "full-7.10.dmp");
    char* long_line = repeated_lines(1, 123);
    char* many_lines = repeated_lines(2486, 1);
    int32_t status;

    /* Sets the counters to nonzero values first; without this run the zeros checked below could be
       there from the start. */
    CHECK(run(full, MVPROT_REPORT_PRECHECK, &r) == MVPROT_STATUS_OK);
    status = run(long_line, MVPROT_REPORT_PRECHECK, &r);
    CHECK(status == MVPROT_STATUS_COL_OVERFLOW);
    CHECK(r.count == 1 && strcmp(r.texts[0], "ERROR: Input buffer Col overflow\r\n") == 0);
    CHECK(mvprot_row_count() == 0 && mvprot_interval() == 0);

    /* Needed again, because the column overflow has just set the counters to 0. */
    CHECK(run(full, MVPROT_REPORT_PRECHECK, &r) == MVPROT_STATUS_OK);
    /* The text type this time, so that the reset is shown for more than the pre-check. The error
       line is again the only text. */
    status = run(many_lines, MVPROT_REPORT_TEXT, &r);
    CHECK(status == MVPROT_STATUS_ROW_OVERFLOW);
    CHECK(r.count == 1 && strcmp(r.texts[0], "ERROR: Input buffer Row overflow\r\n") == 0);
    CHECK(mvprot_row_count() == 0 && mvprot_interval() == 0);

    received_free(&r);
    free(full);
    free(long_line);
    free(many_lines);
}

/* A row callback that tries to start a report on its own thread. */
struct nested {
    struct received outer;
    int32_t inner_status;
    int calls;
};

/* Tries the inner report on the first call only and then stores the outer text as collect does.
   The inner call gets the same receiver, so any text it handed out would push outer.count above 1. */
static int32_t nest(const char* text, void* context) {
    struct nested* n = (struct nested*)context;
    if (n->calls++ == 0) n->inner_status = mvprot_run_report("", MVPROT_REPORT_CSV, collect, &n->outer);
    return collect(text, &n->outer);
}

static void test_nested_call_is_refused(const char* folder) {
    struct nested n;
    char* dump = read_file(folder, "full-7.10.dmp");
    int32_t status;
    memset(&n, 0, sizeof n);
    /* Called directly, because run would pass collect as the callback. */
    status = mvprot_run_report(dump, MVPROT_REPORT_PRECHECK, nest, &n);
    CHECK(n.inner_status == MVPROT_STATUS_BUSY);
    CHECK(status == MVPROT_STATUS_OK);
    /* The inner call handed out nothing; the outer report is whole. */
    CHECK(n.outer.count == 1 && starts_with(n.outer.texts[0], kIdLine));
    CHECK(n.outer.count == 1 && strstr(n.outer.texts[0], "Protocol interval now 600 sec\r\n") != NULL);
    CHECK(mvprot_row_count() == 155 && mvprot_interval() == 600);
    /* The next call on the thread runs again. */
    {
        /* A block that stayed busy after the outer report had ended would show here as
           MVPROT_STATUS_BUSY. */
        struct received r = {0, {NULL}, NULL};
        CHECK(run("", MVPROT_REPORT_TEXT, &r) == MVPROT_STATUS_STOPPED);
        received_free(&r);
    }
    received_free(&n.outer);
    free(dump);
}

/* Two threads decode different dumps at once, many times: each must see the
 * report and the counters of its own dump, every time. */
struct worker {
    /* Both texts are owned by the test that starts the thread. They are only read while the
       workers run, and freed after the joins. */
    const char* dump;
    const char* expected;
    int32_t rows;
    int32_t interval;
    /* Written by the worker itself and read by the starting thread after pthread_join. */
    int mismatches;
};

/* Calls the library directly with the shared dump instead of going through run, and collects its
   findings in mismatches, which the starting thread checks later. */
static void* work(void* arg) {
    struct worker* w = (struct worker*)arg;
    int i;
    /* A new thread has run no report: its counters read 0. */
    if (mvprot_row_count() != 0 || mvprot_interval() != 0) w->mismatches++;
    for (i = 0; i < 40; ++i) {
        struct received r = {0, {NULL}, NULL};
        int32_t status = mvprot_run_report(w->dump, MVPROT_REPORT_PRECHECK, collect, &r);
        /* The count is tested before texts[0] is used, so a run that handed over nothing counts as
           a mismatch and does not crash strcmp. */
        if (status != MVPROT_STATUS_OK || r.count != 1 || strcmp(r.texts[0], w->expected) != 0 ||
            mvprot_row_count() != w->rows || mvprot_interval() != w->interval)
            w->mismatches++;
        received_free(&r);
    }
    return NULL;
}

/* Each dump is first run alone on this thread to get the expected text and counters; then both are
   decoded at the same time. */
static void test_threads_are_independent(const char* folder) {
    struct worker w[2];
    pthread_t t[2];
    const char* names[2] = {"full-7.10.dmp", "older-5.00.dmp"};
    int k;
    for (k = 0; k < 2; ++k) {
        struct received r = {0, {NULL}, NULL};
        w[k].dump = read_file(folder, names[k]);
        CHECK(mvprot_run_report(w[k].dump, MVPROT_REPORT_PRECHECK, collect, &r) == MVPROT_STATUS_OK);
        /* Takes over the heap block from r, which is therefore not freed here; the block is freed
           after the threads have ended. */
        w[k].expected = r.texts[0];
        w[k].rows = mvprot_row_count();
        w[k].interval = mvprot_interval();
        w[k].mismatches = 0;
    }
    /* With equal row counts, a mix-up of the two threads' counters could pass unnoticed. */
    CHECK(w[0].rows != w[1].rows);
    for (k = 0; k < 2; ++k) CHECK(pthread_create(&t[k], NULL, work, &w[k]) == 0);
    /* Both threads must have ended before their mismatches are read and their dumps freed. */
    for (k = 0; k < 2; ++k) CHECK(pthread_join(t[k], NULL) == 0);
    for (k = 0; k < 2; ++k) {
        CHECK(w[k].mismatches == 0);
        free((void*)w[k].dump);
        free((void*)w[k].expected);
    }
    /* A thread's counters are its own: the workers' runs left this thread's alone. */
    CHECK(mvprot_row_count() == w[1].rows);
}

/* ---- records ---------------------------------------------------------------- */

/* A growing text in a heap block. */
struct text {
    char* p;
    /* Length without the terminating zero; cap includes room for it. */
    size_t len;
    size_t cap;
};

/* Appends s and its zero, growing the block when needed. On a zeroed struct, adding "" needs 0 + 0
   + 1 = 1 byte, more than the capacity of 0, so cap becomes 2 and realloc of NULL acts as malloc.
   Doubling keeps the number of reallocations small as the listing grows. */
static void text_add(struct text* t, const char* s) {
    size_t n = strlen(s);
    if (t->len + n + 1 > t->cap) {
        t->cap = (t->len + n + 1) * 2;
        t->p = (char*)realloc(t->p, t->cap);
    }
    memcpy(t->p + t->len, s, n + 1);
    t->len += n;
}

/* One call yields at most 511 characters; vsnprintf cuts the rest. Texts of unknown length
   therefore go through text_add. */
static void text_printf(struct text* t, const char* format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    text_add(t, line);
}

/* The records as make_dumps writes them, and what came in which order. */
struct records_seen {
    struct text out;
    int infos;
    /* Stays 0 when the info callback comes before all records. */
    int records_before_info;
    uint32_t intervals;
    uint32_t events;
    /* The counts promised by the info callback, to be compared with the records that really came. */
    uint32_t announced_intervals;
    uint32_t announced_events;
    int wrong_context;
    /* A callback that tries to start a call of its own on its thread. */
    int nest;
    int32_t nested_records_status;
    int32_t nested_report_status;
};

/* The value is added without formatting, so its length is not limited by the line buffer of
   text_printf. An absent item, NULL, is written as a dash. */
static void device_item(struct records_seen* r, const char* name, const char* value) {
    text_printf(&r->out, "device %s ", name);
    text_add(&r->out, value != NULL ? value : "-");
    text_add(&r->out, "\n");
}

static void seen_info(const mvprot_dump_info* i, void* context) {
    struct records_seen* r = (struct records_seen*)context;
    r->infos++;
    /* Any interval or event already counted means that the order was broken. */
    if (r->intervals + r->events != 0) r->records_before_info++;
    text_printf(&r->out, "status %d\n", (int)i->status);
    text_add(&r->out, "message ");
    text_add(&r->out, i->message != NULL ? i->message : "-");
    text_add(&r->out, "\n");
    device_item(r, "version_line", i->version_line);
    device_item(r, "firmware", i->firmware);
    device_item(r, "fw_tube", i->fw_tube);
    device_item(r, "device_type", i->device_type);
    device_item(r, "flags", i->flags);
    device_item(r, "serial", i->serial);
    device_item(r, "dump_date", i->dump_date);
    device_item(r, "dump_time", i->dump_time);
    device_item(r, "hw_info", i->hw_info);
    device_item(r, "status_section", i->status_section);
    device_item(r, "cal_tube", i->cal_tube);
    text_printf(&r->out, "valid_bytes %d\n", (int)i->valid_bytes);
    text_printf(&r->out, "listing_cut %d\n", (int)i->listing_cut);
    r->announced_intervals = i->interval_count;
    r->announced_events = i->event_count;
}

static void seen_interval(const mvprot_interval_record* i, void* context) {
    struct records_seen* r = (struct records_seen*)context;
    uint32_t bits;
    /* The rate is compared by its bits, so even the smallest difference shows, which rounded
       decimals could hide. As a 32-bit float, 1.0 would print as 3f800000. */
    memcpy(&bits, &i->rate, sizeof bits);
    r->intervals++;
    text_printf(&r->out, "interval %" PRId64 " %" PRId64 " %" PRIu32 " %" PRIu64 " %08" PRIx32 "\n", i->start, i->end,
                i->seconds, i->pulses, bits);
}

static void seen_event(const mvprot_event_record* e, void* context) {
    struct records_seen* r = (struct records_seen*)context;
    /* Only the first event tries the nested calls, while events is still 0. Both must be refused
       before they do anything, as the records call is given this same struct and would write into
       its listing. */
    if (r->nest && r->events == 0) {
        r->nested_records_status = mvprot_read_records("", seen_info, seen_interval, seen_event, context);
        r->nested_report_status = mvprot_run_report("", MVPROT_REPORT_TEXT, NULL, NULL);
    }
    r->events++;
    text_printf(&r->out, "event %u %u %" PRId64 " %" PRIu32 " %u %" PRIu32 "\n", (unsigned)e->kind, (unsigned)e->timed,
                e->time, e->value, (unsigned)e->value2, e->intervals_before);
}

/* Reads the records of an exact-size copy of dump, freed right after. */
static int32_t read_records(const char* dump, struct records_seen* r) {
    char* copy = dump != NULL ? exact_copy(dump) : NULL;
    int32_t status;
    /* Frees the listing of the previous call, so the struct must be zeroed before its first use. */
    free(r->out.p);
    /* Clears the nest flag as well, which is why the nesting test calls mvprot_read_records
       itself. */
    memset(r, 0, sizeof *r);
    /* Gives the listing a valid empty string, so that comparing it works even if no callback is
       called. */
    text_add(&r->out, "");
    status = mvprot_read_records(copy, seen_info, seen_interval, seen_event, r);
    if (copy != NULL) {
        CHECK(strcmp(copy, dump) == 0); /* never written */
        free(copy);
    }
    return status;
}

/* Names the first line at which the records part from what was expected. */
static int same_records(const char* name, const char* expected, const char* got) {
    size_t at = 0;
    size_t line = 1;
    if (strcmp(expected, got) == 0) return 1;
    while (expected[at] != '\0' && expected[at] == got[at]) line += expected[at++] == '\n';
    fprintf(stderr, "%s: records part at line %lu: expected \"%.60s\", got \"%.60s\"\n", name, (unsigned long)line,
            expected + at, got + at);
    return 0;
}

static char* read_named(const char* folder, const char* stem, const char* extension) {
    char name[512];
    snprintf(name, sizeof name, "%s%s", stem, extension);
    return read_file(folder, name);
}

/* Every dump of records.list gives, through the C interface, the records
 * that the C++ mvprot/records.h gave make_dumps, in the same order. */
static void test_records_match_the_cxx_records(const char* folder) {
    char* list = read_file(folder, "records.list");
    char* stem = list;
    int dumps = 0;
    struct records_seen r;
    memset(&r, 0, sizeof r);
    /* Each name ends in a newline, which is overwritten with a zero to make it a string of its
       own. Text after the last newline is not taken as a name. */
    while (*stem != '\0') {
        char* end = strchr(stem, '\n');
        char* dump;
        char* expected;
        int32_t status;
        if (end == NULL) break;
        *end = '\0';
        dump = read_named(folder, stem, ".dmp");
        expected = read_named(folder, stem, ".records");
        status = read_records(dump, &r);
        CHECK(same_records(stem, expected, r.out.p));
        CHECK(r.infos == 1 && r.records_before_info == 0);
        /* The counts announced up front must be those of the records delivered. */
        CHECK(r.intervals == r.announced_intervals && r.events == r.announced_events);
        {
            char line[32];
            /* The returned status must equal the one given to the info callback, which is the
               first line of the listing. The newline in the prefix keeps status 1 from matching a
               number such as 10. */
            snprintf(line, sizeof line, "status %d\n", (int)status);
            CHECK(starts_with(r.out.p, line));
        }
        free(dump);
        free(expected);
        ++dumps;
        stem = end + 1;
    }
    /* Guards against an empty or shortened list, with which the loop would pass without testing
       much. */
    CHECK(dumps >= 10);
    free(r.out.p);
    free(list);
}

static void test_records_of_empty_and_overflowing_dumps(void) {
    struct records_seen r;
    char* long_line = repeated_lines(1, 123);
    memset(&r, 0, sizeof r);
    CHECK(read_records(NULL, &r) == MVPROT_STATUS_STOPPED);
    /* The message comes bare here, without the "Error: " and the CR LF that the report puts around
       it. Device items that were not found are NULL and print as dashes. */
    CHECK(strcmp(r.out.p,
                 "status 1\nmessage end of dump reached\ndevice version_line -\ndevice firmware -\n"
                 "device fw_tube -\ndevice device_type -\ndevice flags -\ndevice serial -\ndevice dump_date -\n"
                 "device dump_time -\ndevice hw_info -\ndevice status_section -\ndevice cal_tube -\n"
                 "valid_bytes -1\nlisting_cut 0\n") == 0);
    CHECK(read_records(long_line, &r) == MVPROT_STATUS_COL_OVERFLOW);
    /* Here, too, the "ERROR: " of the report's line is absent from the message. */
    CHECK(starts_with(r.out.p, "status 3\nmessage Input buffer Col overflow\n"));
    CHECK(r.infos == 1 && r.intervals == 0 && r.events == 0);
    /* No callbacks: only the status. */
    CHECK(mvprot_read_records("", NULL, NULL, NULL, NULL) == MVPROT_STATUS_STOPPED);
    free(r.out.p);
    free(long_line);
}

/* A download cut short: listing_cut is 1, the status and message are the
 * report's, and its records are the first records of the whole download. */
static void test_records_of_a_cut_download(const char* folder) {
    struct records_seen whole, cut;
    char* full = read_file(folder, "full-7.10.dmp");
    char* shortened = read_file(folder, "cut-7.10.dmp");
    const char* whole_records;
    const char* cut_records;
    memset(&whole, 0, sizeof whole);
    memset(&cut, 0, sizeof cut);
    CHECK(read_records(full, &whole) == MVPROT_STATUS_OK);
    CHECK(strstr(whole.out.p, "\nlisting_cut 0\n") != NULL);
    CHECK(read_records(shortened, &cut) == MVPROT_STATUS_STOPPED);
    CHECK(starts_with(cut.out.p, "status 1\nmessage end of dump reached\n"));
    CHECK(strstr(cut.out.p, "\nlisting_cut 1\n") != NULL);
    /* The cut download must still hold a good number of records and yet fewer than the whole one,
       or comparing the beginnings would say little. */
    CHECK(cut.intervals > 100 && cut.intervals < whole.intervals);
    whole_records = strstr(whole.out.p, "\nlisting_cut 0\n");
    cut_records = strstr(cut.out.p, "\nlisting_cut 1\n");
    /* The lines before this point differ, at least in status and message, so only the records are
       compared. The searched text is 15 characters long with both newlines, so + 15 lands on the
       first record. Comparing just the length of the cut listing tests that it is a prefix of the
       whole one. */
    if (whole_records != NULL && cut_records != NULL)
        CHECK(strncmp(whole_records + 15, cut_records + 15, strlen(cut_records + 15)) == 0);
    free(whole.out.p);
    free(cut.out.p);
    free(full);
    free(shortened);
}

static int32_t nest_records(const char* text, void* context) {
    int32_t* status = (int32_t*)context;
    (void)text;
    /* If the call were let through, it would return MVPROT_STATUS_STOPPED for the empty dump, so
       the expected MVPROT_STATUS_BUSY can come only from the refusal. */
    if (*status == 0) *status = mvprot_read_records("", NULL, NULL, NULL, NULL);
    return 0;
}

static void test_records_nesting_and_counters(const char* folder) {
    struct records_seen r;
    char* full = read_file(folder, "full-7.10.dmp");
    char* expected = read_file(folder, "full-7.10.records");
    int32_t nested = 0;
    memset(&r, 0, sizeof r);

    /* A records callback that starts records or a report on its thread is
     * refused; the outer records come whole. */
    CHECK(mvprot_run_report(full, MVPROT_REPORT_PRECHECK, NULL, NULL) == MVPROT_STATUS_OK);
    free(r.out.p);
    memset(&r, 0, sizeof r);
    /* Set after the memset and followed by a direct call, because read_records would clear it
       again. */
    r.nest = 1;
    text_add(&r.out, "");
    CHECK(mvprot_read_records(full, seen_info, seen_interval, seen_event, &r) == MVPROT_STATUS_OK);
    CHECK(r.nested_records_status == MVPROT_STATUS_BUSY && r.nested_report_status == MVPROT_STATUS_BUSY);
    CHECK(same_records("full-7.10 with nested calls", expected, r.out.p));
    /* Records leave the report counters alone. */
    CHECK(mvprot_row_count() == 155 && mvprot_interval() == 600);

    /* A row callback that reads records on its thread is refused. */
    CHECK(mvprot_run_report(full, MVPROT_REPORT_TEXT, nest_records, &nested) == MVPROT_STATUS_OK);
    CHECK(nested == MVPROT_STATUS_BUSY);

    /* Free again afterwards. */
    CHECK(read_records(full, &r) == MVPROT_STATUS_OK);
    /* The flag is cleared by read_records, so this pass makes no nested calls and must give the
       same listing. */
    CHECK(same_records("full-7.10 after the nested calls", expected, r.out.p));
    free(r.out.p);
    free(full);
    free(expected);
}

/* Two threads read the records of different dumps at once, many times. */
struct records_worker {
    char* dump;
    char* expected;
    int mismatches;
};

/* Keeps one struct for all rounds: read_records frees the listing of the round before, and the
   last one is freed here. The status needs no comparison of its own, as it is the first line of
   the listing. */
static void* read_many(void* arg) {
    struct records_worker* w = (struct records_worker*)arg;
    struct records_seen r;
    int i;
    memset(&r, 0, sizeof r);
    for (i = 0; i < 20; ++i) {
        read_records(w->dump, &r);
        if (strcmp(r.out.p, w->expected) != 0) w->mismatches++;
    }
    free(r.out.p);
    return NULL;
}

static void test_records_threads_are_independent(const char* folder) {
    struct records_worker w[2];
    pthread_t t[2];
    /* Two different dumps, so that state shared between the threads would show in the listings. */
    const char* stems[2] = {"full-7.10", "generated-2345"};
    int k;
    for (k = 0; k < 2; ++k) {
        w[k].dump = read_named(folder, stems[k], ".dmp");
        w[k].expected = read_named(folder, stems[k], ".records");
        w[k].mismatches = 0;
    }
    for (k = 0; k < 2; ++k) CHECK(pthread_create(&t[k], NULL, read_many, &w[k]) == 0);
    for (k = 0; k < 2; ++k) CHECK(pthread_join(t[k], NULL) == 0);
    for (k = 0; k < 2; ++k) {
        CHECK(w[k].mismatches == 0);
        free(w[k].dump);
        free(w[k].expected);
    }
}

/* mvprot_precheck gives the status and counters of the formatted pre-check
 * on every dump of records.list, without handing out any text. */
static void test_precheck_matches_the_formatted_precheck(const char* folder) {
    struct received r = {0, {NULL}, NULL};
    char* list = read_file(folder, "records.list");
    char* stem = list;
    int dumps = 0;
    while (*stem != '\0') {
        char* end = strchr(stem, '\n');
        char* dump;
        /* Start at -1, a value no run is expected to give, so that a result left unwritten is
           noticed. */
        int32_t status, rows = -1, interval = -1, want_rows, want_interval;
        if (end == NULL) break;
        *end = '\0';
        dump = read_named(folder, stem, ".dmp");
        status = run(dump, MVPROT_REPORT_PRECHECK, &r);
        /* Read before mvprot_precheck runs, since that call sets the thread's counters too. */
        want_rows = mvprot_row_count();
        want_interval = mvprot_interval();
        CHECK(mvprot_precheck(dump, &rows, &interval) == status);
        CHECK(rows == want_rows && interval == want_interval);
        CHECK(mvprot_row_count() == want_rows && mvprot_interval() == want_interval);
        /* Both result pointers may be NULL; the status is still returned. */
        CHECK(mvprot_precheck(dump, NULL, NULL) == status);
        free(dump);
        ++dumps;
        stem = end + 1;
    }
    CHECK(dumps >= 10);
    {
        char* full = read_file(folder, "full-7.10.dmp");
        char* long_line = repeated_lines(1, 123);
        int32_t rows = -1, interval = -1;
        CHECK(mvprot_precheck(full, &rows, &interval) == MVPROT_STATUS_OK);
        CHECK(rows == 155 && interval == 600);
        CHECK(mvprot_precheck(long_line, &rows, &interval) == MVPROT_STATUS_COL_OVERFLOW);
        /* The variables and the thread's counter held the full dump's values, so these zeros show
           that an overflow writes them all anew. */
        CHECK(rows == 0 && interval == 0 && mvprot_row_count() == 0);
        CHECK(mvprot_precheck(NULL, &rows, &interval) == MVPROT_STATUS_STOPPED);
        free(full);
        free(long_line);
    }
    received_free(&r);
    free(list);
}

/* A row callback that tries a pre-check on its own thread. */
struct nested_precheck {
    struct received outer;
    int32_t inner_status;
    int32_t rows;
};

static int32_t nest_precheck(const char* text, void* context) {
    struct nested_precheck* n = (struct nested_precheck*)context;
    /* The row result goes to a field that was preset, and the interval pointer is NULL, which is
       allowed. */
    n->inner_status = mvprot_precheck("", &n->rows, NULL);
    return collect(text, &n->outer);
}

static void test_nested_precheck_is_refused(const char* folder) {
    struct nested_precheck n;
    char* dump = read_file(folder, "full-7.10.dmp");
    memset(&n, 0, sizeof n);
    /* A mark to recognise: a refused pre-check must leave its result variable as it was. */
    n.rows = -7;
    CHECK(mvprot_run_report(dump, MVPROT_REPORT_TEXT, nest_precheck, &n) == MVPROT_STATUS_OK);
    CHECK(n.inner_status == MVPROT_STATUS_BUSY && n.rows == -7);
    CHECK(n.outer.count == 1 && starts_with(n.outer.texts[0], kIdLine));
    /* The counters are those of the outer report, not zeros from the refused pre-check of the
       empty dump. */
    CHECK(mvprot_row_count() == 155 && mvprot_interval() == 600);
    received_free(&n.outer);
    free(dump);
}

/* The version is the project's, and every status the interface returns has
 * words of its own; any other value is an unknown status. */
static void test_version_and_status_texts(void) {
    static const int32_t statuses[] = {MVPROT_STATUS_OK,           MVPROT_STATUS_STOPPED, MVPROT_STATUS_ROW_OVERFLOW,
                                       MVPROT_STATUS_COL_OVERFLOW, MVPROT_STATUS_BUSY,    MVPROT_STATUS_NO_MEMORY};
    /* Includes both ends of the int32_t range, with which a lookup that indexed a table without a
       range check would read out of bounds. */
    static const int32_t unknown[] = {4, -3, 100, INT32_MIN, INT32_MAX};
    const size_t n = sizeof statuses / sizeof statuses[0];
    size_t i, j;
    CHECK(strcmp(mvprot_version(), MVPROT_EXPECTED_VERSION) == 0);
    CHECK(mvprot_version() == mvprot_version()); /* one constant text */
    CHECK(strcmp(mvprot_status_text(MVPROT_STATUS_OK), "decoded to the end") == 0);
    CHECK(strcmp(mvprot_status_text(MVPROT_STATUS_STOPPED), "the decoder stopped with a message") == 0);
    for (i = 0; i < n; ++i) {
        const char* text = mvprot_status_text(statuses[i]);
        CHECK(text != NULL && text[0] != '\0' && strcmp(text, "unknown status") != 0);
        /* Compares each text with those before it, so the six statuses give 0 + 1 + 2 + 3 + 4 + 5
           = 15 pairs, all of which must differ. */
        for (j = 0; j < i; ++j) CHECK(strcmp(text, mvprot_status_text(statuses[j])) != 0);
    }
    for (i = 0; i < sizeof unknown / sizeof unknown[0]; ++i)
        CHECK(strcmp(mvprot_status_text(unknown[i]), "unknown status") == 0);
}

/* The status words are read from a callback of a running report as well. */
static int32_t name_status(const char* text, void* context) {
    (void)text;
    *(const char**)context = mvprot_status_text(MVPROT_STATUS_BUSY);
    return 0;
}

static void test_status_text_inside_a_callback(void) {
    const char* seen = NULL;
    /* The empty dump is enough, because it still calls the callback. The pointer stored there is
       used after the report has ended, so the text must outlive the run. */
    CHECK(mvprot_run_report("", MVPROT_REPORT_TEXT, name_status, (void*)&seen) == MVPROT_STATUS_STOPPED);
    CHECK(seen != NULL && strcmp(seen, mvprot_status_text(MVPROT_STATUS_BUSY)) == 0);
}

/* Returns 64 for a wrong number of arguments, 1 if any check failed and 0 otherwise; a dump that
   cannot be read ends the program with 2 from read_file. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DUMPS_FOLDER\n", argv[0]);
        return 64;
    }
    test_empty_dump();
    test_full_dump(argv[1]);
    test_error_line_and_high_bytes(argv[1]);
    test_overflows_reset_counters(argv[1]);
    test_nested_call_is_refused(argv[1]);
    test_threads_are_independent(argv[1]);
    test_records_match_the_cxx_records(argv[1]);
    test_records_of_empty_and_overflowing_dumps();
    test_records_of_a_cut_download(argv[1]);
    test_records_nesting_and_counters(argv[1]);
    test_records_threads_are_independent(argv[1]);
    test_precheck_matches_the_formatted_precheck(argv[1]);
    test_nested_precheck_is_refused(argv[1]);
    test_version_and_status_texts();
    test_status_text_inside_a_callback();
    CHECK(mvprot_cxx_header_check() == 0);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
