#pragma once
// The two byte-stream interfaces through which every loader and writer of the
// engine reads and writes: files, package contents, compressed streams,
// memory blocks and digests all sit behind them.

namespace qor::vyn {

class IInputStream {
public:
    virtual ~IInputStream() = default;

    // Places up to `count` bytes in `buffer` and returns how many it placed:
    // fewer than `count` at the end of the data (and, for streams whose data
    // comes in pieces, at the end of a piece); 0 when nothing is left or on
    // failure. Callers that need an exact count read again until they get 0.
    virtual unsigned int Read(void* buffer, unsigned int count) = 0;
};

class IOutputStream {
public:
    virtual ~IOutputStream() = default;

    // Takes up to `count` bytes from `buffer` and returns how many it took.
    // Anything other than `count` is a failure that the writer reports.
    virtual unsigned int Write(const void* buffer, unsigned int count) = 0;
};

} // namespace qor::vyn
