// The spring solver: spring lists, chains and solves over small layouts of
// plain controls, read from "springs" lists as a UI file holds them.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gamedata_fixture.h"
#include "gui/base/CControl.h"
#include "gui/base/SpringSolver.h"
#include "vyn/Notify.h"

namespace {

using namespace qor;
using gui::CControl;
using Vec = GVec2<float>;

class CBox : public CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CBox"; }
    void Redraw(gui::CCanvas*) override {}
    void RegisterProperties() override { CControl::RegisterProperties(); }
};

// One control of a layout: name, x, y, width, height, soft on x, soft on y.
struct TBox {
    const char* mName;
    float mX, mY, mW, mH;
    bool mHSoft = false;
    bool mVSoft = false;
};

int gNotices = 0;
void CountNotice(bool*, int, int, unsigned, const char*, int, const char*, const char*) { ++gNotices; }

class Springs : public ::testing::Test {
protected:
    Springs() : mPrevious(vyn::dbg::SetNotifyCallback(&CountNotice)) { gNotices = 0; }
    ~Springs() override { (void)vyn::dbg::SetNotifyCallback(mPrevious); }

    void Make(const std::vector<TBox>& boxes)
    {
        for (const TBox& box : boxes) {
            auto control = std::make_unique<CBox>();
            control->Init(res::CResLock(), nullptr, nullptr);
            control->SetPropertyStrId(CControl::ePropName, CControl::StrId(box.mName));
            control->SetPosition(Vec(box.mX, box.mY), true);
            control->SetSize(Vec(box.mW, box.mH), true);
            control->SetHSpringType(box.mHSoft ? gui::eSpringSoft : gui::eSpringHard);
            control->SetVSpringType(box.mVSoft ? gui::eSpringSoft : gui::eSpringHard);
            mPointers.push_back(control.get());
            mControls.push_back(std::move(control));
        }
    }
    // Reads `springs` (a text list) at the design size 480 x 320.
    bool Load(const char* springs, bool autoSprings = true)
    {
        guitest::CTextDoc doc(springs);
        gui::TSpringFrame frame;
        frame.mWidth = 480.0f;
        frame.mHeight = 320.0f;
        frame.mAutoSprings = autoSprings;
        return gui::LoadSprings(doc.Root(), mPointers.data(), static_cast<std::uint32_t>(mPointers.size()), frame, mH,
                                mV);
    }
    void SolveX(int delta)
    {
        gui::ResizeWithSpringChains(delta, mH.mSprings, mH.mControlSprings, mH.mChains, mPointers.data(),
                                    static_cast<std::uint32_t>(mPointers.size()), false, false);
    }
    void SolveY(int delta)
    {
        gui::ResizeWithSpringChains(delta, mV.mSprings, mV.mControlSprings, mV.mChains, mPointers.data(),
                                    static_cast<std::uint32_t>(mPointers.size()), true, false);
    }
    Vec Pos(int i) const { return mControls[static_cast<size_t>(i)]->GetPosition(); }
    Vec Size(int i) const { return mControls[static_cast<size_t>(i)]->GetSize(); }
    // The chains of an axis as "from>to>..." per chain, controls by index,
    // the border as 'B'.
    static std::string Chains(const gui::TSpringAxis& axis)
    {
        std::string out;
        for (const gui::guiSpringChain& chain : axis.mChains) {
            if (!out.empty()) out += ' ';
            for (int i = 0; i < chain.mCount; ++i) {
                const gui::guiSpring& s = axis.mSprings[static_cast<std::uint32_t>(chain.mSprings[i])];
                if (i == 0) out += s.mFrom == gui::kSpringBorder ? "B" : std::to_string(s.mFrom);
                out += '>';
                out += s.mTo == gui::kSpringBorder ? "B" : std::to_string(s.mTo);
            }
        }
        return out;
    }

    std::vector<std::unique_ptr<CControl>> mControls;
    std::vector<CControl*> mPointers;
    gui::TSpringAxis mH, mV;
    vyn::dbg::TNotifyCallback mPrevious;
};

// The solver's figures, one layout and one change of width each.
TEST_F(Springs, SolvesTheWidthChangesOfTheTable)
{
    struct TCase {
        const char* name;
        std::vector<TBox> boxes;
        const char* springs;
        int delta;
        std::vector<Vec> positions; // x, width per control after the solve
    };
    const TCase cases[] = {
        {"hard control between two soft gaps keeps its width",
         {{"a", 40, 10, 400, 20}},
         "[ { .type soft .left border .right a } { .type soft .left a .right border } ]",
         480,
         {{280, 400}}},
        {"soft control grows with its gaps",
         {{"a", 40, 10, 400, 20, true}},
         "[ { .type soft .left border .right a } { .type soft .left a .right border } ]",
         480,
         {{80, 800}}},
        {"truncated shares fall short and the last gap takes the rest",
         {{"a", 100, 0, 60, 10}, {"b", 260, 0, 60, 10}},
         "[ { .type soft .left border .right a } { .type soft .left a .right b } "
         "{ .type soft .left b .right border } ]",
         10,
         {{102, 60}, {264, 60}}},
        {"hard springs keep their gaps: only the soft one moves things",
         {{"a", 100, 0, 60, 10}, {"b", 260, 0, 60, 10}},
         "[ { .type hard .left border .right a } { .type hard .left a .right b } "
         "{ .type soft .left b .right border } ]",
         100,
         {{100, 60}, {260, 60}}},
        {"a shrinking screen moves the controls back",
         {{"a", 40, 10, 400, 20}},
         "[ { .type soft .left border .right a } { .type soft .left a .right border } ]",
         -40,
         {{20, 400}}},
        {"only automatic springs: gaps share in proportion, a soft control grows",
         {{"a", 60, 0, 120, 10, true}},
         "[ ]",
         480,
         {{120, 240}}},
        {"a spring from border to border moves nothing",
         {{"a", 50, 0, 100, 10}},
         "[ { .type soft .left border .right nobody } { .type hard .left border .right a } "
         "{ .type hard .left a .right border } ]",
         480,
         {{50, 100}}},
        {"a chain of only hard elements takes no share and divides by nothing",
         {{"a", 50, 0, 100, 10}},
         "[ { .type hard .left border .right a } { .type hard .left a .right border } ]",
         300,
         {{50, 100}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        mControls.clear();
        mPointers.clear();
        Make(c.boxes);
        ASSERT_TRUE(Load(c.springs));
        SolveX(c.delta);
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(Pos(static_cast<int>(i)).x, c.positions[i].x) << "control " << i;
            EXPECT_EQ(Size(static_cast<int>(i)).x, c.positions[i].y) << "control " << i;
        }
        // Solving again for the same change starts from the design values.
        SolveX(c.delta);
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(Pos(static_cast<int>(i)).x, c.positions[i].x) << "second solve, control " << i;
    }
}

TEST_F(Springs, ThreeEqualSoftSpringsGetThreeEach)
{
    // Gaps of 100 each, hard controls.
    Make({{"a", 100, 0, 50, 10}, {"b", 250, 0, 130, 10}});
    ASSERT_TRUE(Load("[ { .type soft .left border .right a } { .type soft .left a .right b } "
                     "{ .type soft .left b .right border } ]"));
    SolveX(10);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mH.mSprings[i].mResize, 3) << "spring " << i;
    EXPECT_EQ(Pos(0).x, 103.0f);
    EXPECT_EQ(Pos(1).x, 256.0f);
}

TEST_F(Springs, AutomaticAndNavigationSprings)
{
    // a: untouched; b: a declared spring leaves it, none ends at it; c: only
    // a navigation spring reaches it.
    Make({{"a", 10, 0, 20, 10}, {"b", 100, 0, 20, 10}, {"c", 200, 0, 20, 10}});
    ASSERT_TRUE(Load("[ { .type hard .left b .right border } { .type navigation .left b .right c } ]"));
    // Declared: b>B (hard), b>c (navigation). Automatic: B>a, a>B, B>b, c>B
    // (c gets none from the border).
    EXPECT_EQ(Chains(mH), "B>0>B B>1>B");
    ASSERT_EQ(mH.mSprings.size(), 6u);
    EXPECT_TRUE(mH.mSprings[1].mNavigation);
    EXPECT_TRUE(mH.mSprings[0].mDeclared);
    EXPECT_FALSE(mH.mSprings[2].mDeclared);
    EXPECT_EQ(gui::CountChilds(mH.mSprings, 1), 1) << "the navigation spring is no child";

    // The navigation spring never continues a chain: c is reached by nothing.
    SolveX(100);
    EXPECT_EQ(Pos(2).x, 200.0f);

    // Without automatic springs only chains that reach a control move it.
    mControls.clear();
    mPointers.clear();
    Make({{"a", 10, 0, 20, 10}, {"b", 100, 0, 20, 10}});
    ASSERT_TRUE(Load("[ { .type soft .left border .right b } ]", false));
    EXPECT_EQ(Chains(mH), "B>1");
    SolveX(100);
    EXPECT_EQ(Pos(0).x, 10.0f);
    EXPECT_EQ(Pos(1).x, 200.0f);
}

TEST_F(Springs, BranchesAgreeOrSettleTheirConflict)
{
    // border>a, then a>b>border and a>c>border.
    const char* springs = "[ { .type soft .left border .right a } { .type soft .left a .right b } "
                          "{ .type soft .left b .right border } { .type soft .left a .right c } "
                          "{ .type hard .left c .right border } ]";
    // Equal soft weights on both branches: one amount, no conflict.
    Make({{"a", 100, 0, 40, 10}, {"b", 240, 0, 40, 10}, {"c", 240, 0, 40, 10}});
    // c: soft and 200 wide, so that border>a>c>border weighs 100 + 100 + 200
    // like border>a>b>border's 100 + 100 + 200; its last gap is hard.
    mControls[2]->SetSize(Vec(200.0f, 10.0f), true);
    mControls[2]->SetHSpringType(gui::eSpringSoft);
    ASSERT_TRUE(Load(springs));
    EXPECT_EQ(Chains(mH), "B>0>1>B B>0>2>B");
    SolveX(100);
    EXPECT_EQ(gui::CheckConflict(mH.mSprings), -1);

    // Unequal weights: border>a gets two amounts; the branch with more hard
    // elements (a>c>border) is shared again and decides a.
    mControls.clear();
    mPointers.clear();
    Make({{"a", 100, 0, 40, 10}, {"b", 240, 0, 40, 10}, {"c", 340, 0, 40, 10}});
    ASSERT_TRUE(Load(springs));
    SolveX(100);
    EXPECT_TRUE(mH.mSprings[0].mConflict);
    EXPECT_TRUE(mH.mSprings[0].mResolved);
    EXPECT_TRUE(mH.mSprings[3].mResolved);
    EXPECT_FALSE(mH.mSprings[1].mResolved);
    // Chain B>a>c>B: soft weights 100 + 200 = 300, ratio 1/3.
    EXPECT_EQ(mH.mSprings[0].mResize, 33);
    EXPECT_EQ(mH.mSprings[3].mResize, 66);
    EXPECT_EQ(Pos(0).x, 133.0f);
    EXPECT_EQ(Pos(2).x, 340.0f + 99.0f);
    // b: a's settled 33, then the share border>a>b>border gave a>b (100 x 1/4).
    EXPECT_EQ(mH.mSprings[1].mResize, 25);
    EXPECT_EQ(Pos(1).x, 240.0f + 33.0f + 25.0f);
}

TEST_F(Springs, BothAxesFromOneEntry)
{
    Make({{"a", 40, 20, 400, 100, false, true}});
    ASSERT_TRUE(Load("[ { .type soft .left border .right a .top border .bottom a } "
                     "{ .type soft .left a .right border .top a .bottom border } ]"));
    SolveX(480);
    SolveY(320);
    EXPECT_EQ(Pos(0), Vec(280.0f, 20.0f + 320.0f * 20.0f / 320.0f));
    EXPECT_EQ(Size(0), Vec(400.0f, 100.0f + 100.0f));
}

// Spring data that would overrun a chain or loop is refused when it loads.
TEST_F(Springs, LongPathsAndCyclesAreRefused)
{
    struct TCase {
        const char* name;
        const char* springs;
        bool loads;
    };
    std::vector<TBox> boxes;
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    for (int i = 0; i < 9; ++i) boxes.push_back({names[i], 10.0f + 50.0f * i, 0, 10, 10});
    const TCase cases[] = {
        {"eight springs fill a chain",
         "[ { .type soft .left border .right a } { .type soft .left a .right b } { .type soft .left b .right c } "
         "{ .type soft .left c .right d } { .type soft .left d .right e } { .type soft .left e .right f } "
         "{ .type soft .left f .right g } { .type soft .left g .right border } ]",
         true},
        {"nine springs do not fit",
         "[ { .type soft .left border .right a } { .type soft .left a .right b } { .type soft .left b .right c } "
         "{ .type soft .left c .right d } { .type soft .left d .right e } { .type soft .left e .right f } "
         "{ .type soft .left f .right g } { .type soft .left g .right h } { .type soft .left h .right border } ]",
         false},
        {"a cycle between two controls",
         "[ { .type soft .left border .right a } { .type soft .left a .right b } { .type soft .left b .right a } ]",
         false},
        {"a control springing to itself", "[ { .type soft .left border .right a } { .type soft .left a .right a } ]",
         false},
        {"a cycle only navigation springs close is fine",
         "[ { .type soft .left border .right a } { .type soft .left a .right b } "
         "{ .type navigation .left b .right a } ]",
         true},
    };
    Make(boxes);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        gNotices = 0;
        EXPECT_EQ(Load(c.springs), c.loads);
        if (c.loads) continue;
        EXPECT_TRUE(mH.mSprings.empty() && mH.mChains.empty() && mV.mSprings.empty());
        EXPECT_EQ(gNotices, 1);
        SolveX(100); // nothing to solve, nothing moves
        EXPECT_EQ(Pos(0).x, 10.0f);
    }
}

// The solve over an axis's flat plan against the solve over its chains, on
// random spring sets (branches, conflicts, navigation springs, indices past
// the controls, damaged chains) and random changes, each solve moving a copy
// of the same controls: the same amounts and flags on every spring, and the
// same positions and sizes.
TEST_F(Springs, PlanSolvesAsTheChainsOverRandomSpringSets)
{
    std::mt19937 random(7);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int conflicts = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        mControls.clear();
        mPointers.clear();
        const int n = 1 + pick(6);
        std::vector<TBox> boxes;
        for (int i = 0; i < n; ++i)
            boxes.push_back({"c", static_cast<float>(pick(400)), static_cast<float>(pick(250)),
                             static_cast<float>(1 + pick(80)), static_cast<float>(1 + pick(60)), pick(2) == 0,
                             pick(2) == 0});
        Make(boxes); // controls 0..n-1 for the chains' solve
        Make(boxes); // n..2n-1 for the plan's
        const auto end = [&]() { return pick(4) == 0 ? gui::kSpringBorder : pick(8) == 0 ? n + 3 : pick(n); };
        std::vector<gui::TSpringDef> defs(static_cast<size_t>(pick(9)));
        for (gui::TSpringDef& def : defs) {
            def.mType = pick(5) == 0   ? gui::eSpringDefNavigation
                        : pick(3) == 0 ? gui::eSpringDefHard
                                       : gui::eSpringDefSoft;
            def.mFirst = end();
            def.mSecond = end();
        }
        const bool vertical = pick(2) == 0, autoSprings = pick(4) != 0;
        gui::TSpringAxis axis[2];
        bool built = true;
        for (int k = 0; k < 2; ++k) {
            built = gui::FillSpringList(defs.data(), static_cast<std::uint32_t>(defs.size()), mPointers.data() + k * n,
                                        static_cast<std::uint32_t>(n), vertical ? 320.0f : 480.0f, autoSprings,
                                        axis[k].mSprings, axis[k].mControlSprings, vertical) &&
                    gui::FillChains(axis[k].mSprings, axis[k].mChains) && built;
        }
        if (!built) continue; // a cycle or a path too long: refused alike
        // Now and then a chain names a spring the lists do not hold.
        if (!axis[0].mChains.empty() && pick(6) == 0) {
            const std::uint32_t c = static_cast<std::uint32_t>(pick(static_cast<int>(axis[0].mChains.size())));
            const int at = pick(gui::kMaxChainSprings);
            const std::int32_t bad = pick(2) == 0 ? -3 : 500;
            for (gui::TSpringAxis& a : axis) a.mChains[c].mSprings[at] = bad;
            if (pick(2) == 0)
                for (gui::TSpringAxis& a : axis) a.mChains[c].mCount = at + 1;
        }
        ASSERT_TRUE(gui::FillSpringPlan(axis[1].mSprings, axis[1].mControlSprings, axis[1].mChains, axis[1].mPlan));
        ASSERT_EQ(axis[1].mPlan.mSpans.size(), axis[1].mChains.size());
        for (int solve = 0; solve < 2; ++solve) {
            const int delta = pick(601) - 300;
            const bool animate = pick(2) == 0;
            const std::uint32_t count = static_cast<std::uint32_t>(pick(4) == 0 ? pick(n + 1) : n);
            gui::ResizeWithSpringChains(delta, axis[0].mSprings, axis[0].mControlSprings, axis[0].mChains,
                                        mPointers.data(), count, vertical, animate);
            gui::ResizeAxis(delta, axis[1], mPointers.data() + n, count, vertical, animate);
            conflicts += gui::CheckConflict(axis[0].mSprings) >= 0;
            const auto same = [](const dtl::vector<gui::guiSpring>& a, const dtl::vector<gui::guiSpring>& b) {
                if (a.size() != b.size()) return false;
                for (std::uint32_t i = 0; i < a.size(); ++i)
                    if (a[i].mResize != b[i].mResize || a[i].mResized != b[i].mResized ||
                        a[i].mResolved != b[i].mResolved || a[i].mConflict != b[i].mConflict ||
                        a[i].mApplied != b[i].mApplied)
                        return false;
                return true;
            };
            EXPECT_TRUE(same(axis[0].mSprings, axis[1].mSprings));
            EXPECT_TRUE(same(axis[0].mControlSprings, axis[1].mControlSprings));
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(Pos(i), Pos(i + n)) << i;
                EXPECT_EQ(Size(i), Size(i + n)) << i;
                EXPECT_EQ(mControls[static_cast<size_t>(i)]->GetVisiblePosition(),
                          mControls[static_cast<size_t>(i + n)]->GetVisiblePosition())
                    << i;
            }
        }
    }
    EXPECT_GT(conflicts, 0) << "the random sets should reach the settling of a conflict";
}

TEST_F(Springs, DamagedEntriesAndFiguresStayInBounds)
{
    Make({{"a", 1e30f, 0, -1e30f, 10}, {"b", 0, 0, 10, 10}});
    // Entries missing an end or with ends of other kinds are skipped; the
    // absurd coordinates are cut to the solver's range.
    ASSERT_TRUE(Load("[ 7 { .left a } { .left 3 .right b } { .type soft .left a .right b } ]"));
    EXPECT_EQ(mH.mSprings[0].mFrom, 0);
    SolveX(1000000000);
    SolveX(-1000000000);

    // Not a list: only automatic springs.
    mH.Clear();
    ASSERT_TRUE(Load("{ .left a .right b }"));
    EXPECT_FALSE(mH.mSprings.empty());
    EXPECT_FALSE(mH.mSprings[0].mDeclared);

    // Chains naming springs or controls the lists do not hold count nothing.
    gui::guiSpringChain chain;
    chain.mCount = 99;
    for (std::int32_t& spring : chain.mSprings) spring = 1000;
    chain.mSprings[1] = -5;
    EXPECT_EQ(gui::CountSoftSpringsWeight(mH.mSprings, mH.mControlSprings, chain), 0);
    dtl::vector<gui::guiSpringChain> chains;
    ASSERT_NE(chains.push_back(chain), nullptr);
    gui::ResizeWithSpringChains(10, mH.mSprings, mH.mControlSprings, chains, mPointers.data(), 2, false, false);
}

} // namespace
