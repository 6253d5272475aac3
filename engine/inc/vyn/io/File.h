#pragma once
// A file that can be read, written and positioned, opened through
// IStdFilesystem::OpenFile. The same object is passed on as either stream.

#include "vyn/io/FileId.h"
#include "vyn/io/OpenMode.h"
#include "vyn/streams/Stream.h"
#include "vyn/time/TDateTime.h"

namespace qor::vyn::io {

class CFile : public IInputStream, public IOutputStream {
public:
    ~CFile() override = default;

    // Writes out buffered data; 0 on success.
    virtual int Flush() = 0;
    virtual void SetEndOfFile() = 0;
    // 0 when the position was set. An unknown mode moves nothing and gives 0.
    virtual int Seek(long long offset, ESeekMode mode) = 0;
    // The position from the start; -1 when it cannot be told.
    virtual long long Tell() const = 0;
    // The end was reached by a read.
    virtual bool Eof() const = 0;
    // The id it was opened with.
    virtual CFileId GetFileId() const = 0;
    virtual TDateTime GetDateAccessed() const = 0;
    virtual TDateTime GetDateModified() const = 0;
    virtual TDateTime GetDateCreated() const = 0;
    // The size in bytes (0 when unknown); the position is left where it was.
    virtual long long GetSize() const = 0;
};

} // namespace qor::vyn::io
