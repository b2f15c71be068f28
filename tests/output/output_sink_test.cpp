// The output sink: appending report text, the full-buffer rule and the
// guard against a text without its terminator among the first 128 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UnmanagedWrap/output/output.h"

namespace mvprot {
namespace {

// The callback is a plain function without a context argument, so it finds the running test's list
// through this pointer. It is set only between SetUp and TearDown.
std::vector<std::string>* g_received = nullptr;
std::int32_t receive(const char* text) {
    // push_back makes a std::string of the text, so what was received outlives later writes to the
    // sink's buffer.
    g_received->push_back(text);
    return 0;
}

// The sink is shared by all tests, so each one starts with a reset; the list of received texts
// belongs to the fixture object and starts empty.
class OutputSinkTest : public testing::Test {
protected:
    void SetUp() override {
        g_received = &received;
        reset_output(receive, 1);
    }
    // The list goes away with the fixture object, so the pointer must not outlast it.
    void TearDown() override { g_received = nullptr; }

    // Reads up to the first zero. On a full buffer this is one character shorter than the write
    // position.
    static std::string text() { return sink().cTmpOutArr; }
    static std::uint32_t position() { return sink().TmpOutIndex; }

    // Appends 127-character pieces until the write position is at `target`.
    static void fill_to(std::size_t target) {
        // 127 characters and their zero fill the 128 bytes that an append looks at. The remainder
        // is then at most 126 characters. Keep target at or below kOutBufSize - 1, since a
        // character beyond that would be dropped.
        const std::string piece(127, 'x');
        while (position() + piece.size() <= target) AddToOutput(piece.c_str());
        const std::string rest(target - position(), 'y');
        AddToOutput(rest.c_str());
        ASSERT_EQ(position(), target);
    }

    std::vector<std::string> received;
};

// Every value is first set to something a reset must change; the report type goes from SetUp's 1
// to 3. The last byte of both buffers must be zero afterwards.
TEST_F(OutputSinkTest, ResetTakesTheRunsValuesAndClearsCounters) {
    OutputSink& o = sink();
    o.TmpOutIndex = 77;
    o.ncheckedRowCount = 5;
    o.ncheckedInterval = 600;
    reset_output(receive, 3);
    EXPECT_EQ(o.TmpOutIndex, 0u);
    EXPECT_EQ(o.ncheckedRowCount, 0);
    EXPECT_EQ(o.ncheckedInterval, 0);
    EXPECT_EQ(o.TmpOutReportType, 3);
    EXPECT_EQ(o.UsedCallback, &receive);
    EXPECT_EQ(o.cTmpOutArr[kOutBufSize - 1], '\0');
    EXPECT_EQ(o.cTmpArr[kLineBufSize - 1], '\0');
}

// 13 characters and then 14, counting the line end, put the position at 27, on the zero itself.
TEST_F(OutputSinkTest, AppendsAdvanceByTheTextLengthAndKeepTheZero) {
    AddToOutput("Dump info  : ");
    EXPECT_EQ(position(), 13u);
    AddToOutput("Version 7.10\r\n");
    EXPECT_EQ(position(), 27u);
    EXPECT_EQ(text(), "Dump info  : Version 7.10\r\n");
    EXPECT_EQ(sink().cTmpOutArr[position()], '\0');
}

// The zero is spoiled on purpose. An empty append must write it again at position 3 without moving
// on.
TEST_F(OutputSinkTest, EmptyTextStoresOnlyTheZero) {
    AddToOutput("abc");
    sink().cTmpOutArr[3] = '#';  // where the zero belongs
    AddToOutput("");
    EXPECT_EQ(position(), 3u);
    EXPECT_EQ(text(), "abc");
}

// The reset only moves the position back to 0. The shorter text hides the rest of the old one
// through its own zero at index 5.
TEST_F(OutputSinkTest, FirstAppendOfARunOverwritesTheOldText) {
    AddToOutput("an older, longer report\r\n");
    reset_output(receive, 1);
    AddToOutput("new\r\n");
    EXPECT_EQ(text(), "new\r\n");
}

TEST_F(OutputSinkTest, TextOf127CharactersIsTakenWhole) {
    const std::string line(125, 'a');
    AddToOutput((line + "\r\n").c_str());
    EXPECT_EQ(position(), 127u);
    EXPECT_EQ(text(), line + "\r\n");
}

TEST_F(OutputSinkTest, TextWithoutZeroInTheFirst128BytesIsCutThere) {
    // Leave old text behind the cut, as an earlier run would.
    const std::string old(127, 'o');
    // Four pieces leave 508 old characters, well past the cut at 128. Without a zero written at
    // the cut, text() would run on into them.
    for (int i = 0; i < 4; ++i) AddToOutput(old.c_str());
    reset_output(receive, 1);

    const std::string too_long = std::string(128, 'g') + "tail";
    AddToOutput(too_long.c_str());
    EXPECT_EQ(position(), 128u);
    EXPECT_EQ(text(), std::string(128, 'g')) << "the cut text ends at the write position";
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 1], '\0');

    // The next append starts at 128 and overwrites the zero placed there, so nothing of "tail" may
    // appear between the two.
    AddToOutput("next\r\n");
    EXPECT_EQ(text(), std::string(128, 'g') + "next\r\n");
}

TEST_F(OutputSinkTest, TextEndingOnTheLastByteBeforeTheZeroFits) {
    // Three characters from kOutBufSize - 4 end at kOutBufSize - 1, which leaves exactly the last
    // byte for the zero.
    fill_to(kOutBufSize - 4);
    AddToOutput("abc");
    EXPECT_EQ(position(), kOutBufSize - 1);
    EXPECT_EQ(std::strlen(sink().cTmpOutArr), kOutBufSize - 1);
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 2], 'c');
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 1], '\0');

    // Any further character would take the zero's place: it is dropped.
    AddToOutput("d");
    // A position equal to the buffer's size marks it as full, even though the text is one
    // character shorter.
    EXPECT_EQ(position(), kOutBufSize);
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 2], 'c');
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 1], '\0');
}

TEST_F(OutputSinkTest, AppendsNearTheEndKeepTheZeroInTheBuffer) {
    struct Case {
        std::size_t before_end;  // write position, counted back from the buffer's size
        std::size_t length;      // characters appended
    };
    const Case cases[] = {{128, 127}, {128, 126}, {127, 127}, {127, 126}, {129, 127}, {129, 1},
                          {2, 1},     {2, 2},     {1, 1},     {1, 0},     {200, 127}, {3, 127}};
    for (const Case& c : cases) {
        reset_output(receive, 1);
        fill_to(kOutBufSize - c.before_end);
        const std::size_t start = position();
        const std::string piece(c.length, 'P');
        AddToOutput(piece.c_str());
        // The last byte is kept for the zero. From size-128, 127 characters reach size-1 and fit;
        // from size-127 they would reach the size, so 126 are kept and the position jumps to
        // kOutBufSize.
        const bool fits = start + c.length <= kOutBufSize - 1;
        const std::size_t kept = fits ? c.length : kOutBufSize - 1 - start;
        const std::string what =
            "position size-" + std::to_string(c.before_end) + ", " + std::to_string(c.length) + " characters";
        EXPECT_EQ(position(), fits ? start + c.length : kOutBufSize) << what;
        EXPECT_EQ(std::strlen(sink().cTmpOutArr), start + kept) << what;
        EXPECT_EQ(std::string(sink().cTmpOutArr + start), std::string(kept, 'P')) << what;
        EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 1], '\0') << what;
    }
}

TEST_F(OutputSinkTest, FullBufferHoldsOneCharacterLessThanItsSizeAndIgnoresLaterAppends) {
    // Room for two characters and the zero, so only A and B of the five can stay.
    fill_to(kOutBufSize - 3);
    AddToOutput("ABCDE");
    EXPECT_EQ(position(), kOutBufSize);
    EXPECT_EQ(std::strlen(sink().cTmpOutArr), kOutBufSize - 1);
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 3], 'A');
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 2], 'B');
    EXPECT_EQ(sink().cTmpOutArr[kOutBufSize - 1], '\0') << "the C became the terminator";

    // The whole array is copied, so a changed byte is found wherever it lies.
    const std::vector<char> before(sink().cTmpOutArr, sink().cTmpOutArr + kOutBufSize);
    AddToOutput("later\r\n");
    // Even an empty append must be ignored here, because its zero would belong at index
    // kOutBufSize, past the end of the array.
    AddToOutput("");
    AddToOutput(std::string(127, 'z').c_str());
    EXPECT_EQ(position(), kOutBufSize);
    EXPECT_EQ(std::memcmp(before.data(), sink().cTmpOutArr, kOutBufSize), 0);

    hand_over_output();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), kOutBufSize - 1);
    EXPECT_EQ(received[0].substr(received[0].size() - 2), "AB");
}

// Appends only collect; the callback runs once, at the hand-over, with both lines in one string.
TEST_F(OutputSinkTest, HandOverPassesTheWholeBufferInOneCall) {
    AddToOutput("first\r\n");
    AddToOutput("second\r\n");
    hand_over_output();
    EXPECT_EQ(received, (std::vector<std::string>{"first\r\nsecond\r\n"}));
}

TEST(FormatLine, LongLinesAreCutTo125CharactersAndKeepTheirLineEnd) {
    struct Case {
        const char* name;
        std::size_t value_length;  // characters of the value in "%s\r\n"
        std::string expected;
    };
    const Case cases[] = {
        {"125 characters and the line end fit", 125, std::string(125, 'v') + "\r\n"},
        {"126 characters are cut to 125", 126, std::string(125, 'v') + "\r\n"},
        {"200 characters are cut to 125", 200, std::string(125, 'v') + "\r\n"},
        {"short line", 3, "vvv\r\n"},
    };
    for (const Case& c : cases) {
        const std::string value(c.value_length, 'v');
        const char* line = format_line("%s\r\n", value.c_str());
        // The line is returned in the sink's shared line buffer, so it has to be used or copied
        // before the next call overwrites it.
        EXPECT_EQ(line, sink().cTmpArr) << c.name;
        EXPECT_EQ(std::string(line), c.expected) << c.name;
    }
    // A value that ends in the middle of the line end keeps a whole one.
    const std::string v126(126, 'v');
    EXPECT_EQ(std::string(format_line("%s\r\n", v126.c_str())).size(), 127u);
}

}  // namespace
}  // namespace mvprot
