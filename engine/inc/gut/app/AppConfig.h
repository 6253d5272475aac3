#pragma once
// Reading the application configuration's feature arrays ("Community",
// "ShowAchievements", "Unlocks"): each element is a dictionary, and a
// feature switch is the first element's "Enabled" that exists.
#include "res/CResLock.h"

namespace qor {

// The switch of a feature array: the first element holding "Enabled" decides;
// it is on for the unsigned integer 1 and for a value of any other kind, off
// for another unsigned integer. `whenAbsent` when `features` is not an array
// or no element holds "Enabled".
bool ReadFeatureSwitch(const res::CResLock& features, bool whenAbsent);

} // namespace qor
