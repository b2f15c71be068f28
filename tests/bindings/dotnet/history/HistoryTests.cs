// Tests of UnmanagedWrap.History under Mono, against the tool: the dumps of
// records.list imported in its order give the exports that the tool wrote
// for them (history_exports.sh), byte for byte; the bytes of a dump cross
// unchanged; faults raise HistoryException with the tool's exit status.
// Ends with the line "N passed, N failed".
//
// With --server FOLDER (the tests' PostgreSQL server, scripts/pg-test-server.sh)
// the same History on that server instead; 77 when none was started.
//
// usage: mono UnmanagedWrap.HistoryTests.exe --tool MVPROT --dumps FOLDER --expected FOLDER --work FOLDER
//                                            [--server FOLDER]
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using UnmanagedWrap;

internal static class HistoryTests
{
    private static int passed;
    private static int failed;
    private static string tool, dumps, expected, work, server;

    private static void Check(bool ok, string what)
    {
        if (ok)
        {
            ++passed;
            return;
        }
        ++failed;
        Console.Error.WriteLine("check failed: " + what);
    }

    private static void SameBytes(byte[] got, string expectedFile, string what)
    {
        byte[] want = File.ReadAllBytes(expectedFile);
        int i = 0;
        while (i < got.Length && i < want.Length && got[i] == want[i]) ++i;
        Check(i == got.Length && i == want.Length,
              what + ": differs from " + expectedFile + " at byte " + i + " (" + got.Length + " bytes, the tool " +
              want.Length + ")");
    }

    private static byte[] Utf8(string s) { return new UTF8Encoding(false).GetBytes(s); }

    private static string Fresh(string name)
    {
        string path = Path.Combine(work, name);
        foreach (string suffix in new[] { "", "-wal", "-shm" }) File.Delete(path + suffix);
        return path;
    }

    // The tool's standard output as bytes.
    private static byte[] Tool(params string[] args)
    {
        var start = new ProcessStartInfo(tool, string.Join(" ", args.Select(a => "\"" + a + "\"")))
        {
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        using (Process p = Process.Start(start))
        {
            var bytes = new MemoryStream();
            p.StandardOutput.BaseStream.CopyTo(bytes);
            p.WaitForExit();
            return bytes.ToArray();
        }
    }

    private static void ExportsMatchTheTool()
    {
        string db = Fresh("cs.db");
        using (var h = new History(db))
        {
            int n = 0;
            foreach (string name in File.ReadAllLines(Path.Combine(dumps, "records.list")))
            {
                // Half by path, half as bytes the host holds: the same import.
                string path = Path.Combine(dumps, name + ".dmp");
                HistoryImport r = n++ % 2 == 0 ? h.Add(path) : h.Add(path, File.ReadAllBytes(path));
                Check(r.Status >= 0 && r.Status <= 3 && !r.AlreadyImported, name + ": imported");
            }
            Check(n > 5, "the dumps of records.list");
            SameBytes(Utf8(h.Export(HistoryFormat.Csv, false, null)), Path.Combine(expected, "csv"), "CSV");
            SameBytes(Utf8(h.Export(HistoryFormat.Ndjson, false, null)), Path.Combine(expected, "ndjson"), "NDJSON");
            SameBytes(Utf8(h.Export(HistoryFormat.Csv, true, null)), Path.Combine(expected, "csv-events"), "CSV events");
            var writer = new StringWriter();
            h.Export(HistoryFormat.Ndjson, true, null, writer);
            SameBytes(Utf8(writer.ToString()), Path.Combine(expected, "ndjson-events"), "NDJSON events to a TextWriter");
            string[] devices = File.ReadAllLines(Path.Combine(expected, "devices"));
            for (int i = 0; i < devices.Length; ++i)
                SameBytes(Utf8(h.Export(HistoryFormat.Csv, false, devices[i])),
                          Path.Combine(expected, "device-" + (i + 1) + ".csv"), "device " + devices[i]);

            // The tool's offset and then remove on a copy of its store.
            h.SetOffset(1, TimeSpan.FromMinutes(90));
            SameBytes(Utf8(h.Export(HistoryFormat.Ndjson, false, null)), Path.Combine(expected, "offset.ndjson"),
                      "NDJSON after SetOffset");
            h.Remove(2, 3);
            SameBytes(Utf8(h.Export(HistoryFormat.Ndjson, false, null)), Path.Combine(expected, "removed.ndjson"),
                      "NDJSON after Remove");
        }
    }

    private static void BytesCrossAsBytes()
    {
        string db = Fresh("cs-bytes.db");
        byte[] high = File.ReadAllBytes(Path.Combine(dumps, "high-bytes.dmp"));
        // A byte-order mark and carriage returns stay, as every byte above 0x7F.
        byte[] bom = new byte[] { 0xEF, 0xBB, 0xBF }.Concat(high).ToArray();
        using (var h = new History(db))
        {
            HistoryImport a = h.Add("high-bytes.dmp", high);
            HistoryImport b = h.Add("with-bom.dmp", bom);
            HistoryImport again = h.Add("again.dmp", high);
            Check(again.AlreadyImported && again.DumpId == a.DumpId, "the same bytes again add nothing");
            Check(b.DumpId == a.DumpId + 1 && b.Intervals.Known == a.Intervals.Added, "the BOM's dump is known");
        }
        Check(Tool("history", "dump", db, "1").SequenceEqual(high), "the stored bytes are the dump's");
        Check(Tool("history", "dump", db, "2").SequenceEqual(bom), "the stored bytes keep the byte-order mark");
    }

    private static void Faults()
    {
        string foreign = Path.Combine(work, "cs-foreign.db");
        File.WriteAllText(foreign, "date;time;puls\r\n");
        try
        {
            new History(foreign).Dispose();
            Check(false, "a file that is no SQLite database is refused");
        }
        catch (HistoryException e)
        {
            Check(e.ExitCode == 65 && e.Message.Contains("cs-foreign.db"), "65 naming the file: " + e.Message);
        }
        Check(File.ReadAllText(foreign) == "date;time;puls\r\n", "the refused file is left as it is");

        string db = Fresh("cs-faults.db");
        var h = new History(db);
        try
        {
            h.Add("nul.dmp", new byte[] { (byte)'v', 13, 10, 0 });
            Check(false, "a NUL byte is refused");
        }
        catch (HistoryException e)
        {
            Check(e.ExitCode == 65 && e.Message.Contains("nul.dmp: NUL byte at offset 3"), "65: " + e.Message);
        }
        try
        {
            h.Export(HistoryFormat.Csv, false, "nobody");
            Check(false, "an unknown device is refused");
        }
        catch (HistoryException e)
        {
            Check(e.ExitCode == 66, "66: " + e.Message);
        }
        // An input without a version line is no dump: not stored.
        try
        {
            h.Add("empty.dmp", new byte[0]);
            Check(false, "an empty input is no dump");
        }
        catch (HistoryException e)
        {
            Check(e.ExitCode == 65 && e.Message.Contains("empty.dmp: not a dump"), "65: " + e.Message);
        }
        // An unknown dump removes nothing and changes no offset: 66, as the tool.
        HistoryImport stored = h.Add(Path.Combine(dumps, "high-bytes.dmp"));
        foreach (long[] ids in new[] { new long[] { 99 }, new long[] { stored.DumpId, 99 } })
        {
            try
            {
                h.Remove(ids);
                Check(false, "an unknown dump is refused");
            }
            catch (HistoryException e)
            {
                Check(e.ExitCode == 66, "66: " + e.Message);
            }
        }
        Check(h.Add("again.dmp", File.ReadAllBytes(Path.Combine(dumps, "high-bytes.dmp"))).AlreadyImported,
              "a refused remove leaves the dump");
        var offsets = new[] { Tuple.Create(99L, TimeSpan.FromHours(1), 66), Tuple.Create(stored.DumpId, TimeSpan.FromSeconds(61), 64),
                              Tuple.Create(stored.DumpId, TimeSpan.FromHours(24), 64) };
        foreach (var o in offsets)
        {
            try
            {
                h.SetOffset(o.Item1, o.Item2);
                Check(false, "offset " + o.Item2 + " of dump " + o.Item1 + " is refused");
            }
            catch (HistoryException e)
            {
                Check(e.ExitCode == o.Item3, o.Item3 + ": " + e.Message);
            }
        }
        try
        {
            h.Remove();
            Check(false, "no dump to remove is refused");
        }
        catch (HistoryException e)
        {
            Check(e.ExitCode == 64, "64: " + e.Message);
        }
        h.Remove(stored.DumpId);
        Check(!h.Add("again.dmp", File.ReadAllBytes(Path.Combine(dumps, "high-bytes.dmp"))).AlreadyImported,
              "a removed dump is imported anew");
        // An exception of the writer comes back to the caller, not through the library.
        try
        {
            h.Export(HistoryFormat.Csv, false, null, new FailingWriter());
            Check(false, "the writer's exception comes back");
        }
        catch (IOException e)
        {
            Check(e.Message == "full", "the writer's own exception");
        }
        h.Dispose();
        try
        {
            h.Export(HistoryFormat.Csv, false, null);
            Check(false, "a closed history is refused");
        }
        catch (ObjectDisposedException)
        {
            Check(true, "closed");
        }
    }

    // The same History on a PostgreSQL server: the URI where a file name
    // goes, the exports of the tool's, offset and remove as on a file, and
    // a refused server named without the password.
    private static int OnServer(string folder)
    {
        string uriFile = Path.Combine(folder, "uri");
        if (!File.Exists(uriFile))
        {
            Console.WriteLine("skipped: no test server was started");
            return 77;
        }
        string uri = File.ReadAllText(uriFile).Trim();
        // The default schema, which the C and Python tests use too, starts empty.
        var drop = new ProcessStartInfo("psql", "\"" + uri + "\" -q -c \"SET client_min_messages = warning\" " +
                                                "-c \"DROP SCHEMA IF EXISTS mvprot CASCADE\"") { UseShellExecute = false };
        using (Process p = Process.Start(drop))
        {
            p.WaitForExit();
            Check(p.ExitCode == 0, "psql dropped the schema");
        }
        using (var h = new History(uri))
        {
            foreach (string name in File.ReadAllLines(Path.Combine(dumps, "records.list")))
            {
                HistoryImport r = h.Add(Path.Combine(dumps, name + ".dmp"));
                Check(r.Status >= 0 && r.Status <= 3 && !r.AlreadyImported, name + ": imported on the server");
            }
            SameBytes(Utf8(h.Export(HistoryFormat.Csv, false, null)), Path.Combine(expected, "csv"), "server CSV");
            SameBytes(Utf8(h.Export(HistoryFormat.Ndjson, true, null)), Path.Combine(expected, "ndjson-events"),
                      "server NDJSON events");
            h.SetOffset(1, TimeSpan.FromMinutes(90));
            SameBytes(Utf8(h.Export(HistoryFormat.Ndjson, false, null)), Path.Combine(expected, "offset.ndjson"),
                      "server NDJSON after SetOffset");
            h.Remove(2, 3);
            SameBytes(Utf8(h.Export(HistoryFormat.Ndjson, false, null)), Path.Combine(expected, "removed.ndjson"),
                      "server NDJSON after Remove");
        }
        try
        {
            new History("postgresql://u:hush-hush@127.0.0.1:1/db").Dispose();
            Check(false, "a server on port 1 is refused");
        }
        catch (HistoryException e)
        {
            Check(e.ExitCode == 66 && e.Message.Contains("postgresql://u@127.0.0.1:1/db") &&
                  !e.Message.Contains("hush-hush"), "66 without the password: " + e.Message);
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    private sealed class FailingWriter : TextWriter
    {
        public override Encoding Encoding { get { return Encoding.UTF8; } }
        public override void Write(char[] buffer, int index, int count) { throw new IOException("full"); }
    }

    private static int Main(string[] args)
    {
        for (int i = 0; i + 1 < args.Length; i += 2)
        {
            if (args[i] == "--tool") tool = args[i + 1];
            else if (args[i] == "--dumps") dumps = args[i + 1];
            else if (args[i] == "--expected") expected = args[i + 1];
            else if (args[i] == "--work") work = args[i + 1];
            else if (args[i] == "--server") server = args[i + 1];
        }
        if (tool == null || dumps == null || expected == null || work == null)
        {
            Console.Error.WriteLine("usage: UnmanagedWrap.HistoryTests.exe --tool MVPROT --dumps FOLDER --expected FOLDER --work FOLDER");
            return 64;
        }
        Directory.CreateDirectory(work);
        if (server != null) return OnServer(server);
        ExportsMatchTheTool();
        BytesCrossAsBytes();
        Faults();
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
