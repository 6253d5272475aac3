// Documents loaded again byte for byte: the second load shares the first
// one's context (its names are not interned again) and copies its image;
// other bytes, another thread and the end of the name table each take the
// long way, and every load reads the same content.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "binary_fixture.h"
#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/ParsedDocs.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

TBytes Saved(const std::string& title, ECompressionType compression = eCompressionNone)
{
    CImage image(D({{"title", S(title)}, {"uniqueparsedkey", I(7)}, {"spawn", FA({1.5f, 0.0f, -2.0f})}}));
    CTestRes res;
    EXPECT_TRUE(image.Install(res));
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(SaveRes(&out, res, compression, false));
    return TBytes(out.mData, out.mData + out.mSize);
}

bool Load(const TBytes& bytes, CTestRes& res)
{
    return LoadResFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), res);
}

std::string Title(const CTestRes& res) { return CResLock(&res)(HStrNS("title")).AsChar(""); }

class ResParsedDocs : public ::testing::Test {
protected:
    void SetUp() override { CParsedDocs::OfThisRun().Clear(); }
    void TearDown() override { CParsedDocs::OfThisRun().Clear(); }
};

} // namespace

TEST_F(ResParsedDocs, TheSameBytesShareOneContextAndOtherBytesDoNot)
{
    const TBytes bytes = Saved("Stage One");
    CTestRes first, second, third;
    ASSERT_TRUE(Load(bytes, first));
    EXPECT_EQ(CParsedDocs::OfThisRun().GetCount(), 1u);
    ASSERT_TRUE(Load(bytes, second));
    EXPECT_EQ(second.GetContext(), first.GetContext()) << "loaded again without interning again";
    EXPECT_NE(second.GetBlock(), first.GetBlock()) << "each resource owns its image";
    EXPECT_TRUE(second == first);
    EXPECT_EQ(Title(second), "Stage One");

    // One byte of the title changed and stamped with its own digest: new
    // content, read the long way and kept beside the first.
    const TBytes other = Saved("Stage Two");
    ASSERT_TRUE(Load(other, third));
    EXPECT_NE(third.GetContext(), first.GetContext());
    EXPECT_EQ(Title(third), "Stage Two");
    EXPECT_EQ(CParsedDocs::OfThisRun().GetCount(), 2u);

    // A damaged copy of kept bytes is refused as before.
    TBytes damaged = bytes;
    damaged[damaged.size() / 2] ^= 0x40;
    CTestRes refused;
    EXPECT_FALSE(Load(damaged, refused));
    EXPECT_EQ(CParsedDocs::OfThisRun().GetCount(), 2u);

    // Compressed documents are read the long way every time.
    const TBytes zipped = Saved("Stage Three", eCompressionZlib);
    CTestRes a, b;
    ASSERT_TRUE(Load(zipped, a));
    ASSERT_TRUE(Load(zipped, b));
    EXPECT_NE(a.GetContext(), b.GetContext());
    EXPECT_EQ(Title(b), "Stage Three");
}

TEST_F(ResParsedDocs, ALockedResourceRefusesTheKeptDocumentAndStaysAsItWas)
{
    const TBytes one = Saved("Stage One");
    const TBytes two = Saved("Stage Two");
    CTestRes res;
    ASSERT_TRUE(Load(two, res));
    ASSERT_TRUE(Load(one, res));
    {
        const CResLock held(&res);
        EXPECT_FALSE(Load(two, res)) << "live locks point into the current image";
        EXPECT_EQ(Title(res), "Stage One");
    }
    EXPECT_TRUE(Load(two, res));
    EXPECT_EQ(Title(res), "Stage Two");
}

TEST_F(ResParsedDocs, OnlyTheKeepingThreadSharesAndTheBoundsHold)
{
    const TBytes bytes = Saved("Stage One");
    CTestRes here;
    ASSERT_TRUE(Load(bytes, here));
    // Another thread loads the same bytes: correct content, its own context.
    bool loaded = false;
    const CResContext* context = nullptr;
    std::thread other([&] {
        CTestRes there;
        loaded = Load(bytes, there) && Title(there) == "Stage One";
        context = there.GetContext();
        // `there` goes here, on its own thread, with its own context.
    });
    other.join();
    EXPECT_TRUE(loaded);
    EXPECT_NE(context, here.GetContext());

    // More documents than are kept: the oldest go first.
    for (unsigned i = 0; i <= CParsedDocs::kMaxCount; ++i) {
        CTestRes res;
        ASSERT_TRUE(Load(Saved("Stage " + std::to_string(i)), res));
    }
    EXPECT_EQ(CParsedDocs::OfThisRun().GetCount(), CParsedDocs::kMaxCount);
}

TEST_F(ResParsedDocs, KeptDocumentsLetTheirNamesGoWhenTheNameTableEnds)
{
    const TBytes bytes = Saved("Stage One");
    {
        CTestRes res;
        ASSERT_TRUE(Load(bytes, res));
    }
    // The resource is gone; the kept context still holds its names.
    EXPECT_NE(vyn::CHStrMgr::mHolder.FindItem("uniqueparsedkey", false), nullptr);

    // An application started again in one process: the name table ends and
    // starts afresh, and nothing kept may name its freed items.
    vyn::CHStrMgr::mHolder.End();
    EXPECT_EQ(CParsedDocs::OfThisRun().GetCount(), 0u);
    ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
    CTestRes again;
    ASSERT_TRUE(Load(bytes, again));
    EXPECT_EQ(Title(again), "Stage One");
    EXPECT_EQ(CParsedDocs::OfThisRun().GetCount(), 1u);
}
