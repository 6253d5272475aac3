#pragma once
// An application on the recording graphics layer, so that its engine has a
// scene, with the debug services of its own process: the fixture of the
// debug tools' tests that need a running application. Without a headless
// OpenGL ES context the test is skipped.
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "engine_fixture.h"
#include "gut/app/GameApp.h"
#include "vyn/io/FileId.h"
#include "vyn/mem/memory.h"

namespace qor {

class CGraphicsAppFixture : public apptest::CAppFixture {
protected:
    class CGraphicsApp final : public CGameApp {
    public:
        explicit CGraphicsApp(IEngineGraphics* graphics) : CGameApp(vyn::io::CFileId(), graphics) {}
    };

    // The fixture's set-up and the context check; callers return when
    // IsSkipped().
    void SetUpWithGL()
    {
        CAppFixture::SetUp();
        std::string why;
        if (!enginetest::HaveHeadlessGL(why)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << why;
    }
    // Makes and starts the application; callers return on a fatal failure.
    void StartApp()
    {
        mApp = vyn::mem::New<CGraphicsApp>(&mGraphics);
        ASSERT_NE(mApp, nullptr);
        LocalDebugServices(*mApp);
        ASSERT_TRUE(mApp->Init());
    }

    enginetest::CRecordingGraphics mGraphics;
    CGameApp* mApp = nullptr;
};

} // namespace qor
