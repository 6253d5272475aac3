// Editable trees through the binarizer, a binary document and back: built
// with the handles, binarized, saved ("NONE" and "ZLIB"), loaded and
// converted into an editable tree again, which must equal the original with
// its references, functions and binary arrays. Then the conversion of loaded
// trees on its own, from documents built by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init()); }
};

float FloatBits(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Where a cell hangs: the child positions from the root down; {~0} for a
// cell that does not hang below the root.
std::vector<std::uint32_t> PlaceOf(const EditRes& er, std::uint32_t cell)
{
    std::vector<std::uint32_t> out;
    while (cell != 0) {
        const std::uint32_t parent = er.GetCell(cell)->mParent;
        if (parent == TEditCell::kDetached) return {~0u};
        const TEditCell& p = *er.GetCell(parent);
        const std::uint32_t* w = p.Words();
        out.push_back(static_cast<std::uint32_t>(std::find(w, w + p.WordCount(), cell) - w));
        cell = parent;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Two subtrees of two editable resources hold the same values in the same
// order; references lead to cells at the same places.
::testing::AssertionResult SameTree(const EditRes& ea, std::uint32_t a, const EditRes& eb, std::uint32_t b)
{
    const TEditCell& x = *ea.GetCell(a);
    const TEditCell& y = *eb.GetCell(b);
    auto differ = [&](const char* what) {
        return ::testing::AssertionFailure() << what << " differ at cells " << a << " and " << b;
    };
    if (x.mType != y.mType) return differ("types");
    switch (x.GetEType()) {
    case eUnsigned:
    case eInt:
    case eFloat:
        if (x.mCount != y.mCount) return differ("counts");
        if (x.mCount == 0) return x.mValue == y.mValue ? ::testing::AssertionSuccess() : differ("value bits");
        return std::memcmp(&ea.mTypedArrayData[x.mValue], &eb.mTypedArrayData[y.mValue], 4 * x.mCount) == 0
                   ? ::testing::AssertionSuccess()
                   : differ("typed values");
    case eString:
        return x.mCount == y.mCount && std::memcmp(&ea.mStrData[x.mValue], &eb.mStrData[y.mValue], x.mCount) == 0
                   ? ::testing::AssertionSuccess()
                   : differ("texts");
    case eId:
        return ea.mContext.mIDHnd[x.mValue] == eb.mContext.mIDHnd[y.mValue] ? ::testing::AssertionSuccess()
                                                                            : differ("ids");
    case eFileId: {
        const resFileId& f = ea.mContext.mFileHnd[x.mValue];
        const resFileId& g = eb.mContext.mFileHnd[y.mValue];
        return f.GetFolder() == g.GetFolder() && f.GetName() == g.GetName() && f.GetExtension() == g.GetExtension()
                   ? ::testing::AssertionSuccess()
                   : differ("file ids");
    }
    case eRef: {
        std::uint32_t ta = 0, tb = 0;
        if (!x.IsRefWithPath() || !y.IsRefWithPath() || !ea.ResolveRef(&x, true, ta) || !eb.ResolveRef(&y, true, tb))
            return differ("unresolved references");
        return PlaceOf(ea, ta) == PlaceOf(eb, tb) ? ::testing::AssertionSuccess() : differ("reference targets");
    }
    case eNull: return ::testing::AssertionSuccess();
    case eFunction:
        if (!(ea.mContext.mFnHnd[x.mParam] == eb.mContext.mFnHnd[y.mParam])) return differ("functions");
        break;
    case eArray:
        if (x.mParam != y.mParam || x.mCount != y.mCount) return differ("arrays");
        if (x.mParam) {
            return std::memcmp(ea.mRawData[x.mValue].data(), eb.mRawData[y.mValue].data(), x.mParam * x.mCount) == 0
                       ? ::testing::AssertionSuccess()
                       : differ("binary bytes");
        }
        break;
    default: break;
    }
    if (x.mCount != y.mCount || x.WordCount() != y.WordCount()) return differ("child counts");
    for (std::uint32_t i = 0; i < x.WordCount(); ++i) {
        auto r = SameTree(ea, x.Words()[i], eb, y.Words()[i]);
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

// Every kind of value the format holds, references forward, backward, into
// arrays, through functions and as a chain.
void BuildSample(EditRes& er)
{
    // Typed arrays compare bit for bit, so a NaN with a payload can travel
    // in one; a NaN scalar would be unequal to itself in every comparison.
    const float pos[] = {1.0f, FloatBits(0x7FC00123u), -3.0f};
    const int ids[] = {-1, 0, 1 << 30};
    const unsigned mask[] = {0xFFFFFFFFu};
    const unsigned char blob[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    unsigned char wide[32];
    for (int i = 0; i < 32; ++i) wide[i] = static_cast<unsigned char>(0xA0 + i);

    EditResRef root = er.GetRoot();
    // A forward reference by key, to a value added last.
    EditResRef first = er.Create(Ref());
    EditResRef firstPath = er.Create(Array());
    ASSERT_TRUE(firstPath.Add(HStr("zlast")));
    ASSERT_TRUE(firstPath.Add(1u));
    ASSERT_TRUE(first.Add(firstPath));
    ASSERT_TRUE(root.AddPair(HStr("first"), first));

    ASSERT_TRUE(root.AddPair(HStr("name"), StrData("crate")));
    ASSERT_TRUE(root.AddPair(HStr("count"), 3u));
    ASSERT_TRUE(root.AddPair(HStr("offset"), -7));
    ASSERT_TRUE(root.AddPair(HStr("scale"), 0.1f));
    ASSERT_TRUE(root.AddPair(HStr("negzero"), -0.0f));
    ASSERT_TRUE(root.AddPair(HStr("pos"), er.Create(pos, 3)));
    ASSERT_TRUE(root.AddPair(HStr("ids"), er.Create(ids, 3)));
    ASSERT_TRUE(root.AddPair(HStr("mask"), er.Create(mask, 1)));
    EditResRef blobCell = root.AddPair(HStr("blob"), er.Create(BinArray(blob, 3, 4))).mVal;
    ASSERT_TRUE(root.AddPair(HStr("wide"), er.Create(BinArray(wide, 16, 2))));
    ASSERT_TRUE(root.AddPair(HStr("odd"), er.Create(BinArray(blob, 1, 5))));
    EditResRef tags = root.AddPair(HStr("tags"), Array()).mVal;
    ASSERT_TRUE(tags.Add(HStr("wood")));
    EditResRef box = tags.Add(HStr("Box")).mRef;
    ASSERT_TRUE(tags.Add(StrData("x")));
    ASSERT_TRUE(tags.Add(eNull));
    ASSERT_TRUE(root.AddPair(HStr("tex"), resFileId("Data/Tex/Stone.png")));

    EditResRef nested = root.AddPair(HStr("nested"), Dict()).mVal;
    EditResRef deepValue = nested.AddPair(HStr("deep"), Dict()).mVal.AddPair(HStr("v"), 42).mVal;

    EditResRef script = root.AddPair(HStr("script"), er.Create(FnHnd("select"))).mVal;
    ASSERT_TRUE(script.Add(1));
    EditResRef lerp = er.Create(FnHnd("lerp"));
    ASSERT_TRUE(lerp.Add(0.5f));
    ASSERT_TRUE(lerp.Add(HStr("speed")));
    ASSERT_TRUE(lerp.Add(er.CreateRef(deepValue))); // a reference inside a function argument
    ASSERT_TRUE(script.Add(lerp));
    EditResRef pair = er.Create(Array());
    ASSERT_TRUE(pair.Add(1));
    ASSERT_TRUE(pair.Add(2));
    ASSERT_TRUE(script.Add(pair));

    ASSERT_TRUE(root.AddPair(7u, er.Create(StrData("seven"))));

    EditResRef refs = root.AddPair(HStr("refs"), Array()).mVal;
    EditResRef toDeep = er.CreateRef(deepValue);
    ASSERT_TRUE(refs.Add(toDeep));
    ASSERT_TRUE(refs.Add(er.CreateRef(box)));
    ASSERT_TRUE(refs.Add(er.CreateRef(blobCell)));
    ASSERT_TRUE(refs.Add(er.CreateRef(tags)));
    // A chain: names the reference to the deep value.
    ASSERT_TRUE(root.AddPair(HStr("alias"), er.CreateRef(toDeep)));

    EditResRef last = root.AddPair(HStr("zlast"), Array()).mVal;
    ASSERT_TRUE(last.Add(StrData("end")));
    ASSERT_TRUE(last.Add(0.25f));
}

std::vector<unsigned char> SaveBytes(const CRes& res, ECompressionType compression)
{
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(SaveRes(&out, res, compression, false));
    return std::vector<unsigned char>(out.mData, out.mData + out.mSize);
}

} // namespace

TEST_F(RoundTrip, EditableTreeSurvivesBinarizeSaveLoadAndConversion)
{
    EditRes original;
    BuildSample(original);
    CTestRes binarized;
    ASSERT_TRUE(original.Binarize(binarized));

    for (ECompressionType compression : {eCompressionNone, eCompressionZlib}) {
        SCOPED_TRACE(compression == eCompressionNone ? "NONE" : "ZLIB");
        const std::vector<unsigned char> bytes = SaveBytes(binarized, compression);
        vyn::CMemInputStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
        CTestRes loaded;
        ASSERT_TRUE(LoadRes(&in, loaded));
        EXPECT_TRUE(loaded == binarized);

        const EditRes converted(loaded);
        ASSERT_GT(converted.GetCellCount(), 0u);
        EXPECT_TRUE(SameTree(original, 0, converted, 0));

        // And once more through the binarizer: the same document.
        CTestRes again;
        ASSERT_TRUE(converted.Binarize(again));
        EXPECT_EQ(again.GetCounts(), binarized.GetCounts());
        EXPECT_TRUE(CResLock(&again) == CResLock(&binarized));
    }

    // Spot checks through the lock of what the reader sees.
    const CResLock root(&binarized);
    EXPECT_EQ(root(HStr("first")).AsFloat(0), 0.25f);
    EXPECT_EQ(root(HStr("alias")).GetType(), eInt); // the chain was resolved when written
    EXPECT_EQ(root(HStr("alias")).AsInt(0), 42);
    EXPECT_EQ(root(HStr("refs")).ArrayVal(2).AsBinArray(BinArray()).mElemSize, 3u);
    EXPECT_STREQ(root(HStr("tags")).ArrayVal(1).AsChar(""), "Box");
}

// ---- Conversion of loaded trees -------------------------------------------------

TEST_F(RoundTrip, ConvertsEveryNodeKind)
{
    CTestRes res;
    ASSERT_TRUE(CImage(D({{"i", I(1)},
                          {"s", S("text")},
                          {"f", F(-2.5f)},
                          {"b", Bin(2, {1, 2, 3, 4, 5, 6})},
                          {"fa", FA({1, 2, 3, 4})},
                          {"call", Fn("pick", {U(2), Id("a")})},
                          {"file", File("a/b")},
                          {"n", Null()}}))
                    .Install(res));
    const EditRes er(res);
    // Written back, the same document: nodes, areas and context.
    CTestRes back;
    ASSERT_TRUE(er.Binarize(back));
    EXPECT_TRUE(back == res);

    const TEditCell& fa = *er.GetCell(er.GetCell(0)->Value(4));
    EXPECT_TRUE(fa.IsTypedArray());
    EXPECT_EQ(fa.mCount, 4u);
    const TEditCell& bin = *er.GetCell(er.GetCell(0)->Value(3));
    EXPECT_EQ(bin.mParam, 2u);
    EXPECT_EQ(bin.mCount, 3u);
    const TEditCell& call = *er.GetCell(er.GetCell(0)->Value(5));
    EXPECT_TRUE(call.IsFunction());
    EXPECT_EQ(er.mContext.mFnHnd[call.mParam], FnHnd("pick"));
    EXPECT_EQ(call.mCount, 2u);
}

TEST_F(RoundTrip, RootBinaryArrayBecomesOneCell)
{
    CTestRes res;
    ASSERT_TRUE(CImage(Bin(2, {1, 2, 3, 4, 5, 6})).Install(res));
    const EditRes er(res);
    ASSERT_EQ(er.GetCellCount(), 1u);
    const TEditCell& root = *er.GetCell(0);
    ASSERT_TRUE(root.IsBinArray());
    EXPECT_EQ(root.mParam, 2u);
    EXPECT_EQ(root.mCount, 3u);
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(er.mRawData[root.mValue].data(), bytes, 6), 0);
}

TEST_F(RoundTrip, FirstOfTwoEqualKeysWins)
{
    CTestRes res;
    ASSERT_TRUE(CImage(D({{"k", I(1)}, {"k", I(2)}, {"other", I(3)}})).Install(res));
    const EditRes er(res);
    ASSERT_EQ(er.GetCell(0)->mCount, 2u);
    EditRes probe;
    EXPECT_EQ(er.GetRoot().Find(probe.Create(HStr("k"))).AsInt(0), 1);
    EXPECT_EQ(er.GetRoot().Find(probe.Create(HStr("other"))).AsInt(0), 3);
}

// Ids reach the editable context in the order the walk meets them; ids of the
// document that no converted node uses do not.
TEST_F(RoundTrip, ContextTakesUsedIdsInWalkOrder)
{
    CImage image;
    ASSERT_NE(image.context->AddID(HStr("unused")), qor::res::CResContext::kNoIndex);
    ASSERT_NE(image.context->AddID(HStr("zeta")), qor::res::CResContext::kNoIndex);
    image.nodes.resize(1);
    image.Place(D({{"b", Id("zeta")}, {"a", A({Id("y")})}}), 0);
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    const EditRes er(res);
    const std::vector<const char*> expected = {"b", "zeta", "a", "y"};
    ASSERT_EQ(er.mContext.mIDHnd.size(), expected.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(er.mContext.mIDHnd[i], HStr(expected[i]));
}

// Nodes: 0 root; 1 "a", 2 {..}; 3 "b", 4 "outside"; 5 "x", 6 5, 7 "in", 8 ref,
// 9 "out", 10 ref.
TEST_F(RoundTrip, ReferencesInsideStayReferencesOutsideBecomeCopies)
{
    CTestRes res;
    ASSERT_TRUE(
        CImage(D({{"a", D({{"x", I(5)}, {"in", RefTo(6)}, {"out", RefTo(4)}})}, {"b", S("outside")}})).Install(res));
    const CResLock a = CResLock(&res)(HStr("a"));
    ASSERT_EQ(a.GetIndex(), 2u);
    const EditRes er(a);
    const TEditCell& root = *er.GetCell(0);
    ASSERT_TRUE(root.IsPlainDict());
    ASSERT_EQ(root.mCount, 3u);

    const TEditCell& in = *er.GetCell(root.Value(1));
    ASSERT_TRUE(in.IsRefWithPath());
    std::uint32_t target = 0;
    ASSERT_TRUE(er.ResolveRef(&in, false, target));
    EXPECT_EQ(target, root.Value(0));

    const TEditCell& out = *er.GetCell(root.Value(2));
    EXPECT_EQ(out.GetEType(), eString);
    EXPECT_STREQ(&er.mStrData[out.mValue], "outside");

    // Written again, the inner reference leads to the same place.
    CTestRes again;
    ASSERT_TRUE(er.Binarize(again));
    EXPECT_EQ(CResLock(&again)(HStr("in")).AsInt(0), 5);
}

// Nodes: 1 "early", 2 ref->6; 3 "x", 4 1; 5 "late", 6 ref->4; 7 "chain", 8 ref->6;
// 9 "f", 10 pick(..); 11 "arg", 12 ref->13; 13 3.
TEST_F(RoundTrip, ReferenceFixUpOrder)
{
    CTestRes res;
    ASSERT_TRUE(CImage(D({{"early", RefTo(6)},
                          {"x", I(1)},
                          {"late", RefTo(4)},
                          {"chain", RefTo(6)},
                          {"f", Fn("pick", {I(3)})},
                          {"arg", RefTo(13)}}))
                    .Install(res));
    const EditRes er(res);
    const TEditCell& root = *er.GetCell(0);
    auto value = [&](std::uint32_t pair) -> const TEditCell& { return *er.GetCell(root.Value(pair)); };

    // A reference to another reference names that reference cell, whichever
    // of the two is fixed up first: references stay references.
    std::uint32_t step = 0;
    ASSERT_TRUE(er.ResolveRef(&value(0), false, step));
    EXPECT_EQ(step, root.Value(2));
    ASSERT_TRUE(er.ResolveRef(&value(3), false, step));
    EXPECT_EQ(step, root.Value(2));
    ASSERT_TRUE(er.ResolveRef(&value(3), true, step));
    EXPECT_EQ(step, root.Value(1));
    // No path leads into a function's arguments: the reference becomes a
    // copy rather than a reference to itself.
    EXPECT_EQ(value(5).GetEType(), eInt);
    EXPECT_EQ(value(5).mValue, 3u);
    EXPECT_EQ(er.mCopiedRefs, 1u) << "the copy is counted, so the text writer can refuse it";
}

TEST_F(RoundTrip, NodesThatCannotBeARootGiveNoCells)
{
    CTestRes res;
    ASSERT_TRUE(CImage(D({{"s", S("t")}, {"n", U(1)}, {"id", Id("x")}, {"f", Fn("g", {})}})).Install(res));
    const CResLock root(&res);
    for (const char* key : {"s", "n", "id", "f"}) {
        SCOPED_TRACE(key);
        const EditRes er(root(HStr(key)));
        EXPECT_EQ(er.GetCellCount(), 0u);
        EXPECT_TRUE(er.mContext.mIDHnd.empty());
        EXPECT_TRUE(er.mStrData.empty());
        CTestRes out;
        EXPECT_FALSE(er.Binarize(out));
    }
    const EditRes none{CResLock()};
    EXPECT_EQ(none.GetCellCount(), 0u);
    CTestRes empty;
    const EditRes fromEmpty(empty);
    EXPECT_EQ(fromEmpty.GetCellCount(), 0u);
}

// Once a resource has dropped its areas its texts and arrays cannot be read:
// the conversion fails instead of making them up.
TEST_F(RoundTrip, ReleasedContentsFailTheConversion)
{
    CTestRes res;
    ASSERT_TRUE(CImage(D({{"v", FA({1, 2})}, {"n", I(4)}})).Install(res));
    ASSERT_TRUE(res.ReleaseBinaryData());
    const EditRes er(res);
    EXPECT_EQ(er.GetCellCount(), 0u);
    EXPECT_TRUE(er.mContext.mIDHnd.empty());
}
