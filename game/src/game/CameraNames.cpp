/*
 * Defines the shared camera names once, so every user of the header compares against the same
 * objects.
 */
#include "game/CameraNames.h"

namespace qor::camnames {

TName gid_Random("Random");
TName gid_IntroCamera("IntroCamera");
TName gid_NearWalls("NearWalls");
TName gid_Shoot("Shoot");
TName gid_FarWalls("FarWalls");
TName gid_Check("Check");
TName gid_Left("Left");
TName gid_Select("Select");

} // namespace qor::camnames
