/* The text report of the dump file named on the command line, through the
   installed C interface. */
#include <stdio.h>
#include <stdlib.h>

#include "mvprot.h"

static int32_t print(const char* text, void* context) { return fputs(text, (FILE*)context) < 0 ? 1 : 0; }

int main(int argc, char** argv) {
    FILE* in;
    char* dump;
    long size;
    int32_t status;
    if (argc != 2) return 64;
    in = fopen(argv[1], "rb");
    if (in == NULL) return 66;
    if (fseek(in, 0, SEEK_END) != 0 || (size = ftell(in)) < 0 || fseek(in, 0, SEEK_SET) != 0) return 66;
    dump = malloc((size_t)size + 1);
    if (dump == NULL || fread(dump, 1, (size_t)size, in) != (size_t)size) return 66;
    dump[size] = '\0';
    fclose(in);
    status = mvprot_run_report(dump, MVPROT_REPORT_TEXT, print, stdout);
    free(dump);
    return status == MVPROT_STATUS_OK ? 0 : 1;
}
