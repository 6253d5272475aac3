// References, paths between cells and subtree copies: what a path holds,
// how references resolve, how copies keep references inside the copy and
// copy by value what lies outside, and that loops of references end.
#include "edit_fixture.h"

#include <vector>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "vyn/mem/memory.h"

namespace edittest {
namespace {

using PathTest = EditTest;

TEST_F(PathTest, PathsBetweenCells)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef list = root.AddPair(HStr("list"), Array()).mVal;
    ASSERT_TRUE(list.Add(0u));
    ASSERT_TRUE(list.Add(1u));
    EditResRef inner = res.Create(Dict());
    ASSERT_TRUE(list.Add(inner));
    EditResRef leaf = inner.AddPair(HStr("k"), 5u).mVal;

    EditRes out;
    EditResRef path = EditRes::GetPath(leaf, root, out);
    ASSERT_FALSE(path.IsEmpty());
    const TEditCell& steps = Cell(path);
    ASSERT_EQ(steps.mCount, 3u);
    EXPECT_EQ(EditResRef(&out, steps.Value(0)).AsStrId(HStr()), HStr("list"));
    EXPECT_EQ(out.GetCell(steps.Value(1))->mType, TEditCell::kTypeUnsigned);
    EXPECT_EQ(out.GetCell(steps.Value(1))->mValue, 2u);
    EXPECT_EQ(EditResRef(&out, steps.Value(2)).AsStrId(HStr()), HStr("k"));
    // The steps hang in the path array.
    EXPECT_EQ(out.GetCell(steps.Value(0))->mParent, path.mOffset);

    EditResRef same = EditRes::GetPath(leaf, leaf, out);
    ASSERT_FALSE(same.IsEmpty());
    EXPECT_EQ(Cell(same).mCount, 0u);
    EXPECT_TRUE(EditRes::GetPath(root, leaf, out).IsEmpty());
    EXPECT_TRUE(EditRes::GetPath(res.Create(1u), root, out).IsEmpty());
    EXPECT_TRUE(EditRes::GetPath(leaf, out.GetRoot(), out).IsEmpty());
}

TEST_F(PathTest, CreateRefNeedsAPathFromTheRoot)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef fn = root.AddPair(HStr("call"), FnHnd("f")).mVal;
    EditResRef arg = fn.Add(1u).mRef;
    EXPECT_TRUE(res.CreateRef(arg).IsEmpty()); // paths never pass through functions
    EXPECT_TRUE(res.CreateRef(res.Create(2u)).IsEmpty());
    EditResRef toRoot = res.CreateRef(root);
    ASSERT_FALSE(toRoot.IsEmpty());
    EXPECT_EQ(res.GetCellRef(toRoot.GetCell(), false), 0u);
    EXPECT_EQ(Cell(toRoot).mValue, 0u);
}

TEST_F(PathTest, ResolutionFollowsPositionsKeysAndReferences)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    // {7: "seven-by-key", "n": [10, 20], "r": <ref to n>}
    ASSERT_TRUE(root.AddPair(7u, StrData("seven")));
    EditResRef n = root.AddPair(HStr("n"), Array()).mVal;
    ASSERT_TRUE(n.Add(10u));
    EditResRef twenty = n.Add(20u).mRef;
    EditResRef r = res.CreateRef(n);
    ASSERT_TRUE(root.AddPair(HStr("r"), r).mSuccess);

    auto refTo = [&](std::initializer_list<EditResRef> steps) {
        EditResRef ref = res.Create(Ref());
        EditResRef path = res.Create(Array());
        for (const EditResRef& s : steps) EXPECT_TRUE(path.Add(s));
        EXPECT_TRUE(ref.Add(path));
        return ref;
    };
    // An unsigned step in a dictionary is a pair position, never a key.
    EXPECT_STREQ(refTo({res.Create(7u)}).AsChar(nullptr), nullptr);
    EXPECT_STREQ(refTo({res.Create(0u)}).AsChar(nullptr), "seven");
    EXPECT_EQ(refTo({res.Create(1u), res.Create(1u)}).AsUnsigned(0), 20u);
    // A step through a reference: "r" names the list.
    EditResRef viaR = refTo({res.Create(HStr("r"))});
    EXPECT_EQ(res.GetCellRef(viaR.GetCell(), false), r.mOffset);
    EXPECT_EQ(res.GetCellRef(viaR.GetCell(), true), n.mOffset);
    EXPECT_EQ(res.GetCell(viaR.mOffset, true), n.GetCell());
    EXPECT_EQ(refTo({res.Create(HStr("r")), res.Create(1u)}).AsUnsigned(0), 20u);
    // A step that is a reference stands for what it names (here the id "n").
    EditResRef name = root.AddPair(HStr("name"), HStr("n")).mVal;
    EXPECT_EQ(refTo({res.CreateRef(name), res.Create(1u)}).GetTargetCell(), twenty.GetCell());
    // A step past the end names nothing.
    EXPECT_EQ(refTo({res.Create(HStr("n")), res.Create(5u)}).AsUnsigned(99), 99u);
}

// A tree whose dictionaries mix id keys with number keys that differ from
// their pair positions, so that a number key copied as a step would name
// another pair (or none).
void FillMixedKeys(EditRes& res)
{
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(HStr("name"), StrData("x")));
    ASSERT_TRUE(root.AddPair(3u, StrData("three")));
    EditResRef zero = root.AddPair(0u, Array()).mVal;
    ASSERT_TRUE(zero.Add(10u));
    EditResRef deep = res.Create(Dict());
    ASSERT_TRUE(zero.Add(deep));
    ASSERT_TRUE(deep.AddPair(HStr("deep"), 7u));
    EditResRef one = deep.AddPair(1u, Array()).mVal;
    ASSERT_TRUE(one.Add(20u));
    ASSERT_TRUE(one.Add(21u));
    EditResRef list = root.AddPair(HStr("list"), Array()).mVal;
    EditResRef k = res.Create(Dict());
    ASSERT_TRUE(list.Add(k));
    ASSERT_TRUE(k.AddPair(HStr("k"), 5u));
    ASSERT_TRUE(k.AddPair(9u, 6u));
    EditResRef sub = root.AddPair(HStr("sub"), Dict()).mVal;
    ASSERT_TRUE(sub.AddPair(2u, Dict()).mVal.AddPair(HStr("id"), 8u));
    ASSERT_TRUE(sub.AddPair(HStr("n"), -9));
}

// Whether cell `index` is the key of some pair: a key is not a value, so no
// path leads to it.
bool IsKey(const EditRes& res, std::uint32_t index)
{
    const TEditCell* parent = res.GetCell(res.GetCell(index)->mParent);
    if (!parent || !parent->IsPlainDict()) return false;
    for (std::uint32_t p = 0; p < parent->mCount; ++p)
        if (parent->Key(p) == index) return true;
    return false;
}

TEST_F(PathTest, ReferenceToEveryCellNamesThatCell)
{
    EditRes res;
    FillMixedKeys(res);
    const std::uint32_t cells = res.GetCellCount();
    for (std::uint32_t i = 0; i < cells; ++i) {
        SCOPED_TRACE(i);
        EditResRef ref = res.CreateRef(EditResRef(&res, i));
        if (IsKey(res, i)) {
            EXPECT_TRUE(ref.IsEmpty());
            continue;
        }
        ASSERT_FALSE(ref.IsEmpty());
        std::uint32_t named = 0;
        ASSERT_TRUE(res.ResolveRef(ref.GetCell(), false, named));
        EXPECT_EQ(named, i);
    }
}

// Where cell `index` sits below `top`: the child-word positions from `top`
// down, or {kDetached} when it does not hang below `top`.
std::vector<std::uint32_t> Place(const EditRes& res, std::uint32_t index, std::uint32_t top)
{
    std::vector<std::uint32_t> place;
    for (std::uint32_t at = index; at != top;) {
        const TEditCell* parent = res.GetCell(res.GetCell(at)->mParent);
        if (!parent || place.size() > res.GetCellCount()) return {kDetached};
        std::uint32_t word = 0;
        while (word < parent->WordCount() && parent->Words()[word] != at) ++word;
        place.insert(place.begin(), word);
        at = res.GetCell(at)->mParent;
    }
    return place;
}

TEST_F(PathTest, CopiedReferencesThroughNumberKeysNameTheirCopies)
{
    EditRes res;
    FillMixedKeys(res);
    EditResRef root = res.GetRoot();
    // Every value reachable from the root, and a reference to each in "refs".
    std::vector<std::uint32_t> targets;
    for (std::uint32_t i = 1; i < res.GetCellCount(); ++i)
        if (!IsKey(res, i)) targets.push_back(i);
    EditResRef refs = root.AddPair(HStr("refs"), Array()).mVal;
    for (std::uint32_t t : targets) ASSERT_TRUE(refs.Add(res.CreateRef(EditResRef(&res, t))));

    // In an editable copy, through the binary form, and back from a loaded node.
    EditRes copy(root);
    qor::res::CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    EditRes fromLoaded;
    EditResRef copyRoot;
    ASSERT_FALSE(fromLoaded._Create(qor::res::CResLock(&bin), qor::res::CResLock(&bin), copyRoot).IsEmpty());
    EditRes converted(bin);
    for (EditRes* out : {&copy, &fromLoaded, &converted}) {
        SCOPED_TRACE(out == &copy ? "copy" : out == &fromLoaded ? "loaded" : "converted");
        // The copied root is the first container made, with the same layout.
        const std::uint32_t top = out == &fromLoaded ? copyRoot.mOffset : 0;
        EditResRef outRoot(out, top);
        EditResRef outRefs = outRoot.Find(out->Create(HStr("refs")));
        ASSERT_EQ(outRefs.GetCell()->mCount, targets.size());
        for (std::uint32_t n = 0; n < targets.size(); ++n) {
            SCOPED_TRACE(targets[n]);
            const TEditCell* r = out->GetCell(outRefs.GetCell()->Value(n));
            ASSERT_TRUE(r->IsRefWithPath());
            std::uint32_t named = 0;
            ASSERT_TRUE(out->ResolveRef(r, false, named));
            EXPECT_EQ(Place(*out, named, top), Place(res, targets[n], 0));
        }
    }
}

TEST_F(PathTest, LoopsOfReferencesEnd)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    // "a" names "b" and "b" names "a": both keys step through the other reference.
    EditResRef a = res.Create(Ref());
    EditResRef b = res.Create(Ref());
    ASSERT_TRUE(root.AddPair(HStr("a"), a).mSuccess);
    ASSERT_TRUE(root.AddPair(HStr("b"), b).mSuccess);
    EditResRef pathA = res.Create(Array());
    ASSERT_TRUE(pathA.Add(HStr("b")));
    EditResRef pathB = res.Create(Array());
    ASSERT_TRUE(pathB.Add(HStr("a")));
    ASSERT_TRUE(a.Add(pathA));
    ASSERT_TRUE(b.Add(pathB));
    EXPECT_EQ(res.GetCellRef(a.GetCell(), true), 0u);
    EXPECT_EQ(a.AsInt(-1), -1);
    EXPECT_TRUE(a.Find(res.Create(HStr("x"))).IsEmpty());

    // A reference whose path steps through itself.
    EditResRef self = res.Create(Ref());
    ASSERT_TRUE(root.AddPair(HStr("self"), self).mSuccess);
    EditResRef pathS = res.Create(Array());
    ASSERT_TRUE(pathS.Add(HStr("self")));
    ASSERT_TRUE(pathS.Add(HStr("x")));
    ASSERT_TRUE(self.Add(pathS));
    EXPECT_EQ(self.AsInt(-2), -2);

    // Copying and comparing such trees ends too.
    EditRes copy(root);
    EXPECT_EQ(copy.GetCell(0)->mCount, 3u);
    EXPECT_FALSE(a == b);
}

TEST_F(PathTest, CopyKeepsInnerReferencesAndCopiesOuterOnesByValue)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef outside = root.AddPair(HStr("outside"), 42u).mVal;
    EditResRef sub = root.AddPair(HStr("sub"), Dict()).mVal;
    EditResRef inner = sub.AddPair(HStr("inner"), StrData("in")).mVal;
    ASSERT_TRUE(sub.AddPair(HStr("toInner"), res.CreateRef(inner)));
    ASSERT_TRUE(sub.AddPair(HStr("toOutside"), res.CreateRef(outside)));

    EditRes dst;
    EditResRef copyRoot;
    EditResRef copy = dst._Create(sub, sub, copyRoot);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copyRoot.mOffset, copy.mOffset);
    EditResRef toInner = copy.Find(dst.Create(HStr("toInner")));
    EXPECT_EQ(Type(toInner), TEditCell::kTypeRef);
    EXPECT_EQ(Cell(toInner).mValue, copy.mOffset);
    EXPECT_EQ(dst.GetCellRef(toInner.GetCell(), true), copy.Find(dst.Create(HStr("inner"))).mOffset);
    EditResRef toOutside = copy.Find(dst.Create(HStr("toOutside")));
    EXPECT_EQ(Type(toOutside), TEditCell::kTypeUnsigned);
    EXPECT_EQ(toOutside.AsUnsigned(0), 42u);
    // Names are added to the destination's own context.
    EXPECT_GE(dst.mContext.FindID(HStr("inner")), 0);
}

// Allocations through the runtime allocator succeed `sAllowed` more times,
// then fail until the budget is lifted.
qor::vyn::mem::TAllocDescr sPrevAllocator;
int sAllowed = -1;
void* AllocWithinBudget(unsigned int size, int pool)
{
    if (sAllowed == 0) return nullptr;
    if (sAllowed > 0) --sAllowed;
    return sPrevAllocator.Alloc(size, pool);
}

TEST_F(PathTest, ACopyThatRunsOutOfMemoryFailsWhole)
{
    // More elements than one pooled child block holds, so the copy's array
    // needs a pool page and then heap storage.
    EditRes res;
    EditResRef array = res.Create(Array());
    constexpr unsigned kCount = 300;
    for (unsigned i = 0; i < kCount; ++i) ASSERT_TRUE(array.Add(i));

    bool copied = false;
    for (int budget = 0; !copied && budget < 16; ++budget) {
        EditRes dst;
        qor::vyn::mem::TAllocDescr limited = qor::vyn::mem::GetAllocator();
        limited.Alloc = &AllocWithinBudget;
        sAllowed = budget;
        sPrevAllocator = qor::vyn::mem::SetAllocator(limited);
        const EditResRef copy = dst.Create(array);
        qor::vyn::mem::SetAllocator(sPrevAllocator);
        sAllowed = -1;
        if (copy.IsEmpty()) continue; // failed whole: what the copy must do
        // Never an array with elements left out (which moves the rest).
        ASSERT_EQ(Cell(copy).mCount, kCount) << "budget " << budget;
        for (unsigned i = 0; i < kCount; ++i)
            ASSERT_EQ(EditResRef(&dst, Cell(copy).Value(i)).AsUnsigned(kCount), i) << "budget " << budget;
        copied = true;
    }
    EXPECT_TRUE(copied) << "the copy never succeeded";
}

TEST_F(PathTest, CopyOfAReferenceToAnEnclosingContainerEnds)
{
    // The reference leads out of the copied subtree to a container that holds
    // the subtree itself: copied by value, it would contain itself forever.
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef sub = root.AddPair(HStr("sub"), Dict()).mVal;
    ASSERT_TRUE(sub.AddPair(HStr("up"), res.CreateRef(root)));
    EditResRef copy = res.Create<EditResRef>(sub);
    ASSERT_FALSE(copy.IsEmpty());
    EditResRef up = copy.Find(res.Create(HStr("up")));
    ASSERT_TRUE(up.GetTargetCell()->IsPlainDict()); // the root, copied once
    EditResRef again = up.Find(res.Create(HStr("sub"))).Find(res.Create(HStr("up")));
    EXPECT_EQ(Type(again), TEditCell::kTypeRef);
    EXPECT_EQ(Cell(again).mCount, 0u);
}

TEST_F(PathTest, SetValCopiesASubtreeIntoACell)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef src = root.AddPair(HStr("src"), Dict()).mVal;
    EditResRef value = src.AddPair(HStr("v"), 1u).mVal;
    ASSERT_TRUE(src.AddPair(HStr("r"), res.CreateRef(value)));
    EditResRef dst = root.AddPair(HStr("dst"), StrData("old")).mVal;

    const std::uint32_t before = res.GetCellCount();
    ASSERT_TRUE(res.SetVal(dst.mOffset, src));
    EXPECT_TRUE(Cell(dst).IsPlainDict());
    EXPECT_EQ(Cell(dst).mCount, 2u);
    EXPECT_FALSE(Cell(dst).Key(0) == Cell(src).Key(0));
    // The copy's own top stays behind, detached, listing the same children.
    const TEditCell& top = *res.GetCell(before);
    EXPECT_TRUE(top.IsPlainDict());
    EXPECT_EQ(top.mParent, kDetached);
    EXPECT_EQ(top.Words()[0], Cell(dst).Words()[0]);
    // The children hang under the cell, and the copied reference is based on
    // it, so editing the cell keeps the reference right.
    EditResRef r = dst.Find(res.Create(HStr("r")));
    EXPECT_EQ(Parent(r), dst.mOffset);
    ASSERT_TRUE(dst.InsertPair(0, HStr("first"), res.Create(0u)).mSuccess);
    EXPECT_EQ(r.AsUnsigned(0), 1u);
    EXPECT_EQ(res.GetCellRef(r.GetCell(), true), dst.Find(res.Create(HStr("v"))).mOffset);

    // A scalar leaves a null temporary; a null source makes the cell null.
    EditResRef scalar = res.Create(StrData("s"));
    ASSERT_TRUE(res.SetVal(scalar.mOffset, res.Create(2.5f)));
    EXPECT_EQ(scalar.AsFloat(0), 2.5f);
    EXPECT_EQ(res.GetCell(res.GetCellCount() - 1)->mType, TEditCell::kTypeNull);
    EXPECT_TRUE(res.SetVal(scalar.mOffset, EditResRef()));
    EXPECT_EQ(Type(scalar), TEditCell::kTypeNull);
}

TEST_F(PathTest, ResourceFromACell)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef list = root.AddPair(HStr("list"), Array()).mVal;
    EditResRef x = list.Add(StrData("x")).mRef;
    ASSERT_TRUE(list.Add(res.CreateRef(x)));

    EditRes fromList(list);
    ASSERT_TRUE(fromList.GetCell(0)->IsPlainArray());
    EXPECT_EQ(fromList.GetCell(0)->mCount, 2u);
    EXPECT_STREQ(EditResRef(&fromList, fromList.GetCell(0)->Value(1)).AsChar(nullptr), "x");

    EditRes fromScalar(res.Create(5));
    EXPECT_EQ(fromScalar.GetCellCount(), 1u);
    EXPECT_EQ(fromScalar.GetRoot().AsInt(0), 5);

    EditRes fromNothing{EditResRef()};
    ASSERT_EQ(fromNothing.GetCellCount(), 1u);
    EXPECT_EQ(fromNothing.GetCell(0)->mType, TEditCell::kTypeNull);

    // A reference as the top: the root holds what it names.
    EditRes fromRef(res.CreateRef(list));
    EXPECT_TRUE(fromRef.GetCell(0)->IsPlainArray());
    EXPECT_EQ(fromRef.GetCell(0)->mCount, 2u);
}

} // namespace
} // namespace edittest
