#pragma once
// The console commands' reading of a name parameter, shared by both command
// sets: a document writes a name as an id, while a remote tool sends every
// parameter as text; both name the same thing.
#include "res/CResData.h"
#include "res/CResLock.h"

namespace qor::dbgcommands {

inline bool IsNameParam(const res::CResLock& node)
{
    return node.GetType() == res::eId || node.GetType() == res::eString;
}

} // namespace qor::dbgcommands
