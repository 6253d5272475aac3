// The file logger and its rotated log file.
#include "vyn/dbg/FileLogger.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vyn/io/File.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/Stream.h"

namespace qor::vyn::dbg {

namespace {
char sLine[1024];
// Longest rotated copy number we name ("<name>.<n>").
constexpr unsigned int kMaxKeep = 99;
} // namespace

namespace {

// Appends to a line buffer, never past its end (one byte stays for the
// terminator).
struct TLine {
    char* mAt;
    char* mEnd;
    void Put(const char* text, std::size_t length)
    {
        const std::size_t room = static_cast<std::size_t>(mEnd - mAt);
        if (length > room) length = room;
        std::memcpy(mAt, text, length);
        mAt += length;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    // A decimal number, right-aligned in `width` characters.
    void Number(long long value, int width)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative) digits[n++] = '-';
        const int pad = width > n ? width - n : 0;
        if (mEnd - mAt < pad + n) return; // only near the buffer's end: the number is left out
        for (int i = 0; i < pad; ++i) *mAt++ = ' ';
        while (n > 0) *mAt++ = digits[--n];
    }
};

} // namespace

const char* CFileLogger::FormatLine(const TEntry& entry, const char* indent, int* length)
{
    // Laid out by hand as "%s(%6ums-[%d/%d]): %s%s" and the value: the same
    // text the printf form gives, at a fraction of its cost per line.
    int freeA = 0;
    int freeB = 0;
    LogFreeMemory(entry.mTime, freeA, freeB);
    // Two bytes stay for the line break and one for the terminator.
    TLine line{sLine, sLine + sizeof(sLine) - 3};
    line.Put(LogLevelToStr(entry.mLevel));
    line.Put("(", 1);
    line.Number(entry.mTime, 6);
    line.Put("ms-[", 4);
    line.Number(freeA, 0);
    line.Put("/", 1);
    line.Number(freeB, 0);
    line.Put("]): ", 4);
    line.Put(indent);
    line.Put(entry.Message());
    if (entry.mValueKind == 1) {
        line.Put(" = ", 3);
        line.Number(entry.mValue.mInt, 0);
    } else if (entry.mValueKind == 2) {
        char value[64];
        const int written = std::snprintf(value, sizeof(value), " = %f", static_cast<double>(entry.mValue.mReal));
        if (written > 0) line.Put(value, static_cast<std::size_t>(written) < sizeof(value) ? std::size_t(written) : 0);
    }
    line.mEnd += 2;
    line.Put("\r\n", 2);
    *line.mAt = 0;
    if (length) *length = static_cast<int>(line.mAt - sLine);
    return sLine;
}

CFileLogger::CFileLogger(const io::CFileId& file, const char* mask, bool forward, unsigned int maxBytes,
                         unsigned int keep)
    : mFile(file), mForward(forward), mMaxBytes(maxBytes), mKeep(keep > kMaxKeep ? kMaxKeep : keep)
{
    if (mask && mask[0]) {
        const std::size_t length = std::strlen(mask);
        // Without room for the mask the logger writes nothing rather than everything.
        if (mMask.reserve(static_cast<std::uint32_t>(length + 1)))
            for (std::size_t i = 0; i <= length; ++i) (void)mMask.push_back(mask[i]);
        else
            mFailed = true;
    }
    if (!mFile.GetFullName(mFullName, sizeof(mFullName))) {
        mFullName[0] = 0;
        Fail("the log file's name is too long");
        return;
    }
    // Names are interned ignoring case, so the id's text may carry the case
    // another name gave it first ("Log" for "log"). The file on disk takes
    // the lower case our file names use; the file system finds it under
    // the id whatever its case.
    char* leaf = std::strrchr(mFullName, '/');
    for (char* c = leaf ? leaf + 1 : mFullName; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    if (!mFailed && !Open()) Fail("the log file cannot be opened");
}

CFileLogger::~CFileLogger() { Close(); }

bool CFileLogger::Open()
{
    io::CFileSystem* fs = io::CFileSystem::GetInstance();
    if (!fs) return false;
    // Made under its lower-case name first, where its folder exists.
    if (std::FILE* made = std::fopen(mFullName, "ab")) std::fclose(made);
    mStream = fs->OpenOutputStream(mFile, io::OM_APPEND);
    if (!mStream) return false;
    mFlushable = dynamic_cast<io::CFile*>(mStream);
    unsigned int size = 0;
    mBytes = fs->GetFileSize(mFile, size) ? size : 0;
    return true;
}

void CFileLogger::Close()
{
    if (!mStream) return;
    io::CFileSystem* fs = io::CFileSystem::GetInstance();
    if (fs) (void)fs->Close(mStream);
    mStream = nullptr;
    mFlushable = nullptr;
}

void CFileLogger::Fail(const char* what)
{
    Close();
    if (mFailed) return;
    mFailed = true;
    // Reported once; this logger is quiet from here on, so the report goes
    // to the other loggers only.
    DoLog(__FILE__, __LINE__, eLibVyn, eLogError, "file log: %s (%s)", what, mFullName);
}

bool CFileLogger::Rotate()
{
    Close();
    char from[1040];
    char to[1040];
    if (mKeep == 0) {
        std::remove(mFullName);
    } else {
        std::snprintf(to, sizeof(to), "%s.%u", mFullName, mKeep);
        std::remove(to);
        for (unsigned int n = mKeep; n > 1; --n) {
            std::snprintf(from, sizeof(from), "%s.%u", mFullName, n - 1);
            std::snprintf(to, sizeof(to), "%s.%u", mFullName, n);
            std::rename(from, to); // a missing older copy is no fault
        }
        std::snprintf(to, sizeof(to), "%s.1", mFullName);
        if (std::rename(mFullName, to) != 0) return false;
    }
    return Open();
}

CLogger* CFileLogger::AddEntry(const TEntry& entry)
{
    if (!mMask.empty()) {
        const int maskLength = static_cast<int>(mMask.size()) - 1;
        if (entry.mTagLength != maskLength || strncasecmp(entry.mText, mMask.data(), mMask.size() - 1) != 0)
            return mNext;
    }
    int length = 0;
    const char* line = FormatLine(entry, mIndent, &length);
    if (mStream) {
        const unsigned int bytes = static_cast<unsigned int>(length);
        if (mMaxBytes > 0 && mBytes > 0 && mBytes + bytes > mMaxBytes && !Rotate())
            Fail("the log file cannot be rotated");
        if (mStream) {
            // Lines down to warnings reach the disk at once, so a crash after
            // them loses none; progress and verbose lines go with the next.
            const bool flush = entry.mLevel < 0 || entry.mLevel > eLogVerbose || entry.mLevel <= eLogWarning;
            if (mStream->Write(line, bytes) != bytes || (flush && mFlushable && mFlushable->Flush() != 0))
                Fail("the log file cannot be written");
            else
                mBytes += bytes;
        }
    }
    return mForward ? mNext : nullptr;
}

CLogger* CFileLogger::BeginBlock()
{
    IndentMore(mIndent);
    return mNext;
}

CLogger* CFileLogger::EndBlock()
{
    IndentLess(mIndent);
    return mNext;
}

} // namespace qor::vyn::dbg
