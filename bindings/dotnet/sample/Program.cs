// Prints the text report of a dump file. The dump's bytes are read as
// Windows-1252, the code page in which UnmanagedWrap hands texts to the
// library, so that every byte reaches the decoder unchanged.
using System.Text;
using UnmanagedWrap;

if (args.Length != 1)
{
    Console.Error.WriteLine("usage: Sample DUMP");
    return 64;
}

byte[] bytes;
try
{
    bytes = File.ReadAllBytes(args[0]);
}
catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
{
    Console.Error.WriteLine($"Sample: {args[0]}: {e.Message}");
    return 66;
}

Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
Encoding text8 = Encoding.GetEncoding(1252);
string report = new MyMVNativeWrapper().ParseReport(text8.GetString(bytes), true);

using Stream stdout = Console.OpenStandardOutput();
byte[] output = text8.GetBytes(report);
stdout.Write(output, 0, output.Length);
return 0;
