// The application base: start, frame, exit request and end of the smallest
// application.
#include <gtest/gtest.h>

#include "../files/TempFolder.h"
#include "vyn/app/ApplicationBase.h"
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
