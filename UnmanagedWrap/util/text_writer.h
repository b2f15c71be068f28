// A writer over a span of bytes with its capacity, the contract of the
// report's printf-free writers (decimal.h, the timestamp text, the record
// formatters).
//
// Every store goes through reserve(n) with the number of bytes it touches
// from the position, including the bytes that a fast store writes beyond the
// text it keeps (a block of blanks of which only the first few stay, a copy
// of a whole table entry); advance(n) then moves past the n bytes that stay.
// The test build checks both against the end of the span (assert); the
// Release build checks nothing, so the writers of a line must fit their span
// by construction. Each writer states its reach.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>

namespace mvprot {

class TextWriter {
public:
    TextWriter(char* begin, std::size_t capacity) : begin_(begin), pos_(begin), end_(begin + capacity) {}

    char* begin() const { return begin_; }
    char* pos() const { return pos_; }
    std::size_t size() const { return static_cast<std::size_t>(pos_ - begin_); }
    std::size_t room() const { return static_cast<std::size_t>(end_ - pos_); }

    // The position, for a store that touches the next n bytes.
    char* reserve([[maybe_unused]] std::size_t n) const {
        assert(n <= room() && "a writer stores beyond its span");
        return pos_;
    }
    // Moves past n bytes that were stored.
    void advance(std::size_t n) {
        assert(n <= room() && "a writer moves beyond its span");
        pos_ += n;
    }

    void put(char c) {
        *reserve(1) = c;
        ++pos_;
    }
    void put(const char* text, std::size_t n) {
        std::memcpy(reserve(n), text, n);
        pos_ += n;
    }
    // A string literal without its terminator.
    template <std::size_t N>
    void put(const char (&text)[N]) {
        put(text, N - 1);
    }
    // Stores the terminator at the position and stays before it.
    void terminate() { *reserve(1) = '\0'; }

private:
    char* begin_;
    char* pos_;
    char* end_;
};

}  // namespace mvprot
