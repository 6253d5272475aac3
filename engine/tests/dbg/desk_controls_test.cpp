// The desktop's control kit: layouts, routing, focus, buttons and texts,
// read back through a recording debug-draw object.
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "vyn/dbg/dsk/Layout.h"
#include "vyn/dbg/dsk/TextCtrl.h"
#include "vyn/mem/memory.h"

namespace qortest {
namespace {

using namespace qor::vyn::dbg::dsk;

// A leaf that records its callbacks and answers as told.
class CProbeCtrl : public CSimpleCtrl {
public:
    // The answer is what the input callbacks return, so a test can choose whether this leaf
    // accepts an event or refuses it.
    explicit CProbeCtrl(Vec2 size, bool answer = false) : mAnswer(answer) { (void)SetSizes(size); }
    bool OnMouseButtonPressed(const Vec2&, int, const qor::vyn::input::TMouseEvent&) override
    {
        mLog += "press;";
        return mAnswer;
    }
    bool OnMouseButtonReleased(const Vec2&, int, const qor::vyn::input::TMouseEvent&) override
    {
        mLog += "release;";
        return mAnswer;
    }
    bool OnMouseMove(const Vec2&, const qor::vyn::input::TMouseEvent&) override
    {
        mLog += "move;";
        return mAnswer;
    }
    bool OnKeyReleased(qor::vyn::input::EKeyCode key, const qor::vyn::input::TKeyboardEvent&) override
    {
        mLog += "key" + std::to_string(static_cast<unsigned>(key)) + ";";
        return mAnswer;
    }
    void OnFocusLost() override
    {
        mLog += "lost;";
        // The base class still handles the loss; the override only adds a log entry.
        CSimpleCtrl::OnFocusLost();
    }
    std::string mLog;
    bool mAnswer;
};

// A parent that counts the changes its children report.
class CCountingParent : public CComplexCtrl {
public:
    // Records the kind and accepts it without calling the base class, so a notice has no further
    // effect on this parent.
    bool NotifyChildChange(ICtrl*, int kind) override
    {
        mNotices.push_back(kind);
        return true;
    }
    std::vector<int> mNotices;
};

// The starting child sizes and the geometry expected after one Update. The three lists run in
// child order and must have equal lengths, since one index walks them all.
struct TLayoutCase {
    const char* mName;
    int mKind; // 0 column, 1 row, 2 stack
    Vec2 mMargin;
    std::vector<Vec2> mChildren;
    std::vector<Vec2> mPositions;
    std::vector<Vec2> mSizes;
    Vec2 mOwnSize;
};

TEST_F(DeskTest, LayoutsPlaceAndSizeTheirChildren)
{
    // The plain column puts b at 10 + 3 = 13 and ends at 13 + 20 = 33, with both children widened
    // to 50. Margins of 5 widen them to 55 and make the column 65 by 48. A row does the same with
    // the axes swapped; a stack leaves its children's sizes alone.
    const Vec2 a(30, 10), b(50, 20);
    const TLayoutCase cases[] = {
        {"column", 0, {0, 0}, {a, b}, {{0, 0}, {0, 13}}, {{50, 10}, {50, 20}}, {50, 33}},
        {"column with margins", 0, {5, 5}, {a, b}, {{5, 5}, {5, 18}}, {{55, 10}, {55, 20}}, {65, 48}},
        {"row", 1, {0, 0}, {a, b}, {{0, 0}, {40, 0}}, {{30, 20}, {50, 20}}, {90, 20}},
        {"row with margins", 1, {5, 5}, {a, b}, {{5, 5}, {45, 5}}, {{30, 25}, {50, 25}}, {105, 35}},
        {"stack", 2, {0, 0}, {a, b}, {{0, 0}, {0, 0}}, {a, b}, {50, 20}},
        {"stack with margins", 2, {5, 5}, {a, b}, {{5, 5}, {5, 5}}, {a, b}, {60, 30}},
        {"empty column", 0, {4, 6}, {}, {}, {}, {8, 12}},
        {"empty row", 1, {0, 0}, {}, {}, {}, {0, 0}},
        {"empty stack", 2, {2, 3}, {}, {}, {}, {4, 6}},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // Fresh layouts for each case, so no margin, spacing or child carries over.
        CVerticalLayoutCtrl column;
        CHorizontalLayoutCtrl row;
        CFrameLayoutCtrl stack;
        // The casts give the branches of the conditional one common type, which three unrelated
        // pointer types would lack.
        ILayoutCtrl* layout = c.mKind == 0   ? static_cast<ILayoutCtrl*>(&column)
                              : c.mKind == 1 ? static_cast<ILayoutCtrl*>(&row)
                                             : static_cast<ILayoutCtrl*>(&stack);
        // Only the row gets an explicit spacing; the column cases measure the default gap, 3.
        if (c.mKind == 1) layout->SetSpacing(10.0f);
        layout->SetMargins(c.mMargin, c.mMargin);
        // The children come from the engine's allocator and the test does not free them, so the
        // layout has to own them.
        layout->SetOwnsChildren(true);
        for (std::size_t k = 0; k < c.mChildren.size(); ++k)
            ASSERT_TRUE(layout->AddChild(qor::vyn::mem::New<CSimpleCtrl>()));
        std::size_t i = 0;
        // Sizes are assigned by walking the sibling chain, which relies on children being linked
        // in the order they were added.
        for (ICtrl* child = layout->GetFirstChild(); child; child = child->GetNextSibling())
            (void)child->SetSizes(c.mChildren[i++]);
        // Positions and stretched sizes are worked out here, so they can be checked only after
        // this call.
        EXPECT_TRUE(layout->Update(0.0));
        i = 0;
        for (ICtrl* child = layout->GetFirstChild(); child; child = child->GetNextSibling(), ++i) {
            EXPECT_EQ(child->GetPosRel(), c.mPositions[i]) << "child " << i;
            EXPECT_EQ(child->GetSizes(), c.mSizes[i]) << "child " << i;
        }
        EXPECT_EQ(layout->GetSizes(), c.mOwnSize);
        // After the update the natural size must agree with the actual one, margins included.
        EXPECT_EQ(layout->GetNaturalSizes(), c.mOwnSize);
    }
}

TEST_F(DeskTest, NestedLayoutsSettleInOneUpdate)
{
    // A row inside a column: the row recomputes before the column reads it.
    CVerticalLayoutCtrl column;
    CHorizontalLayoutCtrl row;
    // Text cells are 8 by 13 under this fixture, so the three texts start 16, 32 and 8 wide.
    CStaticTextCtrl left("ab"), right("cdef"), below("x");
    ASSERT_TRUE(row.AddChild(&left));
    ASSERT_TRUE(row.AddChild(&right));
    ASSERT_TRUE(column.AddChild(&row));
    ASSERT_TRUE(column.AddChild(&below));
    ASSERT_TRUE(column.Update(0.0));
    // The two text widths plus the row's default spacing of 10 give 58.
    EXPECT_EQ(row.GetSizes(), Vec2(16 + 10 + 32, 13));
    // The row's height of 13 plus the column's gap of 3. A column that read the row before it had
    // recomputed would place this text too high.
    EXPECT_EQ(below.GetPosRel(), Vec2(0, 16));
    // Its own text is only 8 wide; the column stretches it to the row's 58.
    EXPECT_EQ(below.GetSizes(), Vec2(58, 13));
    EXPECT_EQ(column.GetSizes(), Vec2(58, 29));
    // Offsets add up along the parents: 0 for the column, 0 for the row, then 16 + 10 inside the
    // row.
    EXPECT_EQ(right.GetPosAbs(), Vec2(26, 0));
}

TEST_F(DeskTest, ALayoutNotifiesItsParentOnlyWhenItsSizeChanges)
{
    CCountingParent parent;
    CVerticalLayoutCtrl layout;
    ASSERT_TRUE(parent.AddChild(&layout));
    // A new layout already measures 0 by 0, so this call succeeds without a notice.
    EXPECT_TRUE(layout.SetSizes(Vec2(0, 0)));
    EXPECT_TRUE(parent.mNotices.empty());
    EXPECT_TRUE(layout.SetSizes(Vec2(3, 4)));
    EXPECT_EQ(parent.mNotices, std::vector<int>{eChangeSize});
    // Recomputed to the same size on every update: no further notices.
    CSimpleCtrl child;
    (void)child.SetSizes(Vec2(3, 4));
    // With no margins, a single 3 by 4 child gives the layout exactly the size it already has.
    ASSERT_TRUE(layout.AddChild(&child));
    // Notices from adding the child are discarded; only the two updates are under test.
    parent.mNotices.clear();
    (void)layout.Update(0.0);
    (void)layout.Update(0.0);
    EXPECT_TRUE(parent.mNotices.empty());
    // A leaf reports every change.
    (void)child.SetPosRel(Vec2(1, 1));
    EXPECT_TRUE(layout.NotifyChildChange(&child, eChangePosition));
    // The answer depends on the kind of change: a position change is accepted, kind 1 is not.
    EXPECT_FALSE(layout.NotifyChildChange(&child, 1));
    // Being declared later, the child is destroyed before the layout; unlinking it first leaves no
    // pointer to it in the chain.
    EXPECT_TRUE(layout.RemoveChild(&child));
}

TEST_F(DeskTest, TheChildChainKeepsOrderAndRefusesStrangers)
{
    CComplexCtrl parent;
    CSimpleCtrl a, b, c, stranger;
    // An empty chain must refuse the removal instead of following a null first child.
    EXPECT_FALSE(parent.RemoveChild(&a)) << "no children";
    ASSERT_TRUE(parent.AddChild(&a));
    ASSERT_TRUE(parent.AddChild(&b));
    ASSERT_TRUE(parent.AddChild(&c));
    EXPECT_FALSE(parent.RemoveChild(&stranger));
    // Taking out the middle child must join a to c and clear b's own links, otherwise b would
    // still lead into a chain it has left.
    EXPECT_TRUE(parent.RemoveChild(&b));
    EXPECT_EQ(parent.GetFirstChild(), &a);
    EXPECT_EQ(a.GetNextSibling(), &c);
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(b.GetNextSibling(), nullptr);
    // Removing the first child has to move the head of the chain; removing the last one has to
    // leave it null.
    EXPECT_TRUE(parent.RemoveChild(&a));
    EXPECT_EQ(parent.GetFirstChild(), &c);
    EXPECT_TRUE(parent.RemoveChild(&c));
    EXPECT_EQ(parent.GetFirstChild(), nullptr);
}

TEST_F(DeskTest, FocusMovesOnlyOnAPressAndClearsThePathBelow)
{
    CComplexCtrl root, left;
    // The left branch covers 0 to 10 on both axes and the right leaf starts at x = 50, so x = 5
    // and x = 55 each hit exactly one of them.
    CProbeCtrl leftLeaf(Vec2(10, 10)), right(Vec2(10, 10));
    (void)root.SetSizes(Vec2(100, 100));
    (void)left.SetSizes(Vec2(10, 10));
    (void)right.SetPosRel(Vec2(50, 0));
    ASSERT_TRUE(left.AddChild(&leftLeaf));
    ASSERT_TRUE(root.AddChild(&left));
    ASSERT_TRUE(root.AddChild(&right));

    (void)root.OnMouseEvent(Press(5, 5));
    EXPECT_EQ(root.GetFocusedChild(), &left);
    // Each parent remembers only its direct focused child; the focus path is the chain root, left,
    // leftLeaf.
    EXPECT_EQ(left.GetFocusedChild(), &leftLeaf);
    EXPECT_TRUE(leftLeaf.HasFocus());
    // A release and a move over the other child leave the focus where it is.
    (void)root.OnMouseEvent(Release(55, 5));
    (void)root.OnMouseEvent(Move(55, 5));
    EXPECT_EQ(root.GetFocusedChild(), &left);
    // A press there moves it and clears the old path down to its leaf.
    (void)root.OnMouseEvent(Press(55, 5));
    EXPECT_EQ(root.GetFocusedChild(), &right);
    EXPECT_TRUE(right.HasFocus());
    EXPECT_FALSE(left.HasFocus());
    EXPECT_FALSE(leftLeaf.HasFocus());
    // Had left kept its remembered child, the old path would still lead to a leaf without focus.
    EXPECT_EQ(left.GetFocusedChild(), nullptr);
    // A search rather than a full comparison, because the log also holds the earlier press.
    EXPECT_NE(leftLeaf.mLog.find("lost;"), std::string::npos);
    // Keys go down the focus path.
    (void)root.OnKeyboardEvent(Key(qor::vyn::input::eKeyReleased, 24));
    // The key event has no position; it reaches the right leaf only through the root's focused
    // child.
    EXPECT_NE(right.mLog.find("key24;"), std::string::npos);
}

TEST_F(DeskTest, OverlappingChildrenAndTheMouseOpaqueFlag)
{
    struct TCase {
        const char* mName;
        int mFirstFlags;
        const char* mFirstLog;
        const char* mSecondLog;
        // What the root returns for the press, that is, whether something took it.
        bool mTaken;
    };
    const TCase cases[] = {
        // The earlier child is tried first although it is drawn under the
        // later one; being opaque, it takes the event though its callback
        // refuses it.
        {"opaque first child", eCtrlMouseOpaque, "press;", "", true},
        // Without the flag the event falls through to the next candidate,
        // which takes the focus from the first.
        {"transparent first child", 0, "press;lost;", "press;", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        CComplexCtrl root;
        (void)root.SetFlags(0);
        (void)root.SetSizes(Vec2(100, 100));
        // Both probes keep the default position, size and refusing answer, so they overlap
        // completely and only the first one's flag differs between cases.
        CProbeCtrl first(Vec2(20, 20)), second(Vec2(20, 20));
        (void)second.SetFlags(0);
        (void)first.SetFlags(c.mFirstFlags);
        ASSERT_TRUE(root.AddChild(&first));
        ASSERT_TRUE(root.AddChild(&second));
        EXPECT_EQ(root.OnMouseEvent(Press(10, 10)), c.mTaken);
        // In the transparent case "lost;" follows "press;" because the first probe gains the focus
        // before the second takes it over.
        EXPECT_EQ(first.mLog, c.mFirstLog);
        EXPECT_EQ(second.mLog, c.mSecondLog);
        // Edges belong to the control.
        first.mLog.clear();
        (void)root.OnMouseEvent(Move(20, 20));
        // A 20 by 20 control at the origin still contains the point (20, 20): the hit test
        // includes the far edge.
        EXPECT_EQ(first.mLog, "move;");
    }
}

TEST_F(DeskTest, InactiveControlsTakeNothingButAreDrawnInvisibleOnesTheOpposite)
{
    CComplexCtrl root;
    (void)root.SetSizes(Vec2(100, 100));
    // The root needs a visible colour to queue a box of its own, which the counts below include.
    root.SetColor(Vec4(0.5f, 0.5f, 0.5f, 1));
    CProbeCtrl leaf(Vec2(10, 10), true);
    ASSERT_TRUE(root.AddChild(&leaf));

    leaf.SetActive(false);
    (void)root.OnMouseEvent(Move(5, 5));
    EXPECT_EQ(leaf.mLog, "");
    EXPECT_FALSE(leaf.Update(1.0));
    // The refused update must not advance the control's clock either.
    EXPECT_EQ(leaf.GetTime(), 0.0);
    mDraw.Reset();
    EXPECT_TRUE(root.Draw(&mDraw));
    // One box for the root and one for the inactive leaf.
    EXPECT_EQ(mDraw.mBoxes.size(), 2u);

    leaf.SetActive(true);
    leaf.SetVisible(false);
    (void)root.OnMouseEvent(Move(5, 5));
    EXPECT_EQ(leaf.mLog, "move;");
    EXPECT_TRUE(root.Update(0.5));
    // Exactly 0.5, since the update refused while inactive added nothing.
    EXPECT_EQ(leaf.GetTime(), 0.5);
    mDraw.Reset();
    EXPECT_TRUE(root.Draw(&mDraw));
    EXPECT_EQ(mDraw.mBoxes.size(), 1u) << "only the root";

    // An inactive parent passes nothing on.
    root.SetActive(false);
    leaf.mLog.clear();
    // The leaf is active again here, so only the root's state can stop these events.
    EXPECT_FALSE(root.OnMouseEvent(Move(5, 5)));
    EXPECT_FALSE(root.OnKeyboardEvent(Key(qor::vyn::input::eKeyReleased, 24)));
    EXPECT_EQ(leaf.mLog, "");
}

TEST_F(DeskTest, TheFocusFrameIsDrawnUnderTheFillOfAFocusedControl)
{
    CSimpleCtrl c;
    (void)c.SetPosRel(Vec2(10, 20));
    (void)c.SetSizes(Vec2(30, 40));
    c.SetColor(Vec4(0.5f, 0.5f, 0.5f, 1));
    (void)c.SetFlags(eCtrlFocusFrame);
    // The focus is given directly, without a parent or a press, so only drawing is exercised.
    ASSERT_TRUE(c.OnFocusGained());
    ASSERT_TRUE(c.Draw(&mDraw));
    ASSERT_EQ(mDraw.mBoxes.size(), 2u);
    // The frame is the control's rectangle, (10, 20) to (40, 60), grown by 2 on each side. It is
    // queued first and so lies under the fill.
    EXPECT_EQ(mDraw.mBoxes[0].mMin, Vec2(8, 18));
    EXPECT_EQ(mDraw.mBoxes[0].mMax, Vec2(42, 62));
    EXPECT_EQ(mDraw.mBoxes[0].mFill, Vec4(1, 1, 1, 1));
    EXPECT_EQ(mDraw.mBoxes[1].mMin, Vec2(10, 20));
    EXPECT_EQ(mDraw.mBoxes[1].mMax, Vec2(40, 60));
    EXPECT_EQ(mDraw.mBoxes[1].mFill, Vec4(0.5f, 0.5f, 0.5f, 1));
    // Without the flag, or without focus: the fill alone.
    (void)c.SetFlags(0);
    // The control still has the focus here; the missing flag alone removes the frame.
    mDraw.Reset();
    ASSERT_TRUE(c.Draw(&mDraw));
    EXPECT_EQ(mDraw.mBoxes.size(), 1u);
}

TEST_F(DeskTest, StaticTextSizeFollowsTheStoredText)
{
    struct TCase {
        const char* mName;
        std::string mText;
        std::string mStored;
    };
    // The longest text that is stored whole.
    const std::string max(63, 'a');
    const TCase cases[] = {
        {"short", "abc", "abc"},
        {"empty", "", ""},
        {"63 characters are kept", max, max},
        {"64 characters are cut to 63", max + "b", max},
        {"a long text is cut to 63", std::string(200, 'z'), std::string(63, 'z')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // Starting from another text shows that SetText replaces both the characters and the
        // measured size, even with an empty string.
        CStaticTextCtrl text("previous");
        text.SetText(c.mText.c_str());
        EXPECT_EQ(std::string(text.GetText()), c.mStored);
        // The width follows the stored length, not the length passed in: 200 characters are stored
        // as 63 and measure 504. An empty text is 0 wide but keeps the cell height of 13.
        EXPECT_EQ(text.GetSizes(), Vec2(8.0f * c.mStored.size(), 13)) << "the width measures what is drawn";
    }
    CStaticTextCtrl null(nullptr);
    // Unlike an empty string, a null text has no height either.
    EXPECT_EQ(null.GetSizes(), Vec2(0, 0));
    CStaticTextCtrl cell("abc");
    cell.SetFontSizes(Vec2(6, 9));
    // Changing the cell measures the stored text again: 3 times 6 by 9.
    EXPECT_EQ(cell.GetSizes(), Vec2(18, 9));
}

TEST_F(DeskTest, WithoutADebugDrawObjectTheCellIsTenBySixteen)
{
    // The draw object is withdrawn before the text is built, because the constructor already
    // measures it.
    qor::vyn::dbg::RemoveGuiDebug(&mDraw);
    CStaticTextCtrl text("abc");
    EXPECT_EQ(text.GetSizes(), Vec2(30, 16));
}

TEST_F(DeskTest, TextIsDrawnWithItsFirstCellOnTheCorner)
{
    CStaticTextCtrl text("hi");
    (void)text.SetPosRel(Vec2(100, 50));
    text.SetTextColor(Vec4(1, 0, 0, 1));
    ASSERT_TRUE(text.Draw(&mDraw));
    ASSERT_EQ(mDraw.mTexts.size(), 1u);
    EXPECT_EQ(mDraw.mTexts[0].mText, "hi");
    // Half a cell, 4 by 6.5, is taken off the corner (100, 50), so the draw position refers to the
    // centre of the first character.
    EXPECT_EQ(mDraw.mTexts[0].mPos, Vec2(96, 43.5f));
    EXPECT_EQ(mDraw.mTexts[0].mColor, Vec4(1, 0, 0, 1));
    EXPECT_TRUE(mDraw.mBoxes.empty()) << "a transparent background queues nothing";
}

class CClickCounter {
public:
    // Keeps the pointer it is handed, so the test can check that the button passes on its own
    // data.
    void OnClick(void* data)
    {
        ++mClicks;
        mData = data;
    }
    int mClicks = 0;
    void* mData = nullptr;
};

TEST_F(DeskTest, AButtonClicksOnAReleaseInsideIt)
{
    struct TCase {
        const char* mName;
        Vec2 mPress, mRelease;
        int mClicks;
        // Stays true when the release misses the button, since only a release inside it or a loss
        // of focus ends the pressed look.
        bool mPressedAfter;
    };
    // The button is at (10, 10), 3 characters by 1: 24 by 13.
    const TCase cases[] = {
        {"press and release inside", {12, 12}, {20, 20}, 1, false},
        {"press inside, release outside", {12, 12}, {80, 80}, 0, true},
        {"press elsewhere, release inside the focused button", {80, 80}, {12, 12}, 1, false},
        {"release on the far edge", {12, 12}, {34, 23}, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        CClickCounter counter;
        int marker = 0;
        CComplexCtrl root;
        (void)root.SetSizes(Vec2(100, 100));
        // The marker's address serves only as a recognisable value for the callback.
        CButtonCtrl button("abc", &marker);
        button.SetOnClick(CButtonCtrl::TOnClick(&counter, &CClickCounter::OnClick));
        (void)button.SetPosRel(Vec2(10, 10));
        ASSERT_TRUE(root.AddChild(&button));
        // The button holds the focus from an earlier press.
        Click(root, 11, 11);
        // The focusing click has already been counted, so the count restarts before the case
        // itself.
        counter.mClicks = 0;
        (void)root.OnMouseEvent(Press(static_cast<int>(c.mPress.x), static_cast<int>(c.mPress.y)));
        (void)root.OnMouseEvent(Release(static_cast<int>(c.mRelease.x), static_cast<int>(c.mRelease.y)));
        EXPECT_EQ(counter.mClicks, c.mClicks);
        // Checked only when a click is expected; otherwise the pointer is left over from the
        // focusing click.
        if (c.mClicks) EXPECT_EQ(counter.mData, &marker);
        EXPECT_EQ(button.IsPressed(), c.mPressedAfter);
        // White text marks the pressed state and black the normal one, so the colour must change
        // together with the flag.
        EXPECT_EQ(button.GetTextColor(), c.mPressedAfter ? Vec4(1, 1, 1, 1) : Vec4(0, 0, 0, 1));
        // Losing the focus drops the pressed look.
        button.OnFocusLost();
        // Matters most for the case released outside, the only one in which the button is still
        // pressed at this point.
        EXPECT_FALSE(button.IsPressed());
        EXPECT_EQ(button.GetTextColor(), Vec4(0, 0, 0, 1));
    }
}

} // namespace
} // namespace qortest
