// Do-nothing defaults of the logging module, the debug command registry and
// the game-utilities root.
#include "gut/app/DebugSeam.h"

#include "dtl/pair.h"

namespace qor::vyn::dbg {

namespace {
dtl::svector<CLogger*> sLoggers;
} // namespace

CFileLogger::CFileLogger(const io::CFileId& file, const char* mask, bool forward)
    : mFile(file), mMask(mask ? mask : ""), mHasMask(mask != nullptr), mForward(forward)
{
}

void AddLogger(CLogger* logger)
{
    if (logger && !HasLogger(logger))
        sLoggers.push_back(logger);
}

void RemoveLogger(CLogger* logger)
{
    for (unsigned int i = 0; i < sLoggers.size(); ++i) {
        if (sLoggers[i] == logger) {
            sLoggers.erase(sLoggers.begin() + i);
            return;
        }
    }
}

bool HasLogger(const CLogger* logger)
{
    for (unsigned int i = 0; i < sLoggers.size(); ++i)
        if (sLoggers[i] == logger)
            return true;
    return false;
}

} // namespace qor::vyn::dbg

namespace qor {

namespace {
using TCommand = dtl::pair<vyn::HashString<vyn::CHStrMgrNS>, vyn::dbg::IDbgCommand*>;
dtl::svector<TCommand> sCommands;
} // namespace

void vynDebugCommand_Add(const vyn::HashString<vyn::CHStrMgrNS>& name, vyn::dbg::IDbgCommand* command)
{
    if (!command || vynDebugCommand_Find(name))
        return;
    sCommands.push_back(TCommand(name, command));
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
        if (sCommands[i].first == name)
            return sCommands[i].second;
    return nullptr;
}

bool Init_Gut() { return true; }

void End_Gut() {}

} // namespace qor
