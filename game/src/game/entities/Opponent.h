#pragma once
// The base of the computer's skaters (defenders, goalkeeper): a decision
// step of their own before each update, a link to the user's skater, and a
// level of detail chosen by the squared distance from the camera.
#include "game/entities/HumanEntity.h"

namespace qor {

class IOpponent : public CHumanEntity {
public:
    // Squared view distances beyond which the coarser levels show.
    static constexpr float kFarSqrDist = 2025.0f; // 45 units: level 3
    static constexpr float kMidSqrDist = 900.0f;  // 30 units: level 2, else 1

    IOpponent();

    // Decide, choose the level of detail, then move as every skater does.
    void Update(const TStepRecord& step) override;
    // Replays always show full detail.
    void ReplayUpdate(float time) override;
    virtual void AIUpdate() = 0;

    // The level Update chooses for the current state and view distance.
    unsigned int ChooseLOD() const;
    float SquareDistToPlayer() const;

    CHumanEntity* mPlayer = nullptr; // the user's skater, not owned
};

} // namespace qor
