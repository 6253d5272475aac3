#pragma once
// Section "player" of "brevinar.config": the user's skater's movement
// constants. The file gives rates per second and times in milliseconds; the
// skater keeps rates per step of the step record it moves by.
#include "gut/app/StepRecord.h"
#include "res/CResLock.h"

namespace qor::res {
class CResManager;
}

namespace qor {

struct TPlayerConstants {
    float mDamping = 0.0f;        // "damping": fraction of a damped step lost per update
    float mWalkSpeed = 0.0f;      // "walkspeed"
    float mWalkSteer = 0.0f;      // "walksteer", radians per update
    float mRunSpeed = 0.0f;       // "runspeed"
    float mRunStrafe = 0.0f;      // "runstrafee"
    float mRunSteer = 0.0f;       // "runsteer"
    float mDekeTime = 0.0f;       // "deketicks", ms
    float mDekeStrafe = 0.0f;     // "dekestrafee"
    float mSpinSpeed = 0.0f;      // "spinspeed" (kept; no rule reads it)
    float mSpinTime = 0.0f;       // "spinticks", ms
    float mSprintSpeed = 0.0f;    // "sprintspeed"
    float mSprintSteer = 0.0f;    // "sprintsteer"
    float mShowboatSpeed = 0.0f;  // "showboatspeed"
    float mShowboatSteer = 0.0f;  // "showboatsteer"
    float mShootGameSpeed = 0.0f; // "shootgamespeed"
    float mShootGameSteer = 0.0f; // "shootgamesteer"; also the facing tolerance
    float mNearMissTime = 0.0f;   // "nearmissticks", ms
    unsigned int mDodgeWait = 0;  // "dodgewait", updates between accepted tricks
};

// Reads `section` (may be empty) into `out`: a key that is missing or not
// stored as a real number (an integer included) takes its default; nothing
// is reported. Rates per second become rates per step of `step`.
// "dodgewait" drops its fraction, and a negative or NaN value gives 0.
// Nothing outside the document is read.
void ReadPlayerConfig(const res::CResLock& section, const TStepRecord& step, TPlayerConstants& out);

// The same from "brevinar.config" through `manager` (null or a missing
// file or section: every default).
TPlayerConstants LoadPlayerConstants(res::CResManager* manager, const TStepRecord& step);

} // namespace qor
