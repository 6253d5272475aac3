/*
 * Layers the packed game data over CPlayTest's set-up. SetUp starts the resource manager, gives it
 * a document factory that reads through the file system stack, then adds the package to that stack
 * and takes its working folder. TearDown lets go of the resources first, then the package, then
 * restores the old working folder before the base is torn down.
 */
#pragma once
// The game's data as the data build packs it, read through the package with
// a resource manager of its own.
#include <string>

#include "play_fixture.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"

namespace playtest {

using namespace qor;

class CPackedData : public CPlayTest {
protected:
    void SetUp() override
    {
        CPlayTest::SetUp();
        // A fatal assertion in the base only returns from the base's SetUp, so it has to be
        // checked here.
        if (HasFatalFailure()) return;
        vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
        mOldWorkingFolder = stack->GetWorkingFolder();
        ASSERT_TRUE(mResManager.Init());
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        ASSERT_NE(mResManager.AddFactory(dtl::TypeId<res::CQDFFactory>(), ::new (p) res::CQDFFactory(stack)), nullptr);
        const std::string header = QOR_TEST_DATA_DIR "/game.pakh";
        mPackage =
            vyn::io::CreatePackagerFilesystemForReading(*stack, vyn::io::CFileId(header.c_str()), vyn::io::CPath());
        ASSERT_NE(mPackage, nullptr) << header;
        stack->AddFileSystem(mPackage);
        ASSERT_TRUE(stack->Init(mPackage->GetWorkingFolder()));
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, hence the check; collection repeats
        // until a pass reports 0.
        while (mResManager.IsInitialized() && mResManager.Garbage(-1) != 0) {}
        if (mResManager.IsInitialized()) mResManager.Done();
        if (mPackage) vyn::io::DestroyPackagerFilesystem(mPackage);
        EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        CPlayTest::TearDown();
    }
    res::CResManager mResManager;
    vyn::io::IFileSystem* mPackage = nullptr;
    vyn::io::CPath mOldWorkingFolder;
};

} // namespace playtest
