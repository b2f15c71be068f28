// The history store for .NET hosts: the dumps a host downloads merged into
// one SQLite file, as "mvprot history" keeps it, through the history
// functions of libmvprot (mvprot.dll on Windows).
//
//   using (var history = new History(@"C:\Counter\counter.db"))
//   {
//       HistoryImport added = history.Add("today.dmp", downloadedBytes);
//       string csv = history.Export(HistoryFormat.Csv, false, null);
//   }
//
// Dump bytes cross as bytes, exactly as they were read; paths, file names
// and device names cross as UTF-8, and the exports come back as the UTF-8
// text that "mvprot history export" writes. No ANSI code page is on this
// path. A History is used by one thread at a time; several may be open on
// one file, in one process or many.
using System;
using System.IO;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;
using System.Text;

namespace UnmanagedWrap
{
    /// <summary>The export formats of the history (MVPROT_EXPORT_CSV, _NDJSON).</summary>
    public enum HistoryFormat
    {
        /// <summary>RFC 4180 CSV with a header line.</summary>
        Csv = 0,
        /// <summary>One JSON object per line.</summary>
        Ndjson = 1,
    }

    /// <summary>How an import went for one kind of record.</summary>
    public sealed class HistoryCounts
    {
        internal HistoryCounts() { }

        /// <summary>New: stored now.</summary>
        public ulong Added { get; internal set; }
        /// <summary>Stored before with the same values.</summary>
        public ulong Known { get; internal set; }
        /// <summary>Stored before with other values: the stored one stays.</summary>
        public ulong Conflicting { get; internal set; }
    }

    /// <summary>The figures of one import.</summary>
    public sealed class HistoryImport
    {
        internal HistoryImport() { }

        /// <summary>The new dump's id, or the earlier one's with the same bytes.</summary>
        public long DumpId { get; internal set; }
        /// <summary>The same bytes were imported before: nothing was added.</summary>
        public bool AlreadyImported { get; internal set; }
        /// <summary>The run's status, 0 to 3, as the reports give it.</summary>
        public int Status { get; internal set; }
        /// <summary>After status 1 to 3 the decoder's message, else empty.</summary>
        public string Message { get; internal set; }
        /// <summary>How the dump's intervals went.</summary>
        public HistoryCounts Intervals { get; internal set; }
        /// <summary>How the dump's events went.</summary>
        public HistoryCounts Events { get; internal set; }
    }

    /// <summary>
    /// A failure of the history, with the tool's message (naming the file) and
    /// the exit status that "mvprot history" gives for it: 65 not a history,
    /// 66 missing, 73 cannot create, 74 reading or writing failed, 75 another
    /// process held the file too long, 64 a wrong argument.
    /// </summary>
    public sealed class HistoryException : Exception
    {
        /// <summary>A failure with the tool's message and exit status.</summary>
        public HistoryException(string message, int exitCode) : base(message) { ExitCode = exitCode; }

        /// <summary>The exit status of the tool for the same fault.</summary>
        public int ExitCode { get; private set; }
    }

    /// <summary>An open history file.</summary>
    public sealed class History : IDisposable
    {
        private IntPtr handle;

        /// <summary>Opens the history at path, creating it when missing or empty.</summary>
        public History(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            int result = NativeHistory.mvprot_history_open(NativeHistory.Utf8z(path), NativeHistory.Create, out handle);
            if (result == 0) return;
            string message = handle == IntPtr.Zero ? "out of memory" : NativeHistory.Message(handle);
            Dispose();
            throw NativeHistory.Failure(result, message);
        }

        /// <summary>Closes the file of a History that was not disposed.</summary>
        ~History() { Close(); }

        /// <summary>Closes the file.</summary>
        public void Dispose()
        {
            Close();
            GC.SuppressFinalize(this);
        }

        private void Close()
        {
            if (handle == IntPtr.Zero) return;
            NativeHistory.mvprot_history_close(handle);
            handle = IntPtr.Zero;
        }

        private IntPtr Live()
        {
            if (handle == IntPtr.Zero) throw new ObjectDisposedException("History");
            return handle;
        }

        /// <summary>Reads the dump file at path and imports its bytes.</summary>
        public HistoryImport Add(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            return Add(path, File.ReadAllBytes(path));
        }

        /// <summary>
        /// Imports a dump's bytes that the host already holds (the dump just
        /// downloaded) under fileName, in one transaction, with the clock offset
        /// that the store remembers for the dump's memory.
        /// </summary>
        public HistoryImport Add(string fileName, byte[] bytes)
        {
            if (bytes == null) throw new ArgumentNullException("bytes");
            IntPtr h = Live();
            var r = new NativeHistory.ImportResult();
            int status = NativeHistory.mvprot_history_add(h, NativeHistory.Utf8z(fileName ?? string.Empty), bytes,
                                                         (UIntPtr)bytes.Length, ref r);
            if (status < 0 || status > 3) throw NativeHistory.Failure(status, NativeHistory.Message(h));
            return new HistoryImport {
                DumpId = r.dump_id,
                AlreadyImported = r.already_imported != 0,
                Status = r.status,
                Message = status == 0 ? string.Empty : NativeHistory.Message(h),
                Intervals = new HistoryCounts { Added = r.intervals.added, Known = r.intervals.known,
                                                Conflicting = r.intervals.conflicting },
                Events = new HistoryCounts { Added = r.events.added, Known = r.events.known,
                                             Conflicting = r.events.conflicting },
            };
        }

        /// <summary>
        /// Removes the dumps (their IDs as HistoryImport.DumpId and "mvprot
        /// history dumps" give them) and what only they brought, in one
        /// transaction, as "mvprot history remove" does. An unknown ID removes
        /// nothing: HistoryException with ExitCode 66.
        /// </summary>
        public void Remove(params long[] dumpIds)
        {
            if (dumpIds == null) throw new ArgumentNullException("dumpIds");
            IntPtr h = Live();
            int result = NativeHistory.mvprot_history_remove(h, dumpIds, (UIntPtr)dumpIds.Length);
            if (result != 0) throw NativeHistory.Failure(result, NativeHistory.Message(h));
        }

        /// <summary>
        /// Sets the clock offset of the memory that dump dumpId belongs to (the
        /// device's clock ran on UTC plus offset) and derives its records' times
        /// anew, as "mvprot history offset" does. Whole minutes up to 23:59
        /// either way; another offset fails with ExitCode 64.
        /// </summary>
        public void SetOffset(long dumpId, TimeSpan offset)
        {
            if (offset.Ticks % TimeSpan.TicksPerSecond != 0 || offset.TotalSeconds < int.MinValue ||
                offset.TotalSeconds > int.MaxValue)
                throw new ArgumentOutOfRangeException("offset", "a clock offset is whole minutes up to 23:59");
            IntPtr h = Live();
            int result = NativeHistory.mvprot_history_set_offset(h, dumpId, (int)(offset.Ticks / TimeSpan.TicksPerSecond));
            if (result != 0) throw NativeHistory.Failure(result, NativeHistory.Message(h));
        }

        /// <summary>
        /// The text that "mvprot history export" writes: the merged history of
        /// device (null: every device) in time order, the events alone when
        /// events is true (the tool's --events).
        /// </summary>
        public string Export(HistoryFormat format, bool events, string device)
        {
            var text = new StringWriter();
            Export(format, events, device, text);
            return text.ToString();
        }

        /// <summary>As Export, written to writer piece by piece.</summary>
        public void Export(HistoryFormat format, bool events, string device, TextWriter writer)
        {
            if (writer == null) throw new ArgumentNullException("writer");
            IntPtr h = Live();
            var export = new NativeHistory.Export(writer);
            GCHandle pinned = GCHandle.Alloc(export);
            int result;
            try
            {
                result = NativeHistory.mvprot_history_export(h, device == null ? null : NativeHistory.Utf8z(device),
                                                             (int)format, events ? 1 : 0, NativeHistory.TheTextCallback,
                                                             GCHandle.ToIntPtr(pinned));
            }
            finally
            {
                pinned.Free();
            }
            if (export.failure != null) export.failure.Throw();
            if (result != 0) throw NativeHistory.Failure(result, NativeHistory.Message(h));
            export.Flush();
        }
    }

    // The history functions of mvprot.h.
    internal static class NativeHistory
    {
        internal const int Create = 1;
        private const string Library = "mvprot";
        private static readonly Encoding Utf8 = new UTF8Encoding(false);

        [StructLayout(LayoutKind.Sequential)]
        internal struct Counts
        {
#pragma warning disable 0649
            public ulong added, known, conflicting;
#pragma warning restore 0649
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct ImportResult
        {
#pragma warning disable 0649
            public long dump_id;
            public int already_imported;
            public int status;
            public Counts intervals, events;
#pragma warning restore 0649
        }

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int TextCallback(IntPtr text, IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int mvprot_history_open(byte[] path, int flags, out IntPtr history);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int mvprot_history_add(IntPtr history, byte[] fileName, byte[] bytes, UIntPtr size,
                                                      ref ImportResult result);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int mvprot_history_export(IntPtr history, byte[] device, int format, int rows,
                                                         TextCallback callback, IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int mvprot_history_remove(IntPtr history, long[] dumpIds, UIntPtr count);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int mvprot_history_set_offset(IntPtr history, long dumpId, int clockOffset);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern IntPtr mvprot_history_message(IntPtr history);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void mvprot_history_close(IntPtr history);

        // Held for the assembly's lifetime: the library holds its pointer while an export runs.
        internal static readonly TextCallback TheTextCallback = OnText;

        // One export's writer, and a decoder that keeps a character split between two pieces.
        internal sealed class Export
        {
            internal readonly TextWriter writer;
            internal readonly Decoder decoder = Utf8.GetDecoder();
            internal ExceptionDispatchInfo failure;
            internal Export(TextWriter w) { writer = w; }

            internal void Write(byte[] bytes, bool last)
            {
                var chars = new char[decoder.GetCharCount(bytes, 0, bytes.Length, last)];
                int n = decoder.GetChars(bytes, 0, bytes.Length, chars, 0, last);
                writer.Write(chars, 0, n);
            }

            internal void Flush() { Write(new byte[0], true); }
        }

        private static int OnText(IntPtr text, IntPtr context)
        {
            var export = (Export)GCHandle.FromIntPtr(context).Target;
            try
            {
                export.Write(Bytes(text), false);
                return 0;
            }
            catch (Exception e)
            {
                // Not through the library's frames: kept, thrown once it has returned; a result
                // other than 0 stops the export.
                export.failure = ExceptionDispatchInfo.Capture(e);
                return 1;
            }
        }

        private static byte[] Bytes(IntPtr text)
        {
            int n = 0;
            while (Marshal.ReadByte(text, n) != 0) ++n;
            var bytes = new byte[n];
            Marshal.Copy(text, bytes, 0, n);
            return bytes;
        }

        internal static byte[] Utf8z(string s)
        {
            byte[] b = Utf8.GetBytes(s);
            Array.Resize(ref b, b.Length + 1);
            return b;
        }

        internal static string Message(IntPtr history)
        {
            IntPtr m = mvprot_history_message(history);
            return m == IntPtr.Zero ? string.Empty : Utf8.GetString(Bytes(m));
        }

        internal static Exception Failure(int result, string message)
        {
            if (result == -2) return new OutOfMemoryException(message);
            return new HistoryException(message, result);
        }
    }
}
