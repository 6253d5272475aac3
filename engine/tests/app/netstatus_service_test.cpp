// The network status service: the status controls shown for 4000 ms from
// the service's creation, then hidden; Print shows nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gui/base/GuiSystem.h"
#include "gut/app/services/GuiControlSeam.h"
#include "gut/app/services/NetworkStatusService.h"
#include "vyn/time/CScheduler.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/vyn.h"

namespace qor {
namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A control that counts the properties set on it.
class CCountingControl : public gui::CFoundControl {
public:
    void SetPropertyTReal(unsigned int index, const float& value, bool animate) override
    {
        ++mSets;
        gui::CFoundControl::SetPropertyTReal(index, value, animate);
    }
    unsigned int mSets = 0;
};

// The controls of the test's GUI, found by name.
std::map<std::string, gui::CFoundControl*>& Controls()
{
    static std::map<std::string, gui::CFoundControl*> sControls;
    return sControls;
}

gui::CFoundControl* Lookup(gui::CGuiSystem*, const HStrNS& name)
{
    const auto it = Controls().find(name.c_str());
    return it == Controls().end() ? nullptr : it->second;
}

class NetworkStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::Init(nullptr));
        ASSERT_TRUE(mScheduler.Init());
        mPrevious = gui::SetFindControl(&Lookup);
        Controls() = {{"NetworkStatus_Text", &mText}, {"NetworkStatus_Chapa", &mPlate}};
        mText.SetPropertyTReal(8, 0.5f, false);
        mPlate.SetPropertyTReal(8, 0.5f, false);
        mText.mSets = mPlate.mSets = 0;
    }
    void TearDown() override
    {
        gui::SetFindControl(mPrevious);
        Controls().clear();
        mScheduler.End();
        vyn::End();
    }

    vyn::time::CManualTimeSource mClock{1000000000ull};
    vyn::time::CScopedTimeSource mScoped{mClock};
    vyn::time::CScheduler mScheduler;
    gui::CGuiSystem mGui;
    CCountingControl mText;
    CCountingControl mPlate;
    gui::TFindControl mPrevious = nullptr;
};

TEST_F(NetworkStatus, IsAPeriodicProcessNamedAfterItsClass)
{
    unsigned int id = 0;
    {
        CNetworkStatusService service(&mGui, &mScheduler);
        EXPECT_EQ(service.GetName(), HStrNS("CNetworkStatusService"));
        EXPECT_EQ(service.GetTypeId(), dtl::TypeId<CNetworkStatusService>());
        EXPECT_EQ(CNetworkStatusService::GetClassType(), service.GetTypeId());
        id = service.mProcess;
        const auto* info = mScheduler.GetInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->mType, vyn::time::CScheduler::eFixedStep);
        EXPECT_EQ(info->mPeriod, 50u);
        EXPECT_EQ(info->mPriority, 0x5000u);
        EXPECT_FALSE(service.mShowing);
    }
    EXPECT_EQ(mScheduler.GetInfo(id), nullptr) << "disconnected when destroyed";
    CNetworkStatusService alone(nullptr, nullptr);
    EXPECT_EQ(alone.mProcess, CNetworkStatusService::kNoProcess);
}

TEST_F(NetworkStatus, PrintAndUpdateWhileHiddenChangeNothing)
{
    CNetworkStatusService service(&mGui, &mScheduler);
    service.Print("Connection lost");
    service.Update(50, mScheduler);
    EXPECT_FALSE(service.mShowing);
    EXPECT_EQ(mText.mSets + mPlate.mSets, 0u);
    EXPECT_FLOAT_EQ(mText.GetPropertyTReal(8), 0.5f);
}

TEST_F(NetworkStatus, WhileShowingTheControlsStayVisibleFor4000Ms)
{
    CNetworkStatusService service(&mGui, &mScheduler);
    service.mShowing = true;
    mClock.AdvanceMili(4000);
    service.Update(50, mScheduler);
    EXPECT_FLOAT_EQ(mText.GetPropertyTReal(8), 1.0f);
    EXPECT_FLOAT_EQ(mPlate.GetPropertyTReal(8), 1.0f);
    EXPECT_TRUE(service.mShowing);

    mClock.AdvanceMili(1);
    service.Update(50, mScheduler);
    EXPECT_FLOAT_EQ(mText.GetPropertyTReal(8), 0.0f);
    EXPECT_FLOAT_EQ(mPlate.GetPropertyTReal(8), 0.0f);
    EXPECT_FALSE(service.mShowing);
    const unsigned int sets = mText.mSets;
    service.Update(50, mScheduler);
    EXPECT_EQ(mText.mSets, sets) << "hidden: no more changes";
}

TEST_F(NetworkStatus, WithoutTheTextControlNothingHappens)
{
    Controls().erase("NetworkStatus_Text");
    CNetworkStatusService service(&mGui, &mScheduler);
    service.mShowing = true;
    mClock.AdvanceMili(5000);
    service.Update(50, mScheduler);
    EXPECT_EQ(mPlate.mSets, 0u);
    EXPECT_TRUE(service.mShowing);

    CNetworkStatusService noGui(nullptr, nullptr);
    noGui.mShowing = true;
    noGui.Update(50, mScheduler);
    EXPECT_EQ(mPlate.mSets, 0u);
}

TEST_F(NetworkStatus, DestroyedWhileShowingHidesBothControls)
{
    {
        CNetworkStatusService service(&mGui, &mScheduler);
        service.mShowing = true;
        service.Update(50, mScheduler);
        EXPECT_FLOAT_EQ(mText.GetPropertyTReal(8), 1.0f);
    }
    EXPECT_FLOAT_EQ(mText.GetPropertyTReal(8), 0.0f);
    EXPECT_FLOAT_EQ(mPlate.GetPropertyTReal(8), 0.0f);
}

TEST_F(NetworkStatus, TheSchedulerRunsTheUpdate)
{
    CNetworkStatusService service(&mGui, &mScheduler);
    service.mShowing = true;
    for (int i = 0; i < 4; ++i) {
        mClock.AdvanceMili(50);
        mScheduler.Update();
    }
    EXPECT_FLOAT_EQ(mText.GetPropertyTReal(8), 1.0f);
    for (int i = 0; i < 90; ++i) {
        mClock.AdvanceMili(50);
        mScheduler.Update();
    }
    EXPECT_FALSE(service.mShowing);
    EXPECT_FLOAT_EQ(mText.GetPropertyTReal(8), 0.0f);
}

} // namespace
} // namespace qor
