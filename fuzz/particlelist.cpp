// libFuzzer target: "particles.list" (text when the input opens with '{'
// past any comments, else binary with its digest appended): every entry is
// launched on a stand-in scene, and the effects age out as their lifetimes
// say. The same document written as the game's "particles.list" and read
// through the resource manager, as the rink reads it, lists the same
// entries.
//
// Coverage: game/src/game/ParticleManager.cpp
#include <cstdint>

#include "FuzzDoc.h"
#include "FuzzDocFolder.h"
#include "game/ParticleManager.h"
#include "game/ParticleStage.h"
#include "vyn/Notify.h"
#include "vyn/strings/HashString.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

class CStage : public IParticleStage {
public:
    GVec3<float> GetPosition(const gfxScnObj&) override { return GVec3<float>(1, 1, 0); }
    gfxScnObj CreateEffect(const HStrNS&, const resFileId&) override
    {
        ++mLive;
        return gfxScnObj();
    }
    void Attach(const gfxScnObj&, const gfxScnObj&) override {}
    void Place(const gfxScnObj&, const GVec3<float>&) override {}
    void Release(const gfxScnObj&) override { --mLive; }
    void RemoveGroup() override {}
    long mLive = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static qorfuzz::CDocFolder sFolder;
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr) && sFolder.Start();
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    CStage stage;
    if (sFolder.Put("particles.list", doc)) {
        const CParticleManager loaded(sFolder.Get(), &stage);
        const CParticleManager read(res::CResLock(&doc)(vyn::HashString<vyn::CHStrMgrNS>("particles")), &stage);
        qorfuzz::Check(loaded.mParticles.GetCount() == read.mParticles.GetCount());
    }
    {
        CParticleManager fx(res::CResLock(&doc)(vyn::HashString<vyn::CHStrMgrNS>("particles")), &stage);
        const std::uint32_t count = fx.mParticles.GetCount();
        for (std::uint32_t i = 0; i < count + 2 && i < 64; ++i) fx.LaunchParticleFX(gfxScnObj(), i);
        qorfuzz::Check(static_cast<long>(fx.mInstances.size()) == stage.mLive);
        // Short lifetimes end within a few updates; none wraps to forever.
        for (int u = 0; u < 40; ++u) fx.Update();
        for (const TParticleInstance& p : fx.mInstances) qorfuzz::Check(p.mUpdatesLeft > 0);
        qorfuzz::Check(static_cast<long>(fx.mInstances.size()) == stage.mLive);
    }
    return 0;
}
