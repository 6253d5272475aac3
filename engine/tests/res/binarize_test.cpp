// The binarizer: node order, tables and areas exactly as a loaded document
// lays them out (compared with images built by hand), the context of used
// names, references, and the trees it refuses without touching the target.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

class Binarize : public ::testing::Test {
protected:
    // The string manager has to be up before a test makes its first HStr.
    void SetUp() override { ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init()); }

    // The resource a hand-built image of `tree` gives.
    static void Expect(const CTree& tree, CTestRes& out) { ASSERT_TRUE(CImage(tree).Install(out)); }

    // Copies the nodes out in index order, so that position i in the vector is node i of the
    // resource.
    static std::vector<CResData> Nodes(const CRes& res)
    {
        std::vector<CResData> out;
        for (std::uint32_t i = 0; i < res.GetNodeCount(); ++i) out.push_back(*res.GetNode(i));
        return out;
    }
};

// The raw first word of a node, with type, size and count still packed, for comparison with what
// First builds.
std::uint32_t Word0(const CResData& n) { return n.mInfo; }
// Packs a node's first word: type from bit 28, size in the 7 bits from 21, count in the low 21
// bits. Sizes thus end at 127 and counts at 2,097,151. Nothing is masked, so a larger value would
// spill into the field above.
std::uint32_t First(std::uint32_t type, std::uint32_t size, std::uint32_t count)
{
    return (type << 28) | (size << 21) | count;
}

} // namespace

// {a: [1, 2], b: {c: 3}}: every container's children form one run, the runs
// following depth-first in the order their containers are reached.
TEST_F(Binarize, NodeOrderIsRunsDepthFirst)
{
    EditRes er;
    EditResRef root = er.GetRoot();
    EditResRef list = root.AddPair(HStr("a"), Array()).mVal;
    ASSERT_TRUE(list.Add(1u));
    ASSERT_TRUE(list.Add(2u));
    ASSERT_TRUE(root.AddPair(HStr("b"), Dict()).mVal.AddPair(HStr("c"), 3u));

    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));
    const std::vector<CResData> n = Nodes(res);
    // The root takes 1 node, its two key and value pairs 4, the array's elements 2, and the inner
    // pair 2.
    ASSERT_EQ(n.size(), 9u);
    // A dictionary counts pairs, not nodes: the count of 2 stands for the four nodes 1 to 4.
    EXPECT_EQ(Word0(n[0]), First(eDict, 0, 2));
    EXPECT_EQ(n[0].mValue, 1u); // run at 1
    EXPECT_EQ(Word0(n[2]), First(eArray, 0, 2));
    // The value of a container is the distance from its own node to its run: 2 + 3 = 5 here, and 4
    // + 3 = 7 for the inner dictionary.
    EXPECT_EQ(n[2].mValue, 3u); // run at 5
    EXPECT_EQ(Word0(n[4]), First(eDict, 0, 1));
    EXPECT_EQ(n[4].mValue, 3u); // run at 7
    EXPECT_EQ(n[5].mValue, 1u);
    EXPECT_EQ(n[6].mValue, 2u);
    EXPECT_EQ(n[8].mValue, 3u);
    // Keys a, b, c: ids 0, 1, 2 of a context holding only them.
    EXPECT_EQ(n[1].GetType(), eId);
    EXPECT_EQ(n[1].mValue, 0u);
    EXPECT_EQ(n[3].mValue, 1u);
    EXPECT_EQ(n[7].mValue, 2u);
    ASSERT_EQ(res.GetContext()->mIDHnd.size(), 3u);
    EXPECT_EQ(res.GetContext()->mIDHnd[2], HStr("c"));

    CTestRes expected;
    Expect(D({{"a", A({U(1), U(2)})}, {"b", D({{"c", U(3)}})}}), expected);
    // Compares the whole resource with the hand-built one, which also covers what the single
    // checks above leave out.
    EXPECT_TRUE(res == expected);
}

// Each case builds a tree with the handles and names the image a document
// holding the same tree has, built by hand.
TEST_F(Binarize, LayoutMatchesHandBuiltImages)
{
    const float floats[] = {1.5f, -0.0f, 3.25f, 1e30f};
    const int ints[] = {-1, 7};
    const unsigned char five[] = {1, 2, 3, 4, 5};
    // The build function fills the root of a fresh EditRes; the tree beside it describes the image
    // that must come out.
    struct TCase {
        const char* name;
        std::function<void(EditRes&)> build;
        CTree expected;
    };
    const std::vector<TCase> cases = {
        {"empty dictionary", [](EditRes&) {}, D({})},
        {"scalars keep their bits",
         [](EditRes& er) {
             EditResRef r = er.GetRoot();
             ASSERT_TRUE(r.AddPair(HStr("u"), 0xFFFFFFFFu));
             ASSERT_TRUE(r.AddPair(HStr("i"), -5));
             ASSERT_TRUE(r.AddPair(HStr("f"), -0.0f));
             ASSERT_TRUE(r.AddPair(HStr("n"), eNull));
         },
         D({{"u", U(0xFFFFFFFFu)}, {"i", I(-5)}, {"f", F(-0.0f)}, {"n", Null()}})},
        {"typed arrays",
         [&](EditRes& er) {
             // Create makes a loose cell that belongs to no container until AddPair puts it under
             // its key.
             EditResRef r = er.GetRoot();
             ASSERT_TRUE(r.AddPair(HStr("f"), er.Create(floats, 4)));
             ASSERT_TRUE(r.AddPair(HStr("i"), er.Create(ints, 2)));
         },
         D({{"f", FA({1.5f, -0.0f, 3.25f, 1e30f})}, {"i", IA({-1, 7})}})},
        {"equal texts take two slots, in node order",
         [](EditRes& er) {
             EditResRef r = er.GetRoot();
             // Equal texts are not merged, so a and b each get a string slot of their own, and the
             // empty text gets one too.
             ASSERT_TRUE(r.AddPair(HStr("a"), StrData("same")));
             ASSERT_TRUE(r.AddPair(HStr("b"), StrData("same")));
             ASSERT_TRUE(r.AddPair(HStr("c"), StrData("")));
         },
         D({{"a", S("same")}, {"b", S("same")}, {"c", S("")}})},
        {"a binary array then a typed array: contents at 0 and 8",
         [&](EditRes& er) {
             EditResRef list = er.GetRoot().AddPair(HStr("l"), Array()).mVal;
             // One-byte elements, five of them. The typed array after them cannot start at 5, so
             // its contents move up to the next multiple of 8.
             ASSERT_TRUE(list.Add(er.Create(BinArray(five, 1, 5))));
             ASSERT_TRUE(list.Add(er.Create(ints, 2)));
         },
         D({{"l", A({Bin(1, {1, 2, 3, 4, 5}), IA({-1, 7})})}})},
        {"functions, file ids and non-id keys",
         [](EditRes& er) {
             EditResRef r = er.GetRoot();
             // The tree is max(1, min(x), pi()). The functions are created in the order max, min,
             // pi, in which the expected tree names them too. The output keeps the order of the
             // editable context, so creating them in another order would change the indices.
             EditResRef call = r.AddPair(HStr("call"), er.Create(FnHnd("max"))).mVal;
             ASSERT_TRUE(call.Add(1));
             EditResRef min = er.Create(FnHnd("min"));
             ASSERT_TRUE(min.Add(HStr("x")));
             ASSERT_TRUE(call.Add(min));
             ASSERT_TRUE(call.Add(er.Create(FnHnd("pi"))));
             ASSERT_TRUE(r.AddPair(HStr("file"), resFileId("data/Tex/Stone.png")));
             // The key is the number 7, not a name, so it adds nothing to the list of ids.
             ASSERT_TRUE(r.AddPair(7u, er.Create(StrData("seven"))));
         },
         DT({{Id("call"), Fn("max", {I(1), Fn("min", {Id("x")}), Fn("pi", {})})},
             {Id("file"), File("data/Tex/Stone.png")},
             {U(7), S("seven")}})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new EditRes for each case keeps names created by one case out of the context of the
        // next.
        EditRes er;
        c.build(er);
        CTestRes got, expected;
        ASSERT_TRUE(er.Binarize(got));
        Expect(c.expected, expected);
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(got.GetCounts(), expected.GetCounts());
    }
}

TEST_F(Binarize, DataAndStringAreasAreExact)
{
    const unsigned char five[] = {1, 2, 3, 4, 5};
    const unsigned values[] = {10, 20};
    EditRes er;
    EditResRef list = er.GetRoot().AddPair(HStr("l"), Array()).mVal;
    ASSERT_TRUE(list.Add(er.Create(BinArray(five, 1, 5))));
    ASSERT_TRUE(list.Add(er.Create(values, 2)));
    ASSERT_TRUE(list.Add(StrData("ab")));
    ASSERT_TRUE(list.Add(StrData("ab")));

    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));
    ASSERT_EQ(res.GetDataPtrCount(), 2u);
    EXPECT_EQ(res.GetDataTable()[0], 0u);
    // The five bytes fill offsets 0 to 4, and 5 to 7 are zero padding. Two 4-byte numbers from
    // offset 8 then bring the area to 16 bytes.
    EXPECT_EQ(res.GetDataTable()[1], 8u);
    ASSERT_EQ(res.GetDataSize(), 16u);
    const unsigned char data[16] = {1, 2, 3, 4, 5, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0};
    EXPECT_EQ(std::memcmp(res.GetDataArea(), data, 16), 0);
    ASSERT_EQ(res.GetStrSize(), 6u);
    // The literal's own terminator is the sixth byte compared, so both texts are checked with
    // their closing zero. The second text starts at 3, just after the first one's zero.
    EXPECT_EQ(std::memcmp(res.GetStrArea(), "ab\0ab", 6), 0);
    EXPECT_EQ(res.GetStrTable()[1], 3u);
}

TEST_F(Binarize, ScalarRootIsOneNodeWithAnEmptyContext)
{
    EditRes er;
    // This cell is never put under the root. Binarize is called on its handle, so it becomes node
    // 0 by itself, and the name created next stays out of the result.
    EditResRef value = er.Create(-42);
    er.Create(HStr("unused"));
    CTestRes res;
    ASSERT_TRUE(value.Binarize(res, false));
    ASSERT_EQ(res.GetNodeCount(), 1u);
    EXPECT_EQ(res.GetRoot()->GetType(), eInt);
    EXPECT_EQ(res.GetRoot()->GetInt(), -42);
    EXPECT_TRUE(res.GetContext()->mIDHnd.empty());
}

// Only the names some node uses reach the context, in the editable context's
// order, so indices close up over the unused ones.
TEST_F(Binarize, ContextKeepsOnlyUsedNamesInTheirOrder)
{
    EditRes er;
    // The names enter the editable context in the order list, A, B, C. The nodes then use C before
    // A, so the test can tell context order from order of use.
    EditResRef list = er.GetRoot().AddPair(HStr("list"), Array()).mVal;
    er.Create(HStr("A"));
    er.Create(HStr("B"));
    er.Create(HStr("C"));
    er.Create(FnHnd("unused"));
    ASSERT_TRUE(list.Add(HStr("C")));
    ASSERT_TRUE(list.Add(HStr("A")));
    ASSERT_TRUE(list.Add(er.Create(FnHnd("used"))));

    // Binarizing the array alone: "list" is not used either.
    CTestRes res;
    ASSERT_TRUE(list.Binarize(res, false));
    const CResContext& ctx = *res.GetContext();
    ASSERT_EQ(ctx.mIDHnd.size(), 2u);
    // The name was created as A and is compared with a: hashed names do not differ by case.
    EXPECT_EQ(ctx.mIDHnd[0], HStr("a"));
    EXPECT_EQ(ctx.mIDHnd[1], HStr("c"));
    ASSERT_EQ(ctx.mFnHnd.size(), 1u);
    EXPECT_EQ(res.GetNode(1)->mValue, 1u); // C
    EXPECT_EQ(res.GetNode(2)->mValue, 0u); // A
    // A function node keeps its function index in the size field. The name used came second in the
    // editable context and closes up to 0 because unused is dropped.
    EXPECT_EQ(res.GetNode(3)->GetSize(), 0u);
}

// A name that the editable context holds twice is listed once, and the
// cells naming either entry read its one index, for a few used names as for
// many.
TEST_F(Binarize, NameHeldTwiceIsListedOnce)
{
    for (const std::uint32_t fillers : {0u, 200u}) {
        SCOPED_TRACE(fillers);
        EditRes er;
        EditResRef list = er.GetRoot().AddPair(HStr("list"), Array()).mVal;
        for (std::uint32_t k = 0; k < fillers; ++k) ASSERT_TRUE(list.Add(HStr(("n" + std::to_string(k)).c_str())));
        // The index the first of the two entries is about to get; the second one is at first + 1.
        const std::uint32_t first = er.mContext.mIDHnd.size();
        // Pushed straight into the context, and the cells below are made from raw indices, because
        // the test needs two entries for one name.
        ASSERT_TRUE(er.mContext.mIDHnd.push_back(HStr("twice")));
        ASSERT_TRUE(er.mContext.mIDHnd.push_back(HStr("twice")));
        // The cell for the later entry comes first, so the shared index must not depend on which
        // entry the nodes reach first.
        ASSERT_TRUE(list.Add(EditResRef(&er, er._NewCell(eId, 0, 0, first + 1))));
        ASSERT_TRUE(list.Add(EditResRef(&er, er._NewCell(eId, 0, 0, first))));

        CTestRes res;
        ASSERT_TRUE(list.Binarize(res, false));
        const CResContext& ctx = *res.GetContext();
        // The array alone is converted, so list is not counted. With 200 fillers there are 201
        // names, with twice at index 200.
        ASSERT_EQ(ctx.mIDHnd.size(), fillers + 1);
        EXPECT_EQ(ctx.mIDHnd[fillers], HStr("twice"));
        // Node 0 is the array and the fillers are nodes 1 to 200, so the two cells are nodes 201
        // and 202. Both read 200.
        EXPECT_EQ(res.GetNode(fillers + 1)->mValue, fillers);
        EXPECT_EQ(res.GetNode(fillers + 2)->mValue, fillers);
        // The last filler must still point to its own name: node 200 reads 199.
        if (fillers) EXPECT_EQ(res.GetNode(fillers)->mValue, fillers - 1);
    }
}

TEST_F(Binarize, ReferencesPointBackwardAndForward)
{
    EditRes er;
    EditResRef root = er.GetRoot();
    EditResRef early = root.AddPair(HStr("early"), Dict()).mVal;
    ASSERT_TRUE(early.AddPair(HStr("v"), 5));
    er.Create(HStr("fwd")); // names in the order a document lists them
    EditResRef late = root.AddPair(HStr("late"), Array()).mVal;
    ASSERT_TRUE(late.Add(6));
    // Inside "early" a reference forward to late[0], by key and position;
    // inside "late" one back to early.v.
    EditResRef toLate0 = er.Create(Ref());
    {
        // A reference holds its path as an array child, here the key late followed by position 0.
        EditResRef path = er.Create(Array());
        ASSERT_TRUE(path.Add(HStr("late")));
        ASSERT_TRUE(path.Add(0u));
        ASSERT_TRUE(toLate0.Add(path));
    }
    ASSERT_TRUE(early.AddPair(HStr("fwd"), toLate0));
    // Here the path is not written by hand: CreateRef derives it from the cell that Find returns.
    EditResRef toV = er.CreateRef(early.Find(er.Create(HStr("v"))));
    ASSERT_TRUE(toV);
    ASSERT_TRUE(late.Add(toV));

    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));
    // 0 root; 1 early, 2 {..}, 3 late, 4 [..]; 5 v, 6 5, 7 fwd, 8 ref; 9 6, 10 ref
    CTestRes expected;
    Expect(D({{"early", D({{"v", I(5)}, {"fwd", RefTo(9)}})}, {"late", A({I(6), RefTo(6)})}}), expected);
    EXPECT_TRUE(res == expected);
    // A link is stored relative to the reference's own node, while RefTo above takes the target's
    // index. From node 8 to node 9 is 1, and from node 10 back to node 6 is -4.
    EXPECT_EQ(res.GetNode(8)->GetLink(), 1);
    EXPECT_EQ(res.GetNode(10)->GetLink(), -4);
    // Read back through a lock: the reference leads to the value.
    const CResLock lock(&res);
    EXPECT_EQ(lock(HStr("early"))(HStr("fwd")).AsInt(0), 6);
}

// A failed binarize leaves the target with the data it had: every check is
// made before the resource is touched.
TEST_F(Binarize, RefusesWhatTheFormatCannotHoldAndKeepsTheTarget)
{
    // The build function returns the handle to convert, since some cases fail only when a certain
    // subtree is chosen.
    struct TCase {
        const char* name;
        std::function<EditResRef(EditRes&)> build; // the handle to binarize
    };
    const std::vector<TCase> cases = {
        {"2,097,152 typed values",
         [](EditRes& er) {
             // 2,097,152 is 2 to the power 21, one more than the 21-bit count of a node can hold.
             // The editable tree accepts it, so the refusal has to come from Binarize. The next
             // two cases reach the same limit with binary elements and characters.
             EXPECT_TRUE(er.GetRoot().AddPair(HStr("v"), er.Create(static_cast<const unsigned*>(nullptr), 2097152u)));
             return er.GetRoot();
         }},
        {"2,097,152 binary elements",
         [](EditRes& er) {
             EXPECT_TRUE(er.GetRoot().AddPair(HStr("v"), er.Create(BinArray(nullptr, 1, 2097152u))));
             return er.GetRoot();
         }},
        {"a text of 2,097,152 characters",
         [](EditRes& er) {
             const std::string text(2097152u, 'x');
             EXPECT_TRUE(er.GetRoot().AddPair(HStr("v"), StrData(text.c_str(), std::uint32_t(text.size()))));
             return er.GetRoot();
         }},
        {"binary elements of 128 bytes",
         [](EditRes& er) {
             // The element size has 7 bits in the node, so 127 is the largest and 128 the first to
             // be refused.
             EXPECT_TRUE(er.GetRoot().AddPair(HStr("v"), er.Create(BinArray(nullptr, 128, 1))));
             return er.GetRoot();
         }},
        {"129 functions",
         [](EditRes& er) {
             EditResRef list = er.GetRoot().AddPair(HStr("v"), Array()).mVal;
             // Each name is different and so needs its own index. That index has the 7 bits of the
             // size field, 0 to 127, which makes the 129th function one too many.
             for (int i = 0; i < 129; ++i) EXPECT_TRUE(list.Add(er.Create(FnHnd(("f" + std::to_string(i)).c_str()))));
             return er.GetRoot();
         }},
        {"a reference to the converted cell",
         [](EditRes& er) {
             EXPECT_TRUE(er.GetRoot().AddPair(HStr("self"), er.CreateRef(er.GetRoot())));
             return er.GetRoot();
         }},
        {"a reference to an ancestor",
         [](EditRes& er) {
             EditResRef inner = er.GetRoot().AddPair(HStr("in"), Dict()).mVal;
             // The reference sits inside the very dictionary it names.
             EXPECT_TRUE(inner.AddPair(HStr("up"), er.CreateRef(inner)));
             return er.GetRoot();
         }},
        {"a reference out of the converted subtree",
         [](EditRes& er) {
             EditResRef inner = er.GetRoot().AddPair(HStr("in"), Dict()).mVal;
             EditResRef outside = er.GetRoot().AddPair(HStr("out"), 1).mVal;
             EXPECT_TRUE(inner.AddPair(HStr("r"), er.CreateRef(outside)));
             // Only inner is converted, so the cell under out gets no node for the link to point
             // to. From the root the target would be part of the tree.
             return inner;
         }},
        {"a reference without a path",
         [](EditRes& er) {
             EXPECT_TRUE(er.GetRoot().AddPair(HStr("r"), er.Create(Ref())));
             return er.GetRoot();
         }},
        {"a key with children",
         [](EditRes& er) {
             // Takes the handle of the key rather than the value. The key is then turned into an
             // array and given a child, although a key in a run is a single node.
             EditResRef key = er.GetRoot().AddPair(HStr("k"), 1).mKey;
             EXPECT_TRUE(er.SetType(key.mOffset, eArray));
             EXPECT_TRUE(key.Add(2));
             return er.GetRoot();
         }},
        // Below the handles' checks, straight on the cells.
        {"a cell listed by two containers",
         [](EditRes& er) {
             EditResRef a = er.GetRoot().AddPair(HStr("a"), Array()).mVal;
             EditResRef b = er.GetRoot().AddPair(HStr("b"), Array()).mVal;
             EditResRef shared = a.Add(5).mRef;
             // Lists the cell of a under b as well by its bare offset, so that one cell has two
             // parents.
             EXPECT_TRUE(b.GetCell()->AddCell(&er, shared.mOffset));
             return er.GetRoot();
         }},
        {"a container under itself",
         [](EditRes& er) {
             EditResRef a = er.GetRoot().AddPair(HStr("a"), Array()).mVal;
             // The array becomes its own element, so a plain walk down the tree would never end.
             EXPECT_TRUE(a.GetCell()->AddCell(&er, a.mOffset));
             return er.GetRoot();
         }},
        {"a resource without cells",
         [](EditRes& er) {
             er.Clear(true);
             return static_cast<const EditRes&>(er).GetRoot();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The target starts with data of its own, and a second copy is made from the same tree.
        // The unchanged block address shows that nothing was reallocated, and the comparison with
        // the copy shows that nothing was overwritten in place.
        EditRes before;
        ASSERT_TRUE(before.GetRoot().AddPair(HStr("kept"), StrData("yes")));
        CTestRes res, copy;
        ASSERT_TRUE(before.Binarize(res));
        ASSERT_TRUE(before.Binarize(copy));
        const void* block = res.GetBlock();

        EditRes er;
        const EditResRef handle = c.build(er);
        EXPECT_FALSE(handle.Binarize(res, false));
        EXPECT_EQ(res.GetBlock(), block);
        EXPECT_TRUE(res == copy);
        EXPECT_STREQ(CResLock(&res)(HStr("kept")).AsChar(""), "yes");
    }
}

TEST_F(Binarize, LockedTargetIsNotReplaced)
{
    EditRes er;
    ASSERT_TRUE(er.GetRoot().AddPair(HStr("a"), 1));
    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));
    const void* block = res.GetBlock();
    {
        // The lock lasts to the end of this block. The editable tree may still grow meanwhile;
        // only replacing the locked resource fails.
        const CResLock lock(&res);
        ASSERT_TRUE(er.GetRoot().AddPair(HStr("b"), 2));
        EXPECT_FALSE(er.Binarize(res));
        EXPECT_EQ(res.GetBlock(), block);
    }
    // The same call succeeds once the lock is gone, and the pair added during the lock is now
    // written.
    ASSERT_TRUE(er.Binarize(res));
    EXPECT_EQ(CResLock(&res)(HStr("b")).AsInt(0), 2);
}

TEST_F(Binarize, TextsEndAtTheirFirstZeroByte)
{
    EditRes er;
    // The given length of 5 includes the zero byte in the middle. Only ab and its terminator are
    // stored, hence a count of 2 and a string area of 3.
    ASSERT_TRUE(er.GetRoot().AddPair(HStr("t"), StrData("ab\0cd", 5)));
    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));
    const CResLock t = CResLock(&res)(HStr("t"));
    EXPECT_EQ(t.GetCount(), 2u);
    EXPECT_STREQ(t.AsChar(""), "ab");
    EXPECT_EQ(res.GetStrSize(), 3u);
}

// A typed array without elements has no array form: it is written as the
// number 0 of its type, not as the pool index the cell holds.
TEST_F(Binarize, EmptyTypedArrayIsWrittenAsZero)
{
    const float some[] = {1, 2, 3};
    EditRes er;
    // Fills the pool first, so that the empty array's cell does not hold index 0. Without this
    // line a stray pool index could pass for the expected zero.
    er.Create(some, 3);
    ASSERT_TRUE(er.GetRoot().AddPair(HStr("e"), er.Create(some, 0)));
    CTestRes res;
    ASSERT_TRUE(er.Binarize(res));
    const CResLock e = CResLock(&res)(HStr("e"));
    EXPECT_EQ(e.GetType(), eFloat);
    EXPECT_EQ(e.GetCount(), 0u);
    EXPECT_EQ(e.GetNode()->mValue, 0u);
    // The three floats created above hang under no container, so they leave no entry in the data
    // table either.
    EXPECT_EQ(res.GetDataPtrCount(), 0u);
}

// With resolution on, a reference is written as a copy of what it names; the
// copies of one text or array share its contents.
TEST_F(Binarize, ResolvedReferencesBecomeCopies)
{
    const unsigned values[] = {1, 2, 3};
    EditRes er;
    EditResRef root = er.GetRoot();
    EditResRef shared = root.AddPair(HStr("shared"), Dict()).mVal;
    ASSERT_TRUE(shared.AddPair(HStr("t"), StrData("text")));
    ASSERT_TRUE(shared.AddPair(HStr("v"), er.Create(values, 3)));
    EditResRef users = root.AddPair(HStr("users"), Array()).mVal;
    // Two references to one dictionary: resolved, the same text and array appear three times in
    // the tree, once in place and twice as copies.
    ASSERT_TRUE(users.Add(er.CreateRef(shared)));
    ASSERT_TRUE(users.Add(er.CreateRef(shared)));

    CTestRes res;
    ASSERT_TRUE(root.Binarize(res, true));
    CTestRes expected;
    Expect(
        D({{"shared", D({{"t", S("text")}, {"v", UA({1, 2, 3})}})},
           {"users", A({D({{"t", S("text")}, {"v", UA({1, 2, 3})}}), D({{"t", S("text")}, {"v", UA({1, 2, 3})}})})}}),
        expected);
    // Compared through locks, that is by content. The hand-built image gives each copy its own
    // slot, so the two resources differ in their tables although they read alike.
    EXPECT_TRUE(CResLock(&res) == CResLock(&expected));
    // Both have 19 nodes: 1 root, 4 for its pairs, 4 in shared, 2 in users and 4 in each copy.
    // Only the contents are shared, not the nodes.
    EXPECT_EQ(res.GetNodeCount(), expected.GetNodeCount());
    EXPECT_EQ(res.GetStrPtrCount(), 1u);
    EXPECT_EQ(res.GetDataPtrCount(), 1u);

    // A copy that would hold itself, and a reference that names nothing.
    EditRes loop;
    EditResRef inner = loop.GetRoot().AddPair(HStr("in"), Array()).mVal;
    // Replacing this reference by a copy of inner would bring in the reference again, without end.
    ASSERT_TRUE(inner.Add(loop.CreateRef(inner)));
    CTestRes kept;
    EXPECT_FALSE(loop.GetRoot().Binarize(kept, true));
    EditRes empty;
    ASSERT_TRUE(empty.GetRoot().AddPair(HStr("r"), empty.Create(Ref())));
    EXPECT_FALSE(empty.GetRoot().Binarize(kept, true));
    // One target served both failed calls and was empty from the start, so neither may have left
    // anything in it.
    EXPECT_FALSE(kept.HasData());
}
