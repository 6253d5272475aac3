#pragma once
// The achievements as the game modes feed them: one more repetition of an
// achievement, a count set outright, and the stored progress (a percentage
// of the achievement's target). The achievement keeper (ZFAchievements.h)
// answers them; the modes' tests give a recorder.
#include <cstdint>

namespace qor {

class IModeAchievements {
public:
    virtual ~IModeAchievements() = default;
    // Achievement numbers 0 to 41; any other number changes nothing and
    // reads 0.
    virtual void SetProgress(std::uint32_t achievement, float count) = 0;
    virtual void IncreaseProgress(std::uint32_t achievement) = 0;
    [[nodiscard]] virtual float GetProgress(std::uint32_t achievement) const = 0;
};

} // namespace qor
