/*
 * Recursive descent over one string: the cursor only moves forward, one function per grammar form
 * consumes its own text and fills the value it was handed, and the first failure ends the parse
 * with a message and a byte offset. White space is skipped between tokens, so a value function
 * starts on its first character and stops just after its last. The line-wise parser hands each
 * line to the single-value parser and puts the line number before its message.
 */
#include "json_check.h"

#include <cstdlib>

namespace mvprot::test {

const JsonValue& JsonValue::operator[](const std::string& key) const {
    static const JsonValue kNone;
    const auto it = members.find(key);
    // A missing key, or a value that is no object, gives the shared null, so lookups chain:
    // v["a"]["b"] is null when "a" is absent.
    return kind == kObject && it != members.end() ? it->second : kNone;
}

namespace {

// Keeps a reference to the text, which must outlive the reader. One reader serves one document, as
// neither cursor nor error is reset.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}

    bool document(JsonValue* v) {
        ws();
        if (!value(v, 0)) return false;
        ws();
        return i_ == s_.size() || fail("text after the value");
    }
    std::string error;

private:
    bool fail(const char* what) {
        // The first message stays, since it names the innermost cause: after a bad digit in the
        // second half of a surrogate pair, the caller's own message is dropped.
        if (error.empty()) error = std::string(what) + " at offset " + std::to_string(i_);
        return false;
    }
    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool literal(const char* word) {
        const std::string w(word);
        // compare looks at no more than what is left of the text, so a cut-off "tru" is simply
        // unequal. What follows the word is left to the caller: "truex" fails there.
        if (s_.compare(i_, w.size(), w) != 0) return fail("bad literal");
        i_ += w.size();
        return true;
    }
    bool value(JsonValue* v, int depth) {
        // The outermost value has depth 0, so 64 arrays around a number pass and 65 do not; the
        // limit bounds the recursion.
        if (depth > 64) return fail("nesting too deep");
        if (i_ >= s_.size()) return fail("value expected");
        switch (s_[i_]) {
            case '{': return object(v, depth);
            case '[': return array(v, depth);
            case '"': v->kind = JsonValue::kString; return string(&v->text);
            case 't':
                v->kind = JsonValue::kBool;
                v->boolean = true;
                return literal("true");
            case 'f': v->kind = JsonValue::kBool; return literal("false");
            case 'n': v->kind = JsonValue::kNull; return literal("null");
            default: return number(v);
        }
    }
    bool object(JsonValue* v, int depth) {
        v->kind = JsonValue::kObject;
        ++i_;
        ws();
        // Only a brace right after the opening one may close without a member; after a comma the
        // loop demands a name, which refuses {"a":1,}.
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
        for (;;) {
            ws();
            std::string key;
            if (i_ >= s_.size() || s_[i_] != '"') return fail("member name expected");
            if (!string(&key)) return false;
            if (v->members.count(key) != 0) return fail("duplicate member");
            ws();
            if (i_ >= s_.size() || s_[i_] != ':') return fail("':' expected");
            ++i_;
            ws();
            if (!value(&v->members[key], depth + 1)) return false;
            ws();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            return fail("',' or '}' expected");
        }
    }
    bool array(JsonValue* v, int depth) {
        v->kind = JsonValue::kArray;
        ++i_;
        ws();
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
        for (;;) {
            ws();
            // The element is parsed in place; the pointer stays good because nested values grow
            // their own lists, not this one.
            v->items.emplace_back();
            if (!value(&v->items.back(), depth + 1)) return false;
            ws();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            return fail("',' or ']' expected");
        }
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    bool number(JsonValue* v) {
        const std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        if (i_ >= s_.size() || !digit(s_[i_])) return fail("number expected");
        // A leading zero stands alone: for 01 the cursor stops before the 1, which the caller then
        // refuses.
        if (s_[i_] == '0')
            ++i_;
        else
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (i_ >= s_.size() || !digit(s_[i_])) return fail("digit expected after '.'");
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (i_ >= s_.size() || !digit(s_[i_])) return fail("digit expected in exponent");
            while (i_ < s_.size() && digit(s_[i_])) ++i_;
        }
        v->kind = JsonValue::kNumber;
        v->text = s_.substr(start, i_ - start);
        // The grammar is checked above because strtod alone would also take forms such as 0x10 or
        // inf. The text keeps digits that a double loses, as in 9007199254740993.
        v->number = std::strtod(v->text.c_str(), nullptr);
        return true;
    }
    // A lead byte, then six bits in each following byte: U+20AC becomes E2 82 AC. Surrogates must
    // be sorted out before the call.
    static void put_utf8(std::string* out, unsigned cp) {
        if (cp < 0x80) {
            *out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out += static_cast<char>(0xC0 | (cp >> 6));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += static_cast<char>(0xE0 | (cp >> 12));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (cp >> 18));
            *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(unsigned* cp) {
        if (i_ + 4 > s_.size()) return fail("short \\u escape");
        *cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            *cp <<= 4;
            if (digit(c))
                *cp |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                *cp |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                *cp |= static_cast<unsigned>(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }
    bool string(std::string* out) {
        ++i_;  // the opening quote
        for (;;) {
            if (i_ >= s_.size()) return fail("unterminated string");
            // Unsigned, because a byte of 0x80 or more could be negative as char and be taken for
            // a control character.
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') return ++i_, true;
            if (c < 0x20) return fail("control character in string");
            if (c != '\\') {
                *out += static_cast<char>(c);
                ++i_;
                continue;
            }
            ++i_;
            if (i_ >= s_.size()) return fail("unterminated escape");
            const char e = s_[i_++];
            switch (e) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    unsigned cp = 0;
                    if (!hex4(&cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned lo = 0;
                        if (s_.compare(i_, 2, "\\u") != 0) return fail("lone surrogate");
                        i_ += 2;
                        if (!hex4(&lo) || lo < 0xDC00 || lo > 0xDFFF) return fail("bad surrogate pair");
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                        // 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail("lone surrogate");
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return fail("bad escape");
            }
        }
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

bool parse_json(const std::string& text, JsonValue* out, std::string* error) {
    Reader r(text);
    *out = JsonValue{};
    // On failure the value keeps whatever was read up to the error.
    const bool ok = r.document(out);
    if (!ok && error != nullptr) *error = r.error;
    return ok;
}

bool parse_ndjson(const std::string& text, std::vector<JsonValue>* out, std::string* error) {
    out->clear();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Each line read adds one value, so the list's size gives the line number. An empty line
        // is an error, as it holds no value.
        const std::string line = "line " + std::to_string(out->size() + 1) + ": ";
        if (end == std::string::npos) {
            if (error != nullptr) *error = line + "no line end";
            return false;
        }
        JsonValue v;
        std::string e;
        if (!parse_json(text.substr(at, end - at), &v, &e)) {
            if (error != nullptr) *error = line + e;
            return false;
        }
        out->push_back(std::move(v));
        at = end + 1;
    }
    return true;
}

}  // namespace mvprot::test
