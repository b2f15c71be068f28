/* The C interface opens a history on the test server with the same URI a
 * user gives the tool: a dump added there exports exactly what the same dump
 * added to a file exports, and a failed open's message keeps a password out.
 * Arguments: the server's folder (uri, pgpass), a dump file, a scratch file
 * name. Exit 0 when all holds, 77 when no server was started. */
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mvprot.h"

struct text {
    char* bytes;
    size_t size;
};

static int32_t collect(const char* piece, void* context) {
    struct text* t = context;
    const size_t n = strlen(piece);
    char* grown = realloc(t->bytes, t->size + n + 1);
    if (grown == NULL) return 1;
    memcpy(grown + t->size, piece, n + 1);
    t->bytes = grown;
    t->size += n;
    return 0;
}

static void silent(void* context, const char* message) {
    (void)context;
    (void)message;
}

static char* read_all(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    char* b = malloc(1 << 20);
    *size = b != NULL ? fread(b, 1, 1 << 20, f) : 0;
    fclose(f);
    return b;
}

static int export_of(const char* store, const char* dump, size_t size, struct text* out) {
    mvprot_history* h = NULL;
    int32_t rc = mvprot_history_open(store, MVPROT_HISTORY_CREATE, &h);
    if (rc == 0) rc = mvprot_history_add(h, "dump.dmp", dump, size, NULL) <= 1 ? 0 : 1;
    if (rc == 0) rc = mvprot_history_export(h, NULL, MVPROT_EXPORT_CSV, MVPROT_EXPORT_INTERVALS, collect, out);
    if (rc != 0) fprintf(stderr, "%s: %s\n", store, mvprot_history_message(h));
    mvprot_history_close(h);
    return rc;
}

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    char path[4096], uri[512] = "";
    snprintf(path, sizeof path, "%s/uri", argv[1]);
    FILE* f = fopen(path, "r");
    if (f == NULL || fgets(uri, sizeof uri, f) == NULL) {
        printf("skipped: no test server\n");
        return 77;
    }
    fclose(f);
    uri[strcspn(uri, "\n")] = '\0';
    snprintf(path, sizeof path, "%s/pgpass", argv[1]);
    setenv("PGPASSFILE", path, 1);
    PGconn* c = PQconnectdb(uri);
    PQsetNoticeProcessor(c, silent, NULL);
    PQclear(PQexec(c, "DROP SCHEMA IF EXISTS mvprot CASCADE"));
    PQfinish(c);

    size_t size = 0;
    char* dump = read_all(argv[2], &size);
    struct text server = {NULL, 0}, file = {NULL, 0};
    remove(argv[3]);
    int failed = dump == NULL || export_of(uri, dump, size, &server) != 0 || export_of(argv[3], dump, size, &file) != 0;
    if (!failed && (server.size == 0 || server.size != file.size || memcmp(server.bytes, file.bytes, file.size) != 0)) {
        fprintf(stderr, "the server's export differs from the file's (%zu and %zu bytes)\n", server.size, file.size);
        failed = 1;
    }
    mvprot_history* h = NULL;
    if (mvprot_history_open("postgresql://u:hush-hush@127.0.0.1:1/db", 0, &h) == 0) {
        fprintf(stderr, "a server on port 1 opened\n");
        failed = 1;
    } else if (strstr(mvprot_history_message(h), "hush-hush") != NULL ||
               strstr(mvprot_history_message(h), "postgresql://u@127.0.0.1:1/db") == NULL) {
        fprintf(stderr, "message: %s\n", mvprot_history_message(h));
        failed = 1;
    }
    mvprot_history_close(h);
    free(dump);
    free(server.bytes);
    free(file.bytes);
    return failed;
}
