#pragma once
// A headless host for the scene manager: a world with one scene, group
// documents parsed from text and handed out by file name, a task-queue
// manager, and counts of what the manager asked of it.
//
//   CSceneHost host;
//   host.AddFile("rink", "{ .Scene { .Childs { .board { .Type 'Object' } } } }");
//   CSceneManager scenes(&host);

#include <map>
#include <memory>
#include <string>

#include "../gfx/SceneDoc.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxWorld.h"
#include "gut/scene/ISceneHost.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"

namespace guttest {

class CSceneHost final : public qor::ISceneHost {
public:
    CSceneHost()
    {
        EXPECT_TRUE(mQueues.Init(1));
        mScene = mWorldHandle.CreateScene(qor::gfx::THStr("Default"));
        EXPECT_TRUE(mScene.IsOk());
    }
    ~CSceneHost()
    {
        mRes.clear();
        mCamera.Reset();
        mScene.Reset();
        mWorldHandle.Reset();
    }
    void AddFile(const std::string& name, const std::string& text)
    {
        mFiles[name] = std::make_unique<qortest::CSceneDoc>(text);
    }
    // Any other resource, handed out for a file of that name.
    void AddRes(const std::string& name, const qor::res::CResRef& res) { mRes[name] = res; }
    static qor::resFileId FileOf(const char* name) { return qor::resFileId("groups/", name, "grp"); }

    qor::gfxScene GetScene() override { return mScene; }
    qor::gfx::CWorld* GetWorld() override { return mWorld; }
    qor::res::CResRef GetRes(const qor::resFileId& id) override
    {
        auto res = mRes.find(id.GetName().GetStr());
        if (res != mRes.end()) return res->second;
        auto it = mFiles.find(id.GetName().GetStr());
        return it == mFiles.end() ? qor::res::CResRef() : qor::res::CResRef(it->second->Root());
    }
    void Garbage() override { ++mGarbage; }
    void SetCamera(qor::gfxScnCam& camera) override { mCamera = camera; }
    qor::vynQueueManager GetQueueManager() override { return mQueues; }

    // One frame of the scene: logic update and post-update listeners.
    void Frame(int ms) { mScene.Get()->UpdateMili(ms); }
    // A render pass of the scene, where property animations advance.
    void Render(int ms) { mScene.Get()->UpdateForRender(ms); }
    // Runs every queue of the manager once.
    void RunQueues() { mQueues.Update(); }

    qor::gfx::CWorld* mWorld = qor::vyn::mem::New<qor::gfx::CWorld>();
    qor::gfxWorld mWorldHandle{mWorld};
    qor::gfxScene mScene;
    qor::gfxScnCam mCamera;
    qor::vynQueueManager mQueues;
    int mGarbage = 0;
    std::map<std::string, std::unique_ptr<qortest::CSceneDoc>> mFiles;
    std::map<std::string, qor::res::CResRef> mRes;
};

} // namespace guttest
