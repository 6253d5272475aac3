// The file log sink and the debug command registry, as far as the
// application needs them before the debug services.
#include "gut/app/DebugSeam.h"

#include "dtl/pair.h"

namespace qor::vyn::dbg {

CFileLogger::CFileLogger(const io::CFileId& file, const char* mask, bool forward)
    : mFile(file), mMask(mask ? mask : ""), mHasMask(mask != nullptr), mForward(forward)
{}

} // namespace qor::vyn::dbg

namespace qor {

namespace {
using TCommand = dtl::pair<vyn::HashString<vyn::CHStrMgrNS>, vyn::dbg::IDbgCommand*>;
dtl::svector<TCommand> sCommands;
} // namespace

void vynDebugCommand_Add(const vyn::HashString<vyn::CHStrMgrNS>& name, vyn::dbg::IDbgCommand* command)
{
    if (!command || vynDebugCommand_Find(name)) return;
    // Registration has no result: a command without room is not found later.
    (void)sCommands.push_back(TCommand(name, command));
}

void vynDebugCommand_Remove(vyn::dbg::IDbgCommand* command)
{
    for (unsigned int i = 0; i < sCommands.size();) {
        if (sCommands[i].second == command)
            sCommands.erase(sCommands.begin() + i);
        else
            ++i;
    }
}

vyn::dbg::IDbgCommand* vynDebugCommand_Find(const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    for (unsigned int i = 0; i < sCommands.size(); ++i)
        if (sCommands[i].first == name) return sCommands[i].second;
    return nullptr;
}

} // namespace qor
