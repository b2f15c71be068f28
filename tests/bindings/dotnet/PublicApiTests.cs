// The public API of UnmanagedWrap.dll as a listing, one member a line, compared
// with public-api.txt: hosts compiled against the assembly must keep working
// with every build of it, whichever compiler and target framework made it.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;
using UnmanagedWrap;
using static BindingChecks;

internal static class PublicApiTests
{
    private const BindingFlags Declared = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                          BindingFlags.Static | BindingFlags.DeclaredOnly;

    [BindingTest("public API: every public type and member is that of public-api.txt")]
    internal static void PublicApiIsUnchanged()
    {
        string expected = File.ReadAllText(TestConfig.PublicApi).Replace("\r\n", "\n");
        string actual = Listing(typeof(MyMVNativeWrapper).Assembly);
        if (expected != actual)
        {
            var want = new HashSet<string>(expected.Split('\n'));
            var got = new HashSet<string>(actual.Split('\n'));
            string missing = string.Join("\n", want.Where(x => !got.Contains(x)).Select(x => "  - " + x));
            string added = string.Join("\n", got.Where(x => !want.Contains(x)).Select(x => "  + " + x));
            throw new CheckFailed("the public API differs from " + TestConfig.PublicApi + ":\n" + missing + "\n" + added +
                                  "\nthe whole listing:\n" + actual);
        }
    }

    // Types by full name, then each type's visible members by their lines.
    internal static string Listing(Assembly assembly)
    {
        var sb = new StringBuilder();
        foreach (Type t in assembly.GetExportedTypes().OrderBy(x => x.FullName, StringComparer.Ordinal))
        {
            sb.Append(TypeLine(t)).Append('\n');
            var lines = new List<string>();
            if (t.IsEnum)
            {
                foreach (FieldInfo f in t.GetFields(BindingFlags.Public | BindingFlags.Static))
                    lines.Add(f.Name + " = " + Convert.ToUInt64(f.GetRawConstantValue()));
            }
            else
            {
                foreach (FieldInfo f in t.GetFields(Declared).Where(x => Visible(x.IsPublic, x.IsFamily, x.IsFamilyOrAssembly)))
                    lines.Add(Access(f.IsPublic) + (f.IsLiteral ? "const " : f.IsStatic ? "static " : "") +
                              (f.IsInitOnly ? "readonly " : "") + Name(f.FieldType) + " " + f.Name +
                              (f.IsDefined(typeof(ThreadStaticAttribute), false) ? " [ThreadStatic]" : ""));
                foreach (ConstructorInfo c in t.GetConstructors(Declared).Where(x => Visible(x.IsPublic, x.IsFamily, x.IsFamilyOrAssembly)))
                    lines.Add(Access(c.IsPublic) + (c.IsStatic ? "static " : "") + ".ctor(" + Parameters(c) + ")");
                foreach (PropertyInfo p in t.GetProperties(Declared))
                {
                    MethodInfo get = p.GetGetMethod(true), set = p.GetSetMethod(true);
                    bool getVisible = get != null && Visible(get.IsPublic, get.IsFamily, get.IsFamilyOrAssembly);
                    bool setVisible = set != null && Visible(set.IsPublic, set.IsFamily, set.IsFamilyOrAssembly);
                    if (!getVisible && !setVisible) continue;
                    MethodInfo any = getVisible ? get : set;
                    lines.Add("public " + (any.IsStatic ? "static " : "") + Name(p.PropertyType) + " " + p.Name + " {" +
                              (getVisible ? " " + (get.IsPublic ? "" : "protected ") + "get;" : "") +
                              (setVisible ? " " + (set.IsPublic ? "" : "protected ") + "set;" : "") + " }");
                }
                foreach (EventInfo e in t.GetEvents(Declared))
                    lines.Add("event " + Name(e.EventHandlerType) + " " + e.Name);
                foreach (MethodInfo m in t.GetMethods(Declared).Where(x => !x.IsSpecialName && Visible(x.IsPublic, x.IsFamily, x.IsFamilyOrAssembly)))
                    lines.Add(Access(m.IsPublic) + (m.IsStatic ? "static " : "") + (m.IsAbstract ? "abstract " : m.IsVirtual && !m.IsFinal ? "virtual " : "") +
                              Name(m.ReturnType) + " " + m.Name + "(" + Parameters(m) + ")");
            }
            lines.Sort(StringComparer.Ordinal);
            foreach (string line in lines) sb.Append("  ").Append(line).Append('\n');
        }
        return sb.ToString();
    }

    private static bool Visible(bool isPublic, bool isFamily, bool isFamilyOrAssembly)
    {
        return isPublic || isFamily || isFamilyOrAssembly;
    }

    private static string Access(bool isPublic)
    {
        return isPublic ? "public " : "protected ";
    }

    private static string TypeLine(Type t)
    {
        string kind = t.IsEnum ? "enum" : t.IsValueType ? "struct" : t.IsInterface ? "interface" : "class";
        string modifiers = !t.IsValueType && !t.IsInterface ? (t.IsAbstract && t.IsSealed ? "static " : t.IsSealed ? "sealed " : t.IsAbstract ? "abstract " : "") : "";
        string bases = "";
        if (t.IsEnum) bases = " : " + Name(Enum.GetUnderlyingType(t));
        else if (!t.IsValueType && t.BaseType != null) bases = " : " + Name(t.BaseType);
        // The interfaces the type adds itself: those of System.Enum or System.Object vary with the runtime.
        Type[] inherited = t.BaseType != null ? t.BaseType.GetInterfaces() : new Type[0];
        var interfaces = t.GetInterfaces().Where(x => !inherited.Contains(x)).Select(Name)
                             .OrderBy(x => x, StringComparer.Ordinal).ToList();
        if (interfaces.Count > 0) bases += (bases.Length == 0 ? " : " : ", ") + string.Join(", ", interfaces);
        return "public " + modifiers + kind + " " + t.FullName + bases;
    }

    private static string Parameters(MethodBase m)
    {
        return string.Join(", ", m.GetParameters().Select(p => (p.IsOut ? "out " : p.ParameterType.IsByRef ? "ref " : "") +
                                                               Name(p.ParameterType) + " " + p.Name +
                                                               (p.IsOptional ? " = " + Convert.ToString(p.DefaultValue) : "")));
    }

    private static string Name(Type t)
    {
        if (t.IsByRef) return Name(t.GetElementType());
        if (t.IsArray) return Name(t.GetElementType()) + "[]";
        if (t.IsGenericType)
        {
            string name = t.GetGenericTypeDefinition().FullName;
            name = name.Substring(0, name.IndexOf('`'));
            return name + "<" + string.Join(", ", t.GetGenericArguments().Select(Name)) + ">";
        }
        return t.IsGenericParameter ? t.Name : t.FullName;
    }
}
