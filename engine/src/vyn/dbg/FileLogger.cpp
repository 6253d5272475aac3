// The file logger and its rotated log file.
#include "vyn/dbg/FileLogger.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "sal/libc/libc.h"
#include "vyn/io/File.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/Stream.h"

namespace qor::vyn::dbg {

namespace {
char sLine[1024];
// Longest rotated copy number we name ("<name>.<n>").
constexpr unsigned int kMaxKeep = 99;
} // namespace

const char* CFileLogger::FormatLine(const TEntry& entry, const char* indent, int* length)
{
    int freeA = 0;
    int freeB = 0;
    sal::GetFreeMemory(&freeA, &freeB);
    const char* level = LogLevelToStr(entry.mLevel);
    const char* message = entry.Message();
    int written;
    if (entry.mValueKind == 1)
        written = std::snprintf(sLine, sizeof(sLine), "%s(%6ums-[%d/%d]): %s%s = %d\r\n", level, entry.mTime, freeA,
                                freeB, indent, message, entry.mValue.mInt);
    else if (entry.mValueKind == 2)
        written = std::snprintf(sLine, sizeof(sLine), "%s(%6ums-[%d/%d]): %s%s = %f\r\n", level, entry.mTime, freeA,
                                freeB, indent, message, static_cast<double>(entry.mValue.mReal));
    else
        written = std::snprintf(sLine, sizeof(sLine), "%s(%6ums-[%d/%d]): %s%s\r\n", level, entry.mTime, freeA, freeB,
                                indent, message);
    if (written < 0) written = 0;
    // A cut line still ends its line.
    if (written >= static_cast<int>(sizeof(sLine))) {
        written = static_cast<int>(sizeof(sLine)) - 1;
        sLine[written - 2] = '\r';
        sLine[written - 1] = '\n';
    }
    if (length) *length = written;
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
    if (!mFailed && !Open()) Fail("the log file cannot be opened");
}

CFileLogger::~CFileLogger() { Close(); }

bool CFileLogger::Open()
{
    io::CFileSystem* fs = io::CFileSystem::GetInstance();
    if (!fs) return false;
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
            if (mStream->Write(line, bytes) != bytes || (mFlushable && mFlushable->Flush() != 0))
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
