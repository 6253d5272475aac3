#include "res/CScanner.h"

#include "sal/libc/libc.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/Stream.h"

#include <cstring>

namespace qor::res {

namespace {

// Counts the line feeds of n bytes, and sets last to the one found last
// (left alone when there is none).
unsigned int CountLineFeeds(const unsigned char* p, unsigned int n, const unsigned char*& last)
{
    // A line end is a line feed alone or after a carriage return: either way
    // exactly one line feed, so a pair split between two reads counts once.
    unsigned int lines = 0;
    const unsigned char* end = p + n;
    while (p < end) {
        const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!hit) break;
        ++lines;
        last = static_cast<const unsigned char*>(hit);
        p = last + 1;
    }
    return lines;
}

} // namespace

CScanner::CScanner() = default;

CScanner::~CScanner() { End(); }

bool CScanner::Init(vyn::IInputStream* stream)
{
    End();
    if (!stream) return false;
    mStream = stream;
    mCursorLine = 1;
    if (__Ensure(kFirstRead) == 0) {
        End();
        return false;
    }
    mLinesStarted += 1;
    return true;
}

void CScanner::End()
{
    vyn::mem::Free(mBuffer);
    mBuffer = nullptr;
    mStream = nullptr;
    mLength = mCapacity = 0;
    mCursor = mCursorLine = mLineStart = 0;
    mLinesStarted = 0;
    mLastLineFeed = 0;
    mEnded = 0;
    mStates.clear();
}

bool CScanner::Grow(std::uint32_t need)
{
    // Grows by doubling rather than to the exact size: a document made of
    // one long line would otherwise be copied once per block read.
    std::uint64_t capacity = mCapacity ? std::uint64_t(mCapacity) * 2 : need;
    if (capacity < need) capacity = need;
    if (capacity > 0xFFFFFFF0u) capacity = need;
    void* grown = vyn::mem::Realloc(mBuffer, static_cast<unsigned int>(capacity), vyn::mem::kDefaultCategory);
    if (!grown) return false;
    mBuffer = static_cast<unsigned char*>(grown);
    mCapacity = static_cast<std::uint32_t>(capacity);
    return true;
}

unsigned int CScanner::__Ensure(unsigned int n)
{
    if (mEnded || !mStream || n == 0) return 0;
    if (std::uint64_t(mLength) + n > 0xFFFFFFF0u) {
        // A text of 4 GiB is not a resource document; stop reading there.
        mEnded = 1;
        return 0;
    }
    if (mCapacity < mLength + n) {
        if (mStates.empty() && mLineStart > 0) {
            // Lines before the cursor's are done with: move the rest down.
            sal::MemoryMove(mBuffer, mBuffer + mLineStart, mLength - mLineStart);
            mLength -= mLineStart;
            mCursor -= mLineStart;
            // The last line feed is at or after the one before the cursor's
            // line; when it is that one, none is left to mark.
            mLastLineFeed = mLastLineFeed >= mLineStart ? mLastLineFeed - mLineStart : 0;
            mLineStart = 0;
        }
        if (mCapacity < mLength + n && !Grow(mLength + n)) {
            mEnded = 1;
            return 0;
        }
    }

    // A stream may hand its data out in pieces; only a read that brings
    // nothing ends the input.
    unsigned int got = 0;
    while (got < n) {
        const unsigned int piece = mStream->Read(mBuffer + mLength + got, n - got);
        if (piece == 0 || piece > n - got) break;
        got += piece;
    }
    const unsigned char* last = nullptr;
    mLinesStarted += CountLineFeeds(mBuffer + mLength, got, last);
    if (last) mLastLineFeed = static_cast<std::uint32_t>(last - mBuffer);
    mLength += got;
    if (mLength < mCapacity) mBuffer[mLength] = 0;
    if (got < n) mEnded = 1;
    return got;
}

bool CScanner::EnsureLineSlow()
{
    while (mCursorLine >= mLinesStarted) {
        if (__Ensure(kNextRead) == 0) return mEnded != 0;
    }
    return true;
}

unsigned char CScanner::PeekSlow(unsigned int k)
{
    // Reading may move the data down, so the place is worked out anew.
    for (;;) {
        const std::uint64_t at = std::uint64_t(mCursor) + k;
        if (at < mLength) return mBuffer[at];
        const std::uint64_t missing = at - mLength + 1;
        const unsigned int ask = missing > kNextRead ? static_cast<unsigned int>(missing) : kNextRead;
        if (__Ensure(ask) == 0) return 0;
    }
}

CScanner& CScanner::Advance(unsigned int n)
{
    std::uint32_t end = mCursor + n;
    if (end > mLength || end < mCursor) end = mLength;
    for (std::uint32_t i = mCursor; i < end; ++i) {
        if (mBuffer[i] == '\n') {
            ++mCursorLine;
            mLineStart = i + 1;
        }
    }
    mCursor = end;
    return *this;
}

unsigned int CScanner::SkipBuffered(bool toLineEnd)
{
    const std::uint32_t start = mCursor;
    if (toLineEnd) {
        std::uint32_t i = mCursor;
        while (i < mLength && mBuffer[i] != '\n' && mBuffer[i] != 0) ++i;
        mCursor = i;
    } else {
        SkipBlanks();
    }
    return mCursor - start;
}

bool CScanner::PushSlow()
{
    const TState state = {mCursor, mCursorLine, mLineStart};
    return mStates.push_back(state) != nullptr;
}

void CScanner::Restore()
{
    if (mStates.empty()) return;
    const TState state = mStates.back();
    mStates.pop_back();
    mCursor = state.mCursor;
    mCursorLine = state.mLine;
    mLineStart = state.mLineStart;
}

} // namespace qor::res
