#pragma once
// The platform audio output as the platform shell sees it: paused while the
// application has no focus, resumed when it regains it. The sound module
// makes the output and sets gAudioOut when its device opens; until then (and
// in this build, where the sound module is not part of the program) it is
// null and the shell skips both calls.

namespace qor::sal {

class CAudioOut {
public:
    virtual ~CAudioOut() = default;
    // Stops the output when it runs.
    virtual void Disable() {}
    // Starts the output when it does not run.
    virtual void Enable() {}
};

// Null until the sound device opens the output.
extern CAudioOut* gAudioOut;

} // namespace qor::sal
