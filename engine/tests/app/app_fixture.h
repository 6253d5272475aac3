#pragma once
// A game application started in temporary data and save folders, with
// configuration documents and packages written there by the engine's own
// writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../files/TempFolder.h"
#include "gut/app/GameApp.h"
#include "vyn/dbg/DebugMgr.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/platform/Folders.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::apptest {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// `other`'s folder as seen from a sibling folder, with its trailing '/'.
inline std::string Sibling(const CTempFolder& other)
{
    return std::filesystem::path(other.Path()).parent_path().filename().string() + "/";
}

class CAppFixture : public ::testing::Test {
protected:
    // An application that tells the fixture when it is gone, so that the
    // fixture ends only those the test left running.
    class CTestApp final : public CGameApp {
    public:
        CTestApp(std::vector<CGameApp*>& alive, const char* config)
            : CGameApp(config ? vyn::io::CFileId(config) : vyn::io::CFileId()), mAlive(alive)
        {
            mAlive.push_back(this);
        }
        ~CTestApp() override { mAlive.erase(std::find(mAlive.begin(), mAlive.end(), this)); }

    private:
        std::vector<CGameApp*>& mAlive;
    };

    void SetUp() override
    {
        ASSERT_TRUE(mData.Ok() && mSave.Ok());
        EXPECT_TRUE(sal::SetAppReadPath(mData.Path().c_str()));
        EXPECT_TRUE(sal::SetAppWritePath(mSave.Path().c_str()));
    }
    void TearDown() override
    {
        // The last made first: a second application goes before the first.
        while (!mAlive.empty()) mAlive.back()->End();
        EXPECT_TRUE(sal::SetAppReadPath(nullptr));
        EXPECT_TRUE(sal::SetAppWritePath(nullptr));
    }

    // The application on the configuration file `config` (relative to the
    // data folder; null: none), first pass run.
    CGameApp* Start(const char* config)
    {
        CGameApp* app = vyn::mem::New<CTestApp>(mAlive, config);
        if (app && mLocalDebugServices) LocalDebugServices(*app);
        if (app) (void)app->Init(); // the tests ask it themselves
        return app;
    }

    // The debug services on a manager without transport, as remote
    // debugging starts them on its own: command sets then register their
    // names (the program makes no services unless remote debugging is asked
    // for). Before the application's Init.
    void LocalDebugServices(CGameApp& app)
    {
        app.GetDebugServices().SetMgrFactory(
            [](void* mgr) -> vyn::dbg::CDebugMgr* { return static_cast<vyn::dbg::CDebugMgr*>(mgr); }, &mDebugMgr);
    }

    // A text file below the data folder, its folders made first.
    void WriteText(const std::string& name, const std::string& text) const
    {
        const std::string path = mData / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        CTempFolder::Write(path, text);
    }

    // A binary document at `path` made from the text document `text`.
    static bool WriteBinary(const std::string& path, const std::string& text)
    {
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        res::CUnmanagedRes doc;
        return res::CTextParser::Load(&in, doc) &&
               res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), doc,
                            res::eCompressionNone, true);
    }

    // A package "<name>.pakh" in the data folder holding `files`.
    bool WritePackage(const std::string& name, const std::map<std::string, std::string>& files) const
    {
        const std::string header = mData / (name + ".pakh");
        vyn::io::IFileSystem* pak = vyn::io::CreatePackagerFilesystemForWritting(
            *qor::vyn::io::CFileSystem::GetInstance(), vyn::io::CFileId(header.c_str()), 0);
        if (!pak) return false;
        bool ok = true;
        for (const auto& [path, content] : files) {
            vyn::IOutputStream* out = pak->OpenOutputStream(vyn::io::CFileId(path.c_str()), vyn::io::OM_WRITE);
            ok = ok && out && out->Write(content.data(), static_cast<unsigned int>(content.size())) == content.size();
            ok = pak->CloseOutputStream(out) && ok;
        }
        ok = pak->Flush() && ok;
        vyn::io::DestroyPackagerFilesystem(pak);
        return ok;
    }

    CTempFolder mData;
    CTempFolder mSave;
    // The applications Start made that are not ended yet, oldest first.
    // Start gives its applications LocalDebugServices.
    bool mLocalDebugServices = false;
    vyn::dbg::CDebugMgr mDebugMgr;
    std::vector<CGameApp*> mAlive;
};

} // namespace qor::apptest
