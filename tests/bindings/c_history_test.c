/* Tests of the history functions of mvprot.h, in C99: the faults and their
 * results, and the exports against those of the tool (history_exports.sh
 * wrote them into EXPECTED), byte for byte. Runs against libmvprot.so and,
 * under Wine, against mvprot.dll.
 *
 * usage: mvprot_c_history_test DUMPS_FOLDER EXPECTED_FOLDER
 * Its own stores are EXPECTED_FOLDER/c-*.db. */
#define _POSIX_C_SOURCE 200809L

#include "mvprot.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int passed;
static int failed;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (cond) {                                                                  \
            ++passed;                                                                \
        } else {                                                                     \
            ++failed;                                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                            \
    } while (0)

/* A growing byte buffer. */
struct bytes {
    char* data;
    size_t size;
};

static void append(struct bytes* b, const char* data, size_t n) {
    b->data = (char*)realloc(b->data, b->size + n + 1);
    memcpy(b->data + b->size, data, n);
    b->size += n;
    b->data[b->size] = '\0';
}

static int32_t collect(const char* text, void* context) {
    append((struct bytes*)context, text, strlen(text));
    return 0;
}

static char* path_in(const char* folder, const char* name) {
    size_t n = strlen(folder) + strlen(name) + 2;
    char* p = (char*)malloc(n);
    snprintf(p, n, "%s/%s", folder, name);
    return p;
}

/* The file's bytes; size -1 when it cannot be read. */
static struct bytes read_all(const char* path, long* size) {
    struct bytes b = {NULL, 0};
    char chunk[65536];
    size_t n;
    FILE* f = fopen(path, "rb");
    *size = -1;
    append(&b, "", 0);
    if (f == NULL) return b;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) append(&b, chunk, n);
    fclose(f);
    *size = (long)b.size;
    return b;
}

static void write_all(const char* path, const char* data, size_t n) {
    FILE* f = fopen(path, "wb");
    if (f == NULL || fwrite(data, 1, n, f) != n) {
        perror(path);
        exit(2);
    }
    fclose(f);
}

/* Removes a store and the files that SQLite keeps beside it. */
static void remove_store(const char* path) {
    static const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};
    char name[4096];
    size_t i;
    for (i = 0; i < 4; ++i) {
        snprintf(name, sizeof name, "%s%s", path, suffixes[i]);
        remove(name);
    }
}

/* Fails with the first differing byte unless got is the expected file. */
static void same_as_file(const struct bytes* got, const char* expected_folder, const char* name) {
    char* path = path_in(expected_folder, name);
    long size;
    struct bytes want = read_all(path, &size);
    size_t i = 0;
    CHECK(size >= 0);
    if (size >= 0 && (got->size != want.size || memcmp(got->data, want.data, got->size) != 0)) {
        while (i < got->size && i < want.size && got->data[i] == want.data[i]) ++i;
        fprintf(stderr, "%s: the C export differs from the tool's at byte %lu (%lu bytes, the tool %lu)\n", path,
                (unsigned long)i, (unsigned long)got->size, (unsigned long)want.size);
        ++failed;
    } else {
        ++passed;
    }
    free(want.data);
    free(path);
}

static int contains(const char* s, const char* part) { return strstr(s, part) != NULL; }

static void test_opening_faults(const char* work) {
    mvprot_history* h = NULL;
    char* missing = path_in(work, "c-missing.db");
    char* foreign = path_in(work, "c-foreign.db");
    static const char kNotSqlite[] = "date;time;puls\r\n";
    long size;
    struct bytes kept;

    remove_store(missing);
    /* Without MVPROT_HISTORY_CREATE a missing file is 66; the handle says why. */
    CHECK(mvprot_history_open(missing, 0, &h) == 66);
    CHECK(h != NULL && contains(mvprot_history_message(h), "c-missing.db"));
    /* Every call on the failed handle gives the open's result again. */
    CHECK(mvprot_history_export(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, collect, NULL) == 66);
    mvprot_history_close(h);
    CHECK(fopen(missing, "rb") == NULL); /* nothing created */

    /* A file that is no SQLite database is refused and left as it is. */
    write_all(foreign, kNotSqlite, sizeof kNotSqlite - 1);
    CHECK(mvprot_history_open(foreign, MVPROT_HISTORY_CREATE, &h) == 65);
    CHECK(contains(mvprot_history_message(h), "not an SQLite database"));
    mvprot_history_close(h);
    kept = read_all(foreign, &size);
    CHECK(size == (long)(sizeof kNotSqlite - 1) && memcmp(kept.data, kNotSqlite, sizeof kNotSqlite - 1) == 0);
    free(kept.data);

    CHECK(mvprot_history_open(NULL, 0, &h) == 64);
    mvprot_history_close(h);
    CHECK(mvprot_history_open(missing, 6, &h) == 64);
    mvprot_history_close(h);
    CHECK(mvprot_history_open(missing, 0, NULL) == 64);
    mvprot_history_close(NULL);
    CHECK(strcmp(mvprot_history_message(NULL), "out of memory") == 0);
    remove(foreign);
    free(missing);
    free(foreign);
}

/* Called back from an export: a call of the library on the same thread is
 * refused, the message can be read. */
struct nesting {
    mvprot_history* h;
    int32_t nested_export, nested_report, nested_add;
};

static int32_t nest(const char* text, void* context) {
    struct nesting* n = (struct nesting*)context;
    (void)text;
    n->nested_export = mvprot_history_export(n->h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, NULL, NULL);
    n->nested_report = mvprot_run_report("", MVPROT_REPORT_TEXT, NULL, NULL);
    n->nested_add = mvprot_history_add(n->h, "x", "", 0, NULL);
    return 0;
}

static int32_t stop_at_once(const char* text, void* context) {
    (void)text;
    ++*(int*)context;
    return 1;
}

static void test_calls_and_faults(const char* work) {
    mvprot_history* h = NULL;
    mvprot_history* reader = NULL;
    char* db = path_in(work, "c-faults.db");
    mvprot_import_result r;
    struct nesting n;
    struct bytes out = {NULL, 0};
    int calls = 0;
    int64_t from = 100, to = 10;
    const int64_t one = 1, zero = 0, one_and_unknown[2] = {1, 99};
    static const char kNul[] = "mvprot\0dump";
    static const char kShort[] = "v\r\nVersion 7.10Cb03 23456 1A 01.01.2021 10:00:00\r\n";

    remove_store(db);
    CHECK(mvprot_history_open(db, MVPROT_HISTORY_CREATE, &h) == 0);
    CHECK(strcmp(mvprot_history_message(h), "") == 0);

    /* Any bytes with their length: a NUL byte is refused as the tool refuses it. */
    CHECK(mvprot_history_add(h, "nul.dmp", kNul, sizeof kNul - 1, &r) == 65);
    CHECK(contains(mvprot_history_message(h), "nul.dmp: NUL byte at offset 6"));
    /* An input without a version line is no dump: not stored, 65 as the tool refuses it. */
    CHECK(mvprot_history_add(h, "empty.dmp", NULL, 0, &r) == 65);
    CHECK(contains(mvprot_history_message(h), "empty.dmp: not a dump"));
    CHECK(mvprot_history_add(h, "again.dmp", "", 0, &r) == 65);
    /* A dump that stops after its version line is stored with the decoder's status and message. */
    CHECK(mvprot_history_add(h, "short.dmp", kShort, sizeof kShort - 1, &r) == 1);
    CHECK(r.status == 1 && r.already_imported == 0 && r.dump_id == 1 && r.intervals.added == 0);
    CHECK(mvprot_history_add(h, "again.dmp", kShort, sizeof kShort - 1, &r) == 1);
    CHECK(r.already_imported == 1 && r.dump_id == 1);
    CHECK(mvprot_history_add(h, "x", NULL, 5, &r) == 64);
    CHECK(mvprot_history_add_with_offset(h, "x", "", 0, 61, &r) == 64);
    CHECK(mvprot_history_add_with_offset(h, "x", "", 0, 86400, &r) == 64);
    CHECK(mvprot_history_add_with_offset(h, "x", "", 0, -86340, &r) == 65);

    /* Unknown formats, rows, devices and a reversed range. */
    CHECK(mvprot_history_export(h, NULL, 2, MVPROT_EXPORT_INTERVALS, collect, &out) == 64);
    CHECK(mvprot_history_export(h, NULL, MVPROT_EXPORT_CSV, 2, collect, &out) == 64);
    CHECK(mvprot_history_export(h, "nobody", MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, collect, &out) == 66);
    CHECK(contains(mvprot_history_message(h), "no device \"nobody\""));
    CHECK(mvprot_history_export_range(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, &from, &to, collect, &out) ==
          64);
    CHECK(out.size == 0);

    /* A callback that returns non-zero stops the export: 74. */
    CHECK(mvprot_history_export(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, stop_at_once, &calls) == 74);
    CHECK(calls == 1);

    n.h = h;
    n.nested_export = n.nested_report = n.nested_add = 0;
    CHECK(mvprot_history_export(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, nest, &n) == 0);
    CHECK(n.nested_export == MVPROT_STATUS_BUSY && n.nested_report == MVPROT_STATUS_BUSY &&
          n.nested_add == MVPROT_STATUS_BUSY);

    /* A second handle on the same file, opened to read only, cannot add. */
    CHECK(mvprot_history_open(db, 0, &reader) == 0);
    CHECK(mvprot_history_add(reader, "x.dmp", kShort, sizeof kShort - 1, &r) == 73);
    CHECK(contains(mvprot_history_message(reader), "c-faults.db"));
    CHECK(mvprot_history_remove(reader, &one, 1) == 73);
    CHECK(mvprot_history_set_offset(reader, 1, 3600) == 73);
    mvprot_history_close(reader);

    /* Removing: an unknown ID removes nothing (66, as "history remove"); no
     * or a non-positive ID is a wrong argument. */
    CHECK(mvprot_history_remove(h, one_and_unknown, 2) == 66);
    CHECK(contains(mvprot_history_message(h), "99"));
    CHECK(mvprot_history_add(h, "again.dmp", kShort, sizeof kShort - 1, &r) == 1 && r.already_imported == 1);
    CHECK(mvprot_history_remove(h, &one, 0) == 64);
    CHECK(mvprot_history_remove(h, NULL, 1) == 64);
    CHECK(mvprot_history_remove(h, &zero, 1) == 64);
    CHECK(mvprot_history_set_offset(h, 99, 3600) == 66);
    CHECK(mvprot_history_set_offset(h, 1, 61) == 64);
    CHECK(mvprot_history_set_offset(h, 0, 3600) == 64);
    CHECK(mvprot_history_set_offset(h, 1, -86340) == 0);
    CHECK(mvprot_history_remove(h, &one, 1) == 0);
    CHECK(strcmp(mvprot_history_message(h), "") == 0);
    CHECK(mvprot_history_add(h, "again.dmp", kShort, sizeof kShort - 1, &r) == 1 && r.already_imported == 0);
    mvprot_history_close(h);
    remove_store(db);
    free(out.data);
    free(db);
}

struct device_list {
    char serials[64][64];
    int count;
    uint64_t intervals;
};

static void on_device(const mvprot_history_device* d, void* context) {
    struct device_list* l = (struct device_list*)context;
    if (l->count < 64) snprintf(l->serials[l->count], sizeof l->serials[0], "%s", d->serial);
    l->intervals += d->intervals;
    ++l->count;
}

static void export_to(mvprot_history* h, const char* device, int32_t format, int32_t rows, const char* expected,
                      const char* name) {
    struct bytes out = {NULL, 0};
    append(&out, "", 0);
    CHECK(mvprot_history_export(h, device, format, rows, collect, &out) == 0);
    same_as_file(&out, expected, name);
    free(out.data);
}

/* Every dump of records.list imported in its order, then each export the
 * tool wrote for the same dumps. */
static void test_exports_match_the_tool(const char* dumps, const char* expected) {
    char* list_path = path_in(dumps, "records.list");
    char* db = path_in(expected, "c.db");
    FILE* list = fopen(list_path, "r");
    char line[1024];
    mvprot_history* h = NULL;
    struct device_list devices;
    struct bytes out = {NULL, 0}, device_lines = {NULL, 0};
    int64_t from = 1614578400, to = 1635926400; /* 2021-03-01T06:00:00Z, 2021-11-03T08:00:00Z */
    const int64_t removed[2] = {2, 3};
    int i, imported = 0;

    CHECK(list != NULL);
    if (list == NULL) return;
    remove_store(db);
    CHECK(mvprot_history_open(db, MVPROT_HISTORY_CREATE, &h) == 0);
    while (fgets(line, sizeof line, list) != NULL) {
        char name[1100];
        long size;
        struct bytes b;
        mvprot_import_result r;
        int32_t status;
        line[strcspn(line, "\r\n")] = '\0';
        snprintf(name, sizeof name, "%s/%s.dmp", dumps, line);
        b = read_all(name, &size);
        CHECK(size >= 0);
        status = mvprot_history_add(h, name, b.data, b.size, &r);
        CHECK(status >= 0 && status <= 3 && status == r.status);
        if (status > 3) fprintf(stderr, "%s: %d %s\n", name, status, mvprot_history_message(h));
        free(b.data);
        ++imported;
    }
    fclose(list);
    CHECK(imported > 5);

    export_to(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, expected, "csv");
    export_to(h, NULL, MVPROT_EXPORT_NDJSON, MVPROT_EXPORT_INTERVALS, expected, "ndjson");
    export_to(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_EVENTS, expected, "csv-events");
    export_to(h, NULL, MVPROT_EXPORT_NDJSON, MVPROT_EXPORT_EVENTS, expected, "ndjson-events");
    append(&out, "", 0);
    CHECK(mvprot_history_export_range(h, NULL, MVPROT_EXPORT_NDJSON, MVPROT_EXPORT_INTERVALS, &from, &to, collect,
                                      &out) == 0);
    same_as_file(&out, expected, "range.ndjson");

    memset(&devices, 0, sizeof devices);
    CHECK(mvprot_history_devices(h, on_device, &devices) == 0);
    CHECK(devices.count > 1 && devices.intervals > 0);
    append(&device_lines, "", 0);
    for (i = 0; i < devices.count && i < 64; ++i) {
        char name[32];
        append(&device_lines, devices.serials[i], strlen(devices.serials[i]));
        append(&device_lines, "\n", 1);
        snprintf(name, sizeof name, "device-%d.csv", i + 1);
        export_to(h, devices.serials[i], MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, expected, name);
    }
    same_as_file(&device_lines, expected, "devices");

    /* The tool's offset and then remove on a copy of its store. */
    CHECK(mvprot_history_set_offset(h, 1, 5400) == 0);
    export_to(h, NULL, MVPROT_EXPORT_NDJSON, MVPROT_EXPORT_INTERVALS, expected, "offset.ndjson");
    CHECK(mvprot_history_remove(h, removed, 2) == 0);
    export_to(h, NULL, MVPROT_EXPORT_NDJSON, MVPROT_EXPORT_INTERVALS, expected, "removed.ndjson");
    mvprot_history_close(h);
    remove_store(db);
    free(out.data);
    free(device_lines.data);
    free(list_path);
    free(db);
}

/* One thread's import of every dump of the list, in order, through its own
 * handle on the shared file. */
struct importer {
    const char* db;
    char** names;
    int count;
    int failures;
    int stored_here; /* dumps this thread stored first */
};

static void* import_all(void* context) {
    struct importer* w = (struct importer*)context;
    mvprot_history* h = NULL;
    int i;
    if (mvprot_history_open(w->db, MVPROT_HISTORY_CREATE, &h) != 0) {
        fprintf(stderr, "%s\n", mvprot_history_message(h));
        ++w->failures;
    } else {
        for (i = 0; i < w->count; ++i) {
            long size;
            mvprot_import_result r;
            struct bytes b = read_all(w->names[i], &size);
            int32_t status = mvprot_history_add(h, w->names[i], b.data, b.size, &r);
            if (size < 0 || status < 0 || status > 3) {
                fprintf(stderr, "%s: %d %s\n", w->names[i], status, mvprot_history_message(h));
                ++w->failures;
            } else if (!r.already_imported) {
                ++w->stored_here;
            }
            free(b.data);
        }
    }
    mvprot_history_close(h);
    return NULL;
}

/* Two threads, each with its own handle, import the same dumps in the same
 * order into one new file at once: every dump is stored once, and since
 * each is stored after all before it, the history is that of one import. */
static void test_handles_on_two_threads(const char* dumps, const char* expected) {
    char* list_path = path_in(dumps, "records.list");
    char* db = path_in(expected, "c-threads.db");
    FILE* list = fopen(list_path, "r");
    char line[1024];
    char* names[256];
    int count = 0, k;
    struct importer w[2];
    pthread_t t[2];
    mvprot_history* h = NULL;

    CHECK(list != NULL);
    if (list == NULL) return;
    while (count < 256 && fgets(line, sizeof line, list) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        names[count] = (char*)malloc(strlen(dumps) + strlen(line) + 6);
        sprintf(names[count], "%s/%s.dmp", dumps, line);
        ++count;
    }
    fclose(list);
    remove_store(db);
    for (k = 0; k < 2; ++k) {
        w[k].db = db;
        w[k].names = names;
        w[k].count = count;
        w[k].failures = w[k].stored_here = 0;
    }
    for (k = 0; k < 2; ++k) CHECK(pthread_create(&t[k], NULL, import_all, &w[k]) == 0);
    for (k = 0; k < 2; ++k) CHECK(pthread_join(t[k], NULL) == 0);
    CHECK(w[0].failures == 0 && w[1].failures == 0);
    CHECK(w[0].stored_here + w[1].stored_here == count);
    CHECK(mvprot_history_open(db, 0, &h) == 0);
    export_to(h, NULL, MVPROT_EXPORT_NDJSON, MVPROT_EXPORT_INTERVALS, expected, "ndjson");
    mvprot_history_close(h);
    remove_store(db);
    for (k = 0; k < count; ++k) free(names[k]);
    free(list_path);
    free(db);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s DUMPS_FOLDER EXPECTED_FOLDER\n", argv[0]);
        return 64;
    }
    test_opening_faults(argv[2]);
    test_calls_and_faults(argv[2]);
    test_exports_match_the_tool(argv[1], argv[2]);
    test_handles_on_two_threads(argv[1], argv[2]);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
