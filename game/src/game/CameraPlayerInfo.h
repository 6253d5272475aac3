#pragma once
// What the game cameras and the camera manager read of the player beyond
// the entity base: its skater state number, the heading rotation it keeps,
// and its horizontal steering input. The player class implements it; an
// entity of type "CPlayer" that does not is followed by its own rotation,
// as if it stood idle without steering.

#include "game/entities/Rotation.h"

namespace qor {

// The state and the heading, as a following camera reads them every frame.
struct TCameraPlayerReading {
    int State;
    TQuatF Heading;
};

class ICameraPlayerInfo {
public:
    // Skater states the cameras react to.
    static constexpr int kStateDekeLeft = 3;
    static constexpr int kStateDekeRight = 4;
    static constexpr int kStateSpinLeft = 5;
    static constexpr int kStateSpinRight = 6;
    static constexpr int kStateSprint = 7;
    static constexpr int kStateShowboat = 10;

    virtual ~ICameraPlayerInfo() = default;
    // The skater state, 0 to 39.
    [[nodiscard]] virtual int GetCameraState() const = 0;
    // The rotation of the player's heading on the ice.
    [[nodiscard]] virtual TQuatF GetHeadingRot() const = 0;
    // The horizontal steering input: negative left, positive right.
    [[nodiscard]] virtual float GetSteering() const = 0;
    // The state and the heading in one call, for the cameras that read both
    // every frame: by default the two getters' answers. A class that keeps
    // both as fields answers with them and saves the second call.
    [[nodiscard]] virtual TCameraPlayerReading GetCameraReading() const { return {GetCameraState(), GetHeadingRot()}; }
};

} // namespace qor
