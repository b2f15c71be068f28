// The report class for .NET hosts: hand it a whole dump text, get back the
// report (ParseReport) or a status code with the row count and the protocol
// interval of the dump (PreCheckReport).
//
//   var w = new UnmanagedWrap.MyMVNativeWrapper();
//   string text = w.ParseReport(dump, true);    // text report
//   string csv  = w.ParseReport(dump, false);   // CSV table
//   int status  = w.PreCheckReport(dump);       // 0 ok, 1 decoder message, 2 too many lines, 3 line too long
//   int rows = w.GetRowCount(), interval = w.GetInterval();
//
// The work is done by libmvprot.so, found next to this assembly or on the
// system's library search path (LD_LIBRARY_PATH, the ld.so cache); without it
// the first report call throws DllNotFoundException.
using System;

namespace UnmanagedWrap
{
    public class MyMVNativeWrapper
    {
        /// <summary>Set to 20.0 by the constructor; nothing in the library uses it.</summary>
        public double initVal;

        /// <summary>
        /// The text that the current or the last report call on this thread handed
        /// over. Shared by all instances on a thread, and one per thread, as the
        /// library keeps one report state per thread: reports on different threads
        /// never mix. Null on a thread until an instance is constructed or a report
        /// call runs there.
        /// </summary>
        [ThreadStatic]
        public static string MyStrBuffer;

        /// <summary>Data rows with a dose rate, found by the last PreCheckReport on this instance.</summary>
        public int checkedRowCount;

        /// <summary>Protocol interval in seconds, found by the last PreCheckReport on this instance.</summary>
        public int checkedInterval;

        /// <summary>Sets initVal to 20.0 and empties MyStrBuffer.</summary>
        public MyMVNativeWrapper()
        {
            initVal = 20.0;
            MyStrBuffer = string.Empty;
        }

        /// <summary>a + 1, wrapping from int.MaxValue to int.MinValue.</summary>
        public int AddOne(int a)
        {
            return unchecked(a + 1);
        }

        /// <summary>
        /// The text report (AsFormatedText true) or the CSV table of a dump text.
        /// A dump that cannot be decoded to its end gives the report as far as it
        /// got and the line "Error: ..."; nothing is thrown for a bad dump. A null
        /// text is taken as the empty dump.
        /// </summary>
        public string ParseReport(string rawDataString, bool AsFormatedText)
        {
            checkedRowCount = 0;
            checkedInterval = 0;
            MyStrBuffer = string.Empty;
            NativeReport.Run(rawDataString, AsFormatedText ? NativeReport.ReportText : NativeReport.ReportCsv);
            return MyStrBuffer;
        }

        /// <summary>
        /// Runs the pre-check of a dump text and returns its status: 0 decoded to the
        /// end, 1 the decoder stopped with a message, 2 more lines than the decoder
        /// holds, 3 a line too long. GetRowCount and GetInterval then give what it
        /// found; the text report of the run stays in MyStrBuffer.
        /// </summary>
        public int PreCheckReport(string rawDataString)
        {
            checkedRowCount = 0;
            checkedInterval = 0;
            MyStrBuffer = string.Empty;
            int status = NativeReport.Run(rawDataString, NativeReport.ReportPreCheck);
            checkedRowCount = NativeReport.RowCount();
            checkedInterval = NativeReport.Interval();
            return status;
        }

        /// <summary>checkedRowCount.</summary>
        public int GetRowCount()
        {
            return checkedRowCount;
        }

        /// <summary>checkedInterval.</summary>
        public int GetInterval()
        {
            return checkedInterval;
        }
    }
}
