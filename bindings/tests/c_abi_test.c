/* Tests of the C interface of libmvprot.so, written in C99 against mvprot.h.
 * Run under AddressSanitizer in the test build: the dumps sit in heap blocks
 * of exactly their size, so a read past a dump's terminating zero, or of a
 * dump after the call that was given it, is reported.
 *
 * usage: mvprot_c_abi_test DUMPS_FOLDER   (the folder written by make_dumps) */
#define _POSIX_C_SOURCE 200809L

/* First, to show that the header needs nothing before it. */
#include "mvprot.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns 0 on success; main counts the result as one more check. */
int mvprot_cxx_header_check(void); /* header_cxx_check.cpp */

static int passed;
static int failed;

/* The condition is evaluated exactly once, so a call with side effects may stand inside it. A
   failed check does not leave the test, so the lines after it must cope with the failure. The
   do-while form makes it a single statement, usable as the body of a for loop. */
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
    /* Counts each row received, even those beyond the four that texts can hold, so a surplus row
       still shows up in a comparison. */
    int count;
    char* texts[4];
    const void* context_seen;
};

static void received_free(struct received* r) {
    int i;
    /* Both bounds are needed: count may be larger than the array, and slots at or above count were
       not filled. */
    for (i = 0; i < r->count && i < 4; ++i) free(r->texts[i]);
    /* Zeroing makes the struct ready for another run and a second free harmless. */
    memset(r, 0, sizeof *r);
}

/* Copies the text, as the header tells callers to: it is valid only during
 * the call. */
static int32_t collect(const char* text, void* context) {
    struct received* r = (struct received*)context;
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
    size_t n = strlen(text) + 1;
    char* p = (char*)malloc(n);
    memcpy(p, text, n);
    return p;
}

/* Returns the file as a zero-terminated heap block that the caller frees. A file that can't be
   opened or fully read ends the program with 2, since the tests can't go on without it. */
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

static int starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

/* Runs a report of an exact-size copy of dump, which is freed right after
 * the call: the library keeps nothing of it. */
static int32_t run(const char* dump, int32_t type, struct received* r) {
    /* NULL is passed on as it is, so that this case reaches the library too. */
    char* copy = dump != NULL ? exact_copy(dump) : NULL;
    int32_t status;
    /* Drops the rows of the previous run. For this reason r must be zeroed before its first use,
       or stray pointers would be freed. */
    received_free(r);
    status = mvprot_run_report(copy, type, collect, r);
    if (copy != NULL) {
        CHECK(strcmp(copy, dump) == 0); /* never written */
        free(copy);
    }
    return status;
}

/* An empty dump still produces output: a heading row, then a row of its own for the error, with
   the stopped status. */
static void test_empty_dump(void) {
    struct received r = {0, {NULL}, NULL};
    int32_t status;

    status = run("", MVPROT_REPORT_TEXT, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kIdLine) == 0 && strcmp(r.texts[1], kEndOfDump) == 0);
    CHECK(r.context_seen == &r);

    status = run("", MVPROT_REPORT_CSV, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kCsvHeader) == 0 && strcmp(r.texts[1], kEndOfDump) == 0);

    status = run("", MVPROT_REPORT_PRECHECK, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kIdLine) == 0);
    /* A pre-check that stops before any data leaves both counters at zero. */
    CHECK(mvprot_row_count() == 0 && mvprot_interval() == 0);

    /* NULL is the empty dump. */
    status = run(NULL, MVPROT_REPORT_TEXT, &r);
    CHECK(status == MVPROT_STATUS_STOPPED);
    CHECK(r.count == 2 && strcmp(r.texts[0], kIdLine) == 0 && strcmp(r.texts[1], kEndOfDump) == 0);
    received_free(&r);
}

static void test_full_dump(const char* folder) {
    struct received r = {0, {NULL}, NULL};
    char* dump = read_file(folder, "full-7.10.dmp");
    int32_t status;

    status = run(dump, MVPROT_REPORT_PRECHECK, &r);
    CHECK(status == MVPROT_STATUS_OK);
    CHECK(r.count == 1 && starts_with(r.texts[0], kIdLine));
    CHECK(mvprot_row_count() == 155);
    /* The protocol in the dump sets 60 s, then 3600 s, then 600 s; the interval left at the end is
       the one reported. */
    CHECK(mvprot_interval() == 600);

    /* The text report is the pre-check's text; the counters are kept alike. */
    {
        char* precheck_text = r.texts[0];
        /* Takes the text out of r, because run frees what r still holds. The count stays 1, but
           freeing a null pointer does nothing. */
        r.texts[0] = NULL;
        status = run(dump, MVPROT_REPORT_TEXT, &r);
        CHECK(status == MVPROT_STATUS_OK);
        CHECK(r.count == 1 && strcmp(r.texts[0], precheck_text) == 0);
        /* The dump's last timestamp is 08:30:15. Twelve intervals of 600 s lead to 10:30:15, and
           the thirteenth, which has no pulses, ends at 10:40:15. */
        CHECK(strstr(r.texts[0], "02.03.2021  10:40:15        0 pulses in     600s, dH/dt =    0.000000 uSv/h\r\n") !=
              NULL);
        CHECK(mvprot_row_count() == 155 && mvprot_interval() == 600);
        free(precheck_text);
    }

    /* The CSV layout counts the rows but keeps no interval. */
    status = run(dump, MVPROT_REPORT_CSV, &r);
    CHECK(status == MVPROT_STATUS_OK);
    CHECK(r.count == 1 && starts_with(r.texts[0], kCsvHeader));
    /* The line ends on both sides make this match a whole row, with the comment column after the
       last semicolon left empty. */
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
    /* CHECK does not return on failure, so the texts are only read when both rows have arrived. */
    if (r.count == 2) {
        CHECK(starts_with(r.texts[0], kIdLine));
        /* The bytes above 0x7F must come back one for one, without being re-encoded, and the error
           line must be closed by a quote and CR LF. */
        CHECK(strcmp(r.texts[1],
                     "Error: parse_v: output contains additional crap: "
                     "\"\xA7\xE9\xFF\x80\x81\x8D\x8F\x90\x9D\"\r\n") == 0);
    }
    received_free(&r);
    free(dump);
}

/* Each line takes its columns plus a newline, and the whole text one terminating zero: 1 line of
   123 columns needs 125 bytes, 2486 lines of 1 column need 4973. The caller frees the block. */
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

static void test_overflows_reset_counters(const char* folder) {
    struct received r = {0, {NULL}, NULL};
    char* full = read_file(folder, "full-7.10.dmp");
    char* long_line = repeated_lines(1, 123);
    char* many_lines = repeated_lines(2486, 1);
    int32_t status;

    /* A good report runs before each overflow so that the counters hold 155 and 600. Without it,
       the zeros checked afterwards could simply be left from the start. */
    CHECK(run(full, MVPROT_REPORT_PRECHECK, &r) == MVPROT_STATUS_OK);
    status = run(long_line, MVPROT_REPORT_PRECHECK, &r);
    CHECK(status == MVPROT_STATUS_COL_OVERFLOW);
    CHECK(r.count == 1 && strcmp(r.texts[0], "ERROR: Input buffer Col overflow\r\n") == 0);
    CHECK(mvprot_row_count() == 0 && mvprot_interval() == 0);

    /* Sets the counters again, since the column overflow has just cleared them. */
    CHECK(run(full, MVPROT_REPORT_PRECHECK, &r) == MVPROT_STATUS_OK);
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
    /* Serves the outer report and is also offered to the inner one, so a row from a call that
       should be refused would raise its count. */
    struct received outer;
    int32_t inner_status;
    int calls;
};

static int32_t nest(const char* text, void* context) {
    struct nested* n = (struct nested*)context;
    /* Only the first row starts the inner report; later rows would otherwise overwrite the status
       that the test examines. */
    if (n->calls++ == 0) n->inner_status = mvprot_run_report("", MVPROT_REPORT_CSV, collect, &n->outer);
    return collect(text, &n->outer);
}

static void test_nested_call_is_refused(const char* folder) {
    struct nested n;
    char* dump = read_file(folder, "full-7.10.dmp");
    int32_t status;
    /* The received part must start zeroed for collect. An inner_status of 0 equals
       MVPROT_STATUS_OK, so the check for BUSY also fails if the callback never ran. */
    memset(&n, 0, sizeof n);
    status = mvprot_run_report(dump, MVPROT_REPORT_PRECHECK, nest, &n);
    CHECK(n.inner_status == MVPROT_STATUS_BUSY);
    CHECK(status == MVPROT_STATUS_OK);
    /* The inner call handed out nothing; the outer report is whole. */
    CHECK(n.outer.count == 1 && starts_with(n.outer.texts[0], kIdLine));
    /* The count is tested first so that strstr is not given a null text when no row came. */
    CHECK(n.outer.count == 1 && strstr(n.outer.texts[0], "Protocol interval now 600 sec\r\n") != NULL);
    CHECK(mvprot_row_count() == 155 && mvprot_interval() == 600);
    /* The next call on the thread runs again. */
    {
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
    const char* dump;
    const char* expected;
    int32_t rows;
    int32_t interval;
    int mismatches;
};

static void* work(void* arg) {
    struct worker* w = (struct worker*)arg;
    int i;
    /* A new thread has run no report: its counters read 0. */
    if (mvprot_row_count() != 0 || mvprot_interval() != 0) w->mismatches++;
    for (i = 0; i < 40; ++i) {
        struct received r = {0, {NULL}, NULL};
        int32_t status = mvprot_run_report(w->dump, MVPROT_REPORT_PRECHECK, collect, &r);
        /* The order matters: the count is tested before texts[0] is read, which is null if no row
           arrived. The counters are read on the worker's own thread, right after its report. */
        if (status != MVPROT_STATUS_OK || r.count != 1 || strcmp(r.texts[0], w->expected) != 0 ||
            mvprot_row_count() != w->rows || mvprot_interval() != w->interval)
            w->mismatches++;
        received_free(&r);
    }
    return NULL;
}

static void test_threads_are_independent(const char* folder) {
    struct worker w[2];
    pthread_t t[2];
    const char* names[2] = {"full-7.10.dmp", "older-5.00.dmp"};
    int k;
    for (k = 0; k < 2; ++k) {
        struct received r = {0, {NULL}, NULL};
        w[k].dump = read_file(folder, names[k]);
        CHECK(mvprot_run_report(w[k].dump, MVPROT_REPORT_PRECHECK, collect, &r) == MVPROT_STATUS_OK);
        /* The text changes owner here: r goes out of scope without being freed, and the block is
           released as expected at the end of the test. */
        w[k].expected = r.texts[0];
        /* The counters describe the latest report on this thread, so they must be saved before the
           next round. After the loop they still belong to w[1], which the last check relies on. */
        w[k].rows = mvprot_row_count();
        w[k].interval = mvprot_interval();
        w[k].mismatches = 0;
    }
    /* If both dumps had the same row count, counters mixed up between the threads could go
       unnoticed. */
    CHECK(w[0].rows != w[1].rows);
    for (k = 0; k < 2; ++k) CHECK(pthread_create(&t[k], NULL, work, &w[k]) == 0);
    for (k = 0; k < 2; ++k) CHECK(pthread_join(t[k], NULL) == 0);
    for (k = 0; k < 2; ++k) {
        CHECK(w[k].mismatches == 0);
        free((void*)w[k].dump);
        free((void*)w[k].expected);
    }
    /* A thread's counters are its own: the workers' runs left this thread's alone. */
    CHECK(mvprot_row_count() == w[1].rows);
}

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
    CHECK(mvprot_cxx_header_check() == 0);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
