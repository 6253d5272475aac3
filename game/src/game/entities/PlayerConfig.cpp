/*
 * Turns the "player" section of the game config into the constants a skater moves by.
 * LoadPlayerConstants fetches the section through the manager and hands it to ReadPlayerConfig,
 * which reads each key with its default and scales the rates by the step length. The results
 * therefore fit only the step they were read with, and another step length needs a new read.
 */
#include "game/entities/PlayerConfig.h"

#include <cmath>

#include "game/GameDocs.h"
#include "vyn/strings/HashString.h"

namespace qor {

void ReadPlayerConfig(const res::CResLock& section, const TStepRecord& step, TPlayerConstants& out)
{
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    const auto real = [&section](const char* key, float def) { return ReadReal(section(HStrNS(key)), def); };
    // Rates per second to rates per step.
    const float perStep = step.mStepSeconds;
    // The damping is a rate of decay: 2 * step seconds * ln 100 per unit.
    const float dampingScale = 2.0f * perStep * std::log(100.0f);
    TPlayerConstants c;
    c.mWalkSpeed = real("walkspeed", 0.1f) * perStep;
    c.mWalkSteer = real("walksteer", 0.1f) * perStep;
    c.mRunSpeed = real("runspeed", 0.2f) * perStep;
    c.mRunStrafe = real("runstrafee", 0.1f) * perStep;
    c.mRunSteer = real("runsteer", 0.01f) * perStep;
    c.mDekeTime = real("deketicks", 5.0f);
    c.mDekeStrafe = real("dekestrafee", 0.2f) * perStep;
    c.mSpinSpeed = real("spinspeed", 0.2f) * perStep;
    c.mSpinTime = real("spinticks", 30.0f);
    c.mSprintSpeed = real("sprintspeed", 0.4f) * perStep;
    c.mSprintSteer = real("sprintsteer", 0.01f) * perStep;
    c.mShowboatSpeed = real("showboatspeed", 0.4f) * perStep;
    c.mShowboatSteer = real("showboatsteer", 0.01f) * perStep;
    c.mShootGameSpeed = real("shootgamespeed", 0.1f) * perStep;
    c.mShootGameSteer = real("shootgamesteer", 0.01f) * perStep;
    // Casting a float beyond the range of unsigned int is undefined, so the value is bounded
    // before the cast; 4294967040 is the largest float below 2^32. The test is "not above zero" so
    // that NaN fails it too.
    const float wait = real("dodgewait", 20.0f);
    // A count of updates: negative or NaN is none, beyond the range the most.
    c.mDodgeWait = !(wait > 0.0f) ? 0u : wait >= 4294967040.0f ? 4294967040u : static_cast<unsigned int>(wait);
    c.mNearMissTime = real("nearmissticks", 30.0f);
    // With a step of 0.05 s the scale is 2 * 0.05 * 4.605 = 0.46, so the default 0.1 becomes about
    // 0.046 per update.
    c.mDamping = real("damping", 0.1f) * dampingScale;
    out = c;
}

TPlayerConstants LoadPlayerConstants(res::CResManager* manager, const TStepRecord& step)
{
    TPlayerConstants c;
    ReadPlayerConfig(LoadGameConfigSection(manager, "player"), step, c);
    return c;
}

} // namespace qor
