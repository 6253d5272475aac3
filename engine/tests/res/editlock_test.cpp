// Editable cells and loaded nodes: copies of loaded subtrees into cells,
// paths between loaded nodes, and deep comparison of cells with nodes.
#include "edit_fixture.h"
#include "node_fixture.h"

namespace edittest {
namespace {

using namespace restest;
using qor::res::CResLock;

// Each test installs one tree into `loaded` and then takes locks on its nodes by index. The locks
// are made from the address of `loaded`, so they are meaningful only while the fixture lives and
// holds that tree.
class LockTest : public EditTest {
protected:
    bool Load(const CTree& tree)
    {
        CImage image(tree);
        return image.Install(loaded);
    }
    // Nodes are numbered level by level: a container's children stand together, each key just
    // before its value, and grandchildren follow. For {"a": 1, "n": null}, the root is 0, "a" is
    // 1, its value 2, "n" 3 and the null 4.
    CResLock Node(std::uint32_t index) const { return CResLock(&loaded, loaded.GetNode(index)); }

    CTestRes loaded;
};

TEST_F(LockTest, CopyOfEveryKindOfNodeComparesEqual)
{
    ASSERT_TRUE(Load(D({
        {"u", U(7)},
        {"i", I(-3)},
        {"f", F(2.5f)},
        {"ua", UA({1, 2, 3})},
        {"fa", FA({0.5f, -0.5f})},
        {"s", S("text")},
        {"id", Id("Name")},
        {"file", File("dir/f.ext")},
        {"bin", Bin(2, {1, 2, 3, 4})},
        {"fn", Fn("max", {U(1), S("a")})},
        {"list", A({D({{"deep", I(0)}}), U(9)})},
    })));
    const CResLock root(&loaded);
    EditRes res;
    // Cell 0 is the root, so the whole loaded tree replaces the empty dictionary there.
    ASSERT_TRUE(res.SetVal(0, root));
    EditResRef copy = res.GetRoot();
    EXPECT_TRUE(copy == root);
    EXPECT_EQ(Cell(copy).mCount, 11u);
    EXPECT_EQ(copy.Find(res.Create(HStr("i"))).AsInt(0), -3);
    EXPECT_EQ(copy.Find(res.Create(HStr("fa"))).AsVec2({0, 0}), qor::GVec2<float>(0.5f, -0.5f));
    EXPECT_STREQ(copy.Find(res.Create(HStr("file"))).AsChar(nullptr), "dir/f.ext");
    const TEditCell* fn = copy.Find(res.Create(HStr("fn"))).GetCell();
    // mParam selects the function in the context's table. "max" matches "MAX" because ids ignore
    // letter case.
    EXPECT_EQ(res.mContext.GetFn(fn->mParam)->mName, HStr("MAX"));
    EXPECT_EQ(fn->mCount, 2u);

    // Any change of content is seen.
    EditResRef s = copy.Find(res.Create(HStr("s")));
    // Only the case of the last letter changes. String data compares exactly, unlike ids.
    ASSERT_TRUE(res.SetVal(s.mOffset, StrData("texT")));
    EXPECT_FALSE(copy == root);
    ASSERT_TRUE(res.SetVal(s.mOffset, StrData("text")));
    EXPECT_TRUE(copy == root);
    const std::uint32_t bin = copy.Find(res.Create(HStr("bin"))).GetCell()->mValue;
    // Writes into the block that the cell's mValue selects, going round SetVal. The cell itself
    // stays the same, so the comparison has to look at the bytes.
    res.mRawData[bin][3] = 9;
    EXPECT_FALSE(copy == root);
}

TEST_F(LockTest, ComparisonEdges)
{
    ASSERT_TRUE(Load(A({F(0.0f), Null(), RefTo(1)})));
    EditRes res;
    EXPECT_TRUE(EditResRef() == CResLock());
    EXPECT_FALSE(EditResRef() == Node(0));
    EXPECT_FALSE(res.GetRoot() == CResLock());
    // Floats compare as numbers, so the two zeros are equal. The unsigned 0 below fails because
    // its type differs.
    EXPECT_TRUE(res.Create(-0.0f) == Node(1));
    EXPECT_FALSE(res.Create(0u) == Node(1));
    EXPECT_FALSE(res.Create(qor::res::eNull) == Node(2));
    // A reference node is not followed; a reference cell without a path
    // equals any reference node.
    EXPECT_TRUE(res.Create(Ref()) == Node(3));
    EXPECT_FALSE(res.Create(0.0f) == Node(3));
}

TEST_F(LockTest, PathsBetweenNodes)
{
    // Nodes: 0 root, 1 "list", 2 [..], 3 0, 4 1, 5 {k}, 6 "k", 7 5
    ASSERT_TRUE(Load(D({{"list", A({U(0), U(1), D({{"k", U(5)}})})}})));
    EditRes out;
    // The target comes first, then the node to start from, and the steps are made as cells in
    // `out`. A dictionary contributes its key and an array the position, which gives "list", 2,
    // "k".
    EditResRef path = EditRes::GetPath(Node(7), Node(0), out);
    ASSERT_FALSE(path.IsEmpty());
    ASSERT_EQ(Cell(path).mCount, 3u);
    EXPECT_EQ(EditResRef(&out, Cell(path).Value(0)).AsStrId(HStr()), HStr("list"));
    EXPECT_EQ(out.GetCell(Cell(path).Value(1))->mType, TEditCell::kTypeUnsigned);
    EXPECT_EQ(out.GetCell(Cell(path).Value(1))->mValue, 2u);
    EXPECT_EQ(EditResRef(&out, Cell(path).Value(2)).AsStrId(HStr()), HStr("k"));

    EditResRef inner = EditRes::GetPath(Node(7), Node(5), out);
    ASSERT_FALSE(inner.IsEmpty());
    EXPECT_EQ(Cell(inner).mCount, 1u);
    // A node's path to itself is an array without steps, while a target that is not below the
    // start gives an empty handle.
    EXPECT_EQ(Cell(EditRes::GetPath(Node(4), Node(4), out)).mCount, 0u);
    EXPECT_TRUE(EditRes::GetPath(Node(0), Node(2), out).IsEmpty());
    EXPECT_TRUE(EditRes::GetPath(Node(3), Node(5), out).IsEmpty());
    EXPECT_TRUE(EditRes::GetPath(Node(6), Node(7), out).IsEmpty()); // `to` is the last node
}

TEST_F(LockTest, CopiedReferencesStayInsideOrBecomeValues)
{
    // Nodes: 0 root, 1 "sub", 2 {..}, 3 "out", 4 7, 5 "in", 6 "x", 7 "r1", 8 ref->6, 9 "r2", 10 ref->4
    ASSERT_TRUE(Load(D({{"sub", D({{"in", S("x")}, {"r1", RefTo(6)}, {"r2", RefTo(4)}})}, {"out", U(7)}})));
    ASSERT_EQ(loaded.GetNode(8)->GetType(), qor::res::eRef);
    EditRes res;
    EditResRef copy = res.Create(Node(2));
    ASSERT_FALSE(copy.IsEmpty());
    EditResRef r1 = copy.Find(res.Create(HStr("r1")));
    EXPECT_EQ(Type(r1), TEditCell::kTypeRef);
    // The copied reference is based on the top of the copy, so its path finds the copied "x" and
    // not the loaded one.
    EXPECT_EQ(Cell(r1).mValue, copy.mOffset);
    EXPECT_STREQ(r1.AsChar(nullptr), "x");
    EditResRef r2 = copy.Find(res.Create(HStr("r2")));
    EXPECT_EQ(Type(r2), TEditCell::kTypeUnsigned);
    EXPECT_EQ(r2.AsUnsigned(0), 7u);
    // Equality holds although r2 is a number in the copy and a reference in the loaded tree.
    EXPECT_TRUE(copy == Node(2));
}

TEST_F(LockTest, SetValAndShortcutsWithLocks)
{
    // Null cells equal nothing, so the tree compared holds none.
    ASSERT_TRUE(Load(D({{"a", U(1)}, {"n", Null()}})));
    EditRes res;
    EditResRef cell = res.Create(StrData("old"));
    EXPECT_TRUE(res.SetVal(cell.mOffset, Node(4)));
    EXPECT_EQ(Type(cell), TEditCell::kTypeNull);
    EXPECT_TRUE(res.SetVal(cell.mOffset, CResLock()));
    ASSERT_TRUE(res.SetVal(cell.mOffset, Node(0)));
    // The copy is complete, yet its null value under "n" makes it unequal even to its source.
    EXPECT_FALSE(cell == Node(0));
    EXPECT_EQ(cell.Find(res.Create(HStr("n"))).GetCell()->mType, TEditCell::kTypeNull);
    ASSERT_TRUE(cell.ErasePair(HStr("n")));

    EditResRef list = res.Create(Array());
    EXPECT_TRUE(list.Add(Node(2)).mSuccess);
    // An array is not a number, so this read gives the default. The copied 1 is reached through
    // the element below.
    EXPECT_EQ(list.AsUnsigned(0), 0u);
    EXPECT_EQ(EditResRef(&res, Cell(list).Value(0)).AsUnsigned(0), 1u);
    EditResRef root = res.GetRoot();
    EXPECT_TRUE(root.AddPair(HStr("copy"), Node(0)).mSuccess);
    // Both key and value come from loaded nodes: node 1 is the id "a" and node 2 its value 1.
    EXPECT_TRUE(root.AddPair(Node(1), Node(2)).mSuccess);
    EXPECT_EQ(root.Find(res.Create(HStr("a"))).AsUnsigned(0), 1u);
    EXPECT_EQ(Cell(root.Find(res.Create(HStr("copy")))).mCount, 2u);
}

} // namespace
} // namespace edittest
