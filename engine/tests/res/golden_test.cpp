// The binary formats byte by byte: documents and context blocks written out
// by hand from the format's description, compared with what the writers
// produce and read back by the readers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "binary_fixture.h"
#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/IOContext.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

// One id record: CRC-32 of the lower-case text plus its length, the length,
// the lower-case text and a zero byte.
CBytes& Record(CBytes& out, std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
    return out.U32(crc + std::uint32_t(text.size())).U32(std::uint32_t(text.size())).Text(text);
}

TBytes WriteBlock(const CResContext& ctx)
{
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(IOWriter(&out).SaveContext(&ctx));
    return TBytes(out.mData, out.mData + out.mSize);
}

TBytes SaveNone(const CRes& res)
{
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(SaveRes(&out, res, eCompressionNone, false));
    return TBytes(out.mData, out.mData + out.mSize);
}

} // namespace

TEST(ResGolden, OneDocument)
{
    CImage image(D({{"Name", S("ab")}, {"v", IA({1, -1})}, {"f", File("dir/x.y")}}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));

    CBytes doc;
    doc.Chars("1FDQ").Chars("ENON");
    // Context: ids name, v, f (K = 3), then the file's parts dir/, x, y.
    doc.Chars("CTX3").U32(3).U32(1).U32(0).U32(6);
    for (const char* text : {"Name", "v", "f", "dir/", "x", "y"}) Record(doc, text);
    doc.Zeros((13 + 10 + 10 + 13 + 10 + 10) & 3);
    doc.U8(3).U8(4).U8(5);
    // Data header: N = 7, A = 1, S = 1, D = 8, T = 3.
    doc.Chars("DATA").U32(7).U32(1).U32(1).U32(8).U32(3);
    doc.U32(0);                  // data pointer table
    doc.U32(0);                  // string pointer table
    doc.U32(0x30000003).U32(1);  // {3 pairs, first child 1 node on}
    doc.U32(0x60000000).U32(0);  // id name
    doc.U32(0x50000002).U32(0);  // string of 2, string entry 0
    doc.U32(0x60000000).U32(1);  // id v
    doc.U32(0x10800002).U32(0);  // int array, size 4, 2 elements, data entry 0
    doc.U32(0x60000000).U32(2);  // id f
    doc.U32(0x70000000).U32(0);  // file 0
    doc.U32(1).U32(0xFFFFFFFFu); // data area
    doc.Text("ab");              // string area
    doc.Digest();

    EXPECT_EQ(SaveNone(res), doc.b);

    vyn::CMemInputStream in(doc.b.data(), unsigned(doc.b.size()));
    CTestRes loaded;
    ASSERT_TRUE(LoadRes(&in, loaded));
    EXPECT_TRUE(loaded == res);
    const CResLock root(&loaded);
    EXPECT_STREQ(root(HStrNS("NAME")).AsChar(""), "ab");
    EXPECT_EQ(root(HStrNS("v")).AsVec2({0, 0}), GVec2<float>(1, -1));
    EXPECT_STREQ(root(HStrNS("f")).AsChar(""), "dir/x.y");
}

TEST(ResGolden, VersionZeroDocument)
{
    // No tag, an old context block, and the same image rules.
    CBytes doc;
    doc.Chars("QDF0");
    doc.Chars("CNTX").U32(2).U32(1).Text("Speed").Text("on").Text("Maps/Level.Map");
    doc.Chars("DATA").U32(5).U32(0).U32(0).U32(0).U32(0);
    doc.U32(0x30000002).U32(1);          // {2 pairs}
    doc.U32(0x60000000).U32(0);          // speed
    doc.U32(0x20000000).U32(0x40400000); // 3.0f
    doc.U32(0x60000000).U32(1);          // on
    doc.U32(0x70000000).U32(0);          // the map file
    doc.Digest();

    vyn::CMemInputStream in(doc.b.data(), unsigned(doc.b.size()));
    CTestRes res;
    ASSERT_TRUE(LoadRes(&in, res));
    const CResLock root(&res);
    EXPECT_EQ(root(HStrNS("speed")).AsFloat(0), 3.0f);
    EXPECT_EQ(root(HStrNS("ON")).AsFile(resFileId()), resFileId("maps/level.map"));
    EXPECT_EQ(res.GetContext()->mIDHnd.size(), 2u);
}

TEST(ResGolden, ContextBlocks)
{
    CResContext empty;
    EXPECT_EQ(WriteBlock(empty), CBytes().Chars("CTX3").U32(0).U32(0).U32(0).U32(0).b);

    // Records of 14 and 13 bytes: 27 in all, so 27 AND 3 = 3 zero bytes.
    CResContext two;
    ASSERT_NE(two.AddID(HStrNS("Hello")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(two.AddID(HStrNS("abcd")), qor::res::CResContext::kNoIndex);
    CBytes expected;
    expected.Chars("CTX3").U32(2).U32(0).U32(0).U32(2);
    Record(expected, "hello");
    Record(expected, "abcd");
    expected.Zeros(3);
    EXPECT_EQ(WriteBlock(two), expected.b);

    // A function whose name is an id refers to it; a new one is listed.
    CResContext fns;
    ASSERT_NE(fns.AddID(HStrNS("sin")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(fns.AddFn(FnHnd("SIN")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(fns.AddFn(FnHnd("cos")), qor::res::CResContext::kNoIndex);
    CBytes withFns;
    withFns.Chars("CTX3").U32(1).U32(0).U32(2).U32(2);
    Record(withFns, "sin");
    Record(withFns, "cos");
    withFns.Zeros((12 + 12) & 3).U8(0).U8(1);
    EXPECT_EQ(WriteBlock(fns), withFns.b);
}

TEST(ResGolden, IndexWidthFollowsTheListSize)
{
    // K ids ("d/", "n", then fillers) and one file d/n.e whose extension is
    // the only name past the ids: L = K + 1, indices 0, 1 and K.
    struct TCase {
        std::uint32_t listed;
        std::uint32_t width;
    };
    for (const TCase c : {TCase{255, 1}, TCase{256, 2}, TCase{65535, 2}, TCase{65536, 4}}) {
        SCOPED_TRACE(c.listed);
        const std::uint32_t kept = c.listed - 1;
        CResContext ctx;
        CBytes block;
        block.Chars("CTX3").U32(kept).U32(1).U32(0).U32(c.listed);
        std::uint64_t total = 0;
        for (std::uint32_t i = 0; i < kept; ++i) {
            const std::string text = i == 0 ? "d/" : i == 1 ? "n" : "k" + std::to_string(i);
            ASSERT_TRUE(ctx.mIDHnd.push_back(HStrNS(text.c_str())));
            Record(block, text);
            total += 9 + text.size();
        }
        ASSERT_NE(ctx.AddFile(resFileId("d/n.e")), qor::res::CResContext::kNoIndex);
        Record(block, "e");
        total += 10;
        block.Zeros(total & 3);
        for (std::uint32_t index : {0u, 1u, kept}) {
            if (c.width == 1)
                block.U8(std::uint8_t(index));
            else if (c.width == 2)
                block.U16(std::uint16_t(index));
            else
                block.U32(index);
        }
        EXPECT_EQ(WriteBlock(ctx), block.b);

        vyn::CMemInputStream in(block.b.data(), unsigned(block.b.size()));
        CResContext back;
        ASSERT_TRUE(IOReader(&in).LoadContext(back));
        EXPECT_EQ(back, ctx);
        EXPECT_EQ(in.mPosition, block.b.size());
    }
}

TEST(ResGolden, OlderBlocksUseOneByteIndicesUpTo256Names)
{
    // "CTX1": no function count, no padding; 256 names still fit one byte.
    CBytes block;
    block.Chars("CTX1").U32(1).U32(1).U32(256);
    for (std::uint32_t i = 0; i < 256; ++i) Record(block, "w" + std::to_string(i));
    block.U8(255).U8(0).U8(1);
    vyn::CMemInputStream in(block.b.data(), unsigned(block.b.size()));
    CResContext ctx;
    ASSERT_TRUE(IOReader(&in).LoadContext(ctx));
    EXPECT_EQ(in.mPosition, block.b.size());
    ASSERT_EQ(ctx.mIDHnd.size(), 1u) << "cut back to K";
    EXPECT_TRUE(ctx.mFnHnd.empty());
    ASSERT_EQ(ctx.mFileHnd.size(), 1u);
    EXPECT_STREQ(ctx.mFileHnd[0].GetFullText(), "w255/w0.w1");

    // "CTX2" at 257 names moves to two bytes, and reads functions.
    CBytes two;
    two.Chars("CTX2").U32(0).U32(0).U32(1).U32(257);
    for (std::uint32_t i = 0; i < 257; ++i) Record(two, "f" + std::to_string(i));
    two.U16(256);
    vyn::CMemInputStream in2(two.b.data(), unsigned(two.b.size()));
    CResContext fns;
    ASSERT_TRUE(IOReader(&in2).LoadContext(fns));
    ASSERT_EQ(fns.mFnHnd.size(), 1u);
    EXPECT_EQ(fns.mFnHnd[0], FnHnd("F256"));
    EXPECT_TRUE(fns.mIDHnd.empty());
}
