// The bindings in other languages name the event kinds themselves: the C
// constants MVPROT_EVENT_*, the C# enum DumpEventKind with its stable names,
// and Python's EVENT_KINDS. Each must be the records' table of kinds, number
// for number and name for name, so that a kind added to the table and not to
// a binding fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "mvprot/records.h"
#include "support/files.h"

namespace mvprot::test {
namespace {

std::string source(const std::string& path) {
    const std::string text = read_file(std::string(MVPROT_SOURCE_DIR) + "/" + path);
    EXPECT_FALSE(text.empty()) << path << " cannot be read";
    return text;
}

// Every match of `pattern` in `text`, as its groups.
std::vector<std::vector<std::string>> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::vector<std::string>> all;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        std::vector<std::string> groups;
        for (std::size_t i = 1; i < it->size(); ++i) groups.push_back((*it)[i].str());
        all.push_back(groups);
    }
    return all;
}

// "dose_rate_alarm" as C# names it (DoseRateAlarm) and as C (DOSE_RATE_ALARM).
std::string pascal_case(const std::string& name) {
    std::string out;
    bool up = true;
    for (const char c : name) {
        if (c == '_') {
            up = true;
            continue;
        }
        out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        up = false;
    }
    return out;
}
std::string upper_case(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

TEST(BindingEventKinds, TheCConstantsAreTheTablesKinds) {
    const auto constants = matches(source("bindings/c/mvprot.h"), R"(#define MVPROT_EVENT_(\w+) (\d+))");
    ASSERT_EQ(constants.size(), kEventKindCount);
    for (const EventKindInfo& k : kEventKinds) {
        SCOPED_TRACE(k.name);
        const std::string number = std::to_string(static_cast<int>(k.kind));
        EXPECT_EQ(std::count(constants.begin(), constants.end(), std::vector<std::string>{upper_case(k.name), number}),
                  1);
    }
}

TEST(BindingEventKinds, TheCSharpEnumAndItsNamesAreTheTablesKinds) {
    const std::string cs = source("bindings/dotnet/DumpRecords.cs");
    const std::size_t begin = cs.find("public enum DumpEventKind");
    ASSERT_NE(begin, std::string::npos);
    const std::string body = cs.substr(begin, cs.find('}', begin) - begin);
    const auto members = matches(body, R"((\w+) = (\d+),)");
    std::map<std::string, std::string> names;
    for (const auto& m : matches(cs, R"re(case DumpEventKind\.(\w+): return "(\w+)";)re")) names[m[0]] = m[1];
    ASSERT_EQ(members.size(), kEventKindCount);
    EXPECT_EQ(names.size(), kEventKindCount);
    for (std::size_t i = 0; i < kEventKindCount; ++i) {
        const EventKindInfo& k = kEventKinds[i];
        SCOPED_TRACE(k.name);
        EXPECT_EQ(members[i][0], pascal_case(k.name));
        EXPECT_EQ(members[i][1], std::to_string(static_cast<int>(k.kind)));
        EXPECT_EQ(names[members[i][0]], k.name);
    }
}

TEST(BindingEventKinds, PythonsEventKindsAreTheTablesNamesInNumberOrder) {
    const std::string py = source("bindings/python/mvprot/reports.py");
    const std::size_t begin = py.find("EVENT_KINDS = (");
    ASSERT_NE(begin, std::string::npos);
    const std::string tuple = py.substr(begin, py.find(')', begin) - begin);
    const auto names = matches(tuple, R"foo("(\w+)")foo");
    ASSERT_EQ(names.size(), kEventKindCount);
    for (std::size_t i = 0; i < kEventKindCount; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kEventKinds[i].kind), i) << "the table is in number order";
        EXPECT_EQ(names[i][0], kEventKinds[i].name);
    }
}

}  // namespace
}  // namespace mvprot::test
