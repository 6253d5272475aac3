// Unmanaged resources: deep copies that outlive their source, byte
// equality, swap, taking over a raw resource's block, shared contexts left
// intact, live locks protected, and the refused manager operations.
#include <gtest/gtest.h>
#include "NoticeRecorder.h"

#include <string>
#include <utility>
#include <vector>

#include "node_fixture.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/IResFactory.h"
#include "res/util_io.h"
#include "../../src/res/PlainSubtreeCopy.h"
#include "vyn/Notify.h"
#include "vyn/streams/DynamicMemOutputStream.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

using TNotices = qortest::CNoticeRecorder;

// What a factory fills and hands over: it never frees its block.
using CFactoryRawRes = IResFactory::RawRes;

// A resource outside any factory that does not free its block either.
class CLooseRes : public CBinRes {
public:
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

CTree UnmanagedSample()
{
    return D({{"name", S("crate")},
              {"size", FA({1, 2, 3})},
              {"tags", A({Id("wood"), Id("box")})},
              {"file", File("gui/menu.lay")},
              {"bin", Bin(2, {1, 2, 3, 4})}});
}

CTree Other() { return D({{"speed", F(2.5f)}, {"mode", Id("fast")}}); }

// Reads the sample through a lock, as a holder of the resource would.
void ExpectSample(const CRes& res)
{
    const CResLock root(&res);
    ASSERT_FALSE(root.IsEmpty());
    EXPECT_STREQ(root(HStrNS("name")).AsChar(""), "crate");
    EXPECT_EQ(root(HStrNS("size")).AsVec3({0, 0, 0}).z, 3.0f);
    EXPECT_EQ(root(HStrNS("tags")).ArrayVal(1).AsStrId(HStrNS()), HStrNS("box"));
    EXPECT_EQ(root(HStrNS("file")).AsFile(resFileId()), resFileId("gui/menu.lay"));
    EXPECT_EQ(root(HStrNS("bin")).AsBinArray({}).mCount, 2u);
}

} // namespace

TEST(ResUnmanaged, DeepCopyOutlivesItsSource)
{
    CUnmanagedRes copy;
    {
        CImage image(UnmanagedSample());
        CTestRes source;
        ASSERT_TRUE(image.Install(source));
        ASSERT_TRUE(copy.CopyFrom(source));
        EXPECT_NE(copy.GetContext(), source.GetContext());
        EXPECT_NE(copy.GetBlock(), source.GetBlock());
        EXPECT_TRUE(copy == source);
        EXPECT_EQ(copy.GetContext()->GetRefCount(), 1);
    }
    ExpectSample(copy);
    EXPECT_EQ(copy.GetTypeId(), dtl::TypeId<CUnmanagedRes>());
    EXPECT_EQ(copy.GetFactory(), nullptr);

    // Copy construction from either kind of source, and from an empty one.
    CUnmanagedRes second(copy);
    ExpectSample(second);
    CTestRes none;
    CUnmanagedRes empty(none);
    EXPECT_EQ(empty.GetContext(), nullptr);
    EXPECT_EQ(empty.GetRoot(), nullptr);
}

// A copy of an unmanaged resource may read its names from the source's
// context: whatever the source does next (takes other data, is emptied,
// freed, moved away), the copy reads what it copied, and so does the source
// when the copy changes.
TEST(ResUnmanaged, ACopyOfAnUnmanagedResourceKeepsItsNamesWhateverTheSourceDoes)
{
    CImage image(UnmanagedSample()), otherImage(Other());
    CTestRes sample, other;
    ASSERT_TRUE(image.Install(sample));
    ASSERT_TRUE(otherImage.Install(other));
    for (int way = 0; way < 5; ++way) {
        SCOPED_TRACE(way);
        CUnmanagedRes source(sample);
        CUnmanagedRes copy;
        ASSERT_TRUE(copy.CopyFrom(source));
        EXPECT_NE(copy.GetBlock(), source.GetBlock());
        EXPECT_TRUE(copy == source);
        if (way == 0) {
            source = other;
            EXPECT_TRUE(source == other);
        } else if (way == 1) {
            ASSERT_TRUE(source.Clear());
        } else if (way == 2) {
            ASSERT_TRUE(source.FreeMem());
        } else if (way == 3) {
            CUnmanagedRes taken(std::move(source));
            ExpectSample(taken);
        } else {
            copy = other;
            EXPECT_TRUE(copy == other);
            ExpectSample(source);
            continue;
        }
        ExpectSample(copy);
    }
}

TEST(ResUnmanaged, EqualityIsByteEquality)
{
    CImage image(UnmanagedSample());
    CTestRes source;
    ASSERT_TRUE(image.Install(source));
    CUnmanagedRes a(source), b(source);
    EXPECT_TRUE(a == b);

    // One byte of one text.
    char* text = const_cast<char*>(b.GetStrArea());
    text[0] ^= 1;
    EXPECT_FALSE(a == b);
    text[0] ^= 1;
    EXPECT_TRUE(a == b);

    // Different node counts and sizes compare false without reading past either.
    CImage smallImage(Other());
    CTestRes small;
    ASSERT_TRUE(smallImage.Install(small));
    CUnmanagedRes c(small);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(c == a);

    // Empty resources: none, or an emptied context, are all the same.
    CUnmanagedRes e1, e2, e3(source);
    ASSERT_TRUE(e3.Clear());
    ASSERT_NE(e3.GetContext(), nullptr);
    EXPECT_TRUE(e1 == e2);
    EXPECT_TRUE(e1 == e3);
    EXPECT_TRUE(e3 == e1);
    EXPECT_FALSE(e1 == a);
    EXPECT_FALSE(a == e1);
}

TEST(ResUnmanaged, AssignmentReusesItsOwnContextAndFreesTheOldBlock)
{
    CImage first(UnmanagedSample()), second(Other());
    CTestRes s1, s2;
    ASSERT_TRUE(first.Install(s1));
    ASSERT_TRUE(second.Install(s2));

    CUnmanagedRes res(s1);
    const CResContext* context = res.GetContext();
    res = s2;
    EXPECT_EQ(res.GetContext(), context);
    EXPECT_TRUE(res == s2);
    EXPECT_EQ(CResLock(&res)(HStrNS("mode")).AsStrId(HStrNS()), HStrNS("fast"));

    // Self-assignment changes nothing.
    const void* block = res.GetBlock();
    res = static_cast<const CUnmanagedRes&>(res);
    EXPECT_EQ(res.GetBlock(), block);
    EXPECT_TRUE(res == s2);

    // An empty source empties the target but keeps its context object.
    CTestRes none;
    res = none;
    EXPECT_EQ(res.GetContext(), context);
    EXPECT_EQ(res.GetRoot(), nullptr);
    EXPECT_EQ(res.GetContext()->mIDHnd.size(), 0u);
}

TEST(ResUnmanaged, AMoveTakesTheDataAndALockedSourceIsCopied)
{
    CImage sample(UnmanagedSample());
    CImage other(Other());
    CTestRes first, second;
    ASSERT_TRUE(sample.Install(first));
    ASSERT_TRUE(other.Install(second));
    CUnmanagedRes a;
    ASSERT_TRUE(a.CopyFrom(first));
    const void* block = a.GetBlock();

    CUnmanagedRes b(std::move(a));
    EXPECT_EQ(b.GetBlock(), block);
    EXPECT_EQ(a.GetRoot(), nullptr);
    ExpectSample(b);

    CUnmanagedRes c(second);
    c = std::move(b);
    EXPECT_EQ(c.GetBlock(), block);
    EXPECT_EQ(b.GetRoot(), nullptr) << "the data it held before goes";
    ExpectSample(c);

    // Locks point into the source's block: it keeps it, and the target
    // gets a copy.
    const CResLock held(&c);
    CUnmanagedRes d(std::move(c));
    CUnmanagedRes e(second);
    e = std::move(c);
    EXPECT_EQ(c.GetBlock(), block);
    EXPECT_NE(d.GetBlock(), block);
    EXPECT_NE(e.GetBlock(), block);
    ExpectSample(c);
    ExpectSample(d);
    ExpectSample(e);
}

TEST(ResUnmanaged, SwapExchangesDataButNotCounts)
{
    CImage image(UnmanagedSample());
    CTestRes source;
    ASSERT_TRUE(image.Install(source));
    CUnmanagedRes holding(source), empty;
    CResRef ref(&holding);
    ASSERT_TRUE(CUnmanagedRes::Swap(holding, empty));
    EXPECT_EQ(holding.GetRoot(), nullptr);
    ExpectSample(empty);
    EXPECT_EQ(holding.GetRefCount(), 1u);
    EXPECT_EQ(empty.GetRefCount(), 0u);
    EXPECT_EQ(empty.GetContext()->GetRefCount(), 1);

    // A live lock points into the block: no exchange under it.
    const CResLock lock(&empty);
    EXPECT_FALSE(CUnmanagedRes::Swap(holding, empty));
    ExpectSample(empty);
}

TEST(ResUnmanaged, LargeDictionariesAreFoundAfterCopyAndSwap)
{
    // Dictionaries this large are looked up through an index of their
    // resource, which must travel with the data and never outlive it.
    auto big = [](std::uint32_t base) {
        std::vector<std::pair<std::string, CTree>> pairs;
        for (std::uint32_t i = 0; i < 40; ++i) pairs.push_back({"k" + std::to_string(i), U(base + i)});
        return D(pairs);
    };
    CImage imageA(big(100)), imageB(big(900));
    CTestRes a, b;
    ASSERT_TRUE(imageA.Install(a));
    ASSERT_TRUE(imageB.Install(b));
    CUnmanagedRes x(a), y(b);
    EXPECT_EQ(CResLock(&x)(HStrNS("k7")).AsUnsigned(0), 107u);
    EXPECT_EQ(CResLock(&y)(HStrNS("k7")).AsUnsigned(0), 907u);
    ASSERT_TRUE(CUnmanagedRes::Swap(x, y));
    EXPECT_EQ(CResLock(&x)(HStrNS("k39")).AsUnsigned(0), 939u);
    EXPECT_EQ(CResLock(&y)(HStrNS("k39")).AsUnsigned(0), 139u);
    x = a;
    EXPECT_EQ(CResLock(&x)(HStrNS("k1")).AsUnsigned(0), 101u);
    ASSERT_TRUE(x.Clear());
    EXPECT_TRUE(CResLock(&x)(HStrNS("k1")).IsEmpty());
}

TEST(ResUnmanaged, LiveLocksKeepTheirData)
{
    CImage image(UnmanagedSample()), other(Other());
    CTestRes source, replacement;
    ASSERT_TRUE(image.Install(source));
    ASSERT_TRUE(other.Install(replacement));
    CUnmanagedRes res(source);
    const CResLock lock(&res);
    EXPECT_FALSE(res.CopyFrom(replacement));
    EXPECT_FALSE(res.FreeMem());
    EXPECT_FALSE(res.Clear());
    EXPECT_STREQ(lock(HStrNS("name")).AsChar(""), "crate");
    EXPECT_TRUE(res == source);
}

TEST(ResUnmanaged, ParseAdoptsARawBlock)
{
    CImage image(UnmanagedSample());
    CUnmanagedRes res;
    CResRef keep(&res);
    {
        CFactoryRawRes raw;
        ASSERT_TRUE(image.Install(raw));
        const void* block = raw.GetBlock();
        ASSERT_TRUE(res.Parse(raw, dtl::any_ptr()));
        EXPECT_EQ(res.GetBlock(), block); // taken over, not copied
        EXPECT_EQ(res.GetTypeId(), dtl::TypeId<CUnmanagedRes>());
    }
    ExpectSample(res);
    EXPECT_EQ(res.GetRefCount(), 1u);

    // Any other resource may free its own block: its data is copied.
    CUnmanagedRes second;
    ASSERT_TRUE(second.Parse(res, dtl::any_ptr()));
    EXPECT_NE(second.GetBlock(), res.GetBlock());
    ExpectSample(second);
    CLooseRes loose;
    ASSERT_TRUE(image.Install(loose));
    CUnmanagedRes third;
    ASSERT_TRUE(third.Parse(loose, dtl::any_ptr()));
    EXPECT_NE(third.GetBlock(), loose.GetBlock());
    loose.FreeData();
    ExpectSample(third);
}

TEST(ResUnmanaged, FromALockKeepsOnlyTheSubtree)
{
    CImage image(D({{"keep", D({{"name", S("crate")}, {"tag", Id("wood")}})}, {"drop", Id("unused")}}));
    CUnmanagedRes copy;
    {
        CTestRes source;
        ASSERT_TRUE(image.Install(source));
        CUnmanagedRes sub(CResLock(&source)(HStrNS("keep")));
        copy = sub;
    }
    const CResLock root(&copy);
    EXPECT_STREQ(root(HStrNS("name")).AsChar(""), "crate");
    EXPECT_EQ(root(HStrNS("tag")).AsStrId(HStrNS()), HStrNS("wood"));
    // Only the names the subtree uses.
    EXPECT_LT(copy.GetContext()->FindID(HStrNS("unused")), 0);
    EXPECT_LT(copy.GetContext()->FindID(HStrNS("drop")), 0);
    EXPECT_EQ(copy.GetNodeCount(), 5u);

    // An empty lock converts to an editable resource without cells, which
    // has no root to binarize: the copy stays empty.
    CUnmanagedRes fromEmpty{CResLock()};
    EXPECT_EQ(fromEmpty.GetRoot(), nullptr);
    EXPECT_TRUE(fromEmpty == CUnmanagedRes());
}

// An answer's result read where it lies: the subtree at the end of the node
// table becomes the resource without a copy, reads as the copy from a lock
// reads, and saves, copies and compares as a document of its own.
TEST(ResUnmanaged, TakeSubtreeReadsTheLastSubtreeInPlace)
{
    const CTree result = D({{"ok", Id("true")},
                            {"rows", A({D({{"nick", S("ann")}, {"rank", I(1)}}), D({{"nick", S("bo")}})})},
                            {"size", FA({1, 2, 3})}});
    CTestRes loaded;
    ASSERT_TRUE(CImage(D({{"Id", I(7)}, {"Result", result}})).Install(loaded));
    CUnmanagedRes whole;
    ASSERT_TRUE(whole.CopyFrom(loaded));
    const CUnmanagedRes copy(CResLock(&whole)(HStrNS("Result")));
    const std::uint32_t at = CResLock(&whole)(HStrNS("Result")).GetIndex();
    const void* block = whole.GetBlock();

    CUnmanagedRes view;
    ASSERT_TRUE(view.TakeSubtree(whole, at));
    EXPECT_FALSE(whole.HasData());
    EXPECT_EQ(view.GetBlock(), block);
    EXPECT_EQ(view.GetNodeCount(), copy.GetNodeCount());
    const CResLock root(&view);
    EXPECT_TRUE(root == CResLock(&copy));
    EXPECT_STREQ(root(HStrNS("rows")).ArrayVal(1)(HStrNS("nick")).AsChar(""), "bo");
    EXPECT_EQ(root(HStrNS("size")).AsVec3({0, 0, 0}).z, 3.0f);
    EXPECT_TRUE(root(HStrNS("Id")).IsEmpty());

    // Saved, its own nodes go out behind the tables, not the unread ones.
    vyn::CDynamicMemOutputStream out;
    ASSERT_TRUE(SaveResToMemory(out, view));
    CUnmanagedRes reloaded;
    ASSERT_TRUE(LoadResFromMemory(out.mData, out.mSize, reloaded));
    EXPECT_TRUE(reloaded == view);
    EXPECT_TRUE(CResLock(&reloaded) == CResLock(&copy));
    CUnmanagedRes again;
    ASSERT_TRUE(again.CopyFrom(view));
    EXPECT_TRUE(again == view);
    EXPECT_NE(again.GetBlock(), view.GetBlock());
}

// Anything but an exact, reference-free subtree at the end of the table is
// left where it is, both resources unchanged: the caller copies it.
TEST(ResUnmanaged, TakeSubtreeRefusesWhatIsNotTheTablesEnd)
{
    // Nodes: root 0, pairs 1-4 (a's value at 2, b's at 4), a's pair 5-6, b's 7-8.
    const CTree twoDicts = D({{"a", D({{"p", I(1)}})}, {"b", D({{"q", I(2)}})}});
    // b's value at 4, its pairs 5-8, the reference at 8 names x's value (6).
    const CTree withRef = D({{"a", I(1)}, {"b", D({{"x", I(2)}, {"y", RefTo(6)}})}});
    struct TCase {
        const char* name;
        CTree tree;
        std::uint32_t index;
    } cases[] = {
        {"a subtree with another after it", twoDicts, 2},
        {"the last container with another's children before its own", twoDicts, 4},
        {"a subtree holding a reference", withRef, 4},
        {"an index past the table", twoDicts, 9},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestRes loaded;
        ASSERT_TRUE(CImage(c.tree).Install(loaded));
        CUnmanagedRes whole;
        ASSERT_TRUE(whole.CopyFrom(loaded));
        CUnmanagedRes target;
        EXPECT_FALSE(target.TakeSubtree(whole, c.index));
        EXPECT_FALSE(target.HasData());
        EXPECT_TRUE(whole == loaded);
    }

    // A lock on either side pins the data it reads.
    CTestRes loaded;
    ASSERT_TRUE(CImage(twoDicts).Install(loaded));
    CUnmanagedRes whole, target;
    ASSERT_TRUE(whole.CopyFrom(loaded));
    CTestRes old;
    ASSERT_TRUE(CImage(D({{"old", I(3)}})).Install(old));
    ASSERT_TRUE(target.CopyFrom(old));
    {
        const CResLock pin(&whole);
        EXPECT_FALSE(target.TakeSubtree(whole, 0));
    }
    {
        const CResLock pin(&target);
        EXPECT_FALSE(target.TakeSubtree(whole, 0));
    }
    // Index 0 is the whole document.
    ASSERT_TRUE(target.TakeSubtree(whole, 0));
    EXPECT_TRUE(target == loaded);
}

// A copy from a lock is the round trip's block (editable tree, then
// binarizer) byte for byte, whether the plain subtree's direct copy makes it
// or the round trip itself: the node order, the texts' places and the
// names' order all follow the round trip's rules.
TEST(ResUnmanaged, FromALockIsTheRoundTripsBlockWhicheverWayItIsMade)
{
    const std::string zeroInside("ab\0cd", 5);
    auto row = [](int rank, const char* nick) {
        return D({{"Rank", I(rank)}, {"Nick", S(nick)}, {"Columns", A({D({{"Value", U(5)}, {"Text", S("5")}})})}});
    };
    struct TCase {
        const char* mName;
        CTree mTree;
        const char* mKey; // the subtree below the root's pair, or the root
        bool mPlain;
    };
    const TCase cases[] = {
        {"a dictionary below the root",
         D({{"keep", D({{"name", S("crate")}, {"tag", Id("wood")}})}, {"drop", Id("x")}}), "keep", true},
        {"an answer's rows, empty containers, null and numbers",
         D({{"Ok", U(1)},
            {"Rows", A({row(1, "ann"), row(2, "bob")})},
            {"Empty", A({})},
            {"None", D({})},
            {"Null", Null()},
            {"Speed", F(2.5f)},
            {"Level", I(-3)}}),
         nullptr, true},
        {"names met as values before they are keys", D({{"a", Id("b")}, {"b", A({Id("c"), Id("a")})}, {"c", Id("b")}}),
         nullptr, true},
        {"a text with a zero inside", D({{"t", S(zeroInside)}, {"u", S("")}}), nullptr, true},
        {"an array at the root", A({S("x"), Id("y"), U(3), A({A({Null()})})}), nullptr, true},
        {"typed array", D({{"v", FA({1, 2})}}), nullptr, false},
        {"binary array", D({{"b", Bin(2, {1, 2, 3, 4})}}), nullptr, false},
        {"file id", D({{"f", File("gui/menu.lay")}}), nullptr, false},
        {"function", D({{"f", Fn("go", {U(1)})}}), nullptr, false},
        {"reference", D({{"a", U(7)}, {"r", RefTo(2)}}), nullptr, false},
        {"one key twice", DT({{Id("k"), U(1)}, {Id("k"), U(2)}}), nullptr, false},
        {"a text key", DT({{S("k"), U(1)}}), nullptr, false},
        {"a dictionary with a size", D({{"d", Raw(eDict, 1, 0, 0)}}), nullptr, false},
        {"a text at the root", D({{"t", S("alone")}}), "t", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        CImage image(c.mTree);
        CTestRes source;
        ASSERT_TRUE(image.Install(source));
        const CResLock lock = c.mKey ? CResLock(&source)(HStrNS(c.mKey)) : CResLock(&source);
        CUnmanagedRes direct;
        EXPECT_EQ(CopyPlainSubtree(lock, direct), c.mPlain);
        if (!c.mPlain) EXPECT_EQ(direct.GetRoot(), nullptr);
        CUnmanagedRes roundTrip;
        const bool built = EditRes(lock).Binarize(roundTrip);
        const CUnmanagedRes copy(lock);
        EXPECT_TRUE(copy == roundTrip);
        if (c.mPlain) {
            ASSERT_TRUE(built);
            EXPECT_TRUE(direct == roundTrip);
            EXPECT_EQ(direct.GetContext()->mIDHnd.size(), roundTrip.GetContext()->mIDHnd.size());
        }
    }

    // A context that holds one name twice: both entries become the first one
    // of the copy, as the round trip's tables make them.
    CImage twice(D({{"a", Id("dup")}, {"b", Id("x")}}));
    twice.context->mIDHnd.push_back(HStrNS("dup"));
    twice.nodes[4] = CResData(eId, 0, 0, twice.context->mIDHnd.size() - 1);
    CTestRes source;
    ASSERT_TRUE(twice.Install(source));
    CUnmanagedRes direct;
    ASSERT_TRUE(CopyPlainSubtree(CResLock(&source), direct));
    CUnmanagedRes roundTrip;
    ASSERT_TRUE(EditRes(CResLock(&source)).Binarize(roundTrip));
    EXPECT_TRUE(direct == roundTrip);
    EXPECT_EQ(CResLock(&direct)(HStrNS("b")).AsStrId(HStrNS()), HStrNS("dup"));
}

TEST(ResUnmanaged, SharedContextIsNeverEmptiedUnderItsOtherHolders)
{
    CImage image(UnmanagedSample()), other(Other());
    CTestRes replacement;
    ASSERT_TRUE(other.Install(replacement));
    CResContext* shared = image.context;
    const std::uint32_t ids = shared->mIDHnd.size();
    const std::uint32_t files = shared->mFileHnd.size();
    ASSERT_GT(ids, 0u);

    // Each of the three ways of emptying runs on a resource that shares the
    // context with the image (and, after Parse, with the raw resource).
    for (int way = 0; way < 3; ++way) {
        CFactoryRawRes raw;
        ASSERT_TRUE(image.Install(raw));
        CUnmanagedRes res;
        ASSERT_TRUE(res.Parse(raw, dtl::any_ptr()));
        ASSERT_EQ(res.GetContext(), shared);
        if (way == 0) {
            res = replacement;
            EXPECT_TRUE(res == replacement);
        } else if (way == 1) {
            ASSERT_TRUE(res.Clear());
            ASSERT_NE(res.GetContext(), nullptr);
        } else {
            ASSERT_TRUE(res.FreeMem());
            EXPECT_EQ(res.GetContext(), nullptr);
        }
        EXPECT_NE(res.GetContext(), shared) << way;
        EXPECT_EQ(shared->mIDHnd.size(), ids) << way;
        EXPECT_EQ(shared->mFileHnd.size(), files) << way;
    }
}

TEST(ResUnmanaged, CopyOfReleasedDataIsRefused)
{
    CImage image(UnmanagedSample());
    CTestRes source;
    ASSERT_TRUE(image.Install(source));
    ASSERT_TRUE(source.ReleaseBinaryData());
    // Its nodes still name texts and array contents that are gone.
    CImage keepImage(Other());
    CTestRes keepSource;
    ASSERT_TRUE(keepImage.Install(keepSource));
    CUnmanagedRes target(keepSource);
    EXPECT_FALSE(target.CopyFrom(source));
    EXPECT_TRUE(target == keepSource);
}

TEST(ResUnmanaged, ManagerOperationsAreRefusedWithACheck)
{
    TNotices notices;
    CUnmanagedRes res;
    EXPECT_TRUE(res.Update());
    EXPECT_STREQ(res.GetSourceInfo(), "Not available on resource");

    EXPECT_FALSE(res.Collect());
    EXPECT_FALSE(res.Register());
    EXPECT_EQ(TNotices::sCount, 2);
    EXPECT_EQ(TNotices::sMessage, "This method can't be called");
    EXPECT_EQ(TNotices::sFile, "inc/res/CRes");
    EXPECT_EQ(TNotices::sExpression, "");

    // One notice per call until the site's flag is set (here by the callback
    // on the second notice); the other sites keep reporting.
    TNotices::sCount = 0;
    TNotices::sSilenceFrom = 2;
    EXPECT_FALSE(res.Save());
    EXPECT_FALSE(res.Save());
    EXPECT_FALSE(res.Save());
    EXPECT_EQ(TNotices::sCount, 2);
    TNotices::sSilenceFrom = 0;
    EXPECT_FALSE(res.Collect());
    EXPECT_EQ(TNotices::sCount, 3);
}
