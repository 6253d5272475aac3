#pragma once
// The scene's one clock. Two streams move a scene: the logic step (fixed
// step) and the render update (each frame's elapsed time). The scene's time
// is the furthest either stream has reached; a stream's update advances the
// scene only by the part of its own time the scene has not reached yet, so
// the scene never moves twice for the same time whichever stream comes
// first. At most one stream is behind the scene at a time.
namespace qor::gfx {

class TSceneClock {
public:
    enum class EStream { Logic, Render };

    struct TAdvance {
        int mStep; // ms the scene itself moves on
        int mLead; // ms the scene was ahead of the stream before this update
    };

    // Moves `stream`'s time on by `ms` (0 or more).
    TAdvance Advance(EStream stream, int ms)
    {
        int& behind = stream == EStream::Logic ? mLogicBehind : mRenderBehind;
        int& other = stream == EStream::Logic ? mRenderBehind : mLogicBehind;
        const int lead = behind;
        int step = ms;
        if (lead > 0) {
            if (lead > ms) {
                behind = lead - ms;
                step = 0;
            } else {
                behind = 0;
                step = ms - lead;
            }
        }
        other += step;
        return {step, lead};
    }

    // How far the scene's time is ahead of the logic stream's (time the
    // render stream moved the scene that the logic step has not reached).
    int LogicBehind() const { return mLogicBehind; }
    // How far it is ahead of the render stream's.
    int RenderBehind() const { return mRenderBehind; }

private:
    int mLogicBehind = 0;
    int mRenderBehind = 0;
};

} // namespace qor::gfx
