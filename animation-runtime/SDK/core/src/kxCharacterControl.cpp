#include "kxCharacterControl.h"

#include "kxNetwork.h"

namespace KX {

bool startRuntimeForHost(ICharacterControlHost& host)
{
    if (!Manager::initKalvexLib(host.memoryConfig(), nullptr, nullptr))
        return false;
    // The host sets the clip callbacks last, after everything is registered;
    // they carry no state of their own, so setting them now is the same.
    Manager::initAnimFileHandlingFunctions(hostRequestAnimation, hostReleaseAnimation);
    return true;
}

AnimSourceBase* hostRequestAnimation(uint32_t animId, void* userData)
{
    return userData ? static_cast<ICharacterControlHost*>(userData)->loadAnimation(animId) : nullptr;
}

void hostReleaseAnimation(uint32_t animId, AnimSourceBase* source, void* userData)
{
    if (userData && source)
        static_cast<ICharacterControlHost*>(userData)->unloadAnimation(animId, source);
}

} // namespace KX

namespace KX {

uint32_t stepNetwork(Network& net, float dt, bool queueTransforms)
{
    const bool started = net.startUpdate(dt, false, queueTransforms);
    Task* task = nullptr;
    uint32_t result = Network::kUpdateMoreToDo;
    // Each call runs at least one task or ends the frame, and a frame has at
    // most the queue's capacity of tasks.
    while (result == Network::kUpdateMoreToDo)
        result = net.update(task);
    return started ? result : Network::kUpdateFailed;
}

} // namespace KX
