// The GUI system on its own: layers, the fixed-step clock, the layout stack
// and virtual UIs, input routing, focus and actions. Layouts are recording
// stand-ins made from tiny UI files ({ .id NAME }).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gamedata_fixture.h"
#include "gui_input_fixture.h"
#include "gfx/root/CAPI.h"
#include "gui/base/CControl.h"
#include "gui/base/CContext.h"
#include "gui/base/GuiSystem.h"
#include "gui/base/CCanvasPool.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/IGameDataProvider.h"
#include "gui/game/Translate.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/CReferenceResolution.h"

namespace {

using namespace qor;
using gui::CGuiSystem;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// One record shared by all fakes, so the order of events across different layouts can be checked.
// It is global and outlives a test, which is why the fixture clears it first.
std::vector<std::string> gLog;
// The system creates and destroys the layouts, so tests reach a living one here by name, and a
// missing entry means it was destroyed. Two living fakes of one name would share an entry, so
// names must differ within a stack.
std::map<std::string, class CFakeLayout*> gLive;

// A layout that draws nothing: it counts or logs what the system asks of it and answers from flags
// the test sets. Ticks and renders are only counted, which keeps them out of the log comparisons.
class CFakeLayout : public gui::ILayout {
public:
    explicit CFakeLayout(std::string name, std::string layer) : mName(std::move(name)), mLayer(std::move(layer))
    {
        gLive[mName] = this;
    }
    ~CFakeLayout() override
    {
        gLive.erase(mName);
        gLog.push_back(mName + ":deleted");
    }
    void Done() override {}
    void OnTick() override { ++mTicks; }
    void Resize(std::uint32_t width, std::uint32_t height, bool) override
    {
        mWidth = width;
        mHeight = height;
    }
    void OnRender(std::int32_t) override { ++mRenders; }
    bool IsAnimationFinished() const override { return !mAnimating; }
    void Reconfigure(std::uint32_t width, std::uint32_t, const dtl::vector<HStrNS>& names) override
    {
        mConfig = std::to_string(width) + ":" + std::to_string(names.size());
    }
    void OffScreen(bool immediate) override
    {
        // Only a leave that may animate is logged; an immediate one shows up just through the
        // later ":deleted" entry.
        if (!immediate) gLog.push_back(mName + ":leave");
    }
    void OnScreen(bool) override {}
    void AddBackgroundMark(bool add) override
    {
        // Marks are a count, not a flag, since several popups can lie over one layout. Taking one
        // off at zero leaves zero.
        if (add)
            ++mMarks;
        else if (mMarks > 0)
            --mMarks;
    }
    std::int32_t GetBackgroundMarks() const override { return mMarks; }
    void Focus() override { gLog.push_back(mName + ":focus"); }
    void Blur() override { gLog.push_back(mName + ":blur"); }
    void Update() override {}
    bool OnKeyPress(std::uint32_t key) override { return Key("press", key); }
    bool OnChar(std::uint32_t key) override { return Key("char", key); }
    bool OnKeyRelease(std::uint32_t key) override { return Key("release", key); }
    bool OnMousePress(std::int32_t, std::int32_t, std::uint32_t) override { return Touch("press"); }
    bool OnMouseRelease(std::int32_t, std::int32_t) override { return Touch("release"); }
    bool OnMouseMove(std::int32_t, std::int32_t, std::uint32_t) override { return Touch("move"); }
    bool HasFocusableElements() const override { return mFocusable; }
    void ReceiveElementFocus(bool last) override { gLog.push_back(mName + (last ? ":last" : ":first")); }
    // Knows a single control name, "ok"; with no control set it answers null, and the search goes
    // on to the next layout.
    gui::CControl* FindControl(const HStrNS& name) const override { return name == HStrNS("ok") ? mControl : nullptr; }

    bool Key(const char* what, std::uint32_t key)
    {
        // Logged before the answer, so a key that is refused still shows which layout was asked.
        gLog.push_back(mName + ":" + what + std::to_string(key));
        return mTakeKeys;
    }
    bool Touch(const char* what)
    {
        gLog.push_back(mName + ":" + what);
        // A marked layout refuses touches.
        const bool taken = mTakeTouches && mMarks == 0;
        // Runs while the system is still inside its routing call, so a test can change the stack
        // from here. The answer is already fixed in `taken`, so whatever the callback does to the
        // marks or flags cannot alter it.
        if (taken && mOnTake) mOnTake();
        return taken;
    }

    std::string mName;
    std::string mLayer;
    int mMarks = 0;
    int mTicks = 0;
    int mRenders = 0;
    bool mAnimating = false;
    bool mTakeKeys = false;
    bool mTakeTouches = false;
    bool mFocusable = true;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::function<void()> mOnTake;
    gui::CControl* mControl = nullptr;
    std::string mConfig;
};

// Fake layouts named by the file's "id"; none while refusing.
class CFakeCreator final : public gui::ILayoutCreator {
public:
    gui::ILayout* CreateLayout(const res::CResLock& root, gfxGui*, gfxGuiLayer layer, CGuiSystem*) override
    {
        const HStrNS id = root.DictFind(HStrNS("id")).AsStrId(HStrNS());
        // A null layout makes the load fail. Tests get one either by setting mRefuse or by writing
        // a file that has no "id".
        if (mRefuse || id.IsEmpty()) return nullptr;
        // Nothing in these tests deletes the layout; the ":deleted" entry comes from the system
        // giving it up.
        return vyn::mem::New<CFakeLayout>(id.c_str(), layer.GetName().c_str());
    }
    bool mRefuse = false;
};

// A provider whose every query answers mValue.
class CNumber : public gui::IGameDataProvider {
public:
    HStrNS GetId() const override { return HStrNS("number"); }
    // Ignores the description, so `[ number k ]` reads mValue whatever stands in the place of k.
    void CreateQuery(gui::CGameDataQuery* query, const res::CResLock&) override { query->mProvider = this; }
    float QueryTReal(const gui::CGameDataQuery*) override { return mValue; }
    float mValue = 0.0f;
};

// Builds a real graphics root and GUI object, and the system under test on top of them. Tests load
// layouts through Load, compare the result with Stack and Log, and reach a single fake through L.
class GuiSystem : public ::testing::Test {
protected:
    GuiSystem()
    {
        gLog.clear();
        mRoot = vyn::mem::New<gfx::CAPI>();
        // This reference is the fixture's own and is given back by the Release in the destructor.
        mRoot->AddRef();
        mGuiObject = vyn::mem::New<gfx::CGui>();
        EXPECT_TRUE(mGuiObject->Init(mRoot));
        mGui = gfxGui(mGuiObject);
        (void)mGui.CreateLayer(HStrNS("SceneDraw"), false);
        (void)mData.AddProvider(&mNumber);
        // Made after "SceneDraw" exists, so that Init has an engine layer to put its own layers
        // above; the layer order test depends on this.
        mSystem = vyn::mem::New<CGuiSystem>(mCreator, mReference);
        EXPECT_TRUE(mSystem->Init(mGui, gfxManager(), nullptr, mDocs.Get(), &mData));
    }
    ~GuiSystem() override
    {
        // The system goes first, while the GUI, the layout creator and the reference resolution it
        // uses are still there. The handle to the GUI is dropped next, and the root it was
        // initialised with comes last.
        vyn::mem::Delete(mSystem);
        mGui.Reset();
        mRoot->Release();
    }

    std::string LayerOrder() const
    {
        // Each name is followed by a space, the last one too, so expected strings must end with a
        // space as Numbered() does.
        std::string order;
        for (std::uint32_t i = 0; i < mGui.GetNumLayers(); ++i)
            order += std::string(mGui.GetLayerByIdx(i).GetName().c_str()) + " ";
        // Names are case-insensitive: the interned spelling may be another.
        for (char& c : order) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return order;
    }
    // The UI file of layout `name`, written once.
    vyn::io::CFileId File(const std::string& name)
    {
        const std::string path = mFolder.File((name + ".ui").c_str());
        // The map makes a false entry at the first request, so the file is written then and left
        // alone afterwards. Asking again gives the same path, which is how a later load names a
        // layout that is already open.
        if (!mWritten[name]) {
            mWritten[name] = true;
            Write(path, ("{ .id " + name + " }").c_str());
        }
        return vyn::io::CFileId(path.c_str());
    }
    static void Write(const std::string& path, const char* text)
    {
        // Layout files are stored in binary form, so the text is parsed first and then saved
        // without compression. The stream length leaves out the closing zero of the string.
        qortest::CBinDoc binary;
        vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
        EXPECT_TRUE(res::CTextParser::Load(&in, binary)) << text;
        EXPECT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), binary,
                                 res::eCompressionNone, false));
    }
    // The names are given bottom first, the order in which Stack() prints them. The result is that
    // of LoadUI, so failures can be tested as well.
    bool Load(std::vector<std::string> names, bool popup)
    {
        dtl::svector<vyn::io::CFileId> files;
        for (const std::string& n : names) (void)files.push_back(File(n));
        return mSystem->LoadUI(files, popup);
    }
    // The open layouts bottom first, with their marks: "A1 B0".
    std::string Stack() const
    {
        std::string out;
        for (std::uint32_t i = 0; i < mSystem->GetLayoutCount(); ++i) {
            // The cast holds because CFakeCreator is the only maker of layouts here and makes
            // nothing but CFakeLayout.
            const auto* l = static_cast<const CFakeLayout*>(mSystem->GetLayout(i));
            out += (out.empty() ? "" : " ") + l->mName + std::to_string(l->mMarks);
        }
        return out;
    }
    bool Route(gui::TGuiInputEvent event) { return mSystem->OnInputEvent(event); }
    // `at` throws for a layout that is no longer alive, so a test that expects it to be there
    // stops instead of using a dead object.
    CFakeLayout& L(const char* name) { return *gLive.at(name); }
    // Reading empties the record, so each check sees only what happened since the one before. A
    // bare `Log();` throws away the events of the set-up.
    std::string Log()
    {
        std::string out;
        for (const std::string& s : gLog) out += (out.empty() ? "" : " ") + s;
        gLog.clear();
        return out;
    }

    guitest::CHandClock mClock;
    guitest::CTempFolder mFolder;
    guitest::CDocManager mDocs;
    gui::CGameDataManager mData;
    CNumber mNumber;
    std::map<std::string, bool> mWritten;
    gfx::CAPI* mRoot = nullptr;
    gfx::CGui* mGuiObject = nullptr;
    gfxGui mGui;
    CFakeCreator mCreator;                // outlives the system
    sal::CReferenceResolution mReference; // outlives the system
    CGuiSystem* mSystem = nullptr;
};

std::string Numbered()
{
    // Gives "1 2 ... 16 " with a closing space, matching how LayerOrder() joins the names of the
    // numbered layers.
    std::string out;
    for (int i = 1; i <= 16; ++i) out += std::to_string(i) + " ";
    return out;
}

// ---- Set-up and layers ---------------------------------------------------------------

TEST_F(GuiSystem, LayersLieAboveTheEnginesAndTheModesMoveTheSceneLayer)
{
    // "SceneDraw" was created by the fixture before Init and stays at the bottom; all the others
    // were added by the system.
    EXPECT_EQ(LayerOrder(), "scenedraw background 0 hud " + Numbered());
    // The size before any PreRender or Reconfigure; layouts opened at this stage are configured
    // with the same width of 480.
    EXPECT_EQ(mSystem->GetScreenWidth(), 480u);
    EXPECT_EQ(mSystem->GetScreenHeight(), 320u);
    EXPECT_FALSE(mSystem->IsClearActive());

    (void)mGui.CreateLayer(HStrNS("GfxScene"), false);
    // Game mode puts the scene under every layer of the system. GUI mode, next, lifts it above
    // "background" and "0" but keeps it below "hud", so those two can lie behind the scene.
    mSystem->SetLayersGameMode();
    EXPECT_EQ(LayerOrder(), "scenedraw gfxscene background 0 hud " + Numbered());
    mSystem->SetLayersGuiMode();
    EXPECT_EQ(LayerOrder(), "scenedraw background 0 gfxscene hud " + Numbered());
    EXPECT_TRUE(mSystem->GetLayer(HStrNS("HUD")).IsOk());
    // One past the last numbered layer: an unknown name gives an empty handle and no new layer.
    EXPECT_FALSE(mSystem->GetLayer(HStrNS("17")).IsOk());
}

// ---- The fixed step ------------------------------------------------------------------

TEST_F(GuiSystem, TicksFollowTheFixedStepAndAStallCatchesUpAtMostSixSteps)
{
    ASSERT_TRUE(Load({"A"}, false));
    CFakeLayout& a = L("A");
    struct TCase {
        unsigned advance;
        int ticks; // total after the update
    };
    // Start, then 10 and 40 ms after it; then exact steps of 33, 65 and 66.
    const TCase cases[] = {{0, 0}, {10, 0}, {30, 1}, {25, 1}, {1, 2}, {33, 3}, {65, 4}, {66, 6}, {1, 7}};
    // Ticks fall due at multiples of 33 ms from the start, not 33 ms after the last update. The
    // updates come at 0, 10, 40, 65, 66, 99, 164, 230 and 231. At 164 only 132 is newly due, at
    // 230 both 165 and 198 are, and at 231 one more, which makes seven.
    int step = 0;
    for (const TCase& c : cases) {
        mClock.Advance(c.advance);
        mSystem->Update(mClock.Now());
        EXPECT_EQ(a.mTicks, c.ticks) << "case " << step;
        ++step;
    }
    // A one-second stall: six ticks, and the next falls due 33 ms later.
    mClock.Advance(1000);
    // The 1000 ms owe 30 whole steps, but only six are run: 7 + 6 = 13. The other 24 are dropped,
    // not saved up, and the schedule restarts from this update, so 32 ms later nothing is due yet.
    mSystem->Update(mClock.Now());
    EXPECT_EQ(a.mTicks, 13);
    mClock.Advance(32);
    mSystem->Update(mClock.Now());
    EXPECT_EQ(a.mTicks, 13);
    mClock.Advance(1);
    mSystem->Update(mClock.Now());
    EXPECT_EQ(a.mTicks, 14);
}

TEST_F(GuiSystem, TheFirstUpdateStartsTheClockEvenAtTimeZero)
{
    // The engine clock reads 0 at its first reading in the process.
    vyn::time::CManualTimeSource source(0);
    vyn::time::CScopedTimeSource scope(source);
    ASSERT_TRUE(Load({"A"}, false));
    // This update must count as the start although the time is 0. If 0 were taken for "not
    // started", the update at 33 would only start the clock and no tick would come.
    mSystem->Update(mClock.Now());
    source.AdvanceMili(33);
    mSystem->Update(mClock.Now());
    EXPECT_EQ(L("A").mTicks, 1);
}

TEST_F(GuiSystem, PreRenderFitsLayoutsToTheDisplayTruncatedOrTheReference)
{
    ASSERT_TRUE(Load({"A"}, false));
    // The reference the system was made with.
    mReference.SetResolution(960, 640);
    // The resolution was changed after the system had been made, so PreRender has to read it
    // afresh. The new size goes to the open layouts and becomes the screen size of the system too.
    mSystem->PreRender();
    EXPECT_EQ(L("A").mWidth, 960u);
    EXPECT_EQ(L("A").mHeight, 640u);
    EXPECT_EQ(mSystem->GetScreenWidth(), 960u);
}

// ---- The layout stack -----------------------------------------------------------------

TEST_F(GuiSystem, PopupsMarkTheBackgroundAndAScreenLoadUnmarksIt)
{
    ASSERT_TRUE(Load({"A"}, false));
    EXPECT_EQ(L("A").mLayer, "0");
    Log();
    ASSERT_TRUE(Load({"B"}, true));
    EXPECT_EQ(Stack(), "A1 B0");
    EXPECT_EQ(L("B").mLayer, "0");
    EXPECT_EQ(mSystem->GetFocusedLayout(), 1);
    // The old layout loses the focus before the new one gets it, so two layouts are never focused
    // at once.
    EXPECT_EQ(Log(), "A:blur B:focus");

    // A is already open, so it is kept and not made anew: its mark comes off and only B leaves. B
    // gets no blur of its own, as the log below shows.
    ASSERT_TRUE(Load({"A"}, false));
    EXPECT_EQ(Stack(), "A0");
    EXPECT_EQ(mSystem->GetLeavingCount(), 1u);
    EXPECT_EQ(Log(), "B:leave A:focus");
    // B had no running animation: drawn once more and destroyed.
    const int renders = L("B").mRenders;
    mSystem->OnRender(mClock.Now());
    EXPECT_EQ(mSystem->GetLeavingCount(), 0u);
    EXPECT_EQ(gLive.count("B"), 0u);
    EXPECT_GT(renders, 0);
    EXPECT_EQ(Log(), "B:deleted");
}

TEST_F(GuiSystem, StackTable)
{
    struct TStep {
        std::vector<std::string> files;
        bool popup;
        const char* stack; // after the load
        int focused;
    };
    struct TCase {
        const char* name;
        std::vector<TStep> steps;
    };
    // In every row the focus ends on the top layout, or at -1 for an empty stack. In the third
    // case B carries one mark when it is asked for again: C leaves and one mark comes off the
    // rest, so A goes from 2 to 1 and B from 1 to 0.
    const TCase cases[] = {
        {"a popup naming the screen leaves it unmarked", {{{"A"}, false, "A0", 0}, {{"A", "P"}, true, "A0 P0", 1}}},
        {"a screen load exchanges open layouts", {{{"A", "B"}, false, "A0 B0", 1}, {{"B", "A"}, false, "B0 A0", 1}}},
        {"all-open takes the smallest mark count off",
         {{{"A"}, false, "A0", 0}, {{"B"}, true, "A1 B0", 1}, {{"C"}, true, "A2 B1 C0", 2}, {{"B"}, true, "A1 B0", 1}}},
        {"an empty screen list empties the stack", {{{"A", "B"}, false, "A0 B0", 1}, {{}, false, "", -1}}},
        {"a screen load replaces and reorders",
         {{{"A", "B", "C"}, false, "A0 B0 C0", 2}, {{"C", "D", "A"}, false, "C0 D0 A0", 2}}},
    };
    for (const TCase& c : cases) {
        // A reference to the fixture's own pointer, so that Load and Stack work on the system made
        // for the case and the destructor deletes the last one.
        CGuiSystem*& system = mSystem;
        vyn::mem::Delete(system);
        system = vyn::mem::New<CGuiSystem>(mCreator, mReference);
        // An empty GUI handle is enough here, since the stack rules do not depend on layers.
        ASSERT_TRUE(system->Init(gfxGui(), gfxManager(), nullptr, mDocs.Get(), &mData));
        for (const TStep& s : c.steps) {
            ASSERT_TRUE(Load(s.files, s.popup)) << c.name;
            EXPECT_EQ(Stack(), s.stack) << c.name;
            EXPECT_EQ(system->GetFocusedLayout(), s.focused) << c.name;
        }
        // Destroys the leaving layouts now, so that the next case can use the same names in gLive
        // again.
        system->KillLeaving();
    }
}

TEST_F(GuiSystem, LeavingLayoutsWaitForTheirAnimationAndGetNoTicks)
{
    ASSERT_TRUE(Load({"A"}, false));
    // Keeps A alive in the leaving list after B has replaced it, so its tick count can still be
    // read.
    L("A").mAnimating = true;
    ASSERT_TRUE(Load({"B"}, false));
    mSystem->Update(mClock.Now());
    // The update before this only started the clock. After 40 ms one step is due, and it goes to B
    // alone.
    mClock.Advance(40);
    mSystem->Update(mClock.Now());
    EXPECT_EQ(L("A").mTicks, 0);
    EXPECT_EQ(L("B").mTicks, 1);
    // Finished layouts are removed in OnRender, so the end of the animation takes effect at the
    // next drawing and not at once.
    mSystem->OnRender(mClock.Now());
    EXPECT_EQ(mSystem->GetLeavingCount(), 1u);
    L("A").mAnimating = false;
    mSystem->OnRender(mClock.Now());
    EXPECT_EQ(mSystem->GetLeavingCount(), 0u);
    EXPECT_EQ(gLive.count("A"), 0u);
}

TEST_F(GuiSystem, LoadFailuresAreReported)
{
    // A missing file: false, what was done before stays.
    ASSERT_TRUE(Load({"A"}, false));
    dtl::svector<vyn::io::CFileId> files;
    (void)files.push_back(vyn::io::CFileId(mFolder.File("missing.ui").c_str()));
    EXPECT_FALSE(mSystem->LoadUI(files, false));
    // A has already been moved to the leaving list when the missing file is met, and the failed
    // load does not bring it back.
    EXPECT_EQ(mSystem->GetLeavingCount(), 1u);

    // The same real file twice would put one layout at two places: refused
    // before anything changes.
    ASSERT_TRUE(Load({"B"}, false));
    EXPECT_FALSE(Load({"C", "C"}, false));
    // Unlike the missing file above, a doubled name is found before the stack is touched, so B
    // stays open.
    EXPECT_EQ(Stack(), "B0");

    // While the layout maker refuses, only loads that need no new layout succeed.
    mCreator.mRefuse = true;
    // B is open already, so the layout maker is not asked. D needs a new layout, gets null and
    // fails the load.
    EXPECT_TRUE(Load({"B"}, false));
    EXPECT_FALSE(Load({"D"}, false));
    mCreator.mRefuse = false;

    // A description the layout refuses.
    const std::string bad = mFolder.File("bad.ui");
    // The file itself is readable but has no "id", so the failure comes from the creator and not
    // from reading.
    Write(bad, "{ .other 1 }");
    EXPECT_FALSE(mSystem->LoadUI(vyn::io::CFileId(bad.c_str())));
}

TEST_F(GuiSystem, TheConfigurationReachesOpenAndLaterLayoutsButNotLeavingOnes)
{
    ASSERT_TRUE(Load({"A"}, false));
    // A layout is configured when it is opened, here with the initial width and no names.
    EXPECT_EQ(L("A").mConfig, "480:0");
    L("A").mAnimating = true;
    ASSERT_TRUE(Load({"B"}, false)); // A leaves
    dtl::vector<HStrNS> names;
    (void)names.push_back(HStrNS("wide"));
    // Reaches B at once and is also remembered: C, opened afterwards, gets the same values without
    // another call. A is in the leaving list by then and keeps "480:0".
    mSystem->Reconfigure(960, 640, names);
    EXPECT_EQ(L("B").mConfig, "960:1");
    EXPECT_EQ(L("A").mConfig, "480:0");
    ASSERT_TRUE(Load({"B", "C"}, false));
    EXPECT_EQ(L("C").mConfig, "960:1");
    // The animation of A never finishes in this test, so it is removed by force.
    mSystem->KillLeaving();
}

// ---- Virtual UIs ------------------------------------------------------------------------

TEST_F(GuiSystem, VirtualUIsSelectACandidateByTheirQuery)
{
    // The table is an array of pairs: a virtual file, then an array of candidate files that ends
    // with the query choosing among them. The same virtual file stands here twice to show that the
    // first pair wins; Z.ui is never written, so choosing it would fail the load. Single quotes
    // keep the text readable and are turned into double ones below.
    const std::string text = "[ @'" + mFolder.File("v.ui") + "' [ @'" + mFolder.File("X.ui") + "' @'" +
                             mFolder.File("Y.ui") +
                             "' [ number k ] ]"
                             "  @'" +
                             mFolder.File("v.ui") + "' [ @'" + mFolder.File("Z.ui") + "' [ number k ] ] ]";
    std::string quoted = text;
    for (char& c : quoted)
        if (c == '\'') c = '"';
    guitest::CTextDoc doc(quoted.c_str());
    ASSERT_TRUE(mSystem->ParseVirtualGUIs(doc.Root()));
    // The repeated virtual file is counted too; it is not refused or merged.
    EXPECT_EQ(mSystem->GetVirtualUICount(), 2u);
    (void)File("X");
    (void)File("Y");

    struct TCase {
        float value;
        const char* layout;
    };
    // 1.9 truncates to 1; out of range and not-a-number fall back to 0.
    const TCase cases[] = {{1.9f, "Y"}, {0.0f, "X"}, {2.0f, "X"}, {-1.0f, "X"}, {1e30f, "X"}, {NAN, "X"}};
    for (const TCase& c : cases) {
        // The query is evaluated anew at every load, so changing the number is enough to change
        // the layout chosen next.
        mNumber.mValue = c.value;
        ASSERT_TRUE(mSystem->LoadUI(vyn::io::CFileId(mFolder.File("v.ui").c_str()))) << c.value;
        // Names are case-blind and keep the spelling they were first met
        // with, which may come from another test's document ("x", "y").
        EXPECT_EQ(Stack(), std::string(HStrNS(c.layout).c_str()) + "0") << c.value;
    }
    // A file no virtual UI names is itself.
    const vyn::io::CFileId plain(mFolder.File("plain.ui").c_str());
    // Such a file comes back unchanged, so callers can pass any layout file through without asking
    // first whether it is virtual.
    EXPECT_TRUE(mSystem->GetRealGUIFile(plain) == plain);
}

TEST_F(GuiSystem, MalformedVirtualTablesAreRefusedWhole)
{
    // Eleven well-formed pairs, one more than the limit. `wide` likewise has nine candidates where
    // eight are allowed, so in both only the count is wrong.
    std::string many = "[";
    for (int i = 0; i < 11; ++i) many += " @'v" + std::to_string(i) + ".ui' [ @'x.ui' [ number k ] ]";
    many += " ]";
    std::string wide = "[ @'v.ui' [";
    for (int i = 0; i < 9; ++i) wide += " @'c" + std::to_string(i) + ".ui'";
    wide += " [ number k ] ] ]";
    const std::string cases[] = {
        "[ @'v.ui' ]",                    // odd count
        "[ @'v.ui' 7 ]",                  // candidates not an array
        "[ @'v.ui' [ [ number k ] ] ]",   // no candidate
        "[ @'v.ui' [ 5 [ number k ] ] ]", // candidate not a file
        "[ 3 [ @'x.ui' [ number k ] ] ]", // virtual file not a file
        "{ .a 1 }",                       // not an array
        many,                             // more than 10 virtual UIs
        wide,                             // more than 8 candidates
    };
    for (const std::string& c : cases) {
        std::string quoted = c;
        for (char& ch : quoted)
            if (ch == '\'') ch = '"';
        guitest::CTextDoc doc(quoted.c_str());
        EXPECT_FALSE(mSystem->ParseVirtualGUIs(doc.Root())) << c;
        // The count must be zero even for `many`, whose first ten pairs are good: nothing of a
        // refused table is kept. All cases run on one system, so leftovers would show in the next
        // case as well.
        EXPECT_EQ(mSystem->GetVirtualUICount(), 0u) << c;
    }
}

// ---- Input, focus and actions ---------------------------------------------------------------

using gui::TGuiInputEvent;
using guitest::KeyEvent;

TGuiInputEvent Touch(std::uint32_t action, int x = 5, int y = 6)
{
    TGuiInputEvent e;
    e.mType = TGuiInputEvent::ePointer;
    e.mAction = action;
    e.mX = x;
    e.mY = y;
    // A button stays set for every action, a release too, unlike in guitest::PointerEvent.
    e.mButtons = 1;
    return e;
}

// What the metrics hook reported, one text per call. It is global like the log, so the test using
// it clears it first.
std::vector<std::string> gMissed;
void Missed(const HStrNS& name, const GVec2<float>& p, bool taken)
{
    // The position is cut to whole numbers, and " taken" is added only for a touch that was taken:
    // a refused one at 7,8 with no name reads "'' 7,8".
    gMissed.push_back(std::string("'") + name.c_str() + "' " + std::to_string(int(p.x)) + "," +
                      std::to_string(int(p.y)) + (taken ? " taken" : ""));
}

TEST_F(GuiSystem, KeysGoToTheFocusedLayoutOnly)
{
    TGuiInputEvent none = KeyEvent(TGuiInputEvent::ePress, 16);
    // With no layout open there is no focus, and the key is refused.
    EXPECT_FALSE(mSystem->OnInputEvent(none));
    ASSERT_TRUE(Load({"A", "B"}, false));
    // B is on top and so has the focus. A would refuse keys, but the log shows that it is not even
    // asked.
    L("B").mTakeKeys = true;
    Log();
    struct TCase {
        std::uint32_t type;
        std::uint32_t handled;
        const char* log;
    };
    const TCase cases[] = {
        {TGuiInputEvent::ePress, 0, "B:press16"},
        {TGuiInputEvent::eMoveOrChar, 0, "B:char16"},
        {TGuiInputEvent::eRelease, 0, "B:release16"},
        {TGuiInputEvent::eMoveOrChar, 1, "B:release16"}, // already taken: a release
        {TGuiInputEvent::ePress, 1, "B:release16"},
    };
    for (const TCase& c : cases) {
        // With `handled` set, someone else has already used the key, so the layout hears a release
        // whatever the action was. That keeps it from holding a key as pressed when the real
        // release went elsewhere.
        TGuiInputEvent e = KeyEvent(c.type, 16, c.handled);
        EXPECT_TRUE(mSystem->OnInputEvent(e));
        EXPECT_EQ(e.mHandled, 1u);
        EXPECT_EQ(Log(), c.log);
    }
    L("B").mTakeKeys = false;
    TGuiInputEvent refused = KeyEvent(TGuiInputEvent::ePress, 16);
    EXPECT_FALSE(mSystem->OnInputEvent(refused));
    // The mark is set only when a layout takes the key, so a refused event can still be offered to
    // others.
    EXPECT_EQ(refused.mHandled, 0u);
    TGuiInputEvent other;
    other.mType = 3; // neither a key nor a pointer
    EXPECT_FALSE(mSystem->OnInputEvent(other));
}

TEST_F(GuiSystem, TouchesGoTopDownAndMoveTheFocus)
{
    gMissed.clear();
    // A global hook: it must be set back to null at the end, or the touches of later tests would
    // be recorded too.
    gui::_ControlMetrics = &Missed;
    ASSERT_TRUE(Load({"A"}, false));
    ASSERT_TRUE(Load({"P"}, true)); // A is the marked background
    L("A").mTakeTouches = true;
    Log();
    // P refuses and the touch goes on to A, which would take it but for its mark. Nobody takes the
    // press, so it is reported with an empty name.
    EXPECT_FALSE(Route(Touch(TGuiInputEvent::ePress, 7, 8)));
    EXPECT_EQ(Log(), "P:press A:press");
    EXPECT_EQ(gMissed, std::vector<std::string>{"'' 7,8"});
    EXPECT_FALSE(Route(Touch(TGuiInputEvent::eRelease)));
    EXPECT_EQ(gMissed.size(), 1u); // only presses are reported

    // Two unmarked layouts: a press taken by the lower one moves the focus.
    ASSERT_TRUE(Load({"A"}, false)); // nothing new: the marks come off
    ASSERT_TRUE(Load({"A", "B"}, false));
    EXPECT_EQ(Stack(), "A0 B0");
    Log();
    EXPECT_TRUE(Route(Touch(TGuiInputEvent::ePress)));
    // B is asked first because it lies on top. The focus moves only after A has taken the press,
    // again with the blur before the focus.
    EXPECT_EQ(Log(), "B:press A:press B:blur A:focus");
    EXPECT_EQ(mSystem->GetFocusedLayout(), 0);
    EXPECT_TRUE(Route(Touch(TGuiInputEvent::eMoveOrChar)));
    // A already has the focus, so the move brings no further blur or focus.
    EXPECT_EQ(Log(), "B:move A:move");
    gui::_ControlMetrics = nullptr;
}

TEST_F(GuiSystem, ATouchThatLoadsAnotherStateKeepsTheLoadsFocus)
{
    ASSERT_TRUE(Load({"A", "B"}, false));
    L("A").mTakeTouches = true;
    // Taking the touch replaces the whole stack: A's index is gone.
    L("A").mOnTake = [this] { EXPECT_TRUE(Load({"C"}, false)); };
    // B refuses and A, at index 0, takes the press. By the time its answer comes back, index 0
    // belongs to C, so the system must not apply the old index blindly. A is only leaving and not
    // yet destroyed, so its handler can still return.
    EXPECT_TRUE(Route(Touch(TGuiInputEvent::ePress)));
    EXPECT_EQ(Stack(), "C0");
    EXPECT_EQ(mSystem->GetFocusedLayout(), 0);
    mSystem->KillLeaving();
}

TEST_F(GuiSystem, FocusMovesBetweenLayoutsWithFocusableControls)
{
    ASSERT_TRUE(Load({"A", "B", "C"}, false));
    L("B").mFocusable = false;
    Log();
    // The focus starts on C at index 2, and neither end wraps round: next from the top and back
    // from the bottom both leave it where it is.
    mSystem->LayoutFocusNext(); // from the top: nothing
    EXPECT_EQ(mSystem->GetFocusedLayout(), 2);
    mSystem->LayoutFocusBack(); // B has nothing to focus
    EXPECT_EQ(mSystem->GetFocusedLayout(), 0);
    // Going back enters a layout at its last control and going forward at its first, so the order
    // of controls runs on across layouts. The log holds no blur or focus, only this call.
    EXPECT_EQ(Log(), "A:last");
    mSystem->LayoutFocusBack();
    EXPECT_EQ(mSystem->GetFocusedLayout(), 0);
    mSystem->LayoutFocusNext();
    EXPECT_EQ(mSystem->GetFocusedLayout(), 2);
    EXPECT_EQ(Log(), "C:first");
}

// Stands for a control by its address alone: the test compares pointers and never initialises or
// draws it.
class CPlainControl : public gui::CControl {
public:
    void Init(const res::CResLock&, gui::CContext*, gui::CGameDataManager*) override {}
    const char* GetClassName() const override { return "CPlain"; }
    void Redraw(gui::CCanvas*) override {}
    void RegisterProperties() override {}
};

TEST_F(GuiSystem, ControlsAreFoundInTheUpperOpenLayoutFirst)
{
    CPlainControl lower, upper;
    ASSERT_TRUE(Load({"A", "B", "C"}, false));
    L("A").mControl = &lower;
    L("B").mControl = &upper;
    // C, on top, has no control of that name, so the search goes down and stops at B before it
    // reaches A.
    EXPECT_EQ(mSystem->FindControl(HStrNS("ok")), &upper);
    EXPECT_EQ(mSystem->FindControl(HStrNS("missing")), nullptr);
    // Leaving layouts are not searched.
    L("B").mAnimating = true;
    // B is dropped but still animating, so it stays alive with its control set. Finding `lower`
    // shows that the search skips it.
    ASSERT_TRUE(Load({"A", "C"}, false));
    EXPECT_EQ(mSystem->FindControl(HStrNS("ok")), &lower);
    // The controls are locals and end with the test, while the layouts live until the fixture is
    // taken down, so the pointers are cleared first.
    L("B").mControl = nullptr;
    L("A").mControl = nullptr;
    mSystem->KillLeaving();
}

TEST_F(GuiSystem, TheTranslationProviderIsLookedUpUntilFound)
{
    // Nothing is registered yet. This miss must not be remembered, or the same question after
    // AddProvider would still give null.
    EXPECT_EQ(mSystem->GetTranslations(), nullptr);
    gui::CTranslate translate(&mData);
    ASSERT_TRUE(mData.AddProvider(&translate));
    EXPECT_EQ(mSystem->GetTranslations(), &translate);
    // The provider is a local and the manager outlives it, so it has to be taken out before the
    // test returns.
    mData.RemoveProvider(&translate);
}

TEST_F(GuiSystem, CanvasesComeFromThePoolAndGoBack)
{
    gui::CCanvas* canvas = mSystem->CreateCanvas(HStrNS("no such layer"));
    ASSERT_NE(canvas, nullptr); // still a canvas, on an empty layer
    ASSERT_NE(mSystem->GetCanvasPool(), nullptr);
    EXPECT_EQ(mSystem->GetContext()->mCanvasPool, mSystem->GetCanvasPool());
    mSystem->FreeCanvas(canvas);
    // FreeCanvas clears the caller's pointer, so freeing twice through the same variable does
    // nothing the second time.
    EXPECT_EQ(canvas, nullptr);
    EXPECT_EQ(mSystem->GetCanvasPool()->GetKeptCount(), 1u);
    gui::CCanvas* again = mSystem->GetNewCanvas(mSystem->GetLayer(HStrNS("HUD")), {0, 0}, {0, 0}, {10, 10});
    // The made count stays at one because the second request was served with the canvas kept from
    // the first, although it asks for another layer.
    EXPECT_EQ(mSystem->GetCanvasPool()->GetMadeCount(), 1u); // reused
    mSystem->FreeCanvas(again);
    mSystem->FreeCanvas(again); // null: nothing
}

// Writes its name and the action into a list shared with the other listeners, so the order of
// calls can be checked across all of them.
class CListener {
public:
    CListener(std::string name, std::vector<std::string>& heard) : mName(std::move(name)), mHeard(heard) {}
    bool Hear(const HStrNS& action)
    {
        mHeard.push_back(mName + ":" + action.c_str());
        // Called after the entry is written and while the action is still being raised, so a test
        // can change the registrations in the middle of a round.
        if (mOnHear) mOnHear();
        return true; // never stops the others
    }
    // Makes a new delegate each time. Registering once only and unregistering both work because
    // delegates for the same object and method compare equal.
    CGuiSystem::TActionListener Delegate() { return CGuiSystem::TActionListener(this, &CListener::Hear); }
    std::string mName;
    std::vector<std::string>& mHeard;
    std::function<void()> mOnHear;
};

// What a listener hears: action names are case-blind and keep the spelling
// they were first met with, which may come from another test's document.
std::string Heard(const char* listener, const char* action)
{
    // Asks the string manager for the spelling in use, because a listener hears that one and not
    // the letters written in the test.
    return std::string(listener) + ":" + HStrNS(action).c_str();
}

TEST_F(GuiSystem, ActionsReachEveryListenerAndRemovalsTakeEffectAtOnce)
{
    std::vector<std::string> heard;
    CListener a("A", heard), b("B", heard), c("C", heard);
    mSystem->RegisterActionListener(a.Delegate());
    mSystem->RegisterActionListener(b.Delegate());
    mSystem->RegisterActionListener(a.Delegate()); // once only
    mSystem->RaiseAction(HStrNS("X"));
    // The repeated registration neither calls A twice nor moves it behind B.
    EXPECT_EQ(heard, (std::vector<std::string>{Heard("A", "X"), Heard("B", "X")}));

    heard.clear();
    mSystem->UnregisterActionListener(a.Delegate());
    mSystem->RaiseAction(HStrNS("Y"));
    EXPECT_EQ(heard, (std::vector<std::string>{Heard("B", "Y")}));

    // A listener that removes a later one and adds another while raised.
    heard.clear();
    mSystem->RegisterActionListener(c.Delegate());
    // Both changes happen while B is being called. C stands after B and must be skipped in this
    // round; A is added at the end but is not called before the next one.
    b.mOnHear = [&] {
        mSystem->UnregisterActionListener(c.Delegate());
        mSystem->RegisterActionListener(a.Delegate());
    };
    mSystem->RaiseAction(HStrNS("Z"));
    EXPECT_EQ(heard, (std::vector<std::string>{Heard("B", "Z")}));
    // Without this the next action would run the changes again.
    b.mOnHear = nullptr;
    heard.clear();
    mSystem->RaiseAction(HStrNS("W"));
    // A now comes second: it was removed and registered again, and a new registration goes to the
    // end.
    EXPECT_EQ(heard, (std::vector<std::string>{Heard("B", "W"), Heard("A", "W")}));
}

} // namespace
