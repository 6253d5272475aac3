#pragma once
// The game's short particle effects on scene objects. The catalogue is the
// array "particles" of "particles.list"; an effect is launched by its index
// there, lives a whole number of 50 ms game updates and is then released.
//
// An entry: "name" (identifier), "file" (file reference), "linked" (the
// identifier True attaches the effect to its target; any other places it
// once beside it), "duration" (real, seconds), optional "offset" [x y z] and
// "exclusion_area" [minX minY maxX maxY] (reals). An entry that lacks a
// required key, or whose optional arrays are short or not numbers, is
// skipped at launch; nothing else of the file is trusted either.

#include <cstdint>

#include "dtl/vector.h"
#include "gfx/api/gfxScnObj.h"
#include "res/CResLock.h"

namespace qor::res {
class CResManager;
}

namespace qor {

class IParticleStage;

struct TParticleInstance {
    gfxScnObj mObject;          // the effect (the handle keeps it alive)
    std::uint32_t mUpdatesLeft; // game updates before it is released
};

class CParticleManager {
public:
    // Reads "particles.list" through `manager` and keeps the lock on its
    // "particles" array (empty when the file or the key is missing: every
    // launch then does nothing). `stage` is not owned and outlives the
    // manager; null launches nothing.
    CParticleManager(res::CResManager* manager, IParticleStage* stage);
    // The same over an array already locked (tests, fuzzing).
    CParticleManager(const res::CResLock& particles, IParticleStage* stage);
    // Removes the "Particles" group from the scene and drops every effect.
    ~CParticleManager();
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Launches entry `index` on `target`: nothing for an index past the list,
    // a damaged entry, or a target inside the entry's exclusion area (bounds
    // included).
    void LaunchParticleFX(gfxScnObj target, std::uint32_t index);
    // One game update: ages every effect and releases those whose time is up,
    // keeping the rest in launch order. An effect of lifetime n >= 1 goes at
    // the n-th update after its launch; one of lifetime 0 at the first.
    void Update();

    res::CResLock mParticles;
    dtl::vector<TParticleInstance> mInstances;

private:
    IParticleStage* mStage;
};

} // namespace qor
