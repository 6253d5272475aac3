// What the host's character-animation control provides to the runtime: the
// memory hooks it starts the runtime with, the clip loader and unloader the
// runtime calls back, and the bundle reader that locates each record by its
// asset type and registers it under its object id.
#pragma once

#include "QVMemory.h"
#include "kxManager.h"

#include <cstdint>

namespace KX {

class ICharacterControlHost {
public:
    virtual ~ICharacterControlHost() = default;

    // The hooks the runtime is started with; null for the C library.
    virtual const QVP::Memory::Config* memoryConfig() const = 0;
    // A located clip for animId, or null when it cannot be loaded.
    virtual AnimSourceBase* loadAnimation(uint32_t animId) = 0;
    // Drops one reference on a clip handed out by loadAnimation; null is ignored.
    virtual void unloadAnimation(uint32_t animId, AnimSourceBase* source) = 0;
};

// Starts the runtime on host's hooks and routes clip requests whose user data
// is a host to it. False when the runtime could not start (nothing else is
// changed then).
[[nodiscard]] bool startRuntimeForHost(ICharacterControlHost& host);
// The callbacks startRuntimeForHost installs; user data is the host.
AnimSourceBase* hostRequestAnimation(uint32_t animId, void* userData);
void hostReleaseAnimation(uint32_t animId, AnimSourceBase* source, void* userData);

} // namespace KX

namespace KX {

class Network;

// The host's step of one character per frame: startUpdate with a step of
// dt seconds, then update again while it asks for another step, so a frame
// with external tasks still runs to its end and frees its orphans.
// Network::kUpdateFinished, or kUpdateFailed when the frame failed (the
// network says why).
uint32_t stepNetwork(Network& net, float dt, bool queueTransforms);

} // namespace KX
