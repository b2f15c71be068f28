#include "cli/io/dump_input.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cli/fs/file_system.h"
#include "cli/fs/stop_signal.h"

namespace mvprot::cli {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Follows the bytes of the input as the report run splits them into its
// line table, and keeps what the decoder will see.
class Reader {
public:
    explicit Reader(DumpInput* in) : in_(in) {}

    // Takes the next bytes; false once the outcome is decided.
    bool take(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            // Past the byte-order mark, a run of plain bytes that the line
            // can still hold goes in at once, as byte by byte it would.
            if (const std::size_t k = plain_run(bytes.substr(i)); k != 0) {
                in_->text.append(bytes.data() + i, k);
                column_ += k;
                offset_ += k;
                i += k;
                continue;
            }
            if (!take_byte(bytes[i])) return false;
            ++offset_;
            ++i;
        }
        return true;
    }

    // The input's bytes taken so far.
    std::uint64_t offset() const { return offset_; }

    // False when the last bytes decided the outcome after all.
    bool finish() {
        if (!lead_.empty() && !take_plain(lead_)) return false;
        // A carriage return at the end has no line feed after it either.
        if (pending_cr_ && ++lone_crs_ > kMaxLoneCarriageReturns) return decide(InputOutcome::kCarriageReturns);
        if (pending_cr_) ++in_->lines.cr_alone;
        in_->lines.unterminated_last = column_ > 0;
        return true;
    }

private:
    // The length of the run of bytes other than NUL, CR and LF at the start
    // of bytes that split() would take one by one without deciding anything:
    // 0 while the byte-order mark is being looked for, after a CR, once all
    // lines are taken, or when the line is full.
    std::size_t plain_run(std::string_view bytes) const {
        if (offset_ < kByteOrderMark.size() || !lead_.empty() || pending_cr_) return 0;
        if (in_->lines.line_feeds == kMaxDumpLines || column_ > kMaxLineChars) return 0;
        const std::size_t most = std::min(bytes.size(), kMaxLineChars + 1 - column_);
        // Three scans of the C library's memchr (a few instructions per 16
        // or 32 bytes) instead of three comparisons a byte.
        std::size_t k = most;
        for (const char stop : {'\n', '\r', '\0'}) {
            if (const void* p = std::memchr(bytes.data(), stop, k))
                k = static_cast<std::size_t>(static_cast<const char*>(p) - bytes.data());
        }
        return k;
    }

    bool take_byte(char b) {
        // The first bytes are held back until they are seen to be, or not
        // to be, a byte-order mark.
        if (offset_ < kByteOrderMark.size() && lead_.size() == offset_ && b == kByteOrderMark[offset_]) {
            lead_ += b;
            if (lead_.size() == kByteOrderMark.size()) {
                in_->byte_order_mark = true;
                lead_.clear();
            }
            return true;
        }
        if (!lead_.empty()) {
            const std::string held = std::move(lead_);
            lead_.clear();
            if (!take_plain(held)) return false;
        }
        return take_plain(std::string_view(&b, 1));
    }

    bool take_plain(std::string_view bytes) {
        for (const char b : bytes)
            if (!split(b)) return false;
        return true;
    }

    // One byte as the report run splits it: the first byte after the last
    // line the table holds, or past a full row, decides the overflow.
    bool split(char b) {
        if (b == '\0') return decide(InputOutcome::kNulByte);
        if (in_->lines.line_feeds == kMaxDumpLines) return keep_and_decide(b, InputOutcome::kTooManyLines);
        if (column_ == kMaxLineChars + 1) return keep_and_decide(b, InputOutcome::kLineTooLong);
        if (b == '\r') {
            // The carriage return before this one had no line feed after it.
            if (pending_cr_ && ++lone_crs_ > kMaxLoneCarriageReturns) return decide(InputOutcome::kCarriageReturns);
            pending_cr_ = true;
            return true;
        }
        if (pending_cr_ && b != '\n' && ++lone_crs_ > kMaxLoneCarriageReturns)
            return decide(InputOutcome::kCarriageReturns);
        if (pending_cr_ && b != '\n') ++in_->lines.cr_alone;
        pending_cr_ = false;
        in_->text += b;
        if (b == '\n') {
            ++in_->lines.line_feeds;
            column_ = 0;
        } else {
            ++column_;
        }
        return true;
    }

    bool keep_and_decide(char b, InputOutcome outcome) {
        in_->text += b;
        if (outcome == InputOutcome::kLineTooLong) in_->lines.long_line = in_->lines.line_feeds + 1;
        return decide(outcome);
    }

    bool decide(InputOutcome outcome) {
        in_->outcome = outcome;
        if (outcome == InputOutcome::kNulByte || outcome == InputOutcome::kCarriageReturns) in_->nul_offset = offset_;
        return false;
    }

    DumpInput* in_;
    std::uint64_t offset_ = 0;
    std::size_t column_ = 0;
    bool pending_cr_ = false;
    std::uint64_t lone_crs_ = 0;
    std::string lead_;
};

void keep(DumpInput* in, std::string_view bytes, std::size_t keep_raw) {
    if (keep_raw == 0 || in->raw_cut) return;
    if (in->raw.size() + bytes.size() > keep_raw) {
        in->raw_cut = true;
        return;
    }
    in->raw.append(bytes);
}

// The most bytes the decoder can take: every line full and ended by CR LF.
// A read of this size takes a whole dump in one system call (and the next
// one sees the end); only carriage returns beyond one a line make more reads.
constexpr std::size_t kReadBound = kMaxDumpLines * (kMaxLineChars + 2) + 1;

// The read buffer, one per thread (a batch reads on several threads): too
// large for the stacks of the Windows build's threads.
thread_local char t_chunk[kReadBound];

// Reads until the end of the input or until the outcome is decided.
void read_all(const fs::Handle& h, DumpInput* in, std::size_t keep_raw) {
    Reader reader(in);
    char* const chunk = t_chunk;
    // The text never grows past the bound: one allocation for the whole dump.
    in->text.reserve(kReadBound);
    for (;;) {
        const fs::ReadResult r = fs::read_some(h, chunk, kReadBound);
        if (r.error != 0 && fs::is_interrupted(r.error) && fs::stop_signal() == 0) continue;
        if (r.error != 0) {
            in->outcome = fs::is_interrupted(r.error) ? InputOutcome::kInterrupted : InputOutcome::kUnreadable;
            in->error = r.error;
            return;
        }
        if (r.bytes == 0) break;
        // Input that keeps arriving never interrupts a read: the stop signal
        // is looked at after every one.
        if (fs::stop_signal() != 0) {
            in->outcome = InputOutcome::kInterrupted;
            return;
        }
        const std::string_view bytes(chunk, r.bytes);
        const std::uint64_t before = reader.offset();
        const bool more = reader.take(bytes);
        // The byte that decided the outcome is the last one kept.
        keep(in, more ? bytes : bytes.substr(0, static_cast<std::size_t>(reader.offset() - before) + 1), keep_raw);
        if (!more) return;
    }
    reader.finish();
}

}  // namespace

DumpInput read_dump(const std::string& path, std::size_t keep_raw) {
    DumpInput in;
    if (path == "-") {
        read_all(fs::standard_input(), &in, keep_raw);
        return in;
    }
    const fs::Opened f = fs::open_for_reading(path);
    if (!f.handle.is_open()) {
        in.outcome = fs::is_interrupted(f.error) ? InputOutcome::kInterrupted : InputOutcome::kUnreadable;
        in.error = f.error;
        return in;
    }
    read_all(f.handle, &in, keep_raw);
    return in;
}

}  // namespace mvprot::cli
