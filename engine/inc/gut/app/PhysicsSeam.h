#pragma once
// What the engine service uses of the physics module, which is not built
// yet (and this game never creates a physics world): its one-time start and
// its shut-down. The interface the physics module will fill; the default
// only keeps whether it was started. Main thread only.
namespace qor::res {
class CResManager;
}

namespace qor {

class phyAPI {
public:
    // Starts the physics module once (a second call changes nothing); false
    // without a resource manager.
    [[nodiscard]] static bool Init(res::CResManager* resManager);
    // True once started and until Shutdown.
    static bool IsOk();
    static void Shutdown();
};

} // namespace qor
