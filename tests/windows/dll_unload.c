/* mvprot.dll in a host that loads and unloads it while its threads come and
 * go: a thread that ends while the DLL is loaded frees its report state
 * (the TLS callback), a thread that still holds state when the DLL is
 * unloaded ends afterwards without touching the unloaded code, and the DLL
 * loaded again gives the same report.
 *   mvprot_dll_unload DUMP
 * Built for Windows only (tests/windows/CMakeLists.txt).
 */
#if defined(_WIN32)

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int32_t (*row_callback)(const char* text, void* context);
typedef int32_t (*run_report_fn)(const char* dump, int32_t report_type, row_callback callback, void* context);

static run_report_fn g_run;
static char* g_dump;
static HANDLE g_ran, g_go_on;

typedef struct {
    char* text;
    size_t size;
} Text;

static int32_t collect(const char* text, void* context) {
    Text* t = (Text*)context;
    const size_t n = strlen(text);
    char* b = (char*)realloc(t->text, t->size + n + 1);
    if (b == NULL) exit(2);
    memcpy(b + t->size, text, n + 1);
    t->text = b;
    t->size += n;
    return 0;
}

static Text report(void) {
    Text t = {NULL, 0};
    if (g_run(g_dump, 1, collect, &t) != 0) {
        fputs("the report did not decode to the end\n", stderr);
        exit(1);
    }
    return t;
}

static Text g_first;

/* Runs a report, says so, and waits until it may end. */
static DWORD WINAPI holder(LPVOID unused) {
    (void)unused;
    Text t = report();
    free(t.text);
    SetEvent(g_ran);
    WaitForSingleObject(g_go_on, INFINITE);
    return 0;
}

static DWORD WINAPI one_report(LPVOID result) {
    *(Text*)result = report();
    return 0;
}

static HMODULE load(void) {
    HMODULE dll = LoadLibraryW(L"mvprot.dll");
    if (dll == NULL) {
        fprintf(stderr, "cannot load mvprot.dll: error %lu\n", (unsigned long)GetLastError());
        exit(1);
    }
    g_run = (run_report_fn)(void (*)(void))GetProcAddress(dll, "mvprot_run_report");
    if (g_run == NULL) exit(1);
    return dll;
}

static Text on_a_thread(void) {
    Text t = {NULL, 0};
    HANDLE h = CreateThread(NULL, 0, one_report, &t, 0, NULL);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    return t;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DUMP\n", argv[0]);
        return 64;
    }
    FILE* f = fopen(argv[1], "rb");
    if (f == NULL) return 66;
    static char bytes[1 << 20];
    const size_t n = fread(bytes, 1, sizeof bytes - 1, f);
    fclose(f);
    bytes[n] = '\0';
    g_dump = bytes;
    g_ran = CreateEventW(NULL, TRUE, FALSE, NULL);
    g_go_on = CreateEventW(NULL, TRUE, FALSE, NULL);

    for (int round = 0; round < 3; ++round) {
        HMODULE dll = load();
        /* A thread that ends while the DLL is loaded. */
        Text t = on_a_thread();
        if (round == 0) {
            g_first = t;
        } else {
            if (t.size != g_first.size || memcmp(t.text, g_first.text, t.size) != 0) {
                fprintf(stderr, "round %d: the report differs after the DLL was loaded again\n", round);
                return 1;
            }
            free(t.text);
        }
        /* A thread that still holds its report state when the DLL goes. */
        ResetEvent(g_ran);
        ResetEvent(g_go_on);
        HANDLE h = CreateThread(NULL, 0, holder, NULL, 0, NULL);
        WaitForSingleObject(g_ran, INFINITE);
        if (!FreeLibrary(dll)) return 1;
        if (GetModuleHandleW(L"mvprot.dll") != NULL) {
            fputs("mvprot.dll is still loaded after FreeLibrary\n", stderr);
            return 1;
        }
        SetEvent(g_go_on);
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
    printf("mvprot.dll loaded and unloaded 3 times, threads ended before and after: %lu bytes of report each time\n",
           (unsigned long)g_first.size);
    return 0;
}

#else
typedef int mvprot_dll_unload_is_for_windows_only;
#endif
