// Tests of UnmanagedWrap.dll, the same on every runtime: run under Mono by
// mono/Runner.cs and under .NET by the xunit project in xunit/. Each test is
// a static method marked [BindingTest]; every *.cs file of this folder is
// compiled into both, so a new file of tests needs no list to be updated.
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
using static BindingChecks;

internal static partial class UnmanagedWrapTests
{
    private const string IdLine = "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $\r\n";
    private const string CsvHeader = "date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n";
    private const string EndOfDump = "Error: end of dump reached\r\n";

    // ---- dumps ---------------------------------------------------------------

    internal static byte[] DumpBytes(string name)
    {
        return File.ReadAllBytes(Path.Combine(TestConfig.Dumps, name));
    }

    // A dump file as the host string that a host holding it would pass.
    internal static string DumpText(string name)
    {
        return Text8.GetString(DumpBytes(name));
    }

    internal static string Lines(int count, int length)
    {
        var sb = new StringBuilder();
        for (int i = 0; i < count; i++) sb.Append('x', length).Append('\n');
        return sb.ToString();
    }

    internal static string LastLine(string report)
    {
        string body = report.EndsWith("\r\n") ? report.Substring(0, report.Length - 2) : report;
        int at = body.LastIndexOf("\r\n", StringComparison.Ordinal);
        return at < 0 ? body : body.Substring(at + 2);
    }

    // ---- tests ---------------------------------------------------------------

    [BindingTest("empty dump: identification or CSV header, then end of dump", Quick = true)]
    internal static void EmptyDumpInBothLayouts()
    {
        var w = new MyMVNativeWrapper();
        SameText(IdLine + EndOfDump, w.ParseReport("", true), "text report of \"\"");
        SameText(CsvHeader + EndOfDump, w.ParseReport("", false), "CSV table of \"\"");
        SameText(CsvHeader + EndOfDump, MyMVNativeWrapper.MyStrBuffer, "MyStrBuffer after the CSV table");
    }

    [BindingTest("public surface is exactly the report class")]
    internal static void PublicSurface()
    {
        Type t = typeof(MyMVNativeWrapper);
        Equal("UnmanagedWrap.MyMVNativeWrapper", t.FullName, "full name");
        Equal(typeof(object), t.BaseType, "base type");
        Check(t.IsPublic && t.IsClass && !t.IsAbstract, "a public, concrete class");
        Equal(null, t.TypeInitializer, "static initialisation");
        Equal("DumpEvent,DumpEventKind,DumpInterval,DumpRecords,History,HistoryCounts,HistoryException,HistoryFormat,"
                  + "HistoryImport,MyMVNativeWrapper",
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

    [BindingTest("new instance: initVal 20, counters 0, MyStrBuffer empty (null before on a new thread)")]
    internal static void NewInstance()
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

    [BindingTest("null dump text is the empty dump")]
    internal static void NullDumpIsEmpty()
    {
        var w = new MyMVNativeWrapper();
        SameText(IdLine + EndOfDump, w.ParseReport(null, true), "text report of null");
        SameText(CsvHeader + EndOfDump, w.ParseReport(null, false), "CSV table of null");
        Equal(1, w.PreCheckReport(null), "pre-check status of null");
    }

    [BindingTest("pre-check of the empty dump: status 1, counters 0, text kept")]
    internal static void PreCheckOfEmptyDump()
    {
        var w = new MyMVNativeWrapper();
        w.PreCheckReport(DumpText("full-7.10.dmp"));
        Equal(1, w.PreCheckReport(""), "status");
        Equal(0, w.GetRowCount(), "GetRowCount");
        Equal(0, w.GetInterval(), "GetInterval");
        SameText(IdLine + EndOfDump, MyMVNativeWrapper.MyStrBuffer, "MyStrBuffer after the pre-check");
    }

    [BindingTest("pre-check then ParseReport on one instance: counters 0 after the second")]
    internal static void PreCheckThenParse()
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

    [BindingTest("status 1 keeps what was counted before the decoder stopped")]
    internal static void StoppedDumpKeepsCounts()
    {
        var w = new MyMVNativeWrapper();
        string dump = DumpText("stopped-7.10.dmp");
        Equal(1, w.PreCheckReport(dump), "status");
        Equal(5, w.GetRowCount(), "rows counted before the stop");
        Equal(60, w.GetInterval(), "interval announced before the stop");
        Equal("Error: parse_prot: unknown event code: 77", LastLine(w.ParseReport(dump, true)), "last line of the text report");
        Equal("Error: parse_prot: unknown event code: 77", LastLine(w.ParseReport(dump, false)), "last line of the CSV table");
    }

    [BindingTest("overflows: status 2 and 3, their line alone, counters 0")]
    internal static void Overflows()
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

    [BindingTest("two instances: own counters, one MyStrBuffer")]
    internal static void TwoInstances()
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

    [BindingTest("AddOne wraps around at the 32-bit limit")]
    internal static void AddOneWraps()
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
    internal static byte[] RunTool(string command, string path, out int exitCode)
    {
        var info = new ProcessStartInfo(TestConfig.Tool, command + " \"" + path + "\"")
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

    [BindingTest("dumps agree with the mvprot tool byte for byte (text, CSV, pre-check)")]
    internal static void AgreesWithTool()
    {
        var files = new List<string>(Directory.GetFiles(TestConfig.Dumps, "*.dmp"));
        string samples = TestConfig.Samples;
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
        Console.WriteLine("     compared " + compared + " dumps with " + TestConfig.Tool);
    }

    internal static byte[] Bytes(string s)
    {
        return s.Select(c => (byte)c).ToArray();
    }

    internal static byte[] Range(int from, int to)
    {
        return Enumerable.Range(from, to - from + 1).Select(b => (byte)b).ToArray();
    }

    internal static bool Contains(byte[] haystack, byte[] needle)
    {
        for (int i = 0; i + needle.Length <= haystack.Length; i++)
        {
            int k = 0;
            while (k < needle.Length && haystack[i + k] == needle[k]) k++;
            if (k == needle.Length) return true;
        }
        return false;
    }

    [BindingTest("bytes above 0x7F survive the round trip")]
    internal static void HighBytesSurvive()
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

    [BindingTest("host characters of the code page reach the report and come back")]
    internal static void HostStringRoundTrip()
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

    // The characters of Windows-1252 for the bytes 0x80 to 0x9F; 0xA0 to 0xFF are
    // the same numbers. The five bytes that the code page leaves undefined (0x81,
    // 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number,
    // so that they too cross unchanged.
    private static readonly char[] Cp1252High =
    {
        '\u20AC', '\u0081', '\u201A', '\u0192', '\u201E', '\u2026', '\u2020', '\u2021',
        '\u02C6', '\u2030', '\u0160', '\u2039', '\u0152', '\u008D', '\u017D', '\u008F',
        '\u0090', '\u2018', '\u2019', '\u201C', '\u201D', '\u2022', '\u2013', '\u2014',
        '\u02DC', '\u2122', '\u0161', '\u203A', '\u0153', '\u009D', '\u017E', '\u0178',
    };

    private static string Cp1252(byte[] bytes)
    {
        var sb = new StringBuilder(bytes.Length);
        foreach (byte b in bytes) sb.Append(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : (char)b);
        return sb.ToString();
    }

    [BindingTest("every byte from 0x80 to 0xFF crosses as the character Windows-1252 gives it, both ways")]
    internal static void TextsCrossAsWindows1252()
    {
        if (Environment.OSVersion.Platform == PlatformID.Win32NT) return; // the ANSI code page there
        var w = new MyMVNativeWrapper();
        foreach (string name in new[] { "high-bytes.dmp", "high-bytes-error.dmp" })
        {
            string path = Path.Combine(TestConfig.Dumps, name);
            int exit;
            string expected = Cp1252(RunTool("text", path, out exit));
            SameText(expected, w.ParseReport(Cp1252(File.ReadAllBytes(path)), true), name + ": text report");
        }
        DumpRecords r = DumpRecords.Read(Cp1252(DumpBytes("high-bytes.dmp")));
        string hw = "Z\u00E4hler " + Cp1252(Range(0x80, 0xBF));
        SameText(hw, r.HardwareInfo, "DumpRecords.HardwareInfo");
    }

    [BindingTest("threads: reports and records at once on four threads stay apart, under garbage collection")]
    internal static void ThreadsStayApart()
    {
        string[] names = { "full-7.10.dmp", "older-5.00.dmp" };
        var expected = new string[2];
        var expectedRows = new int[2];
        var expectedIntervals = new int[2];
        for (int k = 0; k < 2; k++)
        {
            var w = new MyMVNativeWrapper();
            w.PreCheckReport(DumpText(names[k]));
            expectedRows[k] = w.GetRowCount();
            expected[k] = w.ParseReport(DumpText(names[k]), false);
            expectedIntervals[k] = DumpRecords.Read(DumpText(names[k])).Intervals.Count;
        }
        Check(expected[0] != expected[1], "the two dumps differ");

        const int threads = 4;
        var failures = new string[threads];
        bool done = false;
        var collector = new Thread(() =>
        {
            while (!Volatile.Read(ref done))
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        });
        var workers = new Thread[threads];
        for (int k = 0; k < threads; k++)
        {
            int me = k;
            int d = k % 2;
            workers[k] = new Thread(() =>
            {
                string dump = DumpText(names[d]);
                var w = new MyMVNativeWrapper();
                for (int i = 0; i < 30 && failures[me] == null; i++)
                {
                    string csv = w.ParseReport(dump, false);
                    if (csv != expected[d]) failures[me] = names[d] + ": CSV table " + i + " differs";
                    else if (MyMVNativeWrapper.MyStrBuffer != expected[d]) failures[me] = names[d] + ": MyStrBuffer " + i + " differs";
                    w.PreCheckReport(dump);
                    if (w.GetRowCount() != expectedRows[d])
                        failures[me] = names[d] + ": row count " + w.GetRowCount() + " in round " + i;
                    int intervals = DumpRecords.Read(dump).Intervals.Count;
                    if (intervals != expectedIntervals[d])
                        failures[me] = names[d] + ": " + intervals + " intervals in round " + i;
                }
            });
        }
        collector.Start();
        foreach (var t in workers) t.Start();
        foreach (var t in workers) t.Join();
        Volatile.Write(ref done, true);
        collector.Join();
        for (int k = 0; k < threads; k++) Equal(null, failures[k], "thread " + k);
    }

    // The records of a dump in the layout of make_dumps' NAME.records files:
    // protocol order, each event after the intervals that came before it.
    internal static string RecordsText(DumpRecords r)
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
        sb.Append("listing_cut ").Append(r.ListingCut ? '1' : '0').Append('\n');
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

    [BindingTest("DumpRecords: the C++ records of the samples and generated dumps, in protocol order")]
    internal static void RecordsAgreeWithCxx()
    {
        string[] stems = File.ReadAllLines(Path.Combine(TestConfig.Dumps, "records.list"));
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

    [BindingTest("DumpRecords: empty, null and overflowing dumps")]
    internal static void RecordsOfEmptyAndOverflowingDumps()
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

    // A download cut short gives the first records of the whole download, marked as cut; its
    // status and message stay the report's.
    [BindingTest("DumpRecords: a download cut short")]
    internal static void RecordsOfACutDownload()
    {
        DumpRecords whole = DumpRecords.Read(DumpText("full-7.10.dmp"));
        DumpRecords cut = DumpRecords.Read(DumpText("cut-7.10.dmp"));
        Check(!whole.ListingCut, "the whole download is not cut");
        Check(cut.ListingCut, "the cut download is cut");
        Equal(1, cut.Status, "status of the cut download");
        Equal("end of dump reached", cut.Message, "message of the cut download");
        Check(cut.Intervals.Count > 100 && cut.Intervals.Count < whole.Intervals.Count,
              "the cut download has most of the intervals: " + cut.Intervals.Count);
        for (int i = 0; i < cut.Intervals.Count; i++)
            Check(cut.Intervals[i].Equals(whole.Intervals[i]), "interval " + i + " of the cut download");
        Check(cut.ValidBytes > 0 && cut.ValidBytes < whole.ValidBytes, "valid bytes of the cut download");
    }
}
