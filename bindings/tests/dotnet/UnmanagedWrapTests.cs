// Tests of UnmanagedWrap.dll, run under Mono by CTest. Exits non-zero when a
// test fails and ends with the line "N passed, N failed".
//
// usage: mono UnmanagedWrap.Tests.exe --tool MVPROT --dumps FOLDER [--samples FOLDER] [--quick]
//   --tool     the mvprot tool, whose reports the class must reproduce byte for byte
//   --dumps    the folder of dumps written by make_dumps
//   --samples  a folder of further *.dmp files to compare with the tool
//   --quick    only the empty dump (to show that the library is found at all)
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;
using System.Threading;
using UnmanagedWrap;

internal static class UnmanagedWrapTests
{
    private const string IdLine = "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $\r\n";
    private const string CsvHeader = "date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n";
    private const string EndOfDump = "Error: end of dump reached\r\n";

    private static string tool;
    private static string dumps;
    private static string samples;

    // The 8-bit code page that texts must cross in on this platform: the ANSI
    // code page of Windows, else Windows-1252 where it is installed, else
    // Latin-1. Chosen here on its own, so that a wrong choice in the class
    // shows as a difference.
    private static readonly Encoding Text8 = ExpectedEncoding();

    private static Encoding ExpectedEncoding()
    {
        if (Environment.OSVersion.Platform == PlatformID.Win32NT) return Encoding.Default;
        try
        {
            return Encoding.GetEncoding(1252);
        }
        catch (NotSupportedException)
        {
        }
        catch (ArgumentException)
        {
        }
        return Encoding.GetEncoding(28591);
    }

    private static int Main(string[] args)
    {
        bool quick = false;
        for (int i = 0; i < args.Length; i++)
        {
            if (args[i] == "--tool" && i + 1 < args.Length) tool = args[++i];
            else if (args[i] == "--dumps" && i + 1 < args.Length) dumps = args[++i];
            else if (args[i] == "--samples" && i + 1 < args.Length) samples = args[++i];
            else if (args[i] == "--quick") quick = true;
            else
            {
                Console.Error.WriteLine("unknown argument: " + args[i]);
                return 64;
            }
        }
        Console.WriteLine("texts cross in " + Text8.WebName);

        var tests = new List<KeyValuePair<string, Action>>();
        Action<string, Action> add = (name, body) => tests.Add(new KeyValuePair<string, Action>(name, body));
        add("empty dump: identification or CSV header, then end of dump", EmptyDumpInBothLayouts);
        if (!quick)
        {
            add("public surface is exactly the report class", PublicSurface);
            add("new instance: initVal 20, counters 0, MyStrBuffer empty (null before on a new thread)", NewInstance);
            add("null dump text is the empty dump", NullDumpIsEmpty);
            add("pre-check of the empty dump: status 1, counters 0, text kept", PreCheckOfEmptyDump);
            add("pre-check then ParseReport on one instance: counters 0 after the second", PreCheckThenParse);
            add("status 1 keeps what was counted before the decoder stopped", StoppedDumpKeepsCounts);
            add("overflows: status 2 and 3, their line alone, counters 0", Overflows);
            add("two instances: own counters, one MyStrBuffer", TwoInstances);
            add("AddOne wraps around at the 32-bit limit", AddOneWraps);
            add("dumps agree with the mvprot tool byte for byte (text, CSV, pre-check)", AgreesWithTool);
            add("bytes above 0x7F survive the round trip", HighBytesSurvive);
            add("host characters of the code page reach the report and come back", HostStringRoundTrip);
            add("threads: reports at once on two threads stay apart, under garbage collection", ThreadsStayApart);
            add("DumpRecords: the C++ records of the samples and generated dumps, in protocol order", RecordsAgreeWithCxx);
            add("DumpRecords: empty, null and overflowing dumps", RecordsOfEmptyAndOverflowingDumps);
        }

        int passed = 0, failed = 0;
        foreach (var t in tests)
        {
            try
            {
                t.Value();
                passed++;
                Console.WriteLine("PASS " + t.Key);
            }
            catch (Exception e)
            {
                failed++;
                Console.WriteLine("FAIL " + t.Key + "\n     " + e.Message.Replace("\n", "\n     "));
                if (!(e is CheckFailed)) Console.WriteLine(e.StackTrace);
            }
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    // ---- checks ------------------------------------------------------------

    private sealed class CheckFailed : Exception
    {
        public CheckFailed(string message) : base(message) { }
    }

    private static void Check(bool condition, string what)
    {
        if (!condition) throw new CheckFailed(what);
    }

    private static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new CheckFailed(what + ": expected " + Show(expected) + ", got " + Show(actual));
    }

    // Compares two texts and names the first place where they part.
    private static void SameText(string expected, string actual, string what)
    {
        if (expected == actual) return;
        if (actual == null) throw new CheckFailed(what + ": got null");
        int i = 0;
        while (i < expected.Length && i < actual.Length && expected[i] == actual[i]) i++;
        throw new CheckFailed(what + ": differ at character " + i + " of " + expected.Length + "/" + actual.Length +
                              ": expected " + Show(Around(expected, i)) + ", got " + Show(Around(actual, i)));
    }

    private static void SameBytes(byte[] expected, byte[] actual, string what)
    {
        int n = Math.Min(expected.Length, actual.Length);
        for (int i = 0; i < n; i++)
        {
            if (expected[i] != actual[i])
                throw new CheckFailed(what + ": byte " + i + " is " + actual[i].ToString("X2") + ", expected " +
                                      expected[i].ToString("X2"));
        }
        if (expected.Length != actual.Length)
            throw new CheckFailed(what + ": " + actual.Length + " bytes, expected " + expected.Length);
    }

    private static string Around(string s, int i)
    {
        int from = Math.Max(0, i - 20);
        return s.Substring(from, Math.Min(s.Length, i + 20) - from);
    }

    private static string Show<T>(T value)
    {
        if (value == null) return "null";
        string s = value.ToString();
        return value is string ? "\"" + s.Replace("\r", "\\r").Replace("\n", "\\n").Replace("\t", "\\t") + "\"" : s;
    }

    // ---- dumps ---------------------------------------------------------------

    private static byte[] DumpBytes(string name)
    {
        Check(dumps != null, "--dumps not given");
        return File.ReadAllBytes(Path.Combine(dumps, name));
    }

    // A dump file as the host string that a host holding it would pass.
    private static string DumpText(string name)
    {
        return Text8.GetString(DumpBytes(name));
    }

    private static string Lines(int count, int length)
    {
        var sb = new StringBuilder();
        for (int i = 0; i < count; i++) sb.Append('x', length).Append('\n');
        return sb.ToString();
    }

    private static string LastLine(string report)
    {
        string body = report.EndsWith("\r\n") ? report.Substring(0, report.Length - 2) : report;
        int at = body.LastIndexOf("\r\n", StringComparison.Ordinal);
        return at < 0 ? body : body.Substring(at + 2);
    }

    // ---- tests ---------------------------------------------------------------

    private static void EmptyDumpInBothLayouts()
    {
        var w = new MyMVNativeWrapper();
        SameText(IdLine + EndOfDump, w.ParseReport("", true), "text report of \"\"");
        SameText(CsvHeader + EndOfDump, w.ParseReport("", false), "CSV table of \"\"");
        SameText(CsvHeader + EndOfDump, MyMVNativeWrapper.MyStrBuffer, "MyStrBuffer after the CSV table");
    }

    private static void PublicSurface()
    {
        Type t = typeof(MyMVNativeWrapper);
        Equal("UnmanagedWrap.MyMVNativeWrapper", t.FullName, "full name");
        Equal(typeof(object), t.BaseType, "base type");
        Check(t.IsPublic && t.IsClass && !t.IsAbstract, "a public, concrete class");
        Equal(null, t.TypeInitializer, "static initialisation");
        Equal("DumpEvent,DumpEventKind,DumpInterval,DumpRecords,MyMVNativeWrapper",
              string.Join(",", t.Assembly.GetExportedTypes().Select(x => x.Name).OrderBy(x => x, StringComparer.Ordinal)),
              "public types of the assembly");

        const BindingFlags declared = BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static |
                                      BindingFlags.DeclaredOnly;
        var fields = t.GetFields(declared)
                         .Select(f => (f.IsStatic ? "static " : "") + f.FieldType.Name + " " + f.Name)
                         .OrderBy(s => s, StringComparer.Ordinal);
        Equal("Double initVal,Int32 checkedInterval,Int32 checkedRowCount,static String MyStrBuffer",
              string.Join(",", fields), "public fields");

        var methods = t.GetMethods(declared)
                          .Select(m => m.ReturnType.Name + " " + m.Name + "(" +
                                       string.Join(",", m.GetParameters().Select(p => p.ParameterType.Name + " " + p.Name)) +
                                       ")" + (m.IsStatic ? " static" : "") + (m.IsVirtual ? " virtual" : ""))
                          .OrderBy(s => s, StringComparer.Ordinal);
        Equal("Int32 AddOne(Int32 a)," +
              "Int32 GetInterval()," +
              "Int32 GetRowCount()," +
              "Int32 PreCheckReport(String rawDataString)," +
              "String ParseReport(String rawDataString,Boolean AsFormatedText)",
              string.Join(",", methods), "public methods");

        var ctors = t.GetConstructors(BindingFlags.Public | BindingFlags.Instance);
        Check(ctors.Length == 1 && ctors[0].GetParameters().Length == 0, "one public constructor without arguments");
        Equal(0, t.GetProperties(declared).Length + t.GetEvents(declared).Length, "properties and events");
    }

    private static void NewInstance()
    {
        string before = "unset";
        string after = "unset";
        MyMVNativeWrapper w = null;
        var thread = new Thread(() =>
        {
            before = MyMVNativeWrapper.MyStrBuffer;
            w = new MyMVNativeWrapper();
            after = MyMVNativeWrapper.MyStrBuffer;
        });
        thread.Start();
        thread.Join();
        Equal(null, before, "MyStrBuffer before the first instance on a thread");
        Equal("", after, "MyStrBuffer after construction");
        Equal(20.0, w.initVal, "initVal");
        Equal(0, w.checkedRowCount, "checkedRowCount");
        Equal(0, w.checkedInterval, "checkedInterval");

        // Construction empties what an earlier report left.
        var a = new MyMVNativeWrapper();
        a.ParseReport("", true);
        Check(MyMVNativeWrapper.MyStrBuffer.Length > 0, "a report fills MyStrBuffer");
        new MyMVNativeWrapper();
        Equal("", MyMVNativeWrapper.MyStrBuffer, "MyStrBuffer after a new construction");
    }

    private static void NullDumpIsEmpty()
    {
        var w = new MyMVNativeWrapper();
        SameText(IdLine + EndOfDump, w.ParseReport(null, true), "text report of null");
        SameText(CsvHeader + EndOfDump, w.ParseReport(null, false), "CSV table of null");
        Equal(1, w.PreCheckReport(null), "pre-check status of null");
    }

    private static void PreCheckOfEmptyDump()
    {
        var w = new MyMVNativeWrapper();
        w.PreCheckReport(DumpText("full-7.10.dmp"));
        Equal(1, w.PreCheckReport(""), "status");
        Equal(0, w.GetRowCount(), "GetRowCount");
        Equal(0, w.GetInterval(), "GetInterval");
        SameText(IdLine + EndOfDump, MyMVNativeWrapper.MyStrBuffer, "MyStrBuffer after the pre-check");
    }

    private static void PreCheckThenParse()
    {
        var w = new MyMVNativeWrapper();
        string dump = DumpText("full-7.10.dmp");
        Equal(0, w.PreCheckReport(dump), "pre-check status");
        Equal(155, w.GetRowCount(), "GetRowCount after the pre-check");
        Equal(600, w.GetInterval(), "GetInterval after the pre-check");
        Equal(155, w.checkedRowCount, "checkedRowCount after the pre-check");
        Equal(600, w.checkedInterval, "checkedInterval after the pre-check");
        string precheckText = MyMVNativeWrapper.MyStrBuffer;

        string text = w.ParseReport(dump, true);
        SameText(precheckText, text, "the text report is the pre-check's text");
        Equal(0, w.GetRowCount(), "GetRowCount after ParseReport");
        Equal(0, w.GetInterval(), "GetInterval after ParseReport");
    }

    private static void StoppedDumpKeepsCounts()
    {
        var w = new MyMVNativeWrapper();
        string dump = DumpText("stopped-7.10.dmp");
        Equal(1, w.PreCheckReport(dump), "status");
        Equal(5, w.GetRowCount(), "rows counted before the stop");
        Equal(60, w.GetInterval(), "interval announced before the stop");
        Equal("Error: parse_prot: unknown event code: 77", LastLine(w.ParseReport(dump, true)), "last line of the text report");
        Equal("Error: parse_prot: unknown event code: 77", LastLine(w.ParseReport(dump, false)), "last line of the CSV table");
    }

    private static void Overflows()
    {
        var w = new MyMVNativeWrapper();
        string full = DumpText("full-7.10.dmp");
        var cases = new[]
        {
            new { Name = "a line of 123 characters", Dump = Lines(1, 123), Status = 3, Line = "ERROR: Input buffer Col overflow\r\n" },
            new { Name = "2486 lines", Dump = Lines(2486, 1), Status = 2, Line = "ERROR: Input buffer Row overflow\r\n" },
        };
        foreach (var c in cases)
        {
            Equal(0, w.PreCheckReport(full), "pre-check of the full dump before " + c.Name);
            Equal(c.Status, w.PreCheckReport(c.Dump), "status of " + c.Name);
            SameText(c.Line, MyMVNativeWrapper.MyStrBuffer, "text of " + c.Name);
            Equal(0, w.GetRowCount(), "GetRowCount after " + c.Name);
            Equal(0, w.GetInterval(), "GetInterval after " + c.Name);
            SameText(c.Line, w.ParseReport(c.Dump, false), "CSV table of " + c.Name);
        }
    }

    private static void TwoInstances()
    {
        var a = new MyMVNativeWrapper();
        Equal(0, a.PreCheckReport(DumpText("full-7.10.dmp")), "a: pre-check status");
        string aText = MyMVNativeWrapper.MyStrBuffer;
        Check(aText.StartsWith(IdLine, StringComparison.Ordinal), "a's pre-check text is in MyStrBuffer");

        var b = new MyMVNativeWrapper();
        Equal("", MyMVNativeWrapper.MyStrBuffer, "constructing b empties a's MyStrBuffer");
        Equal(155, a.GetRowCount(), "a's row count after b's construction");

        Equal(0, b.PreCheckReport(DumpText("older-5.00.dmp")), "b: pre-check status");
        Equal(49, b.GetRowCount(), "b's row count");
        Equal(155, a.GetRowCount(), "a's row count after b's pre-check");
        Equal(600, a.GetInterval(), "a's interval after b's pre-check");
        Check(MyMVNativeWrapper.MyStrBuffer != aText && MyMVNativeWrapper.MyStrBuffer.Contains("Device fw  : 5.00\r\n"),
              "MyStrBuffer holds b's report");

        b.ParseReport("", false);
        SameText(CsvHeader + EndOfDump, MyMVNativeWrapper.MyStrBuffer, "MyStrBuffer after b's ParseReport");
        Equal(155, a.GetRowCount(), "a's row count after b's ParseReport");
    }

    private static void AddOneWraps()
    {
        var w = new MyMVNativeWrapper();
        var cases = new[]
        {
            new { A = int.MaxValue, Expected = int.MinValue },
            new { A = int.MinValue, Expected = int.MinValue + 1 },
            new { A = -1, Expected = 0 },
            new { A = 0, Expected = 1 },
            new { A = 41, Expected = 42 },
        };
        foreach (var c in cases) Equal(c.Expected, w.AddOne(c.A), "AddOne(" + c.A + ")");
    }

    // Runs the tool on a file and returns its standard output and exit status.
    private static byte[] RunTool(string command, string path, out int exitCode)
    {
        var info = new ProcessStartInfo(tool, command + " \"" + path + "\"")
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        using (var p = Process.Start(info))
        using (var bytes = new MemoryStream())
        {
            p.StandardOutput.BaseStream.CopyTo(bytes);
            p.WaitForExit();
            exitCode = p.ExitCode;
            return bytes.ToArray();
        }
    }

    private static void AgreesWithTool()
    {
        Check(tool != null, "--tool not given");
        var files = new List<string>(Directory.GetFiles(dumps, "*.dmp"));
        if (samples != null && Directory.Exists(samples)) files.AddRange(Directory.GetFiles(samples, "*.dmp"));
        files.Sort(StringComparer.Ordinal);
        Check(files.Any(f => Path.GetFileName(f) == "full-7.10.dmp"), "the full dump is among the files");

        var w = new MyMVNativeWrapper();
        int compared = 0;
        foreach (string file in files)
        {
            byte[] raw = File.ReadAllBytes(file);
            if (Array.IndexOf(raw, (byte)0) >= 0)
            {
                // The tool refuses such a file (exit 65); a host string is cut there.
                Console.WriteLine("     not compared, holds a NUL byte: " + file);
                continue;
            }
            string dump = Text8.GetString(raw);
            string name = Path.GetFileName(file);
            int exit;

            byte[] text = RunTool("text", file, out exit);
            SameBytes(text, Text8.GetBytes(w.ParseReport(dump, true)), name + ": text report");
            byte[] csv = RunTool("csv", file, out exit);
            SameBytes(csv, Text8.GetBytes(w.ParseReport(dump, false)), name + ": CSV table");

            byte[] check = RunTool("check", file, out exit);
            int status = w.PreCheckReport(dump);
            string line = "{\"status\": " + status + ", \"rows\": " + w.GetRowCount() + ", \"interval\": " +
                          w.GetInterval() + "}\n";
            SameBytes(check, Encoding.ASCII.GetBytes(line), name + ": pre-check");
            Equal(exit, status, name + ": the tool's exit status is the pre-check status");
            SameBytes(text, Text8.GetBytes(MyMVNativeWrapper.MyStrBuffer), name + ": pre-check text");
            compared++;
        }
        Console.WriteLine("     compared " + compared + " dumps with " + tool);
    }

    private static byte[] Bytes(string s)
    {
        return s.Select(c => (byte)c).ToArray();
    }

    private static byte[] Range(int from, int to)
    {
        return Enumerable.Range(from, to - from + 1).Select(b => (byte)b).ToArray();
    }

    private static bool Contains(byte[] haystack, byte[] needle)
    {
        for (int i = 0; i + needle.Length <= haystack.Length; i++)
        {
            int k = 0;
            while (k < needle.Length && haystack[i + k] == needle[k]) k++;
            if (k == needle.Length) return true;
        }
        return false;
    }

    private static void HighBytesSurvive()
    {
        var w = new MyMVNativeWrapper();
        byte[] report = Text8.GetBytes(w.ParseReport(DumpText("high-bytes.dmp"), true));
        byte[] hw = Bytes("CPU/HW info: Z\u00E4hler ").Concat(Range(0x80, 0xBF)).Concat(Bytes("\r\n")).ToArray();
        byte[] stat = Bytes("StatC      : StatC ").Concat(Range(0xC0, 0xFF)).Concat(Bytes("\r\n")).ToArray();
        Check(Contains(report, hw), "the hardware line holds the bytes 0x80 to 0xBF unchanged");
        Check(Contains(report, stat), "the status line holds the bytes 0xC0 to 0xFF unchanged");

        // In the second text of a run, the error line, too.
        string stopped = w.ParseReport(DumpText("high-bytes-error.dmp"), true);
        byte[] error = Bytes("Error: parse_v: output contains additional crap: \"")
                           .Concat(new byte[] { 0xA7, 0xE9, 0xFF, 0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D })
                           .Concat(Bytes("\"\r\n")).ToArray();
        SameBytes(error, Text8.GetBytes(LastLine(stopped) + "\r\n"), "error line");
    }

    private static void HostStringRoundTrip()
    {
        // Characters that Windows-1252 has above 0x7F; Latin-1 lacks the first three.
        string hwInfo = Text8.WebName.Equals("iso-8859-1", StringComparison.OrdinalIgnoreCase)
                            ? "Z\u00E4hler \u00B5\u00E9\u00FF"
                            : "Z\u00E4hler \u20AC\u201E\u0160 \u00B5\u00E9\u00FF";
        string dump = Text8.GetString(DumpBytes("high-bytes.dmp"));
        int at = dump.IndexOf("\r\nh\r\n", StringComparison.Ordinal) + 5;
        int end = dump.IndexOf("\r\n", at, StringComparison.Ordinal);
        dump = dump.Substring(0, at) + hwInfo + dump.Substring(end);

        var w = new MyMVNativeWrapper();
        string report = w.ParseReport(dump, true);
        Check(report.Contains("\r\nCPU/HW info: " + hwInfo + "\r\n"), "the report repeats the hardware line " + Show(hwInfo));
    }

    private static void ThreadsStayApart()
    {
        string[] names = { "full-7.10.dmp", "older-5.00.dmp" };
        var expected = new string[2];
        var expectedRows = new int[2];
        for (int k = 0; k < 2; k++)
        {
            var w = new MyMVNativeWrapper();
            w.PreCheckReport(DumpText(names[k]));
            expectedRows[k] = w.GetRowCount();
            expected[k] = w.ParseReport(DumpText(names[k]), false);
        }
        Check(expected[0] != expected[1], "the two dumps differ");

        var failures = new string[2];
        bool done = false;
        var collector = new Thread(() =>
        {
            while (!Volatile.Read(ref done))
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        });
        var workers = new Thread[2];
        for (int k = 0; k < 2; k++)
        {
            int me = k;
            workers[k] = new Thread(() =>
            {
                string dump = DumpText(names[me]);
                var w = new MyMVNativeWrapper();
                for (int i = 0; i < 30 && failures[me] == null; i++)
                {
                    string csv = w.ParseReport(dump, false);
                    if (csv != expected[me]) failures[me] = names[me] + ": CSV table " + i + " differs";
                    else if (MyMVNativeWrapper.MyStrBuffer != expected[me]) failures[me] = names[me] + ": MyStrBuffer " + i + " differs";
                    w.PreCheckReport(dump);
                    if (w.GetRowCount() != expectedRows[me])
                        failures[me] = names[me] + ": row count " + w.GetRowCount() + " in round " + i;
                }
            });
        }
        collector.Start();
        foreach (var t in workers) t.Start();
        foreach (var t in workers) t.Join();
        Volatile.Write(ref done, true);
        collector.Join();
        Equal(null, failures[0], "thread 0");
        Equal(null, failures[1], "thread 1");
    }

    // The records of a dump in the layout of make_dumps' NAME.records files:
    // protocol order, each event after the intervals that came before it.
    private static string RecordsText(DumpRecords r)
    {
        var sb = new StringBuilder();
        CultureInfo c = CultureInfo.InvariantCulture;
        sb.Append("status ").Append(r.Status.ToString(c)).Append('\n');
        sb.Append("message ").Append(r.Message ?? "-").Append('\n');
        var items = new[]
        {
            new KeyValuePair<string, string>("version_line", r.VersionLine),
            new KeyValuePair<string, string>("firmware", r.Firmware),
            new KeyValuePair<string, string>("fw_tube", r.FirmwareTube),
            new KeyValuePair<string, string>("device_type", r.DeviceType),
            new KeyValuePair<string, string>("flags", r.Flags),
            new KeyValuePair<string, string>("serial", r.SerialNumber),
            new KeyValuePair<string, string>("dump_date", r.DumpDate),
            new KeyValuePair<string, string>("dump_time", r.DumpTime),
            new KeyValuePair<string, string>("hw_info", r.HardwareInfo),
            new KeyValuePair<string, string>("status_section", r.StatusSection),
            new KeyValuePair<string, string>("cal_tube", r.CalibrationTube),
        };
        foreach (var item in items) sb.Append("device ").Append(item.Key).Append(' ').Append(item.Value ?? "-").Append('\n');
        sb.Append("valid_bytes ").Append(r.ValidBytes.ToString(c)).Append('\n');
        int e = 0;
        for (int i = 0; i <= r.Intervals.Count; i++)
        {
            for (; e < r.Events.Count && r.Events[e].IntervalsBefore <= i; e++)
            {
                DumpEvent v = r.Events[e];
                sb.Append("event ").Append(((int)v.Kind).ToString(c)).Append(' ').Append(v.Timed ? '1' : '0').Append(' ')
                  .Append(v.Time.ToString(c)).Append(' ').Append(v.Value.ToString(c)).Append(' ')
                  .Append(v.Value2.ToString(c)).Append(' ').Append(v.IntervalsBefore.ToString(c)).Append('\n');
            }
            if (i == r.Intervals.Count) break;
            DumpInterval n = r.Intervals[i];
            uint bits = BitConverter.ToUInt32(BitConverter.GetBytes(n.Rate), 0);
            sb.Append("interval ").Append(n.Start.ToString(c)).Append(' ').Append(n.End.ToString(c)).Append(' ')
              .Append(n.Seconds.ToString(c)).Append(' ').Append(n.Pulses.ToString(c)).Append(' ')
              .Append(bits.ToString("x8", c)).Append('\n');
        }
        return sb.ToString();
    }

    private static void RecordsAgreeWithCxx()
    {
        string[] stems = File.ReadAllLines(Path.Combine(dumps, "records.list"));
        Check(stems.Length >= 10 && stems.Any(x => x.StartsWith("samples/", StringComparison.Ordinal)),
              "records.list names the samples and the generated dumps");
        int intervals = 0, events = 0;
        foreach (string stem in stems)
        {
            DumpRecords r = DumpRecords.Read(DumpText(stem + ".dmp"));
            SameBytes(DumpBytes(stem + ".records"), Text8.GetBytes(RecordsText(r)), stem + ": records");
            foreach (DumpInterval i in r.Intervals)
                Check(i.HasRate == (i.Rate >= 0 && !float.IsInfinity(i.Rate)), stem + ": HasRate");
            intervals += r.Intervals.Count;
            events += r.Events.Count;
        }
        Check(intervals > 30000 && events > 500, "the dumps hold many intervals and events");
        Console.WriteLine("     " + stems.Length + " dumps, " + intervals + " intervals, " + events + " events");

        // The kinds' names are those of the C++ records.
        Equal("dose_rate_alarm", DumpRecords.Read(DumpText("full-7.10.dmp"))
                                     .Events.First(x => x.Kind == DumpEventKind.DoseRateAlarm).KindName,
              "name of the dose-rate alarm");
    }

    private static void RecordsOfEmptyAndOverflowingDumps()
    {
        foreach (string dump in new[] { null, "" })
        {
            DumpRecords r = DumpRecords.Read(dump);
            Equal(1, r.Status, "status of " + Show(dump));
            Equal("end of dump reached", r.Message, "message of " + Show(dump));
            Equal(null, r.VersionLine, "version line of " + Show(dump));
            Equal(null, r.SerialNumber, "serial number of " + Show(dump));
            Equal(-1, r.ValidBytes, "valid bytes of " + Show(dump));
            Equal(0, r.Intervals.Count + r.Events.Count, "records of " + Show(dump));
        }
        DumpRecords col = DumpRecords.Read(Lines(1, 123));
        Equal(3, col.Status, "status of a line too long");
        Equal("Input buffer Col overflow", col.Message, "message of a line too long");
        DumpRecords row = DumpRecords.Read(Lines(2486, 1));
        Equal(2, row.Status, "status of too many lines");
        Equal("Input buffer Row overflow", row.Message, "message of too many lines");
        DumpRecords ok = DumpRecords.Read(DumpText("full-7.10.dmp"));
        Equal(0, ok.Status, "status of the full dump");
        Equal(null, ok.Message, "message of the full dump");
    }
}
