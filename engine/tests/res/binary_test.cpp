// Binary resource files: saving and loading through streams and files,
// compression, the digest, and refusal of damaged documents with the target
// resource left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "../files/TempFolder.h"
#include "binary_fixture.h"
#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/IOContext.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

// A document for the round trips: nested dictionaries and arrays, number and byte arrays, ids, a
// file, a function with a reference, and a null. The mask is five one-byte elements, so its length
// is not a multiple of four. Changing the sample moves the offsets that the damage cases work out
// from its size.
CTree Sample()
{
    return D({{"title", S("Stage One")},
              {"spawn", FA({1.5f, 0.0f, -2.0f})},
              {"mask", Bin(1, {1, 2, 3, 4, 5})},
              {"enemies", A({D({{"kind", Id("Bat")}, {"hp", U(3)}}), D({{"kind", Id("rat")}, {"hp", U(1)}})})},
              {"music", File("Sound/Theme.ogg")},
              {"script", Fn("Spawn", {I(2), RefTo(4)})},
              {"nothing", Null()}});
}

// The reference bytes that other tests compare with, damage or measure. It returns a value, so
// failures are reported with EXPECT and the caller goes on with whatever was written.
TBytes Save(const CRes& res, ECompressionType compression, bool fast = false)
{
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(SaveRes(&out, res, compression, fast));
    return TBytes(out.mData, out.mData + out.mSize);
}

// Takes the stream route into the loader. Tests that also need the in-place route call
// LoadResFromMemory on the same bytes.
bool Load(const TBytes& bytes, CRes& res)
{
    vyn::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
    return LoadRes(&in, res);
}

// Drops the last n bytes.
void Cut(TBytes& bytes, size_t n)
{
    // The count is clamped to the size, so cutting more than there is leaves an empty vector
    // instead of an iterator before the beginning.
    bytes.erase(bytes.end() - std::ptrdiff_t(n < bytes.size() ? n : bytes.size()), bytes.end());
}

// The length of a context block as the writer makes it.
size_t BlockLength(const CResContext& ctx)
{
    // Measured by writing the block, so the tests need no knowledge of how long the names are. An
    // empty context gives 20: a 4-byte tag and four 4-byte counts.
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(IOWriter(&out).SaveContext(&ctx));
    return out.mSize;
}

// The same bytes behind a stream that is not a memory block: the context
// reader takes its streaming path, which the in-place one must agree with.
class CPlainStream : public vyn::IInputStream {
public:
    CPlainStream(const void* data, unsigned size) : mIn(data, size) {}
    unsigned int Read(void* buffer, unsigned int count) override { return mIn.Read(buffer, count); }
    // Public so that a test can see how far the reader went through the wrapper.
    vyn::CMemInputStream mIn;
};

} // namespace

// Each round saves once and loads twice, from a stream and in place, and compares both results
// with the source.
TEST(ResBinary, SavedDocumentsLoadBackEqual)
{
    CImage image(Sample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));

    // The fast flag is tried with zlib only; the uncompressed save has the one variant.
    for (const auto& [compression, fast] :
         {std::pair{eCompressionNone, false}, std::pair{eCompressionZlib, false}, std::pair{eCompressionZlib, true}}) {
        SCOPED_TRACE(compression == eCompressionNone ? "NONE" : fast ? "ZLIB fast" : "ZLIB");
        const TBytes bytes = Save(res, compression, fast);
        // Over old content, and read in small pieces as a network stream would.
        CImage old(U(5));
        // Starts with the number 5 installed, so the load has to replace content and not just fill
        // an empty resource.
        CTestRes back;
        ASSERT_TRUE(old.Install(back));
        // With 3 bytes at most per read, even a 4-byte tag takes two calls. A reader that took a
        // short read for the end of the data would fail here.
        CPieceStream in(bytes, 3);
        ASSERT_TRUE(LoadRes(&in, back));
        // The reader has used up the whole document, the digest included.
        EXPECT_EQ(in.Position(), bytes.size());
        EXPECT_TRUE(back == res);
        // The resource is the only holder left, so the loader has not kept a reference of its own
        // to the new context.
        EXPECT_EQ(back.GetContext()->GetRefCount(), 1);
        const CResLock root(&back);
        // The second enemy was written with the key "kind" and the id "rat". Other letter case in
        // both finds them, as names compare without case after loading too.
        EXPECT_EQ(root(HStrNS("enemies")).ArrayVal(1)(HStrNS("KIND")).AsStrId(HStrNS()), HStrNS("Rat"));
        EXPECT_EQ(root(HStrNS("script")).GetType(), eFunction);

        // Read in place, with bytes after the digest that are never read.
        TBytes held = bytes;
        held.push_back(0x5A);
        CTestRes inPlace;
        ASSERT_TRUE(LoadResFromMemory(held.data(), unsigned(held.size()), inPlace));
        EXPECT_TRUE(inPlace == res);
    }
}

// The two bytes written first must stay in front, and the document must not depend on them. If the
// digest took them in, the last 16 bytes would differ from those of the separate save.
TEST(ResBinary, SavingIntoMemoryAppendsTheSameFile)
{
    CImage image(Sample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    vyn::CDynamicMemOutputStream out;
    ASSERT_EQ(out.Write("ab", 2), 2u);
    ASSERT_TRUE(SaveResToMemory(out, res));
    EXPECT_EQ(TBytes(out.mData + 2, out.mData + out.mSize), Save(res, eCompressionNone));
}

TEST(ResBinary, UncompressedLayout)
{
    CImage image(Sample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    const TBytes bytes = Save(res, eCompressionNone);
    const size_t context = BlockLength(*res.GetContext());
    // The parts in file order: 8 bytes of magic and compression tag, the context block, the
    // 24-byte data header (a tag and five counts), the node image, and the 16-byte MD5.
    EXPECT_EQ(bytes.size(), 8 + context + 24 + res.GetCounts().BlockSize() + 16);
    // Each four-letter tag stands in the file with its bytes reversed: "QDF1" is written as "1FDQ"
    // and "NONE" as "ENON".
    EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 8), CBytes().Chars("1FDQENON").b);

    const TBytes zipped = Save(res, eCompressionZlib);
    // The first 8 bytes stay readable with zlib as well, since a reader needs the tag before it
    // can choose how to unpack the rest.
    EXPECT_EQ(TBytes(zipped.begin(), zipped.begin() + 8), CBytes().Chars("1FDQBILZ").b);
}

TEST(ResBinary, ArrayOffsetsAreRelativeToTheDataArea)
{
    // Two arrays: contents at offsets 0 and 8 of the data area.
    CImage image(A({IA({10, 20}), IA({30})}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    CTestRes back;
    ASSERT_TRUE(Load(Save(res, eCompressionNone), back));
    // The loaded table holds offsets and not addresses, so the saved bytes do not depend on where
    // the block lay. The first array has two 4-byte numbers, which puts the second at 2 * 4 = 8.
    EXPECT_EQ(back.GetDataTable()[0], 0u);
    EXPECT_EQ(back.GetDataTable()[1], 8u);
    EXPECT_EQ(back.GetArrayData(1, 4), back.GetDataArea() + 8);
    EXPECT_EQ(CResLock(&back).ArrayVal(1).AsInt(0), 30);
}

// Every case damages a fresh copy and tries both load routes on a resource that already holds a
// text.
TEST(ResBinary, DamagedDocumentsLeaveTheResourceUnchanged)
{
    CImage image(Sample());
    CTestRes source;
    ASSERT_TRUE(image.Install(source));
    const TBytes plain = Save(source, eCompressionNone);
    const TBytes zipped = Save(source, eCompressionZlib);
    const size_t context = BlockLength(*source.GetContext());
    // Offsets in the uncompressed document. The data header starts after the 8 header bytes and
    // the context; its tag is at +0 and its five counts at +4, +8, +12, +16 and +20, so the image
    // begins at +24.
    const size_t dataHeader = 8 + context;
    const size_t image0 = dataHeader + 24;

    struct TCase {
        const char* name;
        // A reference to the shared document. The damage must therefore be done to a copy, or one
        // case would spoil the next.
        const TBytes& from;
        std::function<void(TBytes&)> damage;
    };
    // The digest is the last 16 bytes of the uncompressed document, so cutting 17 also takes one
    // byte of the image and cutting 16 leaves the image whole with no digest. Setting byte 3 of
    // the little-endian node count to 1 claims 2^24 = 16,777,216 nodes more, at 8 bytes each, than
    // the stream can supply.
    const TCase cases[] = {
        {"empty", plain, [](TBytes& b) { b.clear(); }},
        {"unknown magic", plain, [](TBytes& b) { b[0] = 'X'; }},
        {"short tag", plain, [](TBytes& b) { b.resize(6); }},
        {"LZMA", plain, [](TBytes& b) { std::memcpy(b.data() + 4, "AMZL", 4); }},
        {"unknown tag", plain, [](TBytes& b) { std::memcpy(b.data() + 4, "ENOM", 4); }},
        {"zlib data under NONE", zipped, [](TBytes& b) { std::memcpy(b.data() + 4, "ENON", 4); }},
        {"bad context tag", plain, [](TBytes& b) { b[8] = 'X'; }},
        {"bad data tag", plain, [=](TBytes& b) { b[dataHeader] = 'X'; }},
        {"image one byte short", plain, [](TBytes& b) { Cut(b, 17); }},
        {"ends after the image", plain, [](TBytes& b) { Cut(b, 16); }},
        {"digest altered", plain, [](TBytes& b) { b.back() ^= 0x40; }},
        {"image byte altered", plain, [=](TBytes& b) { b[image0 + 9] ^= 1; }},
        {"zlib digest altered", zipped, [](TBytes& b) { b[b.size() - 3] ^= 1; }},
        {"zlib stream cut", zipped, [](TBytes& b) { Cut(b, 20); }},
        {"zlib stream damaged", zipped, [](TBytes& b) { b[b.size() / 2] ^= 0x55; }},
        {"node count zero", plain, [=](TBytes& b) { std::memset(b.data() + dataHeader + 4, 0, 4); }},
        {"image larger than any load", plain, [=](TBytes& b) { std::memset(b.data() + dataHeader + 16, 0xFF, 4); }},
        {"counts claim more than the stream holds", plain,
         [=](TBytes& b) { b[dataHeader + 4 + 3] = 0x01; }}, // N + 2^24
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes bytes = c.from;
        c.damage(bytes);
        CImage keep(S("previous"));
        CTestRes res;
        ASSERT_TRUE(keep.Install(res));
        // Kept as an address so that the checks below can tell the old block from an equal copy of
        // it.
        const void* block = res.GetBlock();
        EXPECT_FALSE(Load(bytes, res));
        EXPECT_FALSE(LoadResFromMemory(bytes.data(), unsigned(bytes.size()), res)) << "read in place";
        // Block and context must be the very same objects after both refusals. The text is read as
        // well, because an unchanged address alone would not show that the contents were left
        // alone.
        EXPECT_EQ(res.GetBlock(), block);
        EXPECT_EQ(res.GetContext(), keep.context);
        EXPECT_STREQ(CResLock(&res).AsChar(""), "previous");
    }
}

// Hand-written documents, so that a bad node can come with a digest that matches it.
TEST(ResBinary, NodesThatBreakTheRulesAreRefusedEvenWithAValidDigest)
{
    // A reference to itself, written with a correct digest: the image check
    // refuses it, not the digest.
    CImage image(A({U(1), U(2)}));
    image.nodes[2] = CResData(eRef, 0, 0, 0);
    const TBytes block = image.Bytes();
    CBytes doc;
    // A context with all four counts zero is legal: 20 bytes and no names. The data header then
    // counts 3 nodes and nothing else, so the image is 3 * 8 = 24 bytes.
    doc.Chars("1FDQENON").Chars("CTX3").U32(0).U32(0).U32(0).U32(0);
    doc.Chars("DATA").U32(3).U32(0).U32(0).U32(0).U32(0).Bytes(block).Digest();
    CTestRes res;
    EXPECT_FALSE(Load(doc.b, res));
    // The resource had no data before the load and must have none after the refusal.
    EXPECT_FALSE(res.HasData());

    // The same document with an ordinary number in that place loads. This shows that the refusal
    // above came from the node and not from a mistake in the hand-written header or counts.
    image.nodes[2] = CResData(eUnsigned, 0, 0, 2);
    CBytes fine;
    fine.Chars("1FDQENON").Chars("CTX3").U32(0).U32(0).U32(0).U32(0);
    fine.Chars("DATA").U32(3).U32(0).U32(0).U32(0).U32(0).Bytes(image.Bytes()).Digest();
    EXPECT_TRUE(Load(fine.b, res));
}

TEST(ResBinary, LoadIsRefusedWhileLocksAreLive)
{
    CImage image(Sample());
    CTestRes source;
    ASSERT_TRUE(image.Install(source));
    const TBytes bytes = Save(source, eCompressionNone);
    CImage keep(U(9));
    CTestRes res;
    ASSERT_TRUE(keep.Install(res));
    // Has to stay in scope through both loads, as it is the live lock that makes them fail. The
    // documents themselves are sound.
    const CResLock held(&res);
    EXPECT_FALSE(Load(bytes, res));
    EXPECT_FALSE(LoadResFromMemory(bytes.data(), unsigned(bytes.size()), res));
    // Reads through the old lock after the refusals. A load that had replaced the data under it
    // would show here.
    EXPECT_EQ(held.AsInt(0), 9);
}

TEST(ResBinary, SaveFailures)
{
    CImage image(Sample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));

    // A resource without data cannot be saved, whichever compression is asked for.
    CTestRes empty;
    CLimitedOutput out;
    EXPECT_FALSE(SaveRes(&out, empty, eCompressionNone, false));
    EXPECT_FALSE(SaveRes(&out, empty, eCompressionZlib, false));

    // LZMA is known but not written: false after the 8 header bytes.
    CLimitedOutput lzma;
    // The tag goes out before the compression is refused, so a failed save can leave bytes in the
    // stream. Callers cannot take false to mean that nothing was written.
    EXPECT_FALSE(SaveRes(&lzma, res, eCompressionLzma, false));
    EXPECT_EQ(lzma.mData, CBytes().Chars("1FDQAMZL").b);

    // A stream that fails anywhere, the digest included, fails the save.
    for (ECompressionType compression : {eCompressionNone, eCompressionZlib}) {
        const size_t full = Save(res, compression).size();
        // The limits stop the save in different parts: before the first byte, inside the
        // compression tag (bytes 4 to 7), past the header, 20 bytes before the end, and at the
        // very last byte. CLimitedOutput reports the failure only by returning a smaller count
        // than it was given, so the writer must compare every count.
        for (size_t limit : {size_t(0), size_t(5), size_t(40), full - 20, full - 1}) {
            SCOPED_TRACE(limit);
            CLimitedOutput shortOut(limit);
            EXPECT_FALSE(SaveRes(&shortOut, res, compression, false));
        }
        // The other side of the limit: with room for exactly the full size the save succeeds, so
        // the failures above come from the missing bytes alone.
        CLimitedOutput exact(full);
        EXPECT_TRUE(SaveRes(&exact, res, compression, false));
    }

    // An id that no reader would accept is not written.
    CImage longId(Id(std::string(1024, 'x')));
    CTestRes tooLong;
    ASSERT_TRUE(longId.Install(tooLong));
    CLimitedOutput refused;
    EXPECT_FALSE(SaveRes(&refused, tooLong, eCompressionNone, false));
}

// Points the engine's file system at a new temporary folder for each test. The file system is a
// single shared instance, so its working folder has to be put back or later tests would run in the
// wrong place.
class ResBinaryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.Ok());
        mFs = vyn::io::CFileSystem::GetInstance();
        // Must be read before Init, which replaces the working folder.
        mSaved = mFs->GetWorkingFolder();
        EXPECT_TRUE(mFs->Init(vyn::io::CPath(mTemp.Path().c_str(), true)));
    }
    // Runs before the members are destroyed, so the file system has left the temporary folder by
    // the time mTemp goes away.
    void TearDown() override { EXPECT_TRUE(mFs->Init(mSaved)); }

    CTempFolder mTemp;
    vyn::io::CFileSystem* mFs = nullptr;
    vyn::io::CPath mSaved;
};

TEST_F(ResBinaryFiles, LoadOpensTheLowerCaseName)
{
    CImage image(Sample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    EXPECT_TRUE(mFs->CreatePath(vyn::io::CPath((mTemp.Path() + "levels/").c_str(), true)));
    // Saved under a lower-case name on purpose: that is the name the load below will open.
    ASSERT_TRUE(
        SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId("levels/one.res"), res, eCompressionZlib, false));
    // Read straight from the disk, which shows that the file is really there and not just known to
    // the engine's file system.
    EXPECT_FALSE(CTempFolder::Read(mTemp / "levels/one.res").empty());

    CTestRes back;
    // The id is spelled differently from the file. Where file names are case-sensitive, this finds
    // it only because the load turns the name to lower case.
    ASSERT_TRUE(LoadRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId("Levels/ONE.Res"), back));
    EXPECT_TRUE(back == res);

    // A file that does not exist and an id without a name both fail, and the resource keeps what
    // the earlier load put there.
    EXPECT_FALSE(LoadRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId("levels/two.res"), back));
    EXPECT_FALSE(LoadRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(), back));
    EXPECT_TRUE(back == res);
}

TEST_F(ResBinaryFiles, SaveKeepsItsLetterCaseAndNeverReplacesAFileWithNothing)
{
    CImage image(Sample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    ASSERT_TRUE(
        SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId("Saved.RES"), res, eCompressionNone, false));
    // Checked on the disk by its exact spelling. LoadRes would ask for a lower-case name, which is
    // a different file where case counts.
    const std::string saved = CTempFolder::Read(mTemp / "Saved.RES");
    ASSERT_FALSE(saved.empty());

    CTestRes empty;
    // Aims an empty resource at the file just written. The refusal has to come before the file is
    // opened for writing, as opening would already have emptied it.
    EXPECT_FALSE(
        SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId("Saved.RES"), empty, eCompressionNone, false));
    EXPECT_EQ(CTempFolder::Read(mTemp / "Saved.RES"), saved);
}

TEST_F(ResBinaryFiles, LargePayloadsGoStraightToTheFileUncompressed)
{
    // A payload of exactly 32 MiB with the 8 header bytes: an empty context
    // block (20 bytes), the data header (24), one data pointer and one node
    // (12) and a binary array of 32-byte elements.
    const std::uint32_t dataSize = 0x2000000 - 8 - 20 - 24 - 12;
    const TResCounts counts{1, 1, 0, dataSize, 0};
    // Allocated with the engine's allocator because the block is handed to SetData; the test does
    // not free it.
    auto* block =
        static_cast<unsigned char*>(vyn::mem::Alloc(unsigned(counts.BlockSize()), vyn::mem::kDefaultCategory));
    ASSERT_TRUE(block);
    const CResData node(eArray, 32, dataSize / 32, 0);
    // Fills the 12 bytes in front of the data: the data pointer, whose offset 0 means the start of
    // the data area, then the 8-byte node at offset 4. The data follows at 12.
    std::memset(block, 0, 4);
    std::memcpy(block + 4, &node, 8);
    std::memset(block + 12, 0x5A, dataSize);
    CResContext* ctx = CResContext::Create();
    CTestRes res;
    ASSERT_TRUE(res.SetData(ctx, block, counts));
    // Confirms the 20 bytes that the size above was worked out with.
    ASSERT_EQ(BlockLength(*ctx), 20u);

    // Asks for zlib, yet the header read below says NONE: at this size the save drops the
    // compression. The file length proves it too, being the full payload and the 16-byte digest.
    ASSERT_TRUE(SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId("big.res"), res, eCompressionZlib, true));
    // Opened at its end, so tellg gives the length. The seek back to 0 is needed before the header
    // can be read.
    std::ifstream file(mTemp / "big.res", std::ios::binary | std::ios::ate);
    EXPECT_EQ(size_t(file.tellg()), 0x2000000u + 16);
    char header[8];
    file.seekg(0);
    file.read(header, 8);
    EXPECT_EQ(std::string(header, 8), "1FDQENON");
}

// Contexts saved on their own, with the same kind of 8-byte header in front as a whole resource
// but no node image.
TEST(ResContextFile, RoundTripsAndRefusals)
{
    CResContext ctx;
    // One entry in each of the three tables, so the comparison after loading covers ids, files and
    // functions.
    ASSERT_NE(ctx.AddID(HStrNS("Alpha")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(ctx.AddFile(resFileId("tex/Alpha.png")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(ctx.AddFn(FnHnd("mix")), qor::res::CResContext::kNoIndex);
    for (ECompressionType compression : {eCompressionNone, eCompressionZlib}) {
        CLimitedOutput out;
        ASSERT_TRUE(SaveContext(&out, ctx, compression, false));
        vyn::CMemInputStream in(out.mData.data(), unsigned(out.mData.size()));
        CResContext back;
        ASSERT_TRUE(LoadContext(&in, back));
        EXPECT_EQ(back, ctx);
    }

    CLimitedOutput lzma;
    // As with whole resources, the 8 header bytes are written before LZMA is refused. Loading that
    // header back must be refused as well.
    EXPECT_FALSE(SaveContext(&lzma, ctx, eCompressionLzma, false));
    EXPECT_EQ(lzma.mData.size(), 8u);
    vyn::CMemInputStream lzmaIn(lzma.mData.data(), unsigned(lzma.mData.size()));
    CResContext none;
    EXPECT_FALSE(LoadContext(&lzmaIn, none));

    // Any other first word is a version-0 header: no tag, no compression.
    CBytes old;
    // The context block follows the first word directly. Its counts are one id and no file, and
    // the text has a zero byte at its end but no length in front.
    old.U32(0x12345678).Chars("CNTX").U32(1).U32(0).Text("Legacy");
    vyn::CMemInputStream oldIn(old.b.data(), unsigned(old.b.size()));
    CResContext legacy;
    ASSERT_TRUE(LoadContext(&oldIn, legacy));
    // Index 0 is the first id; a name that was not found would give -1.
    EXPECT_EQ(legacy.FindID(HStrNS("legacy")), 0);
}

TEST(ResContextBlock, DamagedBlocksFail)
{
    // One name record: a word left 0 here, the length without the terminator, the text and its
    // zero byte. It takes 9 bytes more than the text, so "a" makes 10.
    auto record = [](CBytes& b, const std::string& text) { b.U32(0).U32(std::uint32_t(text.size())).Text(text); };
    struct TCase {
        const char* name;
        CBytes bytes;
    };
    std::vector<TCase> cases;
    cases.push_back({"unknown tag", CBytes().Chars("CTX9").U32(0).U32(0).U32(0).U32(0)});
    // CTX3 has four counts after the tag: ids kept, files, functions and names listed. Two of them
    // are missing here.
    cases.push_back({"short header", CBytes().Chars("CTX3").U32(0).U32(0)});
    {
        CBytes b;
        b.Chars("CTX3").U32(0).U32(0).U32(0).U32(1).U32(0).U32(1024).Zeros(1025);
        cases.push_back({"id of 1024 characters", b});
    }
    {
        CBytes b;
        // Two ids are to be kept from a list of one name.
        b.Chars("CTX3").U32(2).U32(0).U32(0).U32(1);
        record(b, "a");
        b.Zeros(2);
        cases.push_back({"more ids kept than listed", b});
    }
    {
        CBytes b;
        b.Chars("CTX3").U32(1).U32(1).U32(0).U32(1);
        record(b, "a");
        // The names are followed by as many zero bytes as their total length leaves over when
        // divided by four, here 10 & 3 = 2. A file then takes three one-byte indices into the
        // names, and the last of these is 1 where only 0 exists.
        b.Zeros(2).U8(0).U8(0).U8(1);
        cases.push_back({"file index past the list", b});
    }
    {
        CBytes b;
        // A CTX2 block goes from the names straight to the indices, with no zero bytes between.
        // Index 3 points past the single name.
        b.Chars("CTX2").U32(1).U32(0).U32(1).U32(1);
        record(b, "a");
        b.U8(3);
        cases.push_back({"function index past the list", b});
    }
    {
        CBytes b;
        // Announces two names and ends after the first.
        b.Chars("CTX3").U32(1).U32(0).U32(0).U32(2);
        record(b, "a");
        cases.push_back({"fewer records than listed", b});
    }
    {
        CBytes b;
        // CTX1 has three counts and none for functions. The file has only two of its three indices
        // before the stream ends.
        b.Chars("CTX1").U32(1).U32(1).U32(1);
        record(b, "a");
        b.U8(0).U8(0);
        cases.push_back({"short file triple", b});
    }
    {
        CBytes b;
        // The length says 3, but a C string would stop after "a". Written piece by piece because
        // Chars itself stops at the first zero byte.
        b.Chars("CTX3").U32(1).U32(0).U32(0).U32(1).U32(0).U32(3).Chars("a").U8(0).Chars("b").U8(0).Zeros(4);
        cases.push_back({"id with a zero inside", b});
    }
    // Version-0 texts have no length, so only the zero byte ends them. In this case the stream
    // runs out first.
    cases.push_back({"version-0 text without its end", CBytes().Chars("CNTX").U32(1).U32(0).Chars("abc")});
    cases.push_back(
        {"version-0 text past 1023 bytes", CBytes().Chars("CNTX").U32(1).U32(0).Text(std::string(1024, 'z'))});
    cases.push_back({"version-0 count past the texts", CBytes().Chars("CNTX").U32(2).U32(0).Text("one")});

    // Both routes through the context reader must refuse the same blocks, each starting from its
    // own empty context.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::CMemInputStream in(c.bytes.b.data(), unsigned(c.bytes.b.size()));
        CResContext ctx;
        EXPECT_FALSE(IOReader(&in).LoadContext(ctx));
        CPlainStream plain(c.bytes.b.data(), unsigned(c.bytes.b.size()));
        CResContext streamed;
        EXPECT_FALSE(IOReader(&plain).LoadContext(streamed));
    }

    // K below L: the names after the ids serve the files only.
    CBytes cut;
    // Keeps 1 id of 3 names. Each record is 9 + 4 = 13 bytes, 39 in all, so 39 & 3 = 3 zero bytes
    // follow; the number is the remainder itself and not what would round the length up. The
    // file's indices 1, 2, 0 pick "only" as path, "file" as name and "keep" as extension, so a
    // file may share a name with an id.
    cut.Chars("CTX3").U32(1).U32(1).U32(0).U32(3);
    record(cut, "keep");
    record(cut, "only");
    record(cut, "file");
    cut.Zeros((13 + 13 + 13) & 3).U8(1).U8(2).U8(0);
    vyn::CMemInputStream in(cut.b.data(), unsigned(cut.b.size()));
    CResContext ctx;
    ASSERT_TRUE(IOReader(&in).LoadContext(ctx));
    ASSERT_EQ(ctx.mIDHnd.size(), 1u);
    EXPECT_EQ(ctx.mFileHnd[0], resFileId("only", "file", "keep"));
}

// Every prefix of a list of ids (one of them at the longest length,
// last) is refused; the whole loads, and leaves the stream right after it.
TEST(ResContextBlock, EveryPrefixOfTheIdListFails)
{
    // The long id alone takes 9 + 1023 = 1032 bytes and each short one 12. With the 20-byte header
    // the blocks are 1052, 1064 and 1100 bytes long. The totals all divide by four, so no zero
    // bytes are added after the names.
    for (int count : {1, 2, 5}) {
        SCOPED_TRACE(count);
        CBytes b;
        b.Chars("CTX3").U32(std::uint32_t(count)).U32(0).U32(0).U32(std::uint32_t(count));
        std::uint64_t total = 0;
        for (int i = 0; i < count; ++i) {
            const std::string text = i + 1 == count ? std::string(1023, 'q') : "id" + std::to_string(i);
            b.U32(0).U32(std::uint32_t(text.size())).Text(text);
            total += 9 + text.size();
        }
        b.Zeros(size_t(total & 3));
        const size_t whole = b.b.size();
        // A byte past the block, left out of its length. It shows whether a reader takes more than
        // the block.
        b.U8(0xAB);
        for (size_t n = 0; n < whole; ++n) {
            vyn::CMemInputStream in(b.b.data(), unsigned(n));
            CResContext ctx;
            // ASSERT stops at the first bad length, printed as n, instead of reporting hundreds of
            // them.
            ASSERT_FALSE(IOReader(&in).LoadContext(ctx)) << n;
            CPlainStream plain(b.b.data(), unsigned(n));
            CResContext streamed;
            ASSERT_FALSE(IOReader(&plain).LoadContext(streamed)) << n;
        }
        vyn::CMemInputStream in(b.b.data(), unsigned(b.b.size()));
        CPlainStream plain(b.b.data(), unsigned(b.b.size()));
        CResContext ctx, streamed;
        ASSERT_TRUE(IOReader(&in).LoadContext(ctx));
        ASSERT_TRUE(IOReader(&plain).LoadContext(streamed));
        ASSERT_EQ(ctx.mIDHnd.size(), size_t(count));
        ASSERT_EQ(streamed.mIDHnd.size(), size_t(count));
        // The in-place and the streaming reader must give the same ids in the same order.
        for (int i = 0; i < count; ++i) EXPECT_EQ(ctx.mIDHnd[i], streamed.mIDHnd[i]) << i;
        EXPECT_EQ(std::string(ctx.mIDHnd[count - 1].c_str()), std::string(1023, 'q'));
        // Both leave their streams right after the block.
        EXPECT_EQ(in.mPosition, unsigned(whole));
        EXPECT_EQ(plain.mIn.mPosition, unsigned(whole));
        unsigned char next = 0;
        ASSERT_EQ(in.Read(&next, 1), 1u);
        EXPECT_EQ(next, 0xAB);
    }
}
