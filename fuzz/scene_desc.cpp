// libFuzzer target: scene descriptions (text when the input opens with '{'
// past any comments, else binary with its digest appended) read into a scene
// manager whose scene stands in a world without a graphics device. Every
// file a description names resolves to the input document itself, so group
// entries and loads build groups from it. After reading, the start lists'
// effects are stepped (queues run, frames advanced), the triggers sent and
// the sequences played; the tables are then written as text, and a
// description that read and wrote cleanly must read again from what was
// written. Animation entries ("Anims") resolve to a small animation of the
// target's own (every animation file a description names is that one), so
// they are read and played as the rink's description plays its fly-in; the
// game's own description (data/pak/scenery.seq.txt) is a seed.
//
// Coverage: engine/src/gut/scene/SceneDescParse.cpp engine/src/gut/scene/SceneActionParse.cpp
// Coverage: engine/src/gut/scene/SceneDescWrite.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzAnim.h"
#include "FuzzDoc.h"
#include "anm/util/IAnimParts.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxWorld.h"
#include "gut/scene/CSceneManager.h"
#include "gut/scene/ISceneHost.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

bool Ready()
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        if (!vyn::Init(nullptr)) return false;
        return CPropDef::mHolder || CPropHolder::StartGlobal();
    }();
    return sReady;
}

// The animation every animation file of a description resolves to, made
// once (an animation outside any module).
res::CResRef Animation()
{
    static qorfuzz::CKeptDoc sRaw;
    static qorfuzz::CFuzzAnim sAnim;
    static const bool sParsed = [] {
        const std::string text = qorfuzz::AnimText();
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        if (!res::CTextParser::Load(&in, sRaw)) return false;
        const anm::TAnimSource source{resFileId("anims/", "fuzz", "anm"), nullptr};
        const bool parsed = sAnim.Parse(sRaw, dtl::any_ptr(&source));
        if (sAnim.GetBlock() != sRaw.GetBlock()) sRaw.FreeData();
        return parsed;
    }();
    return sParsed ? res::CResRef(res::CResLock(&sAnim)) : res::CResRef();
}

class CHost final : public ISceneHost {
public:
    explicit CHost(const res::CResRef& doc) : mDoc(doc)
    {
        (void)mQueues.Init(1);
        mScene = mWorldHandle.CreateScene(gfx::THStr("fuzz"));
    }
    ~CHost()
    {
        mScene.Reset();
        mWorldHandle.Reset();
        mDoc = res::CResRef();
    }
    gfxScene GetScene() override { return mScene; }
    gfx::CWorld* GetWorld() override { return mWorld; }
    res::CResRef GetRes(const resFileId&) override { return mDoc; }
    res::CResRef GetAnim(const resFileId&) override { return Animation(); }
    void Garbage() override {}
    void SetCamera(gfxScnCam& camera) override { mCamera = camera; }
    vynQueueManager GetQueueManager() override { return mQueues; }

    gfx::CWorld* mWorld = vyn::mem::New<gfx::CWorld>();
    gfxWorld mWorldHandle{mWorld};
    gfxScene mScene;
    gfxScnCam mCamera;
    vynQueueManager mQueues;
    res::CResRef mDoc;
};

struct CListener {
    void On(const CSceneManager::HStr&) { ++mEvents; }
    bool Custom(CSceneManager*) { return (++mCustoms & 1) != 0; }
    int mEvents = 0;
    int mCustoms = 0;
};

// Sends every trigger, plays every sequence and steps the scene.
void Drive(CSceneManager& scenes, CHost& host)
{
    for (int i = 0; i < 4; ++i) host.mQueues.Update();
    const std::uint32_t triggers = scenes.GetTriggers().size();
    for (std::uint32_t t = 0; t < triggers && t < scenes.GetTriggers().size(); ++t) {
        const CSceneManager::HStr name = scenes.GetTriggers()[t].mName;
        (void)scenes.PrepareTrigger(name);
        (void)scenes.SendTrigger(name);
    }
    const std::uint32_t sequences = scenes.GetSequences().size();
    for (std::uint32_t s = 0; s < sequences && s < scenes.GetSequences().size(); ++s)
        (void)scenes.PlaySequence(scenes.GetSequences()[s].mName);
    if (host.mScene.IsOk())
        for (int frame = 0; frame < 8; ++frame) host.mScene.Get()->UpdateMili(100);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!Ready() || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);

    CListener listener;
    CHost host{res::CResRef(root)};
    {
        CSceneManager scenes(&host);
        scenes.AddEventListener(CSceneManager::HStr("goal"), dtl::bind_method<&CListener::On>(&listener));
        scenes.AddCustom(CSceneManager::HStr("note"), dtl::bind_method<&CListener::Custom>(&listener));
        const bool read = scenes.Parse(root);
        if (!read)
            qorfuzz::Check(scenes.GetGroups().empty() && scenes.GetTriggers().empty() && scenes.GetSequences().empty());
        Drive(scenes, host);

        res::EditRes written;
        vyn::CDynamicMemOutputStream text;
        if (scenes.SerializeTo(written.GetRoot()) && res::CTextParser::Save(&text, written.GetRoot())) {
            qorfuzz::CRawDoc again;
            vyn::CMemInputStream in(text.mData, text.mSize);
            qorfuzz::Check(res::CTextParser::Load(&in, again));
            const bool reread = scenes.Parse(res::CResLock(&again));
            // What was read writes a description that reads again (start
            // lists are not written, so nothing runs that could fail).
            if (read) qorfuzz::Check(reread);
            scenes.Clear();
        }
    }
    return 0;
}
