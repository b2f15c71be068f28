// The calls into libmvprot.so and the row callback that collects a report's
// texts in MyMVNativeWrapper.MyStrBuffer.
//
// Texts cross as zero-terminated 8-bit text in the system's ANSI code page.
// Where the platform has none (Mono on Linux and .NET on Unix default to
// UTF-8), Windows-1252 is used if the platform provides it, else Latin-1:
// both map every byte to one character and back, so every byte of a dump
// reaches the decoder unchanged and every byte of the report comes back.
using System;
using System.Reflection;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;
using System.Text;

namespace UnmanagedWrap
{
    internal static class NativeReport
    {
        internal const int ReportCsv = 0;
        internal const int ReportText = 1;
        internal const int ReportPreCheck = 3;

        private const string Library = "mvprot";

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        private delegate int RowCallbackFn(IntPtr cRowText, IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int mvprot_run_report(byte[] dump, int reportType, RowCallbackFn callback, IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int mvprot_row_count();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        private static extern int mvprot_interval();

        [DllImport("kernel32.dll")]
        private static extern uint GetACP();

        /// <summary>The code page of every text that crosses to the library.</summary>
        internal static readonly Encoding Ansi = ChooseAnsi();

        // The library keeps the function pointer only while a report runs, but
        // the delegate behind it must not be collected before the report's last
        // text has come back: held here, it lives as long as the assembly.
        private static readonly RowCallbackFn TheRowCallback = RowCallback;

        // An exception thrown by the callback (out of memory for a huge report)
        // must not unwind through the library's frames: it is kept here and
        // thrown again once the library has returned.
        [ThreadStatic]
        private static ExceptionDispatchInfo callbackFailure;

        /// <summary>
        /// Runs one report of rawDataString (null is the empty dump) and returns
        /// its status; the report's texts are appended to MyStrBuffer.
        /// </summary>
        internal static int Run(string rawDataString, int reportType)
        {
            byte[] dump = ToAnsiz(rawDataString ?? string.Empty);
            callbackFailure = null;
            int status = mvprot_run_report(dump, reportType, TheRowCallback, IntPtr.Zero);
            GC.KeepAlive(TheRowCallback);
            ExceptionDispatchInfo failure = callbackFailure;
            if (failure != null)
            {
                callbackFailure = null;
                failure.Throw();
            }
            return status;
        }

        internal static int RowCount()
        {
            return mvprot_row_count();
        }

        internal static int Interval()
        {
            return mvprot_interval();
        }

        /// <summary>
        /// The row callback: converts cRowText into a string, appends it to
        /// MyStrBuffer and returns 0.
        /// </summary>
        internal static int RowCallback(IntPtr cRowText, IntPtr context)
        {
            try
            {
                MyMVNativeWrapper.MyStrBuffer = string.Concat(MyMVNativeWrapper.MyStrBuffer, FromAnsiz(cRowText));
            }
            catch (Exception e)
            {
                if (callbackFailure == null) callbackFailure = ExceptionDispatchInfo.Capture(e);
            }
            return 0;
        }

        /// <summary>The text as zero-terminated 8-bit text in the ANSI code page.</summary>
        internal static byte[] ToAnsiz(string text)
        {
            byte[] bytes = new byte[Ansi.GetByteCount(text) + 1];
            Ansi.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        /// <summary>The zero-terminated 8-bit text at p, read in the ANSI code page.</summary>
        internal static string FromAnsiz(IntPtr p)
        {
            if (p == IntPtr.Zero) return string.Empty;
            int length = 0;
            while (Marshal.ReadByte(p, length) != 0) length++;
            byte[] bytes = new byte[length];
            Marshal.Copy(p, bytes, 0, length);
            return Ansi.GetString(bytes);
        }

        private static Encoding ChooseAnsi()
        {
            RegisterCodePages();
            if (Environment.OSVersion.Platform == PlatformID.Win32NT)
            {
                try
                {
                    // 65001 is UTF-8 set as the system code page: no ANSI code page.
                    int codePage = (int)GetACP();
                    if (codePage != 65001) return Encoding.GetEncoding(codePage);
                }
                catch (Exception e)
                {
                    if (!IsMissingEncoding(e) && !(e is EntryPointNotFoundException) && !(e is DllNotFoundException)) throw;
                }
            }
            try
            {
                return Encoding.GetEncoding(1252);
            }
            catch (Exception e)
            {
                if (!IsMissingEncoding(e)) throw;
            }
            return Encoding.GetEncoding(28591);
        }

        // .NET Core and .NET 5 and later know only UTF-8, UTF-16, ASCII and
        // Latin-1 until the code-page provider is registered, so that
        // Windows-1252 and the system's ANSI code page would be "missing" and
        // bytes 0x80 to 0x9F would come back as control characters. .NET
        // Framework and Mono know every code page without it. The provider is
        // looked up by name, so that the assembly builds and runs on all of
        // them; where it is not there, nothing changes.
        private static void RegisterCodePages()
        {
            try
            {
                Type provider = Type.GetType("System.Text.CodePagesEncodingProvider, System.Text.Encoding.CodePages", false);
                if (provider == null) return;
                PropertyInfo instance = provider.GetProperty("Instance", BindingFlags.Public | BindingFlags.Static);
                MethodInfo register = typeof(Encoding).GetMethod("RegisterProvider", BindingFlags.Public | BindingFlags.Static);
                object value = instance != null ? instance.GetValue(null, null) : null;
                if (register != null && value != null) register.Invoke(null, new object[] { value });
            }
            catch (Exception e)
            {
                // A provider that cannot be loaded or registered leaves the
                // platform's own encodings, as before.
                if (!(e is TypeLoadException || e is System.IO.FileNotFoundException ||
                      e is System.IO.FileLoadException || e is TargetInvocationException ||
                      e is MemberAccessException || e is BadImageFormatException))
                    throw;
            }
        }

        private static bool IsMissingEncoding(Exception e)
        {
            return e is NotSupportedException || e is ArgumentException;
        }
    }
}
