// The line-buffered reader under the text parser: it must hand every byte
// over exactly once, count lines the same however the stream splits its
// data, keep its buffer small on ordinary documents and never read past the
// data.
#include "res/CScanner.h"

#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using qor::res::CScanner;

namespace {

// Hands its data out in pieces of at most `mPiece` bytes, as package and
// compressed streams do.
class CCountingPieceStream : public qor::vyn::IInputStream {
public:
    CCountingPieceStream(std::string data, unsigned int piece) : mData(std::move(data)), mPiece(piece) {}
    unsigned int Read(void* buffer, unsigned int count) override
    {
        const std::size_t n = std::min<std::size_t>({count, mPiece, mData.size() - mPos});
        std::memcpy(buffer, mData.data() + mPos, n);
        mPos += n;
        ++mReads;
        return static_cast<unsigned int>(n);
    }
    std::string mData;
    unsigned int mPiece;
    std::size_t mPos = 0;
    unsigned int mReads = 0;
};

// Walks the whole input through Peek and +=, checking each byte and the
// cursor's line against what the text says.
void WalkAndCheck(const std::string& text, unsigned int piece)
{
    CCountingPieceStream stream(text, piece);
    CScanner s;
    ASSERT_TRUE(s.Init(&stream));
    unsigned int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        ASSERT_EQ(s.Peek(), static_cast<unsigned char>(text[i])) << "at byte " << i << ", piece " << piece;
        ASSERT_EQ(s.GetLine(), line) << "at byte " << i;
        if (text[i] == '\n') ++line;
        s += 1;
    }
    EXPECT_EQ(s.Peek(), 0);
    EXPECT_EQ(s.Peek(1000), 0);
    EXPECT_EQ(s.GetLine(), line);
    EXPECT_TRUE(s.IsInputEnded());
}

std::string Lines(unsigned int count, const char* end)
{
    std::string text;
    for (unsigned int i = 0; i < count; ++i) {
        text += "line ";
        text += std::to_string(i);
        text += end;
    }
    return text;
}

} // namespace

TEST(TextScanner, HandsEveryByteOverWithItsLineWhateverTheReadPieces)
{
    // More than the first block and several later ones; line feeds alone, the
    // pair, lone carriage returns, and a pair that straddles the first block.
    std::string pairAtBlockEdge(CScanner::kFirstRead - 1, 'x');
    pairAtBlockEdge += "\r\nnext\r\nlast";
    const std::string texts[] = {
        Lines(900, "\n"),
        Lines(900, "\r\n"),
        Lines(300, "\r") + "tail\n",
        pairAtBlockEdge,
    };
    for (const std::string& text : texts)
        for (unsigned int piece : {1u, 7u, 1024u, 1u << 20}) WalkAndCheck(text, piece);
}

TEST(TextScanner, CountsALineEndSplitAcrossTwoReadsOnce)
{
    std::string text(CScanner::kFirstRead - 1, 'a');
    text += "\r\nb\n";
    CCountingPieceStream stream(text, 1u << 20);
    CScanner s;
    ASSERT_TRUE(s.Init(&stream));
    EXPECT_EQ(s.GetLinesStarted(), 1u); // the carriage return alone ends nothing yet
    s += CScanner::kFirstRead - 1;
    ASSERT_TRUE(s.EnsureLine());
    EXPECT_EQ(s.GetLinesStarted(), 3u);
    EXPECT_EQ(s.Peek(0), '\r');
    EXPECT_EQ(s.Peek(1), '\n');
    s += 2;
    EXPECT_EQ(s.GetLine(), 2u);
    EXPECT_EQ(s.GetColumn(), 1u);
    EXPECT_EQ(s.Peek(), 'b');
}

TEST(TextScanner, DropsFinishedLinesButNeverWhileAStateIsSaved)
{
    const std::string text = Lines(20000, "\n"); // about 200 KB of short lines
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        CScanner s;
        ASSERT_TRUE(s.Init(&in));
        while (s.Peek() != 0) {
            ASSERT_TRUE(s.EnsureLine());
            s += 1;
        }
        EXPECT_LT(s.GetBufferLength(), 3u * CScanner::kFirstRead);
    }
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        CScanner s;
        ASSERT_TRUE(s.Init(&in));
        s += 5;
        ASSERT_TRUE(s.Push());
        while (s.Peek() != 0) s += 1;
        EXPECT_EQ(s.GetBufferLength(), text.size());
        s.Restore();
        EXPECT_EQ(s.GetLine(), 1u);
        EXPECT_EQ(s.GetColumn(), 6u);
        EXPECT_EQ(s.Peek(), static_cast<unsigned char>(text[5]));
    }
}

// Saved states nest deeper than the stack's first storage: each Restore
// goes back to the place of its own save, a Drop forgets only the last one.
TEST(TextScanner, SavedStatesComeBackLastFirstAtAnyDepth)
{
    const std::string text = Lines(100, "\n");
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    CScanner s;
    ASSERT_TRUE(s.Init(&in));
    struct TPlace {
        unsigned int line, column;
        unsigned char byte;
    };
    std::vector<TPlace> saved;
    for (unsigned int i = 0; i < 40; ++i) {
        ASSERT_TRUE(s.Push());
        saved.push_back({s.GetLine(), s.GetColumn(), s.Peek()});
        s += 7;
    }
    EXPECT_EQ(s.Depth(), 40u);
    for (unsigned int i = 0; i < 5; ++i) {
        s.Drop();
        saved.pop_back();
    }
    EXPECT_EQ(s.Depth(), 35u);
    while (!saved.empty()) {
        s.Restore();
        EXPECT_EQ(s.GetLine(), saved.back().line);
        EXPECT_EQ(s.GetColumn(), saved.back().column);
        EXPECT_EQ(s.Peek(), saved.back().byte);
        saved.pop_back();
        s += 3;
    }
    EXPECT_EQ(s.Depth(), 0u);
    // With nothing saved, Restore and Drop change nothing.
    const unsigned int line = s.GetLine(), column = s.GetColumn();
    s.Restore();
    s.Drop();
    EXPECT_EQ(s.Depth(), 0u);
    EXPECT_EQ(s.GetLine(), line);
    EXPECT_EQ(s.GetColumn(), column);
}

TEST(TextScanner, RefusesNoStreamAndEmptyInputAndStopsAtAZeroByte)
{
    CScanner s;
    EXPECT_FALSE(s.Init(nullptr));
    qor::vyn::CMemInputStream empty("", 0);
    EXPECT_FALSE(s.Init(&empty));

    static const char withZero[] = {'a', 'b', '\0', 'c'};
    qor::vyn::CMemInputStream in(withZero, sizeof withZero);
    ASSERT_TRUE(s.Init(&in));
    EXPECT_EQ(s.Peek(1), 'b');
    EXPECT_EQ(s.Peek(2), 0);
    // A cursor moved past the end stops at the end of the data.
    s += 100;
    EXPECT_EQ(s.Peek(), 0);
}

// The shortcuts the parser takes over blanks and ids land where the
// byte-by-byte steps land: same cursor, line and column.
TEST(TextScanner, ShortcutStepsAgreeWithPeekAndStep)
{
    const std::string texts[] = {
        "   \t x",
        "\n\n    \r\n  y",
        " \x7F\x80\xFF z",
        "  \r q",
        "  ",
        std::string(" \0 after", 8),
        // Indentation, passed eight spaces at a time after a line end.
        "\n        x",
        "\n             \t\n   \r\n                    y",
        "\n" + std::string(21, ' ') + "\n" + std::string(16, ' '),
        "\n         " + std::string(" \0 after", 8),
    };
    for (const std::string& text : texts) {
        CCountingPieceStream a(text, 1u << 20), b(text, 1u << 20);
        CScanner fast, slow;
        ASSERT_TRUE(fast.Init(&a));
        ASSERT_TRUE(slow.Init(&b));
        fast.SkipBlanks();
        for (unsigned char c; (c = slow.Peek()) != 0 && (c <= 0x20 || c > 0x7E);) slow += 1;
        EXPECT_EQ(fast.Peek(), slow.Peek()) << text;
        EXPECT_EQ(fast.GetLine(), slow.GetLine()) << text;
        EXPECT_EQ(fast.GetColumn(), slow.GetColumn()) << text;
    }

    // The single-space step takes one space before a plain byte and nothing
    // else: not a run of blanks, a comment's slash, a line end, nor a space
    // on a line not wholly read (the last, unended line here).
    const struct {
        const char* text;
        bool steps;
    } spaces[] = {
        {" x\n", true},    {" ]\n", true},  {"  x\n", false}, {" /x\n", false},   {" \n", false},
        {" \tx\n", false}, {"x \n", false}, {"\tx\n", false}, {" \x7F\n", false}, {" x", false},
    };
    for (const auto& c : spaces) {
        CCountingPieceStream in(c.text, 1u << 20);
        CScanner sc;
        ASSERT_TRUE(sc.Init(&in));
        EXPECT_EQ(sc.SkipSingleSpace(), c.steps) << c.text;
        EXPECT_EQ(sc.GetColumn(), c.steps ? 2u : 1u) << c.text;
        EXPECT_EQ(sc.GetLine(), 1u) << c.text;
    }

    // A plain byte counts only once its line is wholly read.
    std::string text(CScanner::kFirstRead + 10, 'a');
    text[5] = '\n';
    text += '\n';
    CCountingPieceStream stream(text, 1u << 20);
    CScanner s;
    ASSERT_TRUE(s.Init(&stream));
    EXPECT_TRUE(s.AtPlainByte());
    s += 6;
    EXPECT_FALSE(s.AtPlainByte()) << "the second line runs past the first block";
    ASSERT_TRUE(s.EnsureLine());
    EXPECT_TRUE(s.AtPlainByte());

    // An in-line step stops at the end of the data.
    CCountingPieceStream shortStream("abc", 1u << 20);
    CScanner t;
    ASSERT_TRUE(t.Init(&shortStream));
    t.SkipInLine(1u << 30);
    EXPECT_EQ(t.Peek(), 0);
    EXPECT_EQ(t.GetColumn(), 4u);
}

// The one-bound tests of AtPlainByte and PassPlainOrSingleSpace against
// their meaning (the cursor's line wholly read, the bytes buffered) over
// random texts read in random pieces, so that reads, dropped lines and
// line ends at a read's edge all move the bound while the cursor walks.
TEST(TextScanner, PlainByteTestsAgreeWithTheLineAndTheBufferOverRandomTexts)
{
    const char alphabet[] = {'a', 'a', 'a', ']', ' ', ' ', '\n', '\n', '\r', '/', '\t', '\x7F', '\x80', '\0'};
    std::mt19937 rng(6);
    const auto plain = [](unsigned char c) { return c > 0x20 && c <= 0x7E && c != '/'; };
    for (int round = 0; round < 60; ++round) {
        std::string text(std::uniform_int_distribution<std::size_t>(1, 30000)(rng), 'a');
        const std::size_t kinds = round % 4 == 0 ? sizeof alphabet : sizeof alphabet - 1; // zeros now and then
        for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, kinds - 1)(rng)];
        // Long lines in some rounds, so that a line runs past a read.
        if (round % 3 == 0)
            for (char& c : text)
                if (c == '\n' && rng() % 8 != 0) c = 'a';
        CCountingPieceStream stream(text, std::uniform_int_distribution<unsigned int>(1, 9000)(rng));
        CScanner s;
        ASSERT_TRUE(s.Init(&stream));
        for (int step = 0; step < 40000 && s.Peek() != 0; ++step) {
            const bool whole = s.GetLine() < s.GetLinesStarted();
            const std::uint32_t available = s.Available();
            const unsigned char* here = s.Here();
            const bool at = whole && available >= 1 && plain(here[0]);
            const bool passes = whole && available >= 2 && (plain(here[0]) || (here[0] == ' ' && plain(here[1])));
            const bool steps = passes && !plain(here[0]);
            ASSERT_EQ(s.AtPlainByte(), at) << "round " << round << " step " << step;
            const std::uint32_t column = s.GetColumn();
            ASSERT_EQ(s.PassPlainOrSingleSpace(), passes) << "round " << round << " step " << step;
            ASSERT_EQ(s.GetColumn(), column + (steps ? 1u : 0u)) << "round " << round << " step " << step;
            switch (rng() % 8) {
            case 0: (void)s.EnsureLine(); break;
            case 1: (void)s.Peek(std::uniform_int_distribution<unsigned int>(0, 12000)(rng)); break;
            default: s += 1; break;
            }
        }
    }
}

// A dropped line followed by a read that brings no line feed (a line longer
// than a read) must leave no line feed marked: random texts bring a line
// feed with nearly every read and never show this.
TEST(TextScanner, ADroppedLineThenAReadWithoutLineFeedMarksNone)
{
    std::string text = "a\n" + std::string(20000, 'a');
    CCountingPieceStream stream(text, 100000);
    CScanner s;
    ASSERT_TRUE(s.Init(&stream));
    s += 1;
    s += 1; // over the line feed: line 2 starts at 2
    ASSERT_EQ(s.GetLine(), 2u);
    EXPECT_FALSE(s.AtPlainByte());
    (void)s.Peek(6000); // the buffer is full: line 1 is dropped, the read has no line feed
    ASSERT_EQ(s.GetColumn(), 1u);
    ASSERT_EQ(s.GetLine(), s.GetLinesStarted()) << "no line feed after the cursor";
    EXPECT_FALSE(s.AtPlainByte()) << "line 2 is not whole";
    EXPECT_FALSE(s.PassPlainOrSingleSpace()) << "line 2 is not whole";
}
