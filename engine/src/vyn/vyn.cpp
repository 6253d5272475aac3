// Start-up, per-frame update and shut-down of the runtime core.
#include "vyn/vyn.h"

#include "sal/net/CNetReachability.h"
#include "vyn/bindings/bindings.h"
#include "vyn/bindings/bindings_default.h"
#include "vyn/DebugStart.h"
#include "vyn/net/vynNet.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/stats.h"
#include "vyn/time/CQueueManager.h"

namespace qor {

namespace {

// The runtime's task-queue manager, also the default manager while the
// runtime runs.
vynQueueManager sQueueManager;

// The frame may take this long before the queues advance only one step each.
constexpr int kQueueBudgetMs = 1;

// Init and End pair up: a second Init would replace the registries and leak
// the first ones, an End without Init would stop services nobody started.
bool sRunning = false;

} // namespace

namespace vyn {

bool Init(CApplicationBase* application)
{
    if (sRunning) return true;
    // Everything after this resolves property definitions, so nothing starts
    // without the registry.
    if (!CPropHolder::StartGlobal()) return false;
    Stats_Init();
    if (!Bindings_Init()) return false;
    DefaultBindings(true);
    if (!sQueueManager.Init(kQueueBudgetMs)) return false;
    vynQueueManager::SetDefault(sQueueManager);
    // The net layer and the debug services put their recurring tasks into the
    // default queues, so they come after the manager. A network that cannot
    // start leaves the runtime running without it.
    vynNetInit();
    sal::CNetReachability::Start();
    dbg::vynDebugMgrInit(application);
    sRunning = true;
    return true;
}

void Update()
{
    if (sRunning) sQueueManager.Update();
}

void End()
{
    if (!sRunning) return;
    sRunning = false;
    dbg::vynDebugMgrEnd();
    sal::CNetReachability::Stop();
    vynNetEnd();
    // With its last handle gone the manager is destroyed.
    vynQueueManager::SetDefault(vynQueueManager());
    sQueueManager = vynQueueManager();
    DefaultBindings(false);
    Bindings_End();
    Stats_End();
    CPropHolder::EndGlobal();
}

bool IsRunning() { return sRunning; }

} // namespace vyn
} // namespace qor
