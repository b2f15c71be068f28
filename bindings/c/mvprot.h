/* mvprot.h: the C interface of libmvprot.so.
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
 * report at a time: a row callback must not start another report on its own
 * thread (such a call returns MVPROT_STATUS_BUSY and does nothing), and the
 * counters read the last report of the calling thread only. A thread's first
 * report allocates about 5.6 MB for that state; it is kept until the thread
 * ends, and no later report allocates.
 *
 * Compiles as C99 and as C++. Only the three functions below are exported.
 */
#ifndef MVPROT_H
#define MVPROT_H

#include <stdint.h>

#if defined(__GNUC__)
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
#define MVPROT_STATUS_BUSY (-1)      /* called from a row callback on the thread whose report is running */
#define MVPROT_STATUS_NO_MEMORY (-2) /* the thread's report state could not be allocated */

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

#ifdef __cplusplus
}
#endif

#endif /* MVPROT_H */
