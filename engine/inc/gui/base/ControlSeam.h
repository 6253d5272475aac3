#pragma once
// What the base control calls of the picture control, which is built after
// it. Each call goes through a replaceable function; without
// one installed the call does nothing and answers "not available" (no
// picture, nothing loaded). The work that builds each of them
// installs its functions here and later replaces the seam with direct calls.
//
// Main thread only, like the controls.
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CControl;

struct TControlSeam {
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // A new, uninitialised picture control, owned by the caller, or null.
    CControl* (*mNewPicture)() = nullptr;
    // True when the picture already has an image.
    bool (*mPictureHasImage)(const CControl* picture) = nullptr;
    // CPicture::Load of `file`: the whole image when `rect` is null (x, y,
    // width, height otherwise). False when nothing was loaded.
    bool (*mLoadPicture)(CControl* picture, const HStrNS& file, const unsigned* rect, bool keep) = nullptr;
};

// The functions installed now (all null at start).
const TControlSeam& GetControlSeam();
// Installs `seam` and returns the one it replaces.
TControlSeam SetControlSeam(const TControlSeam& seam);

} // namespace qor::gui
