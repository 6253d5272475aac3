// The state machines' console commands inside a running application: they
// are registered with the command service, find the graphics debug module's
// selection through the application, and stop asking once it has gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_app_fixture.h"
#include "engine_fixture.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gut/anm/StateMachineCommands.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "vyn/writer/CTextWriter.h"

namespace qor {
namespace {

using Lines = std::vector<std::string>;
using HStrNS = CStateMachineCommands::HStrNS;

// Each test begins with a running application whose state machine manager and command object have
// been checked to exist, so the bodies can call through Machines() and GetCommands() directly.
class SMCommandsInApp : public CGraphicsAppFixture {
protected:
    void SetUp() override
    {
        SetUpWithGL();
        // A skip or a fatal failure inside a helper returns only from that helper. Without these
        // two checks the later steps would go on with a setup that had stopped halfway.
        if (IsSkipped()) return;
        StartApp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Machines(), nullptr);
        ASSERT_NE(Machines()->GetCommands(), nullptr);
    }
    void TearDown() override
    {
        // mApp is null when a test has already ended the application itself.
        if (mApp) mApp->End();
        CAppFixture::TearDown();
    }
    CStateMachineMgr* Machines() const { return mApp->GetStateMachines().Get(); }
    // Runs one command and returns what it wrote, a string per line in order. "E " marks an error
    // line and "N " a line of another type, so one comparison covers type, text and order. A null
    // text becomes an empty string, because std::string can't be built from null.
    Lines Run(const char* name)
    {
        vyn::CTextWriter out;
        EXPECT_TRUE(out.Init());
        Machines()->GetCommands()->CommandExecute(HStrNS(name), res::CResLock(), &out);
        Lines lines;
        for (int i = 0; i < out.GetLineCount(); ++i) {
            const auto& line = out.GetLine(i);
            lines.push_back((line.mType == line.eError ? "E " : "N ") + std::string(line.mText ? line.mText : ""));
        }
        return lines;
    }
};

TEST_F(SMCommandsInApp, TheSelectionComesFromTheGraphicsDebugModuleWhileItIsEnabled)
{
    for (const char* name : CStateMachineCommands::kCommands)
        EXPECT_EQ(vynDebugCommand_Find(HStrNS(name)), Machines()->GetCommands()) << name;

    const std::string inactive = "E GfxDebugMode must be active for this command";
    EXPECT_EQ(Run("TakeSnapshots"), (Lines{inactive, "E No state machine selected"}));
    EXPECT_EQ(Run("LogStateMachineState"), (Lines{inactive}));

    mApp->ShowGfxDebugModule();
    EXPECT_EQ(Run("TakeSnapshots"), (Lines{"E No state machine selected"})) << "enabled, nothing selected";
    gfxScnGrp group = mApp->GetEngine()->GetScene().CreateGroup(gfx::THStr("team"), res::CResRef(), true);
    const gfxScnObj puck = group.CreateDbgObject(gfx::THStr("puck"), res::CResRef());
    ASSERT_TRUE(puck.IsOk());
    CGfxDebugMode::Select(gfxScnFrame(puck.Get()), true);
    EXPECT_EQ(Run("StopSnapshots"), (Lines{"E No state machine selected"})) << "an object without a machine";
    EXPECT_TRUE(Run("LogStateMachineRequests").empty());

    mApp->HideGfxDebugModule();
    // The puck selected above doesn't help once the module is hidden: both errors come back.
    EXPECT_EQ(Run("PlaySnapshots"), (Lines{inactive, "E No state machine selected"}));
}

TEST_F(SMCommandsInApp, CommandsOutlivingTheApplicationAskItNoMore)
{
    // Whatever still holds the manager keeps its commands; the application
    // that answered for the selection is gone.
    gutStateMachineMgr kept = mApp->GetStateMachines();
    mApp->End();
    // Keeps TearDown() from ending the application a second time.
    mApp = nullptr;
    ASSERT_NE(kept.Get()->GetCommands(), nullptr);
    EXPECT_EQ(kept.Get()->GetDbgSelection(), nullptr);
    vyn::CTextWriter out;
    ASSERT_TRUE(out.Init());
    kept.Get()->GetCommands()->CommandExecute(HStrNS("TakeSnapshots"), res::CResLock(), &out);
    // One line only: the GfxDebugMode error that comes first while an application runs is absent.
    ASSERT_EQ(out.GetLineCount(), 1);
    EXPECT_STREQ(out.GetLine(0).mText, "No state machine selected");
}

} // namespace
} // namespace qor
