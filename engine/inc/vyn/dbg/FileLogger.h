#pragma once
// A logger that appends one line per entry to a log file:
//   "%s(%6ums-[%d/%d]): %s%s\r\n"  level, time, the two free-memory values,
// indentation and message (" = %d" or " = %f" before the line break for an
// entry with a value).
//
// A mask keeps only entries whose tag equals it (letter case ignored); with
// the forward flag clear, a written entry goes no further along the chain.
//
// Rotation: with a byte bound, a line that would take the file past it
// first moves the file to "<name>.1" (older copies shift up to "<name>.<keep>",
// the oldest dropped; with keep 0 the file simply starts again). Lines are
// written whole; lines down to warnings (and of unknown levels) are flushed
// at once, so a crash loses none of them. A file that cannot be opened or written is reported once
// in the log, then the logger writes nothing more.
//
// Main thread only.

#include "sal/DebugLog.h"
#include "dtl/vector.h"
#include "vyn/dbg/LogRecords.h"
#include "vyn/io/FileId.h"

namespace qor::vyn {
class IOutputStream;
namespace io {
class CFile;
}
} // namespace qor::vyn

namespace qor::vyn::dbg {

class CFileLogger : public CLogger {
public:
    // Opens `file` for appending. `mask` may be null or empty (no mask); it
    // is copied. `maxBytes` 0: the file is never rotated.
    CFileLogger(const io::CFileId& file, const char* mask, bool forward, unsigned int maxBytes = 0,
                unsigned int keep = 0);
    ~CFileLogger() override;

    CLogger* AddEntry(const TEntry& entry) override;
    CLogger* BeginBlock() override;
    CLogger* EndBlock() override;

    const io::CFileId& GetFile() const { return mFile; }
    const char* GetMask() const { return mMask.size() ? mMask.data() : nullptr; }
    bool GetForward() const { return mForward; }
    unsigned int GetMaxBytes() const { return mMaxBytes; }
    unsigned int GetKeep() const { return mKeep; }
    // Whether the file is open (false once opening or writing failed).
    bool IsOpen() const { return mStream != nullptr; }
    const char* GetIndent() const { return mIndent; }

    // The line an entry makes (without writing it), for tests and tools;
    // the text lives in a static buffer.
    static const char* FormatLine(const TEntry& entry, const char* indent, int* length);

private:
    bool Open();
    void Close();
    void Fail(const char* what);
    bool Rotate();

    io::CFileId mFile;
    char mFullName[1024] = {};
    IOutputStream* mStream = nullptr;
    io::CFile* mFlushable = nullptr; // the same stream when it can be flushed
    dtl::svector<char> mMask;        // with its terminator; empty: no mask
    bool mForward;
    bool mFailed = false;
    unsigned int mMaxBytes;
    unsigned int mKeep;
    unsigned int mBytes = 0; // bytes in the file now
    char mIndent[kIndentBuffer] = {};
};

} // namespace qor::vyn::dbg
