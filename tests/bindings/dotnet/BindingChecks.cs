// What the tests of UnmanagedWrap.dll share on every runtime: the test
// attribute and the list of tests found by it, the folders and programs the
// tests read (TestConfig), the 8-bit code page that texts cross in, and the
// checks, which throw CheckFailed naming the first difference.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Text;

/// <summary>Marks a static method without parameters as a test of the bindings.</summary>
[AttributeUsage(AttributeTargets.Method)]
internal sealed class BindingTestAttribute : Attribute
{
    public BindingTestAttribute(string description)
    {
        Description = description;
    }

    public string Description { get; private set; }

    /// <summary>Also run where only the library's loading is checked (mono/Runner.cs --quick).</summary>
    public bool Quick { get; set; }
}

/// <summary>One test: the method's type and name identify it, the description says what it checks.</summary>
internal sealed class BindingTest
{
    public string Id;
    public string Description;
    public bool Quick;
    public MethodInfo Method;

    /// <summary>Every test of this assembly: types by name, the tests of a type in the order they are declared.</summary>
    public static List<BindingTest> All()
    {
        var tests = new List<BindingTest>();
        foreach (Type t in typeof(BindingTest).Assembly.GetTypes().OrderBy(x => x.FullName, StringComparer.Ordinal))
        {
            foreach (MethodInfo m in t.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic |
                                                  BindingFlags.DeclaredOnly).OrderBy(x => x.MetadataToken))
            {
                var a = (BindingTestAttribute)Attribute.GetCustomAttribute(m, typeof(BindingTestAttribute));
                if (a == null) continue;
                if (m.GetParameters().Length != 0 || m.ReturnType != typeof(void))
                    throw new InvalidOperationException(t.Name + "." + m.Name + ": a test takes nothing and returns nothing");
                tests.Add(new BindingTest { Id = t.Name + "." + m.Name, Description = a.Description, Quick = a.Quick, Method = m });
            }
        }
        return tests;
    }

    /// <summary>Runs the test; a failed check comes out as the CheckFailed it threw.</summary>
    public void Run()
    {
        try
        {
            Method.Invoke(null, null);
        }
        catch (TargetInvocationException e)
        {
            System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(e.InnerException).Throw();
        }
    }
}

/// <summary>
/// The mvprot tool whose reports the classes must reproduce, the folder of dumps written by
/// make_dumps, a folder of further sample dumps and the expected public API listing. The Mono
/// runner sets them from its arguments; under dotnet test they come from the environment
/// (MVPROT_TOOL, MVPROT_DUMPS, MVPROT_SAMPLES, MVPROT_PUBLIC_API), which CTest sets.
/// </summary>
internal static class TestConfig
{
    private static string tool = Environment.GetEnvironmentVariable("MVPROT_TOOL");
    private static string dumps = Environment.GetEnvironmentVariable("MVPROT_DUMPS");
    private static string samples = Environment.GetEnvironmentVariable("MVPROT_SAMPLES");
    private static string publicApi = Environment.GetEnvironmentVariable("MVPROT_PUBLIC_API");

    public static string Tool
    {
        get { return Required(tool, "the mvprot tool (--tool, MVPROT_TOOL)"); }
        set { tool = value; }
    }

    public static string Dumps
    {
        get { return Required(dumps, "the folder of generated dumps (--dumps, MVPROT_DUMPS)"); }
        set { dumps = value; }
    }

    /// <summary>Null where no further samples were given.</summary>
    public static string Samples
    {
        get { return string.IsNullOrEmpty(samples) ? null : samples; }
        set { samples = value; }
    }

    public static string PublicApi
    {
        get { return Required(publicApi, "the expected public API listing (--public-api, MVPROT_PUBLIC_API)"); }
        set { publicApi = value; }
    }

    private static string Required(string value, string what)
    {
        if (string.IsNullOrEmpty(value)) throw new BindingChecks.CheckFailed(what + " was not given");
        return value;
    }
}

internal static class BindingChecks
{
    /// <summary>
    /// The 8-bit code page that texts cross in, chosen by the tests on their own, so that a wrong
    /// choice in the classes shows as a difference: the ANSI code page on Windows; elsewhere
    /// Windows-1252 on every runtime (on .NET once the code pages provider is registered).
    /// </summary>
    public static readonly Encoding Text8 = ExpectedEncoding();

    private static Encoding ExpectedEncoding()
    {
        if (Environment.OSVersion.Platform == PlatformID.Win32NT) return Encoding.Default;
#if NETCOREAPP
        Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
#endif
        return Encoding.GetEncoding(1252);
    }

    /// <summary>The runtime the tests run on, for the first line of a run.</summary>
    public static string Runtime()
    {
        Type mono = Type.GetType("Mono.Runtime");
        if (mono != null)
        {
            MethodInfo name = mono.GetMethod("GetDisplayName", BindingFlags.NonPublic | BindingFlags.Static);
            return "Mono " + (name != null ? name.Invoke(null, null) : Environment.Version.ToString());
        }
        return ".NET " + Environment.Version;
    }

    public sealed class CheckFailed : Exception
    {
        public CheckFailed(string message) : base(message) { }
    }

    public static void Check(bool condition, string what)
    {
        if (!condition) throw new CheckFailed(what);
    }

    public static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new CheckFailed(what + ": expected " + Show(expected) + ", got " + Show(actual));
    }

    // Compares two texts and names the first place where they part.
    public static void SameText(string expected, string actual, string what)
    {
        if (expected == actual) return;
        if (actual == null) throw new CheckFailed(what + ": got null");
        int i = 0;
        while (i < expected.Length && i < actual.Length && expected[i] == actual[i]) i++;
        throw new CheckFailed(what + ": differ at character " + i + " of " + expected.Length + "/" + actual.Length +
                              ": expected " + Show(Around(expected, i)) + ", got " + Show(Around(actual, i)));
    }

    public static void SameBytes(byte[] expected, byte[] actual, string what)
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

    public static string Around(string s, int i)
    {
        int from = Math.Max(0, i - 20);
        return s.Substring(from, Math.Min(s.Length, i + 20) - from);
    }

    public static string Show<T>(T value)
    {
        if (value == null) return "null";
        string s = value.ToString();
        return value is string ? "\"" + s.Replace("\r", "\\r").Replace("\n", "\\n").Replace("\t", "\\t") + "\"" : s;
    }
}
