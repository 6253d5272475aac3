// The application base: start, frame, exit request and end of the smallest
// application.
#include <gtest/gtest.h>

#include <vector>

#include "../files/TempFolder.h"
#include "vyn/app/ApplicationBase.h"
#include "vyn/dbg/DebugMgr.h"
#include "vyn/io/FileSystem.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/vyn.h"

namespace qor::vyn {
namespace {

class CSmallApp : public CApplicationBase {
public:
    explicit CSmallApp(const std::string& data) : mData(data) {}
    const char* GetDataPath() const override { return mData.c_str(); }
    void AddLoggers() override { ++mAdded; }
    void RemoveLoggers() override { ++mRemoved; }
    std::string mData;
    int mAdded = 0;
    int mRemoved = 0;
};

// A process that counts its runs.
struct TCounter {
    void Run(unsigned int, time::CScheduler&) { ++mRuns; }
    int mRuns = 0;
};

TEST(ApplicationBase, StartsRunsAndStopsInOrder)
{
    CTempFolder data;
    CSmallApp app(data.Path());
    EXPECT_STREQ(app.GetApplicationName(), "Qor_Application");
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(vyn::IsRunning());
    EXPECT_EQ(app.mAdded, 1);
    EXPECT_EQ(io::CFileSystem::GetInstance()->GetWorkingFolder(), io::CPath(data.Path().c_str()));
    EXPECT_TRUE(app.GetScheduler().IsInitialized());
    // The device's single argument: every parameter takes its default.
    EXPECT_TRUE(app.GetAppParams().IsInit());
    EXPECT_EQ(app.GetAppParams().GetCount(), 0);

    TCounter counter;
    app.GetScheduler().Connect(time::CScheduler::TDelegate(&counter, &TCounter::Run), time::CScheduler::eVariableStep,
                               0, 1);
    EXPECT_TRUE(app.Update());
    EXPECT_EQ(counter.mRuns, 1);

    app.RequestExit();
    EXPECT_FALSE(app.Update());
    EXPECT_EQ(counter.mRuns, 1);

    app.End();
    EXPECT_FALSE(vyn::IsRunning());
    EXPECT_FALSE(app.GetScheduler().IsInitialized());
    EXPECT_EQ(app.mRemoved, 1);
    EXPECT_FALSE(app.GetAppParams().IsInit());
}

// A debug manager whose clients' connections take `mClosing` more updates
// to close after the exit request.
class CClosingMgr : public dbg::CDebugMgr {
public:
    bool CloseForExit() override
    {
        ++mAsked;
        return mClosing > 0 && mClosing-- > 0;
    }
    int mClosing = 2;
    int mAsked = 0;
};

// A runtime task that counts its passes.
struct TRuntimeTask {
    vynTask::EState Run(int, vynTask, dtl::any_ptr&)
    {
        ++mRuns;
        return vynTask::eRunning;
    }
    int mRuns = 0;
};

TEST(ApplicationBase, AfterAnExitRequestOnlyTheRuntimeRunsAndOnlyWhileDebugConnectionsClose)
{
    CTempFolder data;
    CSmallApp app(data.Path());
    ASSERT_TRUE(app.Init());
    CClosingMgr debug;
    dbg::CDebugMgr::s_pDefaultInstance = &debug;
    TCounter counter;
    app.GetScheduler().Connect(time::CScheduler::TDelegate(&counter, &TCounter::Run), time::CScheduler::eVariableStep,
                               0, 1);
    TRuntimeTask runtime;
    vynTask task = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal,
                                                             vynTask::TDelegate(&runtime, &TRuntimeTask::Run),
                                                             dtl::any_ptr(), HashString<CHStrMgrNS>("count"));
    ASSERT_TRUE(task.IsOk());
    EXPECT_TRUE(app.Update());
    EXPECT_EQ(debug.mAsked, 0) << "nothing closes before the request";
    app.RequestExit();
    std::vector<bool> ran;
    for (int i = 0; i < 5; ++i) {
        const int before = runtime.mRuns;
        EXPECT_FALSE(app.Update());
        ran.push_back(runtime.mRuns > before);
    }
    EXPECT_EQ(debug.mAsked, 5);
    // The runtime ran for the two updates the closes needed, not after;
    // the scheduler, and so the game, stood still from the request on.
    EXPECT_EQ(ran, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(counter.mRuns, 1);

    dbg::CDebugMgr::s_pDefaultInstance = nullptr;
    (void)vynQueueManager::DefaultAsyncQueueRemoveTask(task);
    app.End();
}

TEST(ApplicationBase, CommandLineTextIsEmptyUnlessSet)
{
    EXPECT_STREQ(CApplicationBase::GetCommandLine(), "");
    CApplicationBase::SetCommandLine("prog -x");
    EXPECT_STREQ(CApplicationBase::GetCommandLine(), "prog -x");
    CApplicationBase::SetCommandLine(nullptr);
    EXPECT_STREQ(CApplicationBase::GetCommandLine(), "");
}

} // namespace
} // namespace qor::vyn
