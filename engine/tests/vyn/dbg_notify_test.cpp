// Failed-check notification and the check idiom.
#include "vyn/Notify.h"

#include "sal/dbg/DefaultNotify.h"

#include <gtest/gtest.h>

#include <string>

using namespace qor::vyn::dbg;

namespace {

// The defaults are values that no test expects after a notice, such as code 99 where calls pass 0
// or 8, so a field the recorder never wrote fails its comparison.
struct Notice {
    bool* ignore = nullptr;
    int a = -1, b = -1;
    unsigned code = 99;
    std::string file, expression, message;
    int line = 0;
    int count = 0;
};
// Holds the newest notice plus a running count. The texts are copied into strings so that tests
// can read them after the callback has returned.
Notice sLast;
bool sSilenceNext = false;

void Recorder(bool* ignore, int a, int b, unsigned code, const char* file, int line, const char* expression,
              const char* message)
{
    sLast.ignore = ignore;
    sLast.a = a;
    sLast.b = b;
    sLast.code = code;
    sLast.file = file ? file : "";
    sLast.line = line;
    sLast.expression = expression ? expression : "";
    sLast.message = message ? message : "";
    ++sLast.count;
    // Writing true here sets the flag of the check site that failed. The null test is needed
    // because some tests pass no flag to OnNotify.
    if (sSilenceNext && ignore) *ignore = true;
}

// Installs the recorder for one test and puts the previous callback back.
struct RecorderScope {
    // State is reset before the recorder goes in, so counts start at 0 whatever an earlier test
    // left behind.
    RecorderScope()
    {
        sLast = Notice{};
        sSilenceNext = false;
        previous = SetNotifyCallback(&Recorder);
    }
    ~RecorderScope() { SetNotifyCallback(previous); }
    TNotifyCallback previous;
};

// Both outcomes run through one check site, so every call shares one ignore flag; silencing it in
// one call affects the next.
bool CheckedStep(const int* p)
{
    if (!QOR_CHECK(p != nullptr, "pointer %s is null", "p")) return false;
    return true;
}

// Tells a condition that was skipped from one that was evaluated but not reported.
int sEvaluations = 0;
bool Counted(bool v)
{
    ++sEvaluations;
    return v;
}

void StatementSite(bool cond) { QOR_NOTIFY_IF_FAILED(Counted(cond), 8u, "code %d", 8); }

} // namespace

TEST(DbgNotify, DefaultCallbackIsInstalledAndSilent)
{
    // The setter returns the previous callback, so swapping null in and straight back reads the
    // current one without changing it.
    const TNotifyCallback current = SetNotifyCallback(nullptr);
    SetNotifyCallback(current);
    EXPECT_EQ(current, &qor::sal::dbg::sDefaultNotifyCallback);
    bool ignore = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    OnNotify(&ignore, 0, 1, 0, __FILE__, __LINE__, "x", "message %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ignore);
}

TEST(DbgNotify, CallbackReceivesArgumentsAndFormattedMessage)
{
    RecorderScope scope;
    bool ignore = false;
    OnNotify(&ignore, 0, 1, 8, "file.cpp", 42, "mHolder != 0", "Error %s must be %s", "vyn", "initialized");
    EXPECT_EQ(sLast.count, 1);
    EXPECT_EQ(sLast.ignore, &ignore);
    EXPECT_EQ(sLast.a, 0);
    EXPECT_EQ(sLast.b, 1);
    EXPECT_EQ(sLast.code, 8u);
    EXPECT_EQ(sLast.file, "file.cpp");
    EXPECT_EQ(sLast.line, 42);
    EXPECT_EQ(sLast.expression, "mHolder != 0");
    EXPECT_EQ(sLast.message, "Error vyn must be initialized");
}

TEST(DbgNotify, NullFormatGivesAssertionFailed)
{
    RecorderScope scope;
    const char* noFormat = nullptr;
    OnNotify(nullptr, 0, 1, 0, "f", 1, "c", noFormat);
    EXPECT_EQ(sLast.message, "Assertion failed!");
}

TEST(DbgNotify, LongMessageIsCut)
{
    RecorderScope scope;
    const std::string longText(3000, 'm');
    OnNotify(nullptr, 0, 1, 0, "f", 1, "c", "%s", longText.c_str());
    // The 3000 characters are cut to 1023, which with the terminating zero makes 1024.
    EXPECT_EQ(sLast.message.size(), 1023u);
}

TEST(DbgNotify, NoCallbackReturnsAtOnce)
{
    const TNotifyCallback previous = SetNotifyCallback(nullptr);
    bool ignore = false;
    OnNotify(&ignore, 0, 1, 0, "f", 1, "c", "text");
    // This call checks that the callback was still null after OnNotify and reinstalls the earlier
    // one in the same step.
    EXPECT_EQ(SetNotifyCallback(previous), nullptr);
}

TEST(DbgNotify, SetReturnsPrevious)
{
    RecorderScope scope;
    EXPECT_EQ(SetNotifyCallback(&Recorder), &Recorder);
}

TEST(DbgNotify, CheckMacroReportsAndTakesFailurePath)
{
    RecorderScope scope;
    int v = 0;
    EXPECT_TRUE(CheckedStep(&v));
    EXPECT_EQ(sLast.count, 0);
    EXPECT_FALSE(CheckedStep(nullptr));
    EXPECT_EQ(sLast.count, 1);
    EXPECT_EQ(sLast.expression, "p != nullptr");
    EXPECT_EQ(sLast.message, "pointer p is null");
    EXPECT_EQ(sLast.code, 0u);
    EXPECT_NE(sLast.file.find("dbg_notify_test.cpp"), std::string::npos);
    EXPECT_GT(sLast.line, 0);
    ASSERT_NE(sLast.ignore, nullptr);
    EXPECT_FALSE(*sLast.ignore);

    // The callback silences the site: further failures still take the failure
    // path but report nothing.
    sSilenceNext = true;
    // This failure is still reported, raising the count from 1 to 2, and the recorder sets the
    // flag during that report. The two failures after it return false with the count left at 2.
    EXPECT_FALSE(CheckedStep(nullptr));
    EXPECT_EQ(sLast.count, 2);
    EXPECT_FALSE(CheckedStep(nullptr));
    EXPECT_FALSE(CheckedStep(nullptr));
    EXPECT_EQ(sLast.count, 2);
    *sLast.ignore = false; // restore the site for other runs in this process
}

TEST(DbgNotify, StatementFormSkipsConditionOnceIgnored)
{
    RecorderScope scope;
    sEvaluations = 0;
    StatementSite(true);
    EXPECT_EQ(sLast.count, 0);
    EXPECT_EQ(sEvaluations, 1);
    StatementSite(false);
    EXPECT_EQ(sLast.count, 1);
    EXPECT_EQ(sLast.code, 8u);
    EXPECT_EQ(sLast.message, "code 8");
    EXPECT_EQ(sLast.expression, "Counted(cond)");
    *sLast.ignore = true;
    // The flag was set just above, so the condition is not run: evaluations stay at 2, one from
    // the passing call and one from the first failure.
    StatementSite(false);
    EXPECT_EQ(sLast.count, 1);
    EXPECT_EQ(sEvaluations, 2); // not evaluated once the flag is set
    *sLast.ignore = false;
}
