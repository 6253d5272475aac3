// The platform audio output handle; the sound module sets it.
#include "sal/app/AudioOut.h"

namespace qor::sal {

CAudioOut* gAudioOut = nullptr;

} // namespace qor::sal
