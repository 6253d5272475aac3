#pragma once
// A text list of host names or addresses cut into names, so a socket can
// try several addresses for one peer in turn.

#include "vyn/net/msg/vynNetAddressNames.h"

namespace qor::sal {

class CAddressSpliter : public vynNetAddressNameList {
public:
    // The longest name; a longer run is cut there and its rest starts the
    // next name.
    static constexpr int kMaxNameLength = 255;

    // Appends the names of text (what the vector held stays): names end at
    // ";", at the end of the text, or at a "." that is the text's last
    // character (the "." is dropped; dots inside a name stay). Two ";" in a
    // row give an empty name, a ";" at the very end gives none, and an empty
    // or null text gives one empty name. With localFirst the whole vector is
    // then put in local-first order. False when a name could not be stored
    // (no memory); the names before it stay.
    bool Init(const char* text, bool localFirst);
    // Puts the names on the device's own networks first
    // (vynNetShortAddressNameListByLocalFirst); answers as it does.
    bool ShortByLocalFirst();
};

} // namespace qor::sal
