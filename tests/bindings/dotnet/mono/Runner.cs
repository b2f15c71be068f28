// Runs the tests of UnmanagedWrap.dll under Mono, for CTest: every
// [BindingTest] of the assembly, in order. Exits non-zero when a test fails
// and ends with the line "N passed, N failed".
//
// usage: mono UnmanagedWrap.Tests.exe --tool MVPROT --dumps FOLDER [--samples FOLDER]
//                                     [--public-api FILE] [--quick]
//   --tool        the mvprot tool, whose reports the classes must reproduce byte for byte
//   --dumps       the folder of dumps written by make_dumps
//   --samples     a folder of further *.dmp files to compare with the tool
//   --public-api  the expected listing of the assembly's public API
//   --quick       only the tests marked Quick (to show that the library is found at all)
using System;
using System.Linq;

internal static class Runner
{
    private static int Main(string[] args)
    {
        bool quick = false;
        for (int i = 0; i < args.Length; i++)
        {
            if (args[i] == "--tool" && i + 1 < args.Length) TestConfig.Tool = args[++i];
            else if (args[i] == "--dumps" && i + 1 < args.Length) TestConfig.Dumps = args[++i];
            else if (args[i] == "--samples" && i + 1 < args.Length) TestConfig.Samples = args[++i];
            else if (args[i] == "--public-api" && i + 1 < args.Length) TestConfig.PublicApi = args[++i];
            else if (args[i] == "--quick") quick = true;
            else
            {
                Console.Error.WriteLine("unknown argument: " + args[i]);
                return 64;
            }
        }
        Console.WriteLine("runtime " + BindingChecks.Runtime() + ", texts cross in " + BindingChecks.Text8.WebName);

        int passed = 0, failed = 0;
        foreach (BindingTest t in BindingTest.All().Where(x => x.Quick || !quick))
        {
            try
            {
                t.Run();
                passed++;
                Console.WriteLine("PASS " + t.Description);
            }
            catch (Exception e)
            {
                failed++;
                Console.WriteLine("FAIL " + t.Description + "\n     " + e.Message.Replace("\n", "\n     "));
                if (!(e is BindingChecks.CheckFailed)) Console.WriteLine(e.StackTrace);
            }
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 && passed > 0 ? 0 : 1;
    }
}
