// MD5 digests: RFC 1321 vectors, texts in any letter case and streams.
#include "vyn/streams/CMD5.h"
#include "vyn/streams/MemInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qor::vyn;

namespace {

// Reads exactly 16 bytes and writes the high half of each byte first, so 0x90 becomes "90". The
// bytes must be unsigned: a negative value shifted right would index before the start of the digit
// table.
std::string Hex(const unsigned char* bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Takes the context by reference because GetHash changes it: asking the same context twice gives
// two different digests. Call this once per context, or call Init before reusing it.
std::string Digest(CMD5& md5)
{
    unsigned char out[16];
    md5.GetHash(out);
    return Hex(out);
}

std::string DigestOf(const std::string& data)
{
    CMD5 md5;
    md5.AddData(reinterpret_cast<const unsigned char*>(data.data()), unsigned(data.size()));
    return Digest(md5);
}

// Hands out its data and counts the reads it was asked for.
class CCountingStream : public IInputStream {
public:
    explicit CCountingStream(std::string data) : mData(std::move(data)) {}
    unsigned int Read(void* buffer, unsigned int count) override
    {
        // The requested count is recorded before it is cut to what is left, so mReads shows the
        // block sizes the caller chose, not the bytes delivered. At the end of the data n is 0 and
        // the read returns 0.
        mReads.push_back(count);
        const unsigned int n = std::min<unsigned int>(count, unsigned(mData.size() - mPosition));
        std::memcpy(buffer, mData.data() + mPosition, n);
        mPosition += n;
        return n;
    }
    std::string mData;
    size_t mPosition = 0;
    std::vector<unsigned int> mReads;
};

} // namespace

TEST(MD5, Rfc1321Vectors)
{
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigestOf(c.text), c.digest) << c.text;
        // The one-call ComputeMD5 must agree with the AddData and GetHash path on the same
        // vectors.
        THashValue<4> value;
        ComputeMD5(reinterpret_cast<const unsigned char*>(c.text), unsigned(std::strlen(c.text)), value);
        unsigned char bytes[16];
        value.ToBytes(bytes);
        EXPECT_EQ(Hex(bytes), c.digest) << c.text;
    }
}

TEST(MD5, HashValueWordsHoldTheDigestBytesLittleEndian)
{
    CMD5 md5;
    md5.AddData(reinterpret_cast<const unsigned char*>("abc"), 3);
    THashValue<4> value;
    md5.GetHash(value);
    EXPECT_EQ(value.mWords[0], 0x98500190u); // 90 01 50 98
    EXPECT_EQ(value.mWords[3], 0x727fe128u); // 28 e1 7f 72
}

TEST(MD5, PiecesOfAnySizeGiveTheSameDigest)
{
    std::string data;
    for (int i = 0; i < 1000; ++i) data += char(i * 7 + i / 13);
    const std::string whole = DigestOf(data);
    // The sizes sit around the 64-byte MD5 block: just below, equal to and just above it, and just
    // below two blocks. With 999 the last piece is a single byte.
    for (unsigned int piece : {1u, 3u, 63u, 64u, 65u, 127u, 999u}) {
        CMD5 md5;
        for (size_t at = 0; at < data.size(); at += piece) {
            const size_t n = std::min<size_t>(piece, data.size() - at);
            md5.AddData(reinterpret_cast<const unsigned char*>(data.data() + at), unsigned(n));
        }
        EXPECT_EQ(Digest(md5), whole) << "pieces of " << piece;
    }
    // A finished context is not reset; Init starts over.
    CMD5 md5;
    md5.AddData(reinterpret_cast<const unsigned char*>("abc"), 3);
    const std::string first = Digest(md5);
    // The second GetHash runs on an already finished context, so its result differs from the first
    // even though no data was added.
    EXPECT_NE(Digest(md5), first);
    md5.Init();
    md5.AddData(reinterpret_cast<const unsigned char*>("abc"), 3);
    EXPECT_EQ(Digest(md5), first);
}

TEST(MD5, TextsInAnyLetterCase)
{
    const std::string abc = DigestOf("abc");
    CMD5 upper, lower, exact;
    // With true as the last argument letters are folded to lower case before hashing, so "ABC"
    // hashes like "abc". With false the bytes are hashed as they stand.
    upper.AddStr("ABC", 3, true);
    lower.AddStr("abc", 3, true);
    exact.AddStr("ABC", 3, false);
    EXPECT_EQ(Digest(upper), abc);
    EXPECT_EQ(Digest(lower), abc);
    EXPECT_EQ(Digest(exact), DigestOf("ABC"));

    // A NUL inside the length ends the text; the rest counts as zero bytes.
    CMD5 padded;
    padded.AddStr("AB\0zz", 5, true);
    // The explicit length 5 is needed here, because a std::string built from the bare literal
    // would stop at the first NUL and hold only "ab".
    EXPECT_EQ(Digest(padded), DigestOf(std::string("ab\0\0\0", 5)));

    // Long texts fold too.
    std::string longUpper(3000, 'Q'), longLower(3000, 'q');
    CMD5 a, b;
    a.AddStr(longUpper.c_str(), 3000, true);
    b.AddStr(longLower.c_str(), 3000, false);
    EXPECT_EQ(Digest(a), Digest(b));
}

TEST(MD5, StreamsAreReadInBlocksAndShortReadsAreReported)
{
    std::string data(3000, 'd');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i);

    CCountingStream full(data);
    CMD5 md5;
    EXPECT_TRUE(md5.Add(&full, 3000));
    EXPECT_EQ(Digest(md5), DigestOf(data));
    // 3000 bytes are asked for as 1024 + 1024 + 952, with no further read to probe for the end.
    EXPECT_EQ(full.mReads, (std::vector<unsigned int>{1024, 1024, 952}));

    CCountingStream exact(std::string(1024, 'e'));
    CMD5 one;
    EXPECT_TRUE(one.Add(&exact, 1024));
    // A length that is an exact multiple of the block size must not cause an extra read of zero
    // bytes.
    EXPECT_EQ(exact.mReads, std::vector<unsigned int>{1024});

    // 100 bytes of 3000: the first full block comes back short and adds nothing.
    CCountingStream shortStream(data.substr(0, 100));
    CMD5 cut;
    EXPECT_FALSE(cut.Add(&shortStream, 3000));
    EXPECT_EQ(Digest(cut), DigestOf(""));

    // A short last block adds what it got, and is reported.
    CCountingStream tail(data.substr(0, 1500));
    CMD5 partial;
    // The 2000 bytes are asked for as 1024 and then 976. The stream has only 476 left for the
    // second read, so 1500 bytes are hashed and the result is false.
    EXPECT_FALSE(partial.Add(&tail, 2000));
    EXPECT_EQ(Digest(partial), DigestOf(data.substr(0, 1500)));

    CMD5 none;
    // A null stream fails only when bytes are wanted from it; a request for zero bytes succeeds.
    EXPECT_FALSE(none.Add(nullptr, 10));
    EXPECT_TRUE(none.Add(nullptr, 0));
}
