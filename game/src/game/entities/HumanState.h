#pragma once
// The states every skater shares (the subclasses decide what each does; the
// base only stores the number) and one timed record of a skater's play.
#include <cstdint>

#include "game/entities/Rotation.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

enum EZFHumanState : std::int32_t {
    HS_Idle = 0,
    HS_Ready = 1,
    HS_Skate = 2,
    HS_DekeLeft = 3,
    HS_DekeRight = 4,
    HS_SpinLeft = 5,
    HS_SpinRight = 6,
    HS_Sprint = 7,
    HS_HardStop = 8,
    HS_Check = 9,
    HS_Showboat = 10,
    HS_ShootApproach = 11,
    HS_RaiseStick = 12,
    HS_Shot = 13,
    HS_NoShoot = 14,
    HS_Celebrate = 15,
    HS_Defeat = 16,
    HS_WallHit = 17,
    HS_MissLeft = 18,
    HS_MissRight = 19,
    HS_Checked = 20,
    HS_GameOver = 21,
    HS_EnterRink = 22,
    HS_FollowPolyline = 23,
    HS_FollowSegment = 24,
    HS_Stop = 25,
    HS_Save = 26,
    HS_MissSave = 27,
    HS_CheckMissed = 28,
    HS_GetUp = 29,
    HS_BarrierHit = 30,
    HS_TimeUp = 31,
    HS_Flee = 32,
    HS_ApproachCelebrate = 33,
    HS_Celebration = 34,
    HS_ApproachDefeat = 35,
    HS_Dejected = 36,
    HS_TurnToAttack = 37,
    HS_WallCheck = 38,
    HS_Wait = 39,
};

// A pose at a clock value; with a track ("Sounds", "Voices", "Particles")
// it also carries the event played at that moment.
struct THumanStateRecord {
    unsigned int mTime = 0; // ms
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    TQuatF mRot{0.0f, 0.0f, 0.0f, 1.0f};
    vyn::HashString<vyn::CHStrMgrNS> mTrack;
    unsigned int mValue = 0;
};

} // namespace qor
