#pragma once
// A headless GL context over the built game package: the runtime, the
// resource manager with its document factory, the package mounted as the
// file system, the graphics root and its "Default" scene. Tests whose
// context cannot be made are skipped by the render fixture.
#include <gtest/gtest.h>

#include <string>

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/root/gfxAPI.h"
#include "rendermanager_fixture.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/vyn.h"

namespace playtest {

using namespace qor;

// The render fixture is named from the global namespace: the engine has a
// qor::qortest as well, which this namespace sees through qor.
class CPackageRenderTest : public ::qortest::CRenderFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::Init(nullptr));
        mVyn = true;
        mOldWorkingFolder = vyn::io::CFileSystem::GetInstance()->GetWorkingFolder();
        ::qortest::CRenderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(mResManager.Init());
        vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        ASSERT_NE(mResManager.AddFactory(dtl::TypeId<res::CQDFFactory>(), ::new (p) res::CQDFFactory(stack)), nullptr);
        const std::string header = QOR_TEST_DATA_DIR "/game.pakh";
        mPackage =
            vyn::io::CreatePackagerFilesystemForReading(*stack, vyn::io::CFileId(header.c_str()), vyn::io::CPath());
        ASSERT_NE(mPackage, nullptr);
        stack->AddFileSystem(mPackage);
        ASSERT_TRUE(stack->Init(mPackage->GetWorkingFolder()));
        ASSERT_TRUE(mGfx.Create(mApi, &mResManager, stack));
        mScene = mGfx.GetWorld().CreateScene(vyn::HashString<vyn::CHStrMgrNS>("Default"));
        ASSERT_TRUE(mScene.IsOk());
    }
    void TearDown() override
    {
        mScene.Reset();
        mGfx.Reset();
        while (mResManager.IsInitialized() && mResManager.Garbage(-1) != 0) {}
        if (mResManager.IsInitialized()) mResManager.Done();
        if (mPackage) vyn::io::DestroyPackagerFilesystem(mPackage);
        if (mVyn) EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        ::qortest::CRenderFixture::TearDown();
        if (mVyn) vyn::End();
    }

    bool mVyn = false;
    res::CResManager mResManager;
    vyn::io::IFileSystem* mPackage = nullptr;
    vyn::io::CPath mOldWorkingFolder;
    gfxAPI mGfx;
    gfxScene mScene;
};

} // namespace playtest
