#pragma once
// Global ids of the runtime core: names that its own modules use as keys.
// Each text is part of every format that stores the name (resources,
// property tables, network payloads, bindings) and must never change.

#include "vyn/strings/HashString.h"

namespace qor::vyn {

extern StaticHashString<CHStrMgrNS> gid_Name;
extern StaticHashString<CHStrMgrNS> gid_Obj;
extern StaticHashString<CHStrMgrNS> gid__OnControllerAdd;
extern StaticHashString<CHStrMgrNS> gid__OnControllerRemove;
extern StaticHashString<CHStrMgrNS> gid_Community;
extern StaticHashString<CHStrMgrNS> gid_Category;
extern StaticHashString<CHStrMgrNS> gid_vynAPI;
extern StaticHashString<CHStrMgrNS> gid_vynStats;
extern StaticHashString<CHStrMgrNS> gid_ShowStats;
extern StaticHashString<CHStrMgrNS> gid_HideStats;
extern StaticHashString<CHStrMgrNS> gid_HideGameStates;
extern StaticHashString<CHStrMgrNS> gid_ShowGameStates;
extern StaticHashString<CHStrMgrNS> gid_ShowProfiller;
extern StaticHashString<CHStrMgrNS> gid_HideProfiller;
extern StaticHashString<CHStrMgrNS> gid_ShowMemory;
extern StaticHashString<CHStrMgrNS> gid_HideMemory;
extern StaticHashString<CHStrMgrNS> gid_GameStates;
extern StaticHashString<CHStrMgrNS> gid_Tree;
extern StaticHashString<CHStrMgrNS> gid_Top;
extern StaticHashString<CHStrMgrNS> gid_Left;

} // namespace qor::vyn
