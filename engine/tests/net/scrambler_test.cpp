// The payload scrambler and its key setting: the transform, the calls that
// must write nothing (and say so), and the key read from the configuration.
#include "vyn/net/msg/CEncriptaDesEncripta.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/net/msg/NetScrambleKey.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/streams/MemInputStream.h"

using qor::vyn::CEncriptaDesEncripta;

namespace {

using Bytes = std::array<std::uint8_t, 4>;

// XOR with the key is its own inverse, so one transform serves both directions. With key 0x5c the
// byte 0x12 becomes 0x4e and 0xff becomes 0xa3. A byte equal to the key becomes 0, and a zero byte
// exposes the key itself.
TEST(Scrambler, XorsEachByteAndUndoesItself)
{
    const CEncriptaDesEncripta s(0x5c);
    const Bytes in{0x00, 0x5c, 0xff, 0x12};
    Bytes out{};
    ASSERT_TRUE(s.Encripta(out.data(), 4, in.data(), 4));
    EXPECT_EQ(out, (Bytes{0x5c, 0x00, 0xa3, 0x4e}));
    // In place, and back again.
    ASSERT_TRUE(s.DesEncripta(out.data(), 4, out.data(), 4));
    EXPECT_EQ(out, in);
}

// Lengths that end in every part of the transform (whole blocks, a word,
// single bytes), between separate buffers, in place and in buffers that
// partly overlap either way; each must match XORing one byte after another
// and leave the bytes past the count alone.
TEST(Scrambler, EveryLengthAndOverlapMatchesTheByteLoop)
{
    const CEncriptaDesEncripta s(0xa7);
    struct TLayout {
        const char* name;
        std::int32_t src, dst; // offsets into one buffer
    } layouts[] = {{"separate", 0, 100}, {"in place", 10, 10}, {"dst ahead", 10, 13}, {"dst behind", 13, 10}};
    for (const TLayout& l : layouts) {
        for (std::int32_t count = 1; count <= 83; ++count) {
            std::array<std::uint8_t, 200> got{}, want{};
            // Since 37 is odd, i * 37 + 11 gives a different byte for each of the 200 positions,
            // so a byte taken from the wrong place cannot match by chance.
            for (std::size_t i = 0; i < got.size(); ++i) got[i] = want[i] = static_cast<std::uint8_t>(i * 37 + 11);
            // The reference runs forward and reads bytes it has already written when the
            // destination lies ahead. With source 10 and destination 13, byte 13 becomes byte 10 ^
            // 0xa7, then byte 16 becomes byte 13 ^ 0xa7, which is the original byte 10. A
            // transform that copied the source first would give another result and fail here.
            for (std::int32_t i = 0; i < count; ++i)
                want[std::size_t(l.dst + i)] = static_cast<std::uint8_t>(want[std::size_t(l.src + i)] ^ 0xa7);
            ASSERT_TRUE(s.Encripta(got.data() + l.dst, count, got.data() + l.src, count)) << l.name << count;
            ASSERT_EQ(got, want) << l.name << " count " << count;
        }
    }
}

TEST(Scrambler, WritesNothingAndSaysSoForCountsOutsideTheBuffer)
{
    const CEncriptaDesEncripta s(0x5c);
    const Bytes in{1, 2, 3, 4};
    struct TCase {
        const char* name;
        std::int32_t dstSize, count;
        bool nullDst;
    } cases[] = {
        {"count 0", 4, 0, false},         {"negative count", 4, -1, false}, {"count above dst", 3, 4, false},
        {"null destination", 4, 4, true}, {"one byte fits", 1, 1, false},
    };
    for (const TCase& c : cases) {
        Bytes out{9, 9, 9, 9};
        const bool ok = s.Encripta(c.nullDst ? nullptr : out.data(), c.dstSize, in.data(), c.count);
        // Only the last case has a count of 1, so it alone may write: out[0] becomes 1 ^ 0x5c and
        // out[1] keeps its 9, although the source has more bytes.
        const bool writes = c.count == 1;
        EXPECT_EQ(ok, writes) << c.name;
        EXPECT_EQ(out[0], writes ? (1 ^ 0x5c) : 9) << c.name;
        EXPECT_EQ(out[1], 9) << c.name;
    }
    // The table always passes a real source, so the null source is tried here, through the other
    // direction.
    Bytes out{9, 9, 9, 9};
    EXPECT_FALSE(s.DesEncripta(out.data(), 4, nullptr, 2));
    EXPECT_EQ(out, (Bytes{9, 9, 9, 9}));
}

// Both calls succeed, because neither side can tell that the keys differ. The two XORs combine to
// 1 ^ 2 = 3, so 'a' (0x61) is read back as 'b' (0x62).
TEST(Scrambler, PeersWithDifferentKeysReadGarbage)
{
    const Bytes in{'a', 'b', 'c', 'd'};
    Bytes wire{}, read{};
    ASSERT_TRUE(CEncriptaDesEncripta(1).Encripta(wire.data(), 4, in.data(), 4));
    ASSERT_TRUE(CEncriptaDesEncripta(2).DesEncripta(read.data(), 4, wire.data(), 4));
    EXPECT_NE(read, in);
}

class ScrambleKeySetting : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }
    // The key is shared by the whole process, so it goes back to the default lest a later test
    // inherit the last one set here.
    void TearDown() override { qor::vyn::SetNetScrambleKey(qor::vyn::kNetScrambleKeyDefault); }

    // The "Net" section of a configuration written as text.
    bool Read(const std::string& text)
    {
        // The text is parsed into an editable tree, turned into the binary form in mDoc and read
        // through a lock on its root. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        qor::res::EditRes edit;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        EXPECT_TRUE(qor::res::CTextParser::Load(&in, edit)) << text;
        EXPECT_TRUE(edit.Binarize(mDoc)) << text;
        const qor::res::CResLock root(&mDoc);
        return qor::vyn::ReadNetScrambleKey(root(qor::res::CResLock::HStrNS("Net")));
    }

    qor::res::CUnmanagedRes mDoc;
};

TEST_F(ScrambleKeySetting, ScramblersTakeTheConfiguredKeyOrTheProtocolConstant)
{
    // A missing key or section is a success that yields the default, while a value outside 0 to
    // 255 or of another type reports failure and yields the default too.
    struct TCase {
        const char* text;
        bool ok;
        std::uint8_t key;
    } cases[] = {
        {"{ .Net { .ScrambleKey 7 } }", true, 7},
        {"{ .Net { .ScrambleKey 255 } }", true, 255},
        {"{ .Net { } }", true, qor::vyn::kNetScrambleKeyDefault},
        {"{ .Other 1 }", true, qor::vyn::kNetScrambleKeyDefault},
        {"{ .Net { .ScrambleKey 256 } }", false, qor::vyn::kNetScrambleKeyDefault},
        {"{ .Net { .ScrambleKey -1 } }", false, qor::vyn::kNetScrambleKeyDefault},
        {"{ .Net { .ScrambleKey \"x\" } }", false, qor::vyn::kNetScrambleKeyDefault},
    };
    for (const TCase& c : cases) {
        // 99 is no expected result, so a case that ends with the default shows that reading
        // replaced the old key instead of leaving it.
        qor::vyn::SetNetScrambleKey(99);
        EXPECT_EQ(Read(c.text), c.ok) << c.text;
        EXPECT_EQ(qor::vyn::GetNetScrambleKey(), c.key) << c.text;
        EXPECT_EQ(CEncriptaDesEncripta().GetKey(), c.key) << c.text;
    }
}

} // namespace
