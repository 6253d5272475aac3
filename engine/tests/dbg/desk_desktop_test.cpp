// The debug desktop, its windows and tool bars, through their handles,
// synthetic events and a recording debug-draw object.
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/Desktop.h"
#include "vyn/dbg/dsk/Widget.h"

namespace qortest {
namespace {

using namespace qor::vyn::dbg::dsk;
using qor::vynDebugDesktop;
using qor::vynDebugWidget;
using qor::vynDebugWidgetToolBar;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Counts clicks and close calls, and acts on the desktop from inside them.
struct TRecorder {
    // The data pointer must be a C string: Bar passes the button's own name as the click data, so
    // mClicks ends up as the list of names in click order.
    void OnClick(void* data) { mClicks.push_back(static_cast<const char*>(data)); }
    void OnClose(vynDebugWidget w)
    {
        ++mCloses;
        // The window is still complete while its owner is told.
        mClosedTitle = w.Get()->GetTitle();
    }
    // Run as a click delegate of a button that sits in mBar, so the button goes away while its own
    // click is still being handled. The argument is not read, which lets the button be added with
    // null data.
    void ClearFrom(void*) { mBar.ClearButtons(); }
    std::vector<std::string> mClicks;
    int mCloses = 0;
    std::string mClosedTitle;
    vynDebugWidgetToolBar mBar;
};

// Gives its tests a 400 by 300 desktop of their own. The base constructor has registered mDraw by
// the time SetUp runs, which a desktop needs to exist, and TearDown destroys the desktop before
// the base destructor takes mDraw away.
class DesktopTest : public DeskTest {
protected:
    void SetUp() override
    {
        mDesk = qor::vynGetDebugDesktop();
        ASSERT_TRUE(mDesk.IsOk());
        mDesk.SetRectangle(Vec2(0, 0), Vec2(400, 300));
    }
    // The result is dropped on purpose: a test may end with an empty handle, for which Destroy
    // just reports false.
    void TearDown() override { (void)mDesk.Destroy(); }
    vynDebugWidget::TParams Params(int flags) const
    {
        vynDebugWidget::TParams p;
        p.mFlags = flags;
        p.mColor = Vec4(0.2f, 0.4f, 0.6f, 1);
        return p;
    }
    // A tool bar at (200, 150) with the buttons named; each click records
    // the button's name.
    vynDebugWidgetToolBar Bar(const char* title, int flags, std::vector<const char*> buttons = {"Pause", "Step"})
    {
        // The params carry no position, so every bar opens at the same default place and two open
        // bars cover each other exactly.
        vynDebugWidgetToolBar bar = mDesk.CreateToolBar(HStr(title), Params(flags));
        EXPECT_TRUE(bar.IsOk());
        for (const char* b : buttons)
            EXPECT_TRUE(
                bar.AddToolButton(b, vynDebugWidget::TOnClick(&mRec, &TRecorder::OnClick), const_cast<char*>(b)));
        // The delegates hold the address of mRec. That holds up because TearDown destroys the
        // desktop, and its windows with it, before the fixture's members are destroyed.
        bar.OnCloseDelegate(vynDebugWidget::TOnClose(&mRec, &TRecorder::OnClose));
        Settle();
        return bar;
    }
    // Layout happens in Update, so positions are good for clicking or comparing only after this
    // has run. Call it again after adding buttons, rolling or restoring a window.
    void Settle()
    {
        mDesk.Update(0.016);
        mDesk.Update(0.016);
    }
    std::vector<ICtrl*> Windows() const
    {
        // The list of minimised windows is itself a child of the desktop and is left out, so an
        // empty result means no window is open. The order is the child order, which the tests
        // compare too.
        std::vector<ICtrl*> out;
        for (ICtrl* c = mDesk.Get()->GetFirstChild(); c; c = c->GetNextSibling())
            if (c != mDesk.Get()->GetMinimized()) out.push_back(c);
        return out;
    }
    // Hides the fixture header's Click template inside this class. Whether the events were taken
    // is ignored, since some tests click where nothing is left.
    void Click(int x, int y)
    {
        (void)mDesk.OnMouseEvent(Press(x, y));
        (void)mDesk.OnMouseEvent(Release(x, y));
    }

    vynDebugDesktop mDesk;
    TRecorder mRec;
};

// The geometry these tests use: cell 8 by 13; a tool bar "Tools" with all
// head buttons at (200, 150): "-" at x 200, the caption at 218..258, "_" at
// 268, "X" at 286; the head bar 94 by 13; the buttons from y 166, 16 apart.

TEST_F(DeskTest, TheDesktopExistsOnlyOverADebugDrawObject)
{
    // Undoes the registration made by the DeskTest constructor. The test uses DeskTest directly
    // because the SetUp of DesktopTest insists on a desktop.
    qor::vyn::dbg::RemoveGuiDebug(&mDraw);
    vynDebugDesktop none = qor::vynGetDebugDesktop();
    EXPECT_FALSE(none.IsOk());
    // An empty handle must accept every call: the creating ones return empty handles, the event
    // ones report the event as not taken, and the rest do nothing.
    EXPECT_FALSE(none.CreateToolBar(HStr("x"), vynDebugWidget::TParams()).IsOk());
    EXPECT_FALSE(none.CreateTreeView(HStr("x"), vynDebugWidget::TParams(), 0).IsOk());
    EXPECT_FALSE(none.OnMouseEvent(Press(1, 1)));
    EXPECT_FALSE(none.OnKeyboardEvent(Key(2, 24)));
    none.Update(1.0);
    none.Render();
    none.MinimizeAll();
    none.MaximizeAll();
    none.Clear();
    EXPECT_FALSE(none.Destroy());

    // Registered again so that a desktop can be made, and so that the fixture's destructor finds
    // the object to remove.
    qor::vyn::dbg::AddGuiDebug(&mDraw);
    vynDebugDesktop first = qor::vynGetDebugDesktop();
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(qor::vynGetDebugDesktop().Get(), first.Get()) << "one desktop per process";
    EXPECT_TRUE(first.Destroy());
    EXPECT_FALSE(first.IsOk());
    vynDebugDesktop second = qor::vynGetDebugDesktop();
    EXPECT_TRUE(second.IsOk()) << "a destroyed desktop is made anew";
    // With one desktop per process, one left behind here would be handed to the next test that
    // asks.
    EXPECT_TRUE(second.Destroy());
}

TEST_F(DesktopTest, TheHeldButtonsFilterDropsRepeatedPressesAndReleases)
{
    (void)Bar("Tools", 31);
    struct TStep {
        qor::vyn::input::TMouseEvent mEvent;
        bool mTaken;
    };
    // The steps share one state, the button held or free, so their order matters. An event that
    // repeats the current state is dropped before it reaches a window.
    const TStep steps[] = {
        {Press(210, 170), true},
        {Move(211, 171), true},
        {Press(210, 170), false},                                    // still held: dropped, the move changed nothing
        {Mouse(qor::vyn::input::eMouseRelease, 210, 170, 1), false}, // still reports it held
        {Release(210, 170), true},
        {Release(210, 170), false},
        {Press(210, 170), true},
        {Release(210, 170), true},
    };
    int i = 0;
    for (const TStep& s : steps) EXPECT_EQ(mDesk.OnMouseEvent(s.mEvent), s.mTaken) << "step " << i++;
    // The accepted pairs are the first press with the first plain release, and the last press with
    // the last release: two clicks on "Pause", which covers x 200 to 240 and y 166 to 179.
    EXPECT_EQ(mRec.mClicks, (std::vector<std::string>{"Pause", "Pause"}));
    // Outside every window nothing is taken: the caller may use the event.
    EXPECT_FALSE(mDesk.OnMouseEvent(Press(10, 290)));
}

TEST_F(DesktopTest, FlagsNeverMakeTheDesktopMouseOpaque)
{
    // Of 3 = 1 + 2 the desktop keeps the 1 and drops the 2. Taking the mouse over its whole
    // rectangle would keep events from the caller even where there is no window.
    mDesk.SetFlags(3);
    EXPECT_EQ(mDesk.Get()->GetFlags(), 1);
}

TEST_F(DesktopTest, HeadBarContentsFollowTheWindowFlags)
{
    struct TCase {
        int mFlags;
        std::vector<std::string> mHead;
        bool mEscapeCloses;
        bool mFootButton;
    };
    // 23 is 31 without 8, and 8 stands alone in the third case. Together they tie both the "X" and
    // closing by Escape to flag 8, and show that the foot button does not depend on it.
    const TCase cases[] = {
        {0, {"W"}, false, false},
        {23, {"-", "W", "_"}, false, true},
        {8, {"W", "X"}, true, false},
        {31, {"-", "W", "_", "X"}, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mFlags);
        vynDebugWidget w = mDesk.CreateWidget(HStr("W"), Params(c.mFlags));
        ASSERT_TRUE(w.IsOk());
        std::vector<std::string> head;
        // The children are read from left to right, and the cast relies on every head bar entry
        // being a text control, the caption included.
        for (ICtrl* b = w.Get()->GetHeadBar()->GetFirstChild(); b; b = b->GetNextSibling())
            head.push_back(static_cast<CStaticTextCtrl*>(b)->GetText());
        EXPECT_EQ(head, c.mHead);
        EXPECT_EQ(w.AddFootButton("ok", vynDebugWidget::TOnClick(), nullptr), c.mFootButton);
        EXPECT_FALSE(w.RemoveFootButton("ok"));
        Settle();
        // Focus the window through its caption, then Escape.
        const Vec2 at = w.Get()->GetHeadBar()->GetCaption().GetPosAbs();
        // One unit inside the caption's corner, whose place depends on which head buttons come
        // before it. Without the focus the key would have no window to go to.
        Click(static_cast<int>(at.x) + 1, static_cast<int>(at.y) + 1);
        (void)mDesk.OnKeyboardEvent(Key(qor::vyn::input::eKeyPressed, 24));
        (void)mDesk.OnKeyboardEvent(Key(qor::vyn::input::eKeyReleased, 24));
        EXPECT_EQ(Windows().size(), c.mEscapeCloses ? 0u : 1u);
        // Windows() counts whatever is open, so a window that Escape left standing would spoil the
        // count of the next case.
        mDesk.Clear();
    }
}

TEST_F(DesktopTest, AWindowIsAColumnOfItsBarsAndContent)
{
    vynDebugWidgetToolBar bar = Bar("Tools", 31);
    ASSERT_TRUE(bar.AddFootButton("Ok", vynDebugWidget::TOnClick(), nullptr));
    Settle();
    CWidgetCtrl* w = bar.Get();
    EXPECT_EQ(w->GetPosRel(), Vec2(200, 150));
    // Buttons and caption are 8 units a letter with 10 between them: 8 + 10 + 40 + 10 + 8 + 10 + 8
    // = 94.
    EXPECT_EQ(w->GetHeadBar()->GetSizes(), Vec2(94, 13));
    EXPECT_EQ(w->GetContent()->GetPosRel(), Vec2(0, 16));
    // Two buttons of 13 with a gap of 3 make 29. The width is the head bar's, as "Pause" needs
    // just 40.
    EXPECT_EQ(w->GetContent()->GetSizes(), Vec2(94, 29));
    // Content top 16, plus its height 29, plus a gap of 3 gives 48; with the foot bar's 13 the
    // window is 61 high.
    EXPECT_EQ(w->GetFootBar()->GetPosRel(), Vec2(0, 48));
    EXPECT_EQ(w->GetFootBar()->GetSizes(), Vec2(94, 13));
    EXPECT_EQ(w->GetSizes(), Vec2(94, 61));

    // Drawn: the window's fill, the head bar's band at half brightness, the
    // caption, the content, the yellow foot bar; the desktop's outline last.
    bar.SetBackgroundColor(Vec4(0.2f, 0.4f, 0.6f, 1));
    // Drops what was recorded before, so that the boxes and texts below come from this one Render.
    mDraw.Reset();
    mDesk.Render();
    // Finds a box by its exact corners and returns a pointer into mBoxes, or null. The pointers
    // stay good as long as nothing more is drawn.
    auto boxOf = [&](const Vec2& min, const Vec2& max) -> const CRecordingGuiDebugObj::TBox* {
        for (const auto& b : mDraw.mBoxes)
            if (b.mMin == min && b.mMax == max) return &b;
        return nullptr;
    };
    const auto* fill = boxOf(Vec2(200, 150), Vec2(294, 211));
    const auto* head = boxOf(Vec2(200, 150), Vec2(294, 163));
    const auto* foot = boxOf(Vec2(200, 198), Vec2(294, 211));
    ASSERT_TRUE(fill && head && foot);
    EXPECT_EQ(fill->mFill, Vec4(0.2f, 0.4f, 0.6f, 1));
    // Half of the window's colour in all four parts, alpha included: 0.2 becomes 0.1 and 1 becomes
    // 0.5.
    EXPECT_EQ(head->mFill, Vec4(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(foot->mFill, Vec4(1, 1, 0, 1));
    // Both point into the same recording, so the lower address is the box drawn first. The other
    // way round the fill would cover the head bar.
    EXPECT_LT(fill, head);
    const auto& outline = mDraw.mBoxes.back();
    EXPECT_EQ(outline.mMin, Vec2(0, 0));
    EXPECT_EQ(outline.mMax, Vec2(400, 300));
    EXPECT_EQ(outline.mLine, Vec4(0, 0, 0, 1));
    // A fill with alpha 0 keeps the outline, which is drawn last, from painting over the windows.
    EXPECT_EQ(outline.mFill.w, 0.0f);
    const auto* caption = mDraw.FindText("Tools");
    ASSERT_NE(caption, nullptr);
    // Text is drawn half a cell up and left of its control's corner: 8 / 2 = 4 and 13 / 2 = 6.5.
    EXPECT_EQ(caption->mPos, Vec2(218 - 4, 150 - 6.5f));
    EXPECT_NE(mDraw.FindText("Pause"), nullptr);
    // The list's title is drawn even though no window is minimised.
    EXPECT_NE(mDraw.FindText("**Minimized**"), nullptr);
}

TEST_F(DesktopTest, DraggingTheCaptionKeepsTheHeadBarOnTheDesktop)
{
    struct TCase {
        int mDx, mDy;
        Vec2 mPos;
    };
    // The limits come from the head bar, 94 by 13: 400 - 94 = 306 on the right and 300 - 13 = 287
    // at the bottom. The rest of the window may hang below the desktop.
    const TCase cases[] = {
        {10, 20, {210, 170}}, {-500, 0, {0, 150}},
        {0, -500, {200, 0}},  {500, 0, {306, 150}}, // the right edge meets the desktop's
        {0, 500, {200, 287}},                       // the head bar's bottom meets the desktop's
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mDx << ", " << c.mDy);
        vynDebugWidgetToolBar bar = Bar("Tools", 31);
        // Inside the caption, which spans x 218 to 258; a press on a head button would not start a
        // drag.
        EXPECT_TRUE(mDesk.OnMouseEvent(Press(230, 155)));
        // The pointer may leave the caption: the focus path keeps the drag.
        (void)mDesk.OnMouseEvent(Move(230 + c.mDx / 2, 155 + c.mDy / 2));
        (void)mDesk.OnMouseEvent(Move(230 + c.mDx, 155 + c.mDy));
        (void)mDesk.OnMouseEvent(Release(230 + c.mDx, 155 + c.mDy));
        EXPECT_EQ(bar.Get()->GetPosRel(), c.mPos);
        // The release ended the drag.
        (void)mDesk.OnMouseEvent(Move(10, 10, 0));
        EXPECT_EQ(bar.Get()->GetPosRel(), c.mPos);
        // The next case needs a bar at the starting place, and a leftover older bar could take its
        // press.
        mDesk.Clear();
    }
    // A window without flag 1 stays put.
    vynDebugWidgetToolBar fixed = Bar("Tools", 30);
    const Vec2 at = fixed.Get()->GetHeadBar()->GetCaption().GetPosAbs();
    (void)mDesk.OnMouseEvent(Press(static_cast<int>(at.x) + 2, static_cast<int>(at.y) + 2));
    (void)mDesk.OnMouseEvent(Move(10, 10));
    (void)mDesk.OnMouseEvent(Release(10, 10));
    EXPECT_EQ(fixed.Get()->GetPosRel(), Vec2(200, 150));
}

TEST_F(DesktopTest, RollingUpHidesTheButtonsAndUnrollingPutsThemBack)
{
    vynDebugWidgetToolBar bar = Bar("Tools", 31);
    ASSERT_TRUE(bar.AddFootButton("Ok", vynDebugWidget::TOnClick(), nullptr));
    Settle();
    CWidgetCtrl* w = bar.Get();
    Click(203, 155); // "-"
    Settle();
    EXPECT_TRUE(w->IsRolled());
    EXPECT_FALSE(w->GetContent()->IsActive());
    EXPECT_EQ(std::string(w->GetHeadBar()->GetRollButton().GetText()), "+");
    // The foot bar moves up from 48 to 16, the place the content had.
    EXPECT_EQ(w->GetFootBar()->GetPosRel(), Vec2(0, 16));
    // The foot bar now covers this point, from y 166 to 179, and its "Ok" has an empty delegate. A
    // recorded click could come only from the hidden "Pause".
    Click(205, 170); // where "Pause" was
    EXPECT_TRUE(mRec.mClicks.empty());

    Click(203, 155); // "+"
    Settle();
    EXPECT_FALSE(w->IsRolled());
    EXPECT_EQ(std::string(w->GetHeadBar()->GetRollButton().GetText()), "-");
    std::vector<ICtrl*> order;
    for (ICtrl* c = w->GetFirstChild(); c; c = c->GetNextSibling()) order.push_back(c);
    // The content has to return between the two bars; appended at the end it would be laid out
    // below the foot bar.
    EXPECT_EQ(order, (std::vector<ICtrl*>{w->GetHeadBar(), w->GetContent(), w->GetFootBar()}));
    Click(205, 170);
    EXPECT_EQ(mRec.mClicks, std::vector<std::string>{"Pause"});
}

TEST_F(DesktopTest, MinimisingAndRestoringKeepsTheListInOrder)
{
    vynDebugWidgetToolBar a = Bar("A", 31), b = Bar("B", 31), c = Bar("C", 31);
    a.Minimize();
    b.Minimize();
    c.Minimize();
    EXPECT_TRUE(Windows().empty());
    // Taking the middle entry out shows that the others close up and keep their order.
    b.Maximize();
    CMinimizedWidgetContainerCtrl* list = mDesk.Get()->GetMinimized();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_STREQ(list->GetButton(0)->GetText(), "A");
    EXPECT_STREQ(list->GetButton(1)->GetText(), "C");
    std::vector<std::string> shown;
    for (ICtrl* x = list->GetFirstChild(); x; x = x->GetNextSibling())
        shown.push_back(static_cast<CStaticTextCtrl*>(x)->GetText());
    EXPECT_EQ(shown, (std::vector<std::string>{"**Minimized**", "A", "C"}));
    EXPECT_EQ(Windows(), std::vector<ICtrl*>{b.Get()});

    mDesk.MaximizeAll();
    EXPECT_EQ(list->GetCount(), 0u);
    // B is already open. The list is emptied from its end, C and then A, and each is appended to
    // the desktop's children, which gives B, C, A.
    EXPECT_EQ(Windows(), (std::vector<ICtrl*>{b.Get(), c.Get(), a.Get()})) << "the last entry comes back first";
    EXPECT_EQ(a.Get()->GetPosRel(), Vec2(200, 150)) << "at the position it had";

    // Through the head bar's "_" and the list's button.
    Settle();
    // With "B" as caption the "_" starts at 200 + 8 + 10 + 8 + 10 = 236. All three windows have
    // theirs here, and B gets the click as the first child.
    Click(238, 155); // "_" of B, after a one-letter caption
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(Windows(), (std::vector<ICtrl*>{c.Get(), a.Get()}));
    Settle();
    // The title takes y 0 to 13 and the first button starts at 16, so 18 falls on it.
    Click(2, 18); // the list's first button, under its title
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(Windows().size(), 3u);
    EXPECT_EQ(mRec.mCloses, 0);
}

TEST_F(DesktopTest, ANewWindowIsDrawnOnTopButTriedAfterTheOlderOnes)
{
    (void)Bar("Old", 31, {"Older"});
    Click(205, 170); // focus the older window
    // Forgets the focusing click, so that the next comparison sees just the click made with both
    // windows open.
    mRec.mClicks.clear();
    (void)Bar("New", 31, {"Newer"});
    Click(205, 170);
    EXPECT_EQ(mRec.mClicks, std::vector<std::string>{"Older"});
    mDraw.Reset();
    mDesk.Render();
    const auto* o = mDraw.FindText("Older");
    const auto* n = mDraw.FindText("Newer");
    ASSERT_TRUE(o && n);
    // Texts are recorded in drawing order, so the lower address was drawn first and the newer
    // window lies over it.
    EXPECT_LT(o, n);
}

TEST_F(DesktopTest, ClearAndDestroyCloseNoOwner)
{
    (void)Bar("A", 31);
    vynDebugWidgetToolBar b = Bar("B", 31);
    (void)Bar("C", 31);
    // One window sits in the list when Clear runs, so both the open and the minimised ones are
    // covered.
    b.Minimize();
    mDesk.Clear();
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(mDesk.Get()->GetMinimized()->GetCount(), 0u);
    EXPECT_EQ(mRec.mCloses, 0);
    // Destroy takes the windows with it, minimised or not.
    (void)Bar("D", 31);
    vynDebugWidgetToolBar e = Bar("E", 31);
    e.Minimize();
    EXPECT_TRUE(mDesk.Destroy());
    EXPECT_EQ(mRec.mCloses, 0);
    // A new desktop is asked for because the old handle is empty now. That it has no windows shows
    // that nothing outlived the old one.
    mDesk = qor::vynGetDebugDesktop();
    mDesk.SetRectangle(Vec2(0, 0), Vec2(400, 300));
    EXPECT_TRUE(Windows().empty());
}

// Under AddressSanitizer: each of these destroys what is still on the call
// stack of the event that did it.
TEST_F(DesktopTest, AWindowClosedByItsOwnButtonRunsItsCloseDelegateOnce)
{
    (void)Bar("Tools", 31);
    // The "X" spans 286 to 294. Its click destroys the window that holds the button.
    Click(290, 155); // "X"
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(mRec.mCloses, 1);
    EXPECT_EQ(mRec.mClosedTitle, "Tools");
    // The desktop routes the next events without the window.
    Click(290, 155);
    mDesk.Update(0.016);
    mDesk.Render();
    EXPECT_EQ(mRec.mCloses, 1);

    vynDebugWidgetToolBar viaHandle = Bar("Other", 31);
    // Destroying through the handle tells the owner just as the "X" does. The second call finds
    // the handle empty, so the count stops at 2.
    EXPECT_TRUE(viaHandle.Destroy());
    EXPECT_FALSE(viaHandle.IsOk());
    EXPECT_FALSE(viaHandle.Destroy());
    EXPECT_EQ(mRec.mCloses, 2);
}

TEST_F(DesktopTest, ClearButtonsFromOneOfTheButtons)
{
    // Starts without buttons so that "Clear" comes first, at y 166, and "Pause" second, at y 182.
    // The recorder needs the handle before the click, since ClearFrom works through it.
    mRec.mBar = Bar("Tools", 31, {});
    ASSERT_TRUE(mRec.mBar.AddToolButton("Clear", vynDebugWidget::TOnClick(&mRec, &TRecorder::ClearFrom), nullptr));
    ASSERT_TRUE(mRec.mBar.AddToolButton("Pause", vynDebugWidget::TOnClick(&mRec, &TRecorder::OnClick),
                                        const_cast<char*>("Pause")));
    Settle();
    Click(205, 170);
    EXPECT_EQ(mRec.mBar.Get()->GetContent()->GetFirstChild(), nullptr);
    // Nothing reaches the destroyed buttons.
    Click(205, 170);
    Click(205, 186);
    Settle();
    mDesk.Render();
    EXPECT_TRUE(mRec.mClicks.empty());
    EXPECT_FALSE(mRec.mBar.RemoveToolButton("Pause"));
}

TEST_F(DesktopTest, AWindowClosedWhileMinimisedLeavesTheList)
{
    vynDebugWidgetToolBar bar = Bar("Gone", 31);
    vynDebugWidgetToolBar kept = Bar("Kept", 31);
    bar.Minimize();
    kept.Minimize();
    ASSERT_EQ(mDesk.Get()->GetMinimized()->GetCount(), 2u);
    // A minimised window is no longer among the desktop's open ones, yet closing it must still
    // tell its owner and take its button off the list. An entry left behind would point at a
    // destroyed window.
    EXPECT_TRUE(bar.Destroy());
    EXPECT_EQ(mRec.mCloses, 1);
    CMinimizedWidgetContainerCtrl* list = mDesk.Get()->GetMinimized();
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_STREQ(list->GetButton(0)->GetText(), "Kept");
    // Every click on the list restores only living windows.
    Settle();
    // The first click restores "Kept", now at the top of the list; the second falls where another
    // entry would be, and MaximizeAll finds nothing more. The window must come back once.
    Click(2, 18);
    Click(2, 34);
    mDesk.MaximizeAll();
    EXPECT_EQ(Windows(), std::vector<ICtrl*>{kept.Get()});
}

} // namespace
} // namespace qortest
