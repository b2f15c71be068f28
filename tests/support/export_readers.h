// The export formats read back in the tests: CSV by the strict RFC 4180
// reader, NDJSON by the strict JSON reader; text they refuse fails the test
// with the reader's message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/csv_reader.h"
#include "support/json_check.h"

namespace mvprot::test {

inline CsvTable csv_of(const std::string& text) {
    CsvTable t;
    std::string error;
    EXPECT_TRUE(parse_csv(text, &t, &error)) << error;
    return t;
}

inline std::vector<JsonValue> ndjson_of(const std::string& text) {
    std::vector<JsonValue> lines;
    std::string error;
    EXPECT_TRUE(parse_ndjson(text, &lines, &error)) << error;
    return lines;
}

}  // namespace mvprot::test
