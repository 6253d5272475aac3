// Loaded resources: content equality, taking over another resource's data,
// dropping the areas, counted references, and the guard on live locks.
#include <gtest/gtest.h>

#include <cstring>

#include "node_fixture.h"
#include "res/CResLock.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

// The plain resource a factory loads into and then hands over: it never
// frees its block.
class CRawRes : public CBinRes {
public:
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// One entry for each kind of storage: "name" puts text in the string area, "size" puts three
// floats (12 bytes) in the data area, "tags" holds ids that resolve through the context, and "n"
// sits in the node word itself. The tests below tell the areas apart by these entries.
CTree NodeSample()
{
    return D({{"name", S("crate")}, {"size", FA({1, 2, 3})}, {"tags", A({Id("wood"), Id("box")})}, {"n", U(4)}});
}

} // namespace

TEST(ResLoaded, EqualityComparesNodesAndAreasButNotTables)
{
    CImage a(NodeSample()), b(NodeSample());
    CTestRes ra, rb;
    ASSERT_TRUE(a.Install(ra));
    ASSERT_TRUE(b.Install(rb));
    EXPECT_NE(ra.GetContext(), rb.GetContext());
    EXPECT_TRUE(ra == rb);

    // One byte of the data area, then of the string area.
    CImage c(NodeSample());
    // Byte 4 lies in the second of the three floats, so the change alters a value but no index or
    // length, and the image still installs.
    c.data[4] ^= 1;
    CTestRes rc;
    ASSERT_TRUE(c.Install(rc));
    EXPECT_TRUE(ra != rc);

    CImage d(NodeSample());
    // The keys and tags are ids, so "crate" is the only text here. Its length and closing zero
    // stay intact, which the install check requires.
    d.strings[0] = 'C';
    CTestRes rd;
    ASSERT_TRUE(d.Install(rd));
    EXPECT_FALSE(ra == rd);

    // The same tree over a context that lists its ids in another order.
    CImage e;
    // Id nodes store an index into the context. Adding "wood" ahead of the keys shifts those
    // indices, so the node words differ although every name reads the same.
    ASSERT_NE(e.context->AddID(HStrNS("wood")), qor::res::CResContext::kNoIndex);
    e.nodes.resize(1);
    e.Place(NodeSample(), 0);
    CTestRes re;
    ASSERT_TRUE(e.Install(re));
    EXPECT_FALSE(ra == re);

    // Two resources without a block are equal to each other, but not to a loaded one.
    CTestRes none1, none2;
    EXPECT_TRUE(none1 == none2);
    EXPECT_FALSE(none1 == ra);
}

TEST(ResLoaded, ParseTakesTheDataAndKeepsTheObjectsOwnState)
{
    CImage image(NodeSample());
    auto* src = new CRawRes;
    ASSERT_TRUE(image.Install(*src));
    CResContext* ctx = src->GetContext();
    // Taken after the install, so the checks below measure only what Parse and the delete change.
    const int ctxCount = ctx->GetRefCount();

    CImage old(U(1));
    CTestRes target;
    ASSERT_TRUE(old.Install(target));
    auto* owner = reinterpret_cast<IResFactory*>(&target); // any address: only kept
    target.SetFactory(owner);
    // Gives the target a count of its own, which Parse must leave at 1.
    target.AddRef();
    const dtl::TTypeId type = target.GetTypeId();

    ASSERT_TRUE(target.Parse(*src, dtl::any_ptr()));
    EXPECT_EQ(target.GetContext(), ctx);
    EXPECT_EQ(ctx->GetRefCount(), ctxCount + 1);
    EXPECT_EQ(target.GetBlock(), src->GetBlock());
    EXPECT_EQ(target.GetRefCount(), 1u);
    EXPECT_EQ(target.GetLockCount(), 0u);
    EXPECT_EQ(target.GetFactory(), owner);
    EXPECT_EQ(target.GetTypeId(), type);
    // Here the block being replaced is also the one being taken, so freeing the old one first
    // would leave the target with a dangling block.
    EXPECT_TRUE(target.Parse(*src, dtl::any_ptr())) << "again: the shared block must survive";
    EXPECT_EQ(CResLock(&target)(HStrNS("n")).AsInt(0), 4);

    // The source hands its block over and goes without freeing it.
    delete src;
    // Parse added one context reference for the target and the source's destruction dropped one,
    // which brings the count back to its starting value.
    EXPECT_EQ(ctx->GetRefCount(), ctxCount);
    EXPECT_STREQ(CResLock(&target)(HStrNS("name")).AsChar(""), "crate");
    target.ReleaseRef();
}

TEST(ResLoaded, ReleaseBinaryDataKeepsTheNodes)
{
    CImage image(NodeSample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    const std::uint32_t nodes = res.GetNodeCount();
    {
        // A live lock blocks the release, so this scope has to end before the call that should
        // succeed.
        const CResLock held(&res);
        EXPECT_FALSE(res.ReleaseBinaryData());
        EXPECT_EQ(res.GetDataSize(), 12u);
    }
    res.AddRef(); // references do not stop it
    ASSERT_TRUE(res.ReleaseBinaryData());
    res.ReleaseRef();
    EXPECT_EQ(res.GetNodeCount(), nodes);
    EXPECT_EQ(res.GetOffset(res.GetRoot()), 0u);
    EXPECT_EQ(res.GetCounts(), (TResCounts{nodes, 0, 0, 0, 0}));

    // Numbers and ids still read, since they need only the nodes and the context. Text, floats and
    // vectors lived in the dropped areas, so each accessor answers the caller's default.
    const CResLock root(&res);
    EXPECT_EQ(root(HStrNS("n")).AsUnsigned(0), 4u);
    EXPECT_EQ(root(HStrNS("tags")).ArrayVal(1).AsStrId(HStrNS()), HStrNS("box"));
    EXPECT_STREQ(root(HStrNS("name")).AsChar("gone"), "gone");
    EXPECT_EQ(root(HStrNS("size")).AsFloat(-1), -1.0f);
    EXPECT_EQ(root(HStrNS("size")).AsVec3({0, 0, 0}), GVec3<float>(0, 0, 0));
}

TEST(ResLoaded, ReleaseBinaryDataRefusals)
{
    // Texts only: nothing to gain, nothing dropped.
    CImage texts(A({S("keep")}));
    CTestRes res;
    ASSERT_TRUE(texts.Install(res));
    // A string area alone does not make the release go ahead: it answers false and the text stays
    // readable.
    EXPECT_FALSE(res.ReleaseBinaryData());
    EXPECT_STREQ(CResLock(&res).ArrayVal(0).AsChar(""), "keep");

    CTestRes empty;
    EXPECT_FALSE(empty.ReleaseBinaryData());
}

TEST(ResLoaded, ReferencesCountOnTheResource)
{
    CImage image(NodeSample());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    {
        CResRef root(&res);
        EXPECT_EQ(root.GetIndex(), 0u);
        EXPECT_EQ(res.GetRefCount(), 1u);
        CResRef copy(root);
        CResRef other;
        other = copy;
        EXPECT_EQ(res.GetRefCount(), 3u);
        const CResRef& same = other;
        // Self-assignment through an alias must leave the count at 3, neither leaking a reference
        // nor dropping one.
        other = same;
        EXPECT_EQ(res.GetRefCount(), 3u);
        other.Reset();
        EXPECT_EQ(res.GetRefCount(), 2u);
    }
    EXPECT_EQ(res.GetRefCount(), 0u);
    EXPECT_STREQ(res.GetSourceInfo(), "Not available on resource");
}

TEST(ResLoaded, DataIsNotReplacedUnderLiveLocks)
{
    CImage first(U(1)), second(U(2));
    CTestRes res;
    ASSERT_TRUE(first.Install(res));
    CTestRes other;
    ASSERT_TRUE(second.Install(other));
    {
        // Both ways of replacing the data, Install and Parse, must refuse while this lock lives,
        // and the lock must go on reading the old value 1.
        const CResLock held(&res);
        EXPECT_FALSE(second.Install(res));
        EXPECT_FALSE(res.Parse(other, dtl::any_ptr()));
        EXPECT_EQ(held.AsInt(0), 1);
    }
    EXPECT_TRUE(second.Install(res));
    EXPECT_EQ(CResLock(&res).AsInt(0), 2);
}
