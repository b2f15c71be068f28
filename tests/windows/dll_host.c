/* A host of mvprot's C interface, as the .NET wrapper is one: 8 threads call
 * the library at once, each running every dump given in the three report
 * types, and the texts cross as the wrapper's do on Windows: the dump is
 * turned from the ANSI code page into wide text and back before the call,
 * and so is every text the callback receives. On Windows the host runs under
 * the C runtime's German locale (decimal comma). The same source is built
 * for Linux, where the code page is Latin-1 and nothing is turned; the two
 * outputs must be equal byte for byte.
 *
 *   mvprot_dll_host OUTPUT DUMP...
 *
 * OUTPUT gets, for every dump and report type, the line
 * "== NAME TYPE status S rows R interval I" and the texts of the report.
 * Exits 1 when the threads' outputs differ, 77 when the locale cannot be set.
 */
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mvprot.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

enum { kThreads = 8 };

typedef struct {
    char* bytes;
    size_t size, capacity;
} Text;

static void append(Text* t, const char* s, size_t n) {
    if (t->size + n + 1 > t->capacity) {
        size_t c = t->capacity ? t->capacity : 4096;
        while (c < t->size + n + 1) c *= 2;
        char* b = (char*)realloc(t->bytes, c);
        if (b == NULL) {
            fputs("out of memory\n", stderr);
            exit(2);
        }
        t->bytes = b;
        t->capacity = c;
    }
    memcpy(t->bytes + t->size, s, n);
    t->size += n;
    t->bytes[t->size] = '\0';
}

/* The text as the wrapper hands it over: from the ANSI code page into wide
 * text and back (Windows); unchanged elsewhere. The result is malloc'd. */
static char* through_code_page(const char* s) {
#if defined(_WIN32)
    const int wn = MultiByteToWideChar(CP_ACP, 0, s, -1, NULL, 0);
    wchar_t* w = (wchar_t*)malloc(sizeof(wchar_t) * (size_t)wn);
    MultiByteToWideChar(CP_ACP, 0, s, -1, w, wn);
    const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, NULL, 0, NULL, NULL);
    char* back = (char*)malloc((size_t)n);
    WideCharToMultiByte(CP_ACP, 0, w, -1, back, n, NULL, NULL);
    free(w);
    return back;
#else
    const size_t n = strlen(s) + 1;
    char* copy = (char*)malloc(n);
    memcpy(copy, s, n);
    return copy;
#endif
}

static int32_t collect(const char* text, void* context) {
    char* t = through_code_page(text);
    append((Text*)context, t, strlen(t));
    free(t);
    return 0;
}

typedef struct {
    const char* name;
    char* text; /* through the code page, as the wrapper passes it */
} DumpFile;

static DumpFile* g_dumps;
static int g_count;

typedef struct {
    Text out;
} Job;

static void run_all(Job* job) {
    static const int32_t types[] = {MVPROT_REPORT_CSV, MVPROT_REPORT_TEXT, MVPROT_REPORT_PRECHECK};
    for (int d = 0; d < g_count; ++d) {
        for (int k = 0; k < 3; ++k) {
            Text report = {NULL, 0, 0};
            const int32_t status = mvprot_run_report(g_dumps[d].text, types[k], collect, &report);
            char head[512];
            const int n = snprintf(head, sizeof head, "== %s %d status %d rows %d interval %d\n", g_dumps[d].name,
                                   (int)types[k], (int)status, (int)mvprot_row_count(), (int)mvprot_interval());
            append(&job->out, head, (size_t)n);
            if (report.size != 0) append(&job->out, report.bytes, report.size);
            free(report.bytes);
        }
    }
}

#if defined(_WIN32)
static DWORD WINAPI thread_main(LPVOID p) {
    run_all((Job*)p);
    return 0;
}
#else
static void* thread_main(void* p) {
    run_all((Job*)p);
    return NULL;
}
#endif

static char* read_all(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    Text t = {NULL, 0, 0};
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) append(&t, chunk, n);
    fclose(f);
    if (t.bytes == NULL) append(&t, "", 0);
    return t.bytes;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUTPUT DUMP...\n", argv[0]);
        return 64;
    }
#if defined(_WIN32)
    if (setlocale(LC_ALL, "German_Germany.1252") == NULL) {
        fputs("skipped: the German locale cannot be set\n", stderr);
        return 77;
    }
    char probe[8];
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    fprintf(stderr, "host: code page %u, locale %s, 1.5 written as %s\n", (unsigned)GetACP(), setlocale(LC_ALL, NULL),
            probe);
#endif
    g_count = argc - 2;
    g_dumps = (DumpFile*)calloc((size_t)g_count, sizeof *g_dumps);
    for (int d = 0; d < g_count; ++d) {
        const char* path = argv[d + 2];
        const char* slash = strrchr(path, '/');
        g_dumps[d].name = slash ? slash + 1 : path;
        char* bytes = read_all(path);
        if (bytes == NULL) {
            perror(path);
            return 66;
        }
        g_dumps[d].text = through_code_page(bytes);
        free(bytes);
    }

    Job jobs[kThreads];
    memset(jobs, 0, sizeof jobs);
#if defined(_WIN32)
    HANDLE threads[kThreads];
    for (int i = 0; i < kThreads; ++i) threads[i] = CreateThread(NULL, 0, thread_main, &jobs[i], 0, NULL);
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (int i = 0; i < kThreads; ++i) CloseHandle(threads[i]);
#else
    pthread_t threads[kThreads];
    for (int i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, thread_main, &jobs[i]);
    for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
#endif
    for (int i = 1; i < kThreads; ++i) {
        if (jobs[i].out.size != jobs[0].out.size ||
            memcmp(jobs[i].out.bytes, jobs[0].out.bytes, jobs[0].out.size) != 0) {
            fprintf(stderr, "thread %d's output differs from thread 0's\n", i);
            return 1;
        }
    }
    FILE* f = fopen(argv[1], "wb");
    if (f == NULL || fwrite(jobs[0].out.bytes, 1, jobs[0].out.size, f) != jobs[0].out.size || fclose(f) != 0) {
        perror(argv[1]);
        return 74;
    }
    fprintf(stderr, "host: %d dumps, 3 report types, %d threads agree (%lu bytes)\n", g_count, kThreads,
            (unsigned long)jobs[0].out.size);
    return 0;
}
