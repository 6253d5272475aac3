#pragma once
// The graphics root's surroundings for a test: the runtime core, a headless
// OpenGL ES display with a render API on it, a resource manager with the
// binary document factory, and a temporary folder for resource files.
// Skips where no headless context can be made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BinDoc.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/parser.h"
#include "res/ResFormat.h"
#include "res/util_io.h"
#include "sal/display/egl/Display.h"
#include "sal/display/ScreenInfo.h"
#include "sal/egl/EGLContext.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace qortest {

class CGfxRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::Init(nullptr));
        mVyn = true;
        {
            qor::sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        qor::sal::TScreenInfo screen;
        screen.mWidthPoints = 64;
        screen.mHeightPoints = 32;
        screen.mRenderFactor = 1.0f;
        qor::sal::SetScreenInfo(screen);
        mDisplay = qor::vyn::mem::New<qor::sal::CDisplay>();
        mRender = qor::vyn::mem::New<qor::gal::CRenderAPI>(mDisplay);
        ASSERT_TRUE(mRender && mRender->IsValid());
        EXPECT_TRUE(mResManager.Init());
        void* p = qor::vyn::mem::Alloc(sizeof(qor::res::CQDFFactory), qor::vyn::mem::kDefaultCategory);
        ASSERT_NE(mResManager.AddFactory(qor::dtl::TypeId<qor::res::CQDFFactory>(),
                                         ::new (p) qor::res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/qor-gfx-root-%d/", static_cast<int>(getpid()));
        mFolder = name;
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override
    {
        // Whatever the test held must be released before this runs.
        while (mResManager.IsInitialized() && mResManager.Garbage(-1) != 0) {}
        if (mResManager.IsInitialized()) mResManager.Done();
        qor::vyn::mem::Delete(mRender);
        qor::vyn::mem::Delete(mDisplay);
        std::error_code ignored;
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
        if (mVyn) qor::vyn::End();
    }

    // Writes `text` as a binary document under the temporary folder; the
    // full path of the file.
    std::string WriteDoc(const std::string& name, const std::string& text)
    {
        CBinDoc doc;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        EXPECT_TRUE(qor::res::CTextParser::Load(&in, doc)) << text;
        const std::string path = mFolder + name;
        EXPECT_TRUE(qor::res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), qor::resFileId(path.c_str()), doc,
                                      qor::res::eCompressionNone, true))
            << path;
        return path;
    }

    bool mVyn = false;
    qor::sal::CDisplay* mDisplay = nullptr;
    qor::gal::CRenderAPI* mRender = nullptr;
    qor::res::CResManager mResManager;
    std::string mFolder;
};

} // namespace qortest
