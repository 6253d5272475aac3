#pragma once
// The fixed names the cameras, camera groups and the camera manager compare
// on every frame, interned once (see StaticHashString) so that a comparison
// is an identity test rather than a look-up of the text.

#include "vyn/strings/HashString.h"

namespace qor::camnames {

using TName = vyn::StaticHashString<vyn::CHStrMgrNS>;

extern TName gid_Random;      // a group camera's NextCamera: draw the next one
extern TName gid_IntroCamera; // the single camera that keeps the blend weight
extern TName gid_NearWalls;   // condition and vibration names
extern TName gid_Shoot;
extern TName gid_FarWalls;
extern TName gid_Check;
extern TName gid_Left; // "Side" values
extern TName gid_Select;

} // namespace qor::camnames
