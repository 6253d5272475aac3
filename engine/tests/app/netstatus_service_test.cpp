// The network status service over a real GUI system: the two status
// controls of an open UI file shown for 4000 ms from the service's creation,
// then hidden, each change made at once; Print shows nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sal/display/CReferenceResolution.h"
#include "BinDoc.h"
#include "gfx/root/CAPI.h"
#include "gfx/root/gfxAPI.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gut/app/services/NetworkStatusService.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CScheduler.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/vyn.h"
#include "gui/widgets/StockWidgets.h"

namespace qor {
namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// The status text and its plate, half visible, over a button the service
// never touches. "alpha" keeps the control's own animation, so a change
// that was not made at once would still show the old value.
const char* const kStatusUi =
    "{ .layout [ { .type picture .name NetworkStatus_Chapa .x 10 .y 10 .width 200 .height 40 .scale true"
    "              .alpha 0.5 }"
    "            { .type label .name NetworkStatus_Text .x 20 .y 20 .width 180 .height 20 .text \"offline\""
    "              .alpha 0.5 }"
    "            { .type button .name Retry .x 10 .y 60 .width 80 .height 30 .alpha 0.5 } ] }";

// Time stands still here until a test advances mClock. A test can then call the service's Update
// directly or let mScheduler call it. The tests set mShowing themselves, because Print does not
// set it.
class NetworkStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT ends SetUp, and gtest then skips the test body but still runs TearDown.
        // That is why TearDown looks at mRoot and mFolder before it uses them.
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(vyn::Init(nullptr));
        ASSERT_TRUE(mScheduler.Init());
        ASSERT_TRUE(mDocs.Init());
        ASSERT_NE(mDocs.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                   vyn::mem::New<res::CQDFFactory>(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
        char folder[] = "/tmp/qor_netstatus_XXXXXX";
        // mkdtemp writes the chosen letters over the X's, so it needs a writable array and not a
        // literal. mFolder is set after it succeeds, so an empty mFolder means there is no folder
        // to remove.
        ASSERT_NE(::mkdtemp(folder), nullptr);
        mFolder = folder;
        mRoot = vyn::mem::New<gfx::CAPI>();
        // The fixture's own reference, given back by the Release in TearDown.
        mRoot->AddRef();
        mGuiObject = vyn::mem::New<gfx::CGui>();
        ASSERT_TRUE(mGuiObject->Init(mRoot));
        // Has to come before the first UI file is opened: mLayouts builds controls through this
        // factory, and the layouts ask for picture, label and button.
        ASSERT_TRUE(gui::RegisterStockWidgets(mFactory));
        mGui = vyn::mem::New<gui::CGuiSystem>(mLayouts, mReference);
        ASSERT_TRUE(mGui->Init(gfxGui(mGuiObject), gfxManager(), nullptr, &mDocs, &mData));
    }
    void TearDown() override
    {
        // The GUI system goes first, while the graphics root, the resource manager and the
        // scheduler it was used with are still up. The base library, started near the beginning of
        // SetUp, is ended last.
        vyn::mem::Delete(mGui);
        if (mRoot) mRoot->Release();
        mDocs.Done();
        if (!mFolder.empty()) (void)std::system(("rm -rf '" + mFolder + "'").c_str());
        mScheduler.End();
        vyn::End();
    }

    // Opens `text` as the screen's UI file.
    void Open(const char* text)
    {
        // The text is parsed into a binary document, saved, and read back by LoadUI, so the
        // controls come from a real file. A failed ASSERT leaves this helper but not the test that
        // called it.
        const std::string path = mFolder + "/status.ui";
        ::qortest::CBinDoc binary;
        vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
        ASSERT_TRUE(res::CTextParser::Load(&in, binary));
        ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), binary,
                                 res::eCompressionNone, false));
        ASSERT_TRUE(mGui->LoadUI(vyn::io::CFileId(path.c_str())));
    }
    gui::CControl& Control(const char* name)
    {
        gui::CControl* control = mGui->FindControl(HStrNS(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    // "alpha" of a control as set and as shown, "set/shown".
    std::string Alpha(const char* name)
    {
        const gui::CControl& c = Control(name);
        char text[32];
        // Property 8 is "alpha". The left number is the value set, the right one the value now
        // shown. A change from 0.5 to 1 that was still being animated would read "1.00/0.50", so
        // equal halves prove that it was made at once.
        std::snprintf(text, sizeof text, "%.2f/%.2f", c.GetPropertyTReal(8), c.GetVisiblePropertyTReal(8));
        return text;
    }

    vyn::time::CManualTimeSource mClock{1000000000ull};
    // Declared after mClock and before mScheduler: the manual clock is in place when the scheduler
    // is constructed, and it is taken out again before mClock itself is destroyed.
    vyn::time::CScopedTimeSource mScoped{mClock};
    vyn::time::CScheduler mScheduler;
    res::CResManager mDocs;
    std::string mFolder;
    gfx::CAPI* mRoot = nullptr;
    gfx::CGui* mGuiObject = nullptr;
    gui::CGameDataManager mData;
    gui::CControlFactory mFactory;
    // Takes the address of mFactory, so it must stay declared below it.
    gui::CLayoutCreator mLayouts{&mFactory};
    sal::CReferenceResolution mReference; // no display: the screens are laid out at 0 x 0
    gui::CGuiSystem* mGui = nullptr;
};

TEST_F(NetworkStatus, IsAPeriodicProcessNamedAfterItsClass)
{
    // Kept outside the inner scope so that the process can still be looked up by its id after the
    // service is gone.
    unsigned int id = 0;
    {
        CNetworkStatusService service(mGui, &mScheduler);
        EXPECT_EQ(service.GetName(), HStrNS("CNetworkStatusService"));
        EXPECT_EQ(service.GetTypeId(), dtl::TypeId<CNetworkStatusService>());
        EXPECT_EQ(CNetworkStatusService::GetClassType(), service.GetTypeId());
        id = service.mProcess;
        const auto* info = mScheduler.GetInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->mType, vyn::time::CScheduler::eFixedStep);
        // The other tests pass the same 50 to Update when they stand in for the scheduler.
        EXPECT_EQ(info->mPeriod, 50u);
        EXPECT_EQ(info->mPriority, 0x5000u);
        EXPECT_FALSE(service.mShowing);
    }
    EXPECT_EQ(mScheduler.GetInfo(id), nullptr) << "disconnected when destroyed";
    // Without a scheduler there is nothing to connect to, so the service keeps the kNoProcess mark
    // and can still be made and destroyed.
    CNetworkStatusService alone(nullptr, nullptr);
    EXPECT_EQ(alone.mProcess, CNetworkStatusService::kNoProcess);
}

TEST_F(NetworkStatus, PrintAndUpdateWhileHiddenChangeNothing)
{
    Open(kStatusUi);
    CNetworkStatusService service(mGui, &mScheduler);
    service.Print("Connection lost");
    // mShowing is still false after Print, so this Update must leave both controls at the 0.5 from
    // the UI file.
    service.Update(50, mScheduler);
    EXPECT_FALSE(service.mShowing);
    EXPECT_EQ(Alpha("NetworkStatus_Text"), "0.50/0.50");
    EXPECT_EQ(Alpha("NetworkStatus_Chapa"), "0.50/0.50");
}

TEST_F(NetworkStatus, WhileShowingTheControlsStayVisibleFor4000MsThenHideAtOnce)
{
    Open(kStatusUi);
    CNetworkStatusService service(mGui, &mScheduler);
    service.mShowing = true;
    // The limit itself still counts as showing: at exactly 4000 ms the controls are at 1.00, and
    // one millisecond later, at 4001, they are at 0.00. The elapsed time comes from the clock, not
    // from the 50 passed to Update.
    mClock.AdvanceMili(4000);
    mScheduler.Update(); // the frame clock the service reads
    service.Update(50, mScheduler);
    EXPECT_EQ(Alpha("NetworkStatus_Text"), "1.00/1.00") << "shown at once, not faded in";
    EXPECT_EQ(Alpha("NetworkStatus_Chapa"), "1.00/1.00");
    EXPECT_TRUE(service.mShowing);

    mClock.AdvanceMili(1);
    mScheduler.Update(); // the frame clock the service reads
    service.Update(50, mScheduler);
    EXPECT_EQ(Alpha("NetworkStatus_Text"), "0.00/0.00");
    EXPECT_EQ(Alpha("NetworkStatus_Chapa"), "0.00/0.00");
    EXPECT_FALSE(service.mShowing);
    EXPECT_EQ(Alpha("Retry"), "0.50/0.50") << "only the status controls";

    // Hidden: a value set from elsewhere stays.
    Control("NetworkStatus_Text").SetPropertyTReal(8, 0.25f, true);
    // mShowing went false when the controls were hidden, so Update no longer writes to them. If it
    // went on hiding them, the 0.25 would turn into 0.00.
    service.Update(50, mScheduler);
    EXPECT_EQ(Alpha("NetworkStatus_Text"), "0.25/0.25");
}

TEST_F(NetworkStatus, WithoutTheTextControlNothingHappens)
{
    // A plate but no text control. After 5000 ms a complete screen would have been hidden, yet
    // here the plate keeps its 0.5 and mShowing stays true, so the hiding has not been counted as
    // done.
    Open("{ .layout [ { .type picture .name NetworkStatus_Chapa .width 200 .height 40 .scale true .alpha 0.5 } ] }");
    CNetworkStatusService service(mGui, &mScheduler);
    service.mShowing = true;
    mClock.AdvanceMili(5000);
    mScheduler.Update(); // the frame clock the service reads
    service.Update(50, mScheduler);
    EXPECT_EQ(Alpha("NetworkStatus_Chapa"), "0.50/0.50");
    EXPECT_TRUE(service.mShowing);

    CNetworkStatusService noGui(nullptr, nullptr);
    noGui.mShowing = true;
    // With no GUI system there is nowhere to look for controls. Update must return early and leave
    // mShowing as it was.
    noGui.Update(50, mScheduler);
    EXPECT_TRUE(noGui.mShowing);
}

TEST_F(NetworkStatus, TheTopmostLayoutHoldingTheControlsIsTheOneDriven)
{
    Open(kStatusUi);
    // Taken before the popup is loaded, while this is the one control of that name. Afterwards the
    // same lookup gives the popup's control.
    gui::CControl* lower = mGui->FindControl(HStrNS("NetworkStatus_Text"));
    const vyn::io::CFileId popupFile((mFolder + "/popup.ui").c_str());
    {
        ::qortest::CBinDoc binary;
        const char* popup = "{ .layout [ { .type label .name networkstatus_text .width 100 .height 20 .alpha 0.5 } ] }";
        vyn::CMemInputStream in(popup, static_cast<unsigned int>(std::strlen(popup)));
        ASSERT_TRUE(res::CTextParser::Load(&in, binary));
        ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId((mFolder + "/popup.ui").c_str()),
                                 binary, res::eCompressionNone, false));
    }
    ASSERT_TRUE(mGui->LoadUI(&popupFile, 1, true));
    ASSERT_EQ(mGui->GetLayoutCount(), 2u);
    gui::CControl* upper = mGui->FindControl(HStrNS("NetworkStatus_Text"));
    ASSERT_NE(upper, lower) << "names are case-insensitive; the popup's control is found first";

    CNetworkStatusService service(mGui, &mScheduler);
    service.mShowing = true;
    // The two controls are looked up separately: the text is found in the popup, while the plate,
    // which the popup lacks, is found in the screen below.
    service.Update(50, mScheduler);
    // Read through the saved pointers, because Alpha looks controls up by name and would reach the
    // popup's text both times.
    EXPECT_FLOAT_EQ(upper->GetVisiblePropertyTReal(8), 1.0f);
    EXPECT_FLOAT_EQ(lower->GetVisiblePropertyTReal(8), 0.5f);
    EXPECT_EQ(Alpha("NetworkStatus_Chapa"), "1.00/1.00") << "the plate of the screen below";
}

TEST_F(NetworkStatus, DestroyedWhileShowingHidesBothControls)
{
    Open(kStatusUi);
    {
        CNetworkStatusService service(mGui, &mScheduler);
        service.mShowing = true;
        // No time has passed since creation, so this shows the controls. The 1.00 checked next
        // makes sure that the 0.00 after the scope is the destructor's work.
        service.Update(50, mScheduler);
        EXPECT_EQ(Alpha("NetworkStatus_Text"), "1.00/1.00");
    }
    EXPECT_EQ(Alpha("NetworkStatus_Text"), "0.00/0.00");
    EXPECT_EQ(Alpha("NetworkStatus_Chapa"), "0.00/0.00");
}

TEST_F(NetworkStatus, TheSchedulerRunsTheUpdate)
{
    Open(kStatusUi);
    CNetworkStatusService service(mGui, &mScheduler);
    service.mShowing = true;
    // Update is not called directly in this test. Four steps of 50 ms make 200 ms, well inside the
    // showing time.
    for (int i = 0; i < 4; ++i) {
        mClock.AdvanceMili(50);
        mScheduler.Update();
    }
    EXPECT_EQ(Alpha("NetworkStatus_Text"), "1.00/1.00");
    // Ninety more steps bring the total to 200 + 4500 = 4700 ms. The first step past the limit is
    // the 77th of these, at 4050 ms.
    for (int i = 0; i < 90; ++i) {
        mClock.AdvanceMili(50);
        mScheduler.Update();
    }
    EXPECT_FALSE(service.mShowing);
    EXPECT_EQ(Alpha("NetworkStatus_Text"), "0.00/0.00");
}

} // namespace
} // namespace qor
