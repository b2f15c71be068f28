// A .NET host of the installed tree: reads the dump as 8-bit text,
// asks UnmanagedWrap.MyMVNativeWrapper for the text report and writes it
// back as 8-bit text, so that the output can be compared byte for byte.
using System;
using System.IO;
using System.Text;

public static class Report
{
    public static int Main(string[] args)
    {
        Encoding bytes = Encoding.GetEncoding(28591);  // Latin-1: every byte one character and back
        string dump = File.ReadAllText(args[0], bytes);
        var wrapper = new UnmanagedWrap.MyMVNativeWrapper();
        string text = wrapper.ParseReport(dump, true);
        byte[] output = bytes.GetBytes(text);
        using (Stream stdout = Console.OpenStandardOutput())
        {
            stdout.Write(output, 0, output.Length);
        }
        return 0;
    }
}
