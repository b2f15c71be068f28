// Runs the tests of UnmanagedWrap.dll under .NET with xunit: one case of the
// theory for each [BindingTest] of the assembly, named by its type and method.
using System.Collections.Generic;
using System.Linq;
using Xunit;

public sealed class BindingTheory
{
    public static IEnumerable<object[]> Tests()
    {
        return BindingTest.All().Select(t => new object[] { t.Id });
    }

    [Theory]
    [MemberData(nameof(Tests))]
    public void Binding(string id)
    {
        BindingTest.All().Single(t => t.Id == id).Run();
    }

    [Fact]
    public void TheTestsAreFound()
    {
        Assert.True(BindingTest.All().Count >= 15, "the [BindingTest] methods of the assembly are found");
    }
}
