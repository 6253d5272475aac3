// The tree view: looks, counts, expansion, search, buttons, ids.
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/TreeView.h"
#include "vyn/dbg/dsk/Widget.h"

namespace qortest {
namespace {

using namespace qor::vyn::dbg::dsk;
// What Add and the searches return when there is no node. The tests also pass it in as an id that
// resolves to nothing.
constexpr unsigned kNotFound = 0xFFFFFFFFu;

enum class ELook { Leaf, Collapsed, Expanded };

// Checks the colours of the name button, which is how a node shows its state: a leaf has a
// transparent background, and collapsed and expanded swap black and white. IsCollapsed is separate
// state and is checked apart from this.
void ExpectLook(const CTreeItemCtrl& node, ELook look)
{
    const Vec4 black(0, 0, 0, 1), white(1, 1, 1, 1);
    const CButtonCtrl& b = node.GetNameButton();
    switch (look) {
    case ELook::Leaf:
        EXPECT_EQ(b.GetColor(), Vec4(0, 0, 0, 0));
        EXPECT_EQ(b.GetTextColor(), white);
        break;
    case ELook::Collapsed:
        EXPECT_EQ(b.GetColor(), white);
        EXPECT_EQ(b.GetTextColor(), black);
        break;
    case ELook::Expanded:
        EXPECT_EQ(b.GetColor(), black);
        EXPECT_EQ(b.GetTextColor(), white);
        break;
    }
}

// Keeps the pointers in click order, so a test can tell both how often a button called back and
// with whose data.
struct TPressLog {
    void OnClick(void* data) { mData.push_back(data); }
    std::vector<void*> mData;
};

// Works on a bare tree control without desktop or window: events, updates and drawing go straight
// to mTree, so positions count from the tree's own corner.
class TreeTest : public DeskTest {
protected:
    // The id must belong to a living node, as Resolve gives null for any other. Tests of removed
    // ids call Resolve themselves.
    CTreeItemCtrl& Node(unsigned id) { return *mTree.Resolve(id); }
    void Settle()
    {
        (void)mTree.Update(0.0);
        (void)mTree.Update(0.0);
    }
    // The fraction is cut off and 1 added, which puts the point inside the control rather than on
    // its edge.
    void ClickAt(const Vec2& p) { Click(mTree, static_cast<int>(p.x) + 1, static_cast<int>(p.y) + 1); }
    // Laid out first, as a frame would be.
    void ClickName(unsigned id)
    {
        // Added nodes and changed counts move what follows them, so the position is read after a
        // layout. The parents must be expanded for the click to reach the node, and on a node with
        // children it toggles the expansion.
        Settle();
        ClickAt(Node(id).GetNameButton().GetPosAbs());
    }

    CTreeViewCtrl mTree{0};
};

TEST_F(TreeTest, ANewTreeShowsItsRootAndExpandsOnceItHasChildren)
{
    Settle();
    CTreeItemCtrl& root = *mTree.GetRoot();
    EXPECT_STREQ(root.GetNameButton().GetText(), "<root>");
    ExpectLook(root, ELook::Leaf);
    // The root has id 0 and is there from the start. Clicked before it has children, it must not
    // remember an expansion that would show up once the first one is added.
    ClickName(0);
    EXPECT_TRUE(root.IsCollapsed()) << "a leaf does not expand";
    EXPECT_TRUE(root.GetNameButton().HasFocus()) << "it only takes the focus";

    const unsigned a = mTree.Add("A", nullptr, 0);
    ASSERT_NE(a, kNotFound);
    EXPECT_STREQ(root.GetNameButton().GetText(), "<root>#1");
    ExpectLook(root, ELook::Collapsed);
    Settle();
    mDraw.Reset();
    (void)mTree.Draw(&mDraw);
    EXPECT_EQ(mDraw.FindText("A"), nullptr) << "collapsed";

    ClickName(0);
    Settle();
    EXPECT_FALSE(root.IsCollapsed());
    ExpectLook(root, ELook::Expanded);
    // One level is 10 to the right, and the entry below starts at 13 + 3 = 16.
    EXPECT_EQ(Node(a).GetPosAbs(), Vec2(10, 16)) << "indented under the root's entry";
    mDraw.Reset();
    (void)mTree.Draw(&mDraw);
    ASSERT_NE(mDraw.FindText("A"), nullptr);
    EXPECT_EQ(mDraw.FindText("A")->mPos, Vec2(10 - 4, 16 - 6.5f));

    ClickName(0);
    Settle();
    ExpectLook(root, ELook::Collapsed);
    // Collapsed, the tree is as large as the root's entry alone: the 8 letters of "<root>#1" at 8
    // units each, by 13.
    EXPECT_EQ(mTree.GetSizes(), Vec2(64, 13));
}

TEST_F(TreeTest, CountsAndNamesFollowTheChildren)
{
    struct TCase {
        const char* mName;
        int mChildren;
        std::string mShown;
    };
    // The cases keep pointers into this string, so it has to live as long as they do.
    const std::string longName(70, 'n');
    const TCase cases[] = {
        {"Frames", 3, "Frames#3"},
        {"Frames", 0, "Frames"},
        {longName.c_str(), 0, std::string(63, 'n')},
        {longName.c_str(), 12, std::string(63, 'n')}, // the count falls off the 64-byte text
        {"x", 10, "x#10"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mShown);
        const unsigned node = mTree.Add(c.mName, nullptr, 0);
        for (int i = 0; i < c.mChildren; ++i) (void)mTree.Add("c", nullptr, node);
        // The shown text is the name, then "#" and the count if there are children, cut to 63
        // letters and the closing zero. "Frames" with 3 children becomes "Frames#3".
        EXPECT_EQ(std::string(Node(node).GetNameButton().GetText()), c.mShown);
        // The button grows with the shown text rather than the given name: "Frames#3" is 8
        // letters, so 64 wide, while the 70-letter name gives 63 * 8 = 504.
        EXPECT_EQ(Node(node).GetNameButton().GetSizes().x, 8.0f * c.mShown.size());
        EXPECT_EQ(Node(node).GetChildCount(), c.mChildren);
    }
}

TEST_F(TreeTest, SearchByUserDataIsPreOrderBelowTheNode)
{
    // Only the addresses matter; the search compares pointers and does not look at the values.
    int p = 0, q = 0;
    // root: a(p) [ a1(q) [ a11(p) ] ], b(q) [ b1(p) ]
    const unsigned a = mTree.Add("a", &p, 0);
    const unsigned a1 = mTree.Add("a1", &q, a);
    const unsigned a11 = mTree.Add("a11", &p, a1);
    const unsigned b = mTree.Add("b", &q, 0);
    const unsigned b1 = mTree.Add("b1", &p, b);
    struct TCase {
        void* mData;
        unsigned mFrom;
        unsigned mFound;
    };
    // For q from the root, a1 wins over b although b is nearer the root, as a's subtree is
    // finished first. From a1 the same q finds nothing: a1 itself is not compared and b lies
    // outside its subtree.
    const TCase cases[] = {
        {&p, 0, a},
        {&q, 0, a1},
        {&p, a, a11}, // the node itself is not compared
        {&q, a1, kNotFound},
        {&p, b, b1},
        {nullptr, 0, kNotFound},
        {&p, a11, kNotFound},
        {&p, kNotFound, kNotFound},
    };
    for (const TCase& c : cases) EXPECT_EQ(mTree.FindByUserData(c.mData, c.mFrom), c.mFound);
    EXPECT_EQ(mTree.FindByName("a", 0), kNotFound);
}

TEST_F(TreeTest, ExtraButtonsFollowTheNameAndCallBackWithTheNodesData)
{
    int data = 0;
    TPressLog log;
    const unsigned node = mTree.Add("Layer", &data, 0);
    ASSERT_TRUE(mTree.AddButton(node, "on", CButtonCtrl::TOnClick(&log, &TPressLog::OnClick)));
    ASSERT_TRUE(mTree.AddButton(node, "off", CButtonCtrl::TOnClick(&log, &TPressLog::OnClick)));
    // The root takes no extra buttons, and neither does an id without a node.
    EXPECT_FALSE(mTree.AddButton(0, "root", CButtonCtrl::TOnClick(&log, &TPressLog::OnClick)));
    EXPECT_FALSE(mTree.AddButton(kNotFound, "none", CButtonCtrl::TOnClick(&log, &TPressLog::OnClick)));
    ClickName(0);
    Settle();
    std::vector<Vec2> at;
    for (ICtrl* c = Node(node).GetHeader().GetFirstChild(); c; c = c->GetNextSibling()) at.push_back(c->GetPosAbs());
    // "Layer" is 40 wide, "on" 16: 10 units between them.
    EXPECT_EQ(at, (std::vector<Vec2>{{10, 16}, {60, 16}, {86, 16}}));
    ClickAt(at[2]);
    // The delegate gets the pointer given to Add for the node; AddButton takes no data of its own.
    EXPECT_EQ(log.mData, std::vector<void*>{&data});
}

TEST_F(TreeTest, ClearOnAnExpandedNodeKeepsItOpenForNewChildren)
{
    const unsigned a = mTree.Add("A", nullptr, 0);
    const unsigned a1 = mTree.Add("A1", nullptr, a);
    const unsigned a2 = mTree.Add("A2", nullptr, a);
    // The root has to be opened first, as A cannot be clicked while it is hidden.
    ClickName(0);
    Settle();
    ClickName(a);
    Settle();
    ASSERT_FALSE(Node(a).IsCollapsed());
    mTree.Clear(a);
    EXPECT_EQ(mTree.Resolve(a1), nullptr);
    EXPECT_EQ(mTree.Resolve(a2), nullptr);
    // Both removed children carried null as their data, so a leftover one would be found here.
    EXPECT_EQ(mTree.FindByUserData(nullptr, a), kNotFound);
    EXPECT_STREQ(Node(a).GetNameButton().GetText(), "A");
    // Colours and state part here: the button is drawn as collapsed while the node stays open, and
    // this is why A3 shows without a click.
    ExpectLook(Node(a), ELook::Collapsed);
    EXPECT_FALSE(Node(a).IsCollapsed()) << "the state is left as it was";
    // Shown at once, without a click.
    const unsigned a3 = mTree.Add("A3", nullptr, a);
    Settle();
    mDraw.Reset();
    (void)mTree.Draw(&mDraw);
    ASSERT_NE(mDraw.FindText("A3"), nullptr);
    // Two levels in, 2 * 10 = 20, and two entries down, 2 * 16 = 32.
    EXPECT_EQ(Node(a3).GetPosAbs(), Vec2(20, 32));
    EXPECT_STREQ(Node(a).GetNameButton().GetText(), "A#1");
    // The root is not cleared through 0.
    mTree.Clear(0);
    EXPECT_NE(mTree.Resolve(a), nullptr);
}

TEST_F(TreeTest, RemovedNodesIdsFindNothingAndParentsFollow)
{
    const unsigned a = mTree.Add("A", nullptr, 0);
    const unsigned b = mTree.Add("B", nullptr, a);
    const unsigned c = mTree.Add("C", nullptr, a);
    const unsigned c1 = mTree.Add("C1", nullptr, c);
    ClickName(0);
    Settle();
    ClickName(a);
    Settle();
    mTree.Remove(c);
    EXPECT_EQ(mTree.Resolve(c), nullptr);
    EXPECT_EQ(mTree.Resolve(c1), nullptr) << "its subtree goes with it";
    // A stale id is refused as a parent, so nothing is attached to whichever node may use the slot
    // next.
    EXPECT_EQ(mTree.Add("x", nullptr, c), kNotFound);
    EXPECT_STREQ(Node(a).GetNameButton().GetText(), "A#1");
    // The freed slot serves a new node under another id.
    const unsigned d = mTree.Add("D", nullptr, a);
    EXPECT_NE(d, c);
    EXPECT_NE(d, c1);
    EXPECT_EQ(mTree.Resolve(c), nullptr);
    mTree.Remove(b);
    mTree.Remove(d);
    EXPECT_STREQ(Node(a).GetNameButton().GetText(), "A");
    // Removing the last child one by one turns the node back into a closed leaf, unlike Clear,
    // which leaves it open.
    ExpectLook(Node(a), ELook::Leaf);
    EXPECT_TRUE(Node(a).IsCollapsed());
    Settle();
    // Its own width and the list's indent: a column gives its children its
    // extent, which counts the leading margin.
    EXPECT_EQ(Node(a).GetSizes(), Vec2(18, 13));
    EXPECT_EQ(Node(a).GetHeader().GetSizes(), Vec2(8, 13));
    // Neither the root nor a stale id removes anything.
    mTree.Remove(0);
    mTree.Remove(b);
    // Still one child, A: the two calls above changed nothing.
    EXPECT_STREQ(mTree.GetRoot()->GetNameButton().GetText(), "<root>#1");
    // 0 would mean the root and kNotFound a failure, so no node may be given either.
    for (unsigned id : {a, b, c, c1, d}) {
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, kNotFound);
    }
}

// A button that removes its own node, and one that clears its parent: the
// click runs on a button that is destroyed under it.
struct TSelfRemover {
    void RemoveOwn(void*) { mTree->Remove(mNode); }
    void ClearParent(void*) { mTree->Clear(mParent); }
    CTreeViewCtrl* mTree = nullptr;
    unsigned mNode = 0, mParent = 0;
};

TEST_F(TreeTest, AButtonMayDestroyItsOwnNode)
{
    // The ids are filled in below, once the nodes exist. The delegates hold the address of r, so
    // they see the values set by the time of the click.
    TSelfRemover r{&mTree};
    r.mParent = mTree.Add("P", nullptr, 0);
    r.mNode = mTree.Add("N", nullptr, r.mParent);
    const unsigned other = mTree.Add("O", nullptr, r.mParent);
    ASSERT_TRUE(mTree.AddButton(r.mNode, "rm", CButtonCtrl::TOnClick(&r, &TSelfRemover::RemoveOwn)));
    ASSERT_TRUE(mTree.AddButton(other, "clr", CButtonCtrl::TOnClick(&r, &TSelfRemover::ClearParent)));
    ClickName(0);
    Settle();
    ClickName(r.mParent);
    Settle();
    // The header's first child is the name button, the next one the extra button.
    const Vec2 rm = Node(r.mNode).GetHeader().GetFirstChild()->GetNextSibling()->GetPosAbs();
    ClickAt(rm);
    EXPECT_EQ(mTree.Resolve(r.mNode), nullptr);
    Settle();
    // Read again after a layout, because O moves up when N is gone.
    const Vec2 clr = Node(other).GetHeader().GetFirstChild()->GetNextSibling()->GetPosAbs();
    ClickAt(clr);
    EXPECT_EQ(mTree.Resolve(other), nullptr);
    Settle();
    // Clicks where the destroyed button was: neither the event nor the drawing after it may reach
    // it.
    ClickAt(clr);
    (void)mTree.Draw(&mDraw);
}

TEST_F(DeskTest, TheTreeViewHandleReachesItsWindowsTree)
{
    qor::vynDebugDesktop desk = qor::vynGetDebugDesktop();
    desk.SetRectangle(Vec2(0, 0), Vec2(400, 300));
    qor::vynDebugWidgetTreeView view =
        desk.CreateTreeView(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("Layers"), qor::vynDebugWidget::TParams(), 7);
    ASSERT_TRUE(view.IsOk());
    // Tree views open at x 40, whereas tool bars open at x 200.
    EXPECT_EQ(view.Get()->GetPosRel(), Vec2(40, 150));
    int data = 0;
    const unsigned node = view.Add("L", &data, 0);
    EXPECT_EQ(view.FindByUserData(&data, 0), node);
    EXPECT_EQ(view.FindByName("L", 0), kNotFound);
    view.Remove(node);
    EXPECT_EQ(view.FindByUserData(&data, 0), kNotFound);
    // A tool bar's handle is not a tree.
    qor::vynDebugWidgetTreeView wrong(
        desk.CreateToolBar(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("T"), qor::vynDebugWidget::TParams()).Get());
    EXPECT_EQ(wrong.Add("x", nullptr, 0), kNotFound);
    EXPECT_TRUE(desk.Destroy());
}

} // namespace
} // namespace qortest
