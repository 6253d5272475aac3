#pragma once
// Where the player's progress reports go: achievement progress and usage
// metrics, and the last control touch the metrics place on a screen grid.
// The game has neither service yet; without one nothing is recorded.

namespace qor {

class IPlayerReports {
public:
    virtual ~IPlayerReports() = default;
    virtual void IncreaseProgress(int achievement) = 0;
    virtual void QueueMetric(const char* category, const char* name, const char* parameter) = 0;
    // The last control touch and the display's reference size; false when
    // unknown (the metric then names cell 0,0).
    virtual bool GetLastTouch(float& x, float& y, float& width, float& height) const = 0;
};

} // namespace qor
