#pragma once
// Streams that digest what passes through them (MD5, as the package keys its
// contents and resource documents end in their digest). The resource saver writes a document through CMD5OutputStream
// and appends the digest, which the package then takes as the document's key.

#include "vyn/streams/Stream.h"
#include "vyn/streams/CMD5.h"
#include "vyn/utils/HashValue.h"

namespace qor::vyn {

// Reads through `mSource` (not owned) and adds exactly the bytes it returned
// to the running digest.
class CMD5InputStream : public IInputStream {
public:
    explicit CMD5InputStream(IInputStream* source) : mSource(source) {}

    // What the source returned; 0 without a source.
    unsigned int Read(void* buffer, unsigned int count) override;
    // Finishes the digest of everything read so far (once).
    void GetHash(THashValue<4>& out) { mMD5.GetHash(out); }
    void GetHash(unsigned char* out) { mMD5.GetHash(out); } // 16 bytes, stored order

    IInputStream* mSource;
    CMD5 mMD5;
};

// Adds every byte handed to it to the running digest, then writes it to
// `mTarget` (not owned). A short write by the target is reported as the
// result but stays in the digest: the writer treats it as a failure anyway.
class CMD5OutputStream : public IOutputStream {
public:
    explicit CMD5OutputStream(IOutputStream* target) : mTarget(target) {}

    // What the target's Write returned (0 without a target).
    unsigned int Write(const void* buffer, unsigned int count) override;
    void GetHash(THashValue<4>& out) { mMD5.GetHash(out); }
    void GetHash(unsigned char* out) { mMD5.GetHash(out); } // 16 bytes, stored order

    IOutputStream* mTarget;
    CMD5 mMD5;
};

// Reads through `mSource` (not owned) and ends after `mLeft` bytes: a
// package's content is handed out no further than its recorded size, even
// when its stored form decodes to more.
class CBoundedInputStream : public IInputStream {
public:
    CBoundedInputStream() = default;
    CBoundedInputStream(IInputStream* source, unsigned int size) : mSource(source), mLeft(size) {}

    // What the source returned, cut to the bytes left; 0 without a source.
    unsigned int Read(void* buffer, unsigned int count) override;

    IInputStream* mSource = nullptr;
    unsigned int mLeft = 0;
};

} // namespace qor::vyn
