// Every format that the library hands its own formatting engine
// (c99_snprintf, shit, format_line), read from the library's sources: each
// conversion in them is one the engine serves, and each comes out as glibc's
// snprintf writes it for values across its argument's range. A format that
// a change of the decoder or the formatters adds with a conversion the
// engine does not serve fails here, instead of cutting a message short.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "UnmanagedWrap/util/util.h"
#include "support/files.h"

namespace mvprot {
namespace {

// The string literals of a C++ source, comments left out, adjacent literals
// not joined (the library's formats are single literals).
std::vector<std::string> string_literals(const std::string& src) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < src.size()) {
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (src[i] == '\'') {
            for (++i; i < src.size() && src[i] != '\''; ++i)
                if (src[i] == '\\') ++i;
            ++i;
        } else if (src[i] == '"') {
            std::string s;
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                if (src[i] == '\\') s += src[i++];
                s += src[i];
            }
            ++i;
            out.push_back(s);
        } else {
            ++i;
        }
    }
    return out;
}

// The formats of the sources that call the engine: their literals with a
// '%'. The engine's own file and the headers that declare it are left out.
std::set<std::string> library_formats() {
    static const char* const kCallers[] = {"shit(", "c99_snprintf(", "c99_vsnprintf(", "format_line("};
    const std::filesystem::path root(MVPROT_SOURCE_DIR);
    std::set<std::string> formats;
    for (const char* folder : {"UnmanagedWrap", "records", "formats", "bindings/c", "cli"}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string name = e.path().filename().string();
            if (name == "format.cpp" || name == "util.h" || name == "output.h") continue;
            const std::string src = test::read_file(e.path().string());
            bool calls = false;
            for (const char* c : kCallers) calls = calls || src.find(c) != std::string::npos;
            if (!calls) continue;
            for (const std::string& s : string_literals(src))
                if (s.find('%') != std::string::npos) formats.insert(s);
        }
    }
    return formats;
}

// The conversions of a format: '%', everything up to the letter, the letter.
std::vector<std::string> conversions(const std::string& format) {
    static const std::regex kConversion("%[^A-Za-z%]*[A-Za-z%]");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(format.begin(), format.end(), kConversion); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

TEST(FormatUses, EveryConversionTheLibraryPassesIsServed) {
    const std::set<std::string> formats = library_formats();
    // The scan finds the formats of each part: decoder messages, the
    // report's lines, the run's error line.
    for (const char* known : {"parse_prot: checksum error: %02x vs. %02x", "parse_v: dump too old: %s", "%s (%.2f)",
                              ", dH/dt = %11.6f uSv/h\\r\\n", "Error: %s\\r\\n", "Valid bytes: %u\\r\\n"})
        EXPECT_EQ(formats.count(known), 1u) << "not found in the sources: " << known;
    static const std::regex kServed("%[-0]*[0-9]*(\\.[0-9]+)?[duxXsf%]");
    for (const std::string& f : formats)
        for (const std::string& c : conversions(f))
            EXPECT_TRUE(std::regex_match(c, kServed)) << c << " in \"" << f << "\" is not served by c99_vsnprintf";
}

#if defined(__GLIBC__)
// The engine's text and result against glibc's for one conversion.
template <class T>
void expect_as_glibc(const std::string& conversion, T value) {
    const std::string format = "<" + conversion + ">";
    char mine[2048];
    char libc[2048];
    const int mine_n = c99_snprintf(mine, sizeof mine, format.c_str(), value);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int libc_n = std::snprintf(libc, sizeof libc, format.c_str(), value);
#pragma GCC diagnostic pop
    EXPECT_EQ(mine_n, libc_n) << format;
    EXPECT_STREQ(mine, libc) << format;
}

TEST(FormatUses, EachConversionTheLibraryPassesWritesWhatGlibcWrites) {
    std::set<std::string> seen;
    for (const std::string& f : library_formats())
        for (const std::string& c : conversions(f)) seen.insert(c);
    seen.erase("%%");
    ASSERT_FALSE(seen.empty());
    const std::string long_text(300, 'x');
    for (const std::string& c : seen) {
        switch (c.back()) {
            case 'd':
                for (int v : {0, 1, -1, 7, -42, 9999, INT_MAX, INT_MIN}) expect_as_glibc(c, v);
                break;
            case 'u':
            case 'x':
            case 'X':
                for (unsigned v : {0u, 1u, 9u, 10u, 15u, 16u, 255u, 256u, 0xABCDu, UINT_MAX}) expect_as_glibc(c, v);
                break;
            case 's':
                for (const char* v : {"", "a", "7.10Cb03", "parse_prot: unknown event code: 99", long_text.c_str()})
                    expect_as_glibc(c, v);
                break;
            case 'f':
                for (double v : {0.0, -0.0, 0.5, 2.01, 2.005, 38.2491, 1e-7, -1.0, 1e20, static_cast<double>(FLT_MAX),
                                 static_cast<double>(FLT_TRUE_MIN), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::nan("")})
                    expect_as_glibc(c, v);
                break;
            default: ADD_FAILURE() << "no values for " << c;
        }
    }
}
#endif

}  // namespace
}  // namespace mvprot
