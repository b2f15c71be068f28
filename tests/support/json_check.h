// A small strict JSON reader for tests of the tool's JSON and NDJSON
// outputs: it accepts exactly the grammar of RFC 8259 and gives access to
// the values.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mvprot::test {

struct JsonValue {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;  // strings, decoded to UTF-8; numbers as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member `key` of an object; a null value when absent.
    const JsonValue& operator[](const std::string& key) const;
    bool has(const std::string& key) const { return kind == kObject && members.count(key) != 0; }
};

// Parses text as one JSON value with nothing but white space around it.
// Returns false and sets *error (with the offset) when it is not JSON.
bool parse_json(const std::string& text, JsonValue* out, std::string* error);

// Parses NDJSON: one JSON value per line, every line ended by "\n" (the
// last one too). Returns false and sets *error (with the line) at the first
// line that is not JSON.
bool parse_ndjson(const std::string& text, std::vector<JsonValue>* out, std::string* error);

}  // namespace mvprot::test
