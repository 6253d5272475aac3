// Global ids of the runtime core.
#include "vyn/vynGID.h"

namespace qor::vyn {

// Each constant is named gid_ followed by exactly the text it holds, so a search for either finds
// both. The text is what identifies the name: changing it makes a different name, even if the
// constant stays the same.
StaticHashString<CHStrMgrNS> gid_Name("Name");
StaticHashString<CHStrMgrNS> gid_Obj("Obj");
// The second underscore belongs to the text, which itself starts with one.
StaticHashString<CHStrMgrNS> gid__OnControllerAdd("_OnControllerAdd");
StaticHashString<CHStrMgrNS> gid__OnControllerRemove("_OnControllerRemove");
StaticHashString<CHStrMgrNS> gid_Community("Community");
StaticHashString<CHStrMgrNS> gid_Category("Category");
StaticHashString<CHStrMgrNS> gid_vynAPI("vynAPI");
StaticHashString<CHStrMgrNS> gid_vynStats("vynStats");
StaticHashString<CHStrMgrNS> gid_ShowStats("ShowStats");
StaticHashString<CHStrMgrNS> gid_HideStats("HideStats");
StaticHashString<CHStrMgrNS> gid_HideGameStates("HideGameStates");
StaticHashString<CHStrMgrNS> gid_ShowGameStates("ShowGameStates");
// The spelling with a double l is part of the text, here and in HideProfiller.
StaticHashString<CHStrMgrNS> gid_ShowProfiller("ShowProfiller");
StaticHashString<CHStrMgrNS> gid_HideProfiller("HideProfiller");
StaticHashString<CHStrMgrNS> gid_ShowMemory("ShowMemory");
StaticHashString<CHStrMgrNS> gid_HideMemory("HideMemory");
StaticHashString<CHStrMgrNS> gid_GameStates("GameStates");
StaticHashString<CHStrMgrNS> gid_Tree("Tree");
StaticHashString<CHStrMgrNS> gid_Top("Top");
StaticHashString<CHStrMgrNS> gid_Left("Left");

} // namespace qor::vyn
