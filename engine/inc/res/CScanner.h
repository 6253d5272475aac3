#pragma once
// The line-buffered reader under the text resource parser.
//
// The scanner pulls a stream into one growing buffer: 4,096 bytes when it
// starts, then 8,192 bytes at a time as the parser asks for them. Lines that
// the cursor has left are dropped from the front of the buffer whenever more
// room is needed and no state is saved, so an ordinary document costs about
// one line plus one block of memory however long it is.
//
// Reading never goes past the data: every byte the parser looks at comes
// through Peek, which answers 0 for any position at or past the end of the
// data, or from Here() within Available() bytes. A zero byte inside the data
// reads the same way, so it ends the input.
//
// Line ends are a line feed or the pair carriage return, line feed; a lone
// carriage return is an ordinary byte. Line numbers start at 1.

#include <bit>
#include <cstdint>
#include <cstring>

#include "dtl/vector.h"

namespace qor::vyn {
class IInputStream;
}

namespace qor::res {

class CScanner {
public:
    // A saved place: cursor, its line and the offset where that line starts.
    struct TState {
        std::uint32_t mCursor;
        std::uint32_t mLine;
        std::uint32_t mLineStart;
    };

    static constexpr unsigned int kFirstRead = 4096;
    static constexpr unsigned int kNextRead = 8192;

    CScanner();
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Frees any buffer and starts over on `stream` (not owned), reading the
    // first block. False for a null stream or one that yields no byte.
    [[nodiscard]] bool Init(vyn::IInputStream* stream);
    // Frees the buffer and forgets the stream; the saved states are dropped.
    void End();

    // Reads up to `n` more bytes after the data (asking the stream again
    // while it hands out pieces) and answers how many came; 0 once the input
    // has ended. Fewer than `n` marks the end of the input.
    unsigned int __Ensure(unsigned int n);
    // Makes sure the cursor's whole line, with its line end, is in the
    // buffer. True when it is, or when the input ended on that line.
    [[nodiscard]] bool EnsureLine() { return mCursorLine < mLinesStarted || EnsureLineSlow(); }

    // Moves the cursor `n` bytes on, counting the line ends it passes. The
    // caller has seen those bytes through Peek, so they are in the buffer.
    CScanner& operator+=(unsigned int n)
    {
        // One byte that is not a line feed, the usual step over a bracket.
        if (n == 1 && mCursor < mLength && mBuffer[mCursor] != '\n') {
            ++mCursor;
            return *this;
        }
        return Advance(n);
    }

    // The byte `k` places after the cursor, reading on as needed; 0 at or
    // past the end of the data.
    unsigned char Peek(unsigned int k = 0)
    {
        const std::uint64_t at = std::uint64_t(mCursor) + k;
        if (at < mLength) return mBuffer[at];
        return PeekSlow(k);
    }

    // Moves the cursor `n` bytes on over bytes the caller has seen through
    // Peek and knows hold no line feed (an id, a number), so no line count
    // or line start changes; cheaper than += for such runs.
    void SkipInLine(unsigned int n)
    {
        const std::uint32_t end = mCursor + n;
        mCursor = (end > mLength || end < mCursor) ? mLength : end;
    }

    // SkipBuffered(false) for the common case, inline: the blanks after a
    // token are usually one space or a line end and indentation.
    void SkipBlanks()
    {
        std::uint32_t i = mCursor;
        for (; i < mLength; ++i) {
            const unsigned char c = mBuffer[i];
            if (c == 0 || (c > 0x20 && c <= 0x7E)) break;
            if (c == '\n') {
                ++mCursorLine;
                mLineStart = i + 1;
                i = SpacesEnd(i + 1) - 1;
            }
        }
        mCursor = i;
    }

    // The end of the run of spaces buffered from `i` on, eight at a time:
    // the indentation after a line end. Spaces hold no line feed and no
    // zero, so passing them changes no count.
    std::uint32_t SpacesEnd(std::uint32_t i) const
    {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
            while (std::uint64_t(i) + 8 <= mLength) {
                std::uint64_t word;
                std::memcpy(&word, mBuffer + i, sizeof word);
                if (const std::uint64_t differ = word ^ kSpaces; differ != 0)
                    return i + static_cast<std::uint32_t>(std::countr_zero(differ)) / 8;
                i += 8;
            }
        }
        return i;
    }

    // Bytes buffered from the cursor on (each readable through Here()).
    std::uint32_t Available() const { return mLength - mCursor; }

    // Steps over one space before a plain byte (as AtPlainByte sees it), the
    // usual gap between two tokens on a line; false, with nothing moved,
    // for anything else.
    bool SkipSingleSpace()
    {
        if (mCursorLine >= mLinesStarted || std::uint64_t(mCursor) + 1 >= mLength || mBuffer[mCursor] != ' ')
            return false;
        const unsigned char c = mBuffer[mCursor + 1];
        if (c <= 0x20 || c > 0x7E || c == '/') return false;
        ++mCursor;
        return true;
    }

    // AtPlainByte, or else SkipSingleSpace, in one test of the line and the
    // buffer: the two cases a skip between tokens meets most. False, with
    // nothing moved, where both would be false, and also on the last
    // buffered byte, where the full skip answers as they would.
    bool PassPlainOrSingleSpace()
    {
        // Before the last line feed the cursor's line is whole and the next
        // byte is buffered; at or past it the byte under the cursor is the
        // line feed itself (neither case) or the line is not whole.
        if (mCursor >= mLastLineFeed) return false;
        const unsigned char c = mBuffer[mCursor];
        if (IsPlain(c)) return true;
        if (c != ' ' || !IsPlain(mBuffer[mCursor + 1])) return false;
        ++mCursor;
        return true;
    }
    static bool IsPlain(unsigned char c) { return static_cast<unsigned char>(c - 0x21) < 0x5E && c != '/'; }

    // True when the cursor's line is wholly buffered and the byte under the
    // cursor is printable, not blank and not '/': nothing there is
    // skippable, so a skip of blanks and comments would stop at once.
    bool AtPlainByte() const
    {
        // As in PassPlainOrSingleSpace: one bound stands for the line and
        // the buffer (at the last line feed itself the byte is not plain).
        if (mCursor >= mLastLineFeed) return false;
        const unsigned char c = mBuffer[mCursor];
        return c > 0x20 && c <= 0x7E && c != '/';
    }

    // The buffered bytes from the cursor on; valid until the next read
    // (Peek past the buffer, EnsureLine), which may move them.
    const unsigned char* Here() const { return mBuffer + mCursor; }

    // Moves the cursor over the bytes already in the buffer that are blank
    // (1 to 0x20 or above 0x7E) or, with `toLineEnd`, over any byte but a
    // line feed and zero; stops at the first other byte or at the end of
    // the buffer. Answers how many bytes it passed. The same as taking those
    // bytes one at a time through Peek and +=, without a call per byte.
    unsigned int SkipBuffered(bool toLineEnd);

    // The state stack. While a state is saved the buffer is never compacted,
    // so a saved cursor stays a valid offset. A stack with room takes the
    // state in line: most saves (one per typed array) go one level deep.
    [[nodiscard]] bool Push()
    {
        const std::uint32_t depth = mStates.mSize;
        if (depth >= mStates.mCapacity) return PushSlow();
        static_cast<TState*>(mStates.mData)[depth] = TState{mCursor, mCursorLine, mLineStart};
        mStates.mSize = depth + 1;
        return true;
    }
    // Goes back to the last saved state and drops it.
    void Restore();
    // Drops the last saved state and keeps the cursor where it is.
    void Drop()
    {
        if (mStates.mSize != 0) --mStates.mSize;
    }
    std::uint32_t Depth() const { return mStates.size(); }

    std::uint32_t GetLine() const { return mCursorLine; }
    // 1-based byte column of the cursor within its line.
    std::uint32_t GetColumn() const { return mCursor - mLineStart + 1; }
    std::uint32_t GetLinesStarted() const { return mLinesStarted; }
    bool IsInputEnded() const { return mEnded != 0; }
    // Bytes held now (the test of how much the buffer keeps).
    std::uint32_t GetBufferLength() const { return mLength; }

private:
    unsigned char PeekSlow(unsigned int k);
    CScanner& Advance(unsigned int n);
    [[nodiscard]] bool EnsureLineSlow();
    [[nodiscard]] bool Grow(std::uint32_t need);
    [[nodiscard]] bool PushSlow();

    vyn::IInputStream* mStream = nullptr;
    std::uint8_t mEnded = 0;
    std::uint32_t mLinesStarted = 0;
    unsigned char* mBuffer = nullptr;
    std::uint32_t mLength = 0;
    std::uint32_t mCapacity = 0;
    std::uint32_t mCursor = 0;
    std::uint32_t mCursorLine = 0;
    std::uint32_t mLineStart = 0;
    // Offset of the last line feed in the buffer, 0 when there is none (a
    // line feed at 0 has no byte before it either): every byte before it
    // lies on a line whose end is buffered.
    std::uint32_t mLastLineFeed = 0;
    dtl::vector<TState> mStates;
};

} // namespace qor::res
