#pragma once
// MD5 digests (RFC 1321) of buffers, texts and streams. The engine uses them
// as content identities, never for security.

#include "vyn/utils/HashValue.h"

namespace qor::vyn {

class IInputStream;

// One digest context: Init (or construction), any number of AddData, AddStr
// and Add calls, then one GetHash. A finished context is not reset: reuse it
// only after Init.
class CMD5 {
public:
    CMD5() { Init(); }

    void Init();
    void AddData(const unsigned char* data, unsigned int size);

    // Adds `length` bytes of `text`. With `lowerCase` the bytes are taken as
    // far as the first NUL, the rest of the length counting as zero bytes, and
    // ASCII A-Z count as a-z, so a text digests the same in any letter case.
    // Any length is accepted.
    void AddStr(const char* text, unsigned int length, bool lowerCase);

    // Reads `size` bytes from `stream` in blocks of 1024 and adds them.
    // Returns false when the stream is null or comes back short: a full block
    // that came back short adds nothing and ends the reading, a short last
    // block adds what it returned. The digest is then not that of `size`
    // bytes, and the caller must not use it as if it were.
    [[nodiscard]] bool Add(IInputStream* stream, unsigned int size);

    // Pads, folds the last block(s) and writes the 16 digest bytes.
    void GetHash(unsigned char* out);
    void GetHash(THashValue<4>& out);

    void End() {}

private:
    void Update(const unsigned char* data, unsigned int size);
    void Transform(const unsigned char* block);

    unsigned int mCountLow;  // bits added so far, low word
    unsigned int mCountHigh; // high word
    unsigned int mState[4];
    unsigned char mBuffer[64]; // (count / 8) mod 64 bytes not yet folded in
};

// The digest of one buffer.
void ComputeMD5(const unsigned char* data, unsigned int size, THashValue<4>& out);

} // namespace qor::vyn
