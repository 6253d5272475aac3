/*
 * Turns catalogue entries into scene effects and counts each one down to its release. A launch
 * checks the whole entry before it asks the stage for an object, then attaches or places that
 * object and appends it with its lifetime to the instance list. Update walks the same list once
 * per game update and takes out what has expired. Scene work goes through the stage alone.
 */
#include "game/ParticleManager.h"

#include "GIDs/GameGID.h"
#include "game/GameDocs.h"
#include "game/ParticleStage.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Reals of a plain array of at least `n` float nodes, in `out`.
[[nodiscard]] bool ReadReals(const res::CResLock& node, std::uint32_t n, float* out)
{
    // Elements past the first `n` are ignored. A failure further on can leave `out` partly
    // written, so its values count only when the result is true.
    if (node.GetType() != res::eArray || node.GetCount() < n) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const res::CResLock e = node.ArrayVal(i);
        if (e.GetType() != res::eFloat || e.GetCount() != 0) return false;
        out[i] = e.AsFloat(0.0f);
    }
    return true;
}

// The updates of `seconds`: 20 a second, the fraction dropped, a negative or
// NaN product 0, a huge one held at the largest count.
std::uint32_t Lifetime(float seconds)
{
    const float updates = seconds * 20.0f;
    // The test is negated because NaN fails every comparison, and casting NaN to an integer is
    // undefined. For example 0.27 s gives about 5.4 and so 5 updates.
    if (!(updates > 0.0f)) return 0u;
    if (updates >= 4294967040.0f) return 0xFFFFFF00u;
    return static_cast<std::uint32_t>(updates);
}

} // namespace

CParticleManager::CParticleManager(res::CResManager* manager, IParticleStage* stage)
    : CParticleManager(LoadGameDocument(manager, "particles.list").DictFind(HStrNS("particles")), stage)
{}

CParticleManager::CParticleManager(const res::CResLock& particles, IParticleStage* stage)
    : mParticles(particles.GetType() == res::eArray ? particles : res::CResLock()), mStage(stage)
{}

CParticleManager::~CParticleManager()
{
    if (mStage) mStage->RemoveGroup();
    mInstances.clear();
    mParticles.Reset();
}

void CParticleManager::LaunchParticleFX(gfxScnObj target, std::uint32_t index)
{
    if (!mStage || mParticles.IsEmpty() || index >= mParticles.GetCount()) return;
    const res::CResLock entry = mParticles.ArrayVal(index);
    const res::CResLock name = entry.DictFind(HStrNS("name"));
    const res::CResLock file = entry.DictFind(HStrNS("file"));
    const res::CResLock linked = entry.DictFind(HStrNS("linked"));
    const res::CResLock duration = entry.DictFind(HStrNS("duration"));
    if (entry.GetType() != res::eDict || name.GetType() != res::eId || file.GetType() != res::eFileId ||
        linked.GetType() != res::eId || duration.GetType() != res::eFloat || duration.GetCount() != 0)
        return;
    float offset[3] = {0, 0, 0};
    const res::CResLock offsetNode = entry.DictFind(HStrNS("offset"));
    const bool hasOffset = !offsetNode.IsEmpty();
    if (hasOffset && !ReadReals(offsetNode, 3, offset)) return;
    const res::CResLock exclusionNode = entry.DictFind(HStrNS("exclusion_area"));
    float area[4];
    if (!exclusionNode.IsEmpty()) {
        if (!ReadReals(exclusionNode, 4, area)) return;
        const GVec3<float> at = mStage->GetPosition(target);
        // Only x and y are compared, height plays no part. With the area 0, 0, 10, 5 a target at
        // (10, 3) launches nothing and one at (11, 3) does.
        if (at.x >= area[0] && at.y >= area[1] && at.x <= area[2] && at.y <= area[3]) return;
    }
    // Every check comes before this call, so a rejected entry leaves no object in the scene.
    const gfxScnObj effect = mStage->CreateEffect(name.AsStrId(HStrNS()), file.AsFile(resFileId()));
    if (linked.AsStrId(HStrNS()) == gid_True) {
        mStage->Attach(target, effect);
    } else {
        GVec3<float> at = mStage->GetPosition(target);
        // The offset is added along the world axes, and only for placed effects; a linked one
        // ignores it.
        if (hasOffset) at = GVec3<float>(at.x + offset[0], at.y + offset[1], at.z + offset[2]);
        mStage->Place(effect, at);
    }
    (void)mInstances.push_back(TParticleInstance{effect, Lifetime(duration.AsFloat(0.0f))});
}

void CParticleManager::Update()
{
    for (std::uint32_t i = 0; i < mInstances.size();) {
        TParticleInstance& fx = mInstances[i];
        // A lifetime of 0 ends here too instead of wrapping below zero.
        if (fx.mUpdatesLeft > 1u) {
            --fx.mUpdatesLeft;
            ++i;
            continue;
        }
        if (mStage) mStage->Release(fx.mObject);
        // Erasing moves the next effect into slot `i`, so the index stays put. `fx` must not be
        // used after this.
        mInstances.erase(&fx);
    }
}

} // namespace qor
