// The application's call that makes the engine's console commands, declared
// with its other links and made here, where the commands are known.
#include "gut/app/AppLinks.h"
#include "gut/dbg/DbgCommands.h"
#include "vyn/mem/memory.h"

namespace qor::app_detail {

IAppService* CreateDbgCommands(CGameApp& app) { return vyn::mem::New<qortest::CDbgCommands>(app); }

} // namespace qor::app_detail
