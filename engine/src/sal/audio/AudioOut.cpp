// The one platform audio output (see AudioOut.h); the platform's output
// sets and clears it.
#include "sal/audio/AudioOut.h"

namespace qor::sal {

CAudioOut* gAudioOut = nullptr;
bool gAudioWanted = true;

} // namespace qor::sal
