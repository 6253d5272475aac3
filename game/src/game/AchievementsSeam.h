#pragma once
// The achievements as the game modes feed them. The achievements subsystem
// is not part of the game yet: until it is, the seam stores nothing and
// every progress reads 0, so nothing the modes report is taken for done.
#include <cstdint>

namespace qor {

class IModeAchievements {
public:
    virtual ~IModeAchievements() = default;
    // Achievement numbers 0 to 41.
    virtual void SetProgress(std::uint32_t achievement, float count) = 0;
    virtual void IncreaseProgress(std::uint32_t achievement) = 0;
    [[nodiscard]] virtual float GetProgress(std::uint32_t achievement) const = 0;
};

class CAchievementsSeam final : public IModeAchievements {
public:
    void SetProgress(std::uint32_t, float) override {}
    void IncreaseProgress(std::uint32_t) override {}
    [[nodiscard]] float GetProgress(std::uint32_t) const override { return 0.0f; }
};

} // namespace qor
