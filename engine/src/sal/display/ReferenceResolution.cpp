/*
 * Gives static access to one shared CReferenceResolution. The static references are bound to
 * fields of that object, so a write through them changes what the forwarding methods compute on
 * their next call.
 */
#include "sal/display/ReferenceResolution.h"

namespace qor::sal {

namespace {

// It follows the main display: that is made and let go after the
// reference size is set.
constinit CReferenceResolution sShared{CReferenceResolution::TMainDisplay{}};

// The queries go through a const reference, so they cannot change the shared settings.
const CReferenceResolution& Current() { return sShared; }

} // namespace

// Because sShared is constant-initialised, these references are bound before any dynamic
// initialiser runs, and start-up code elsewhere can already use them.
int& ReferenceResolution::mReferenceWidth = sShared.mReferenceWidth;
int& ReferenceResolution::mReferenceHeight = sShared.mReferenceHeight;
bool& ReferenceResolution::mDoubleResolutionSprites = sShared.mDoubleResolutionSprites;
bool& ReferenceResolution::mEnabled = sShared.mEnabled;
bool& ReferenceResolution::mKeepAspect = sShared.mKeepAspect;

// Returns the object itself, not a copy: changes made through it show in the static members too.
CReferenceResolution& ReferenceResolution::Shared() { return sShared; }

void ReferenceResolution::SetResolution(int width, int height) { sShared.SetResolution(width, height); }

GVec2<float> ReferenceResolution::GetLayoutSize() { return Current().GetLayoutSize(); }

int ReferenceResolution::GetLayoutWidth() { return Current().GetLayoutWidth(); }

int ReferenceResolution::GetLayoutHeight() { return Current().GetLayoutHeight(); }

GVec2<float> ReferenceResolution::ConvertToReference(GVec2<float> p) { return Current().ConvertToReference(p); }

GVec2<float> ReferenceResolution::ConvertToDisplay(GVec2<float> p) { return Current().ConvertToDisplay(p); }

GVec2<int> ReferenceResolution::ConvertToReference(GVec2<int> p) { return Current().ConvertToReference(p); }

GVec2<int> ReferenceResolution::ConvertToDisplay(GVec2<int> p) { return Current().ConvertToDisplay(p); }

float ReferenceResolution::GetDisplayWidth() { return Current().GetDisplayWidth(); }

float ReferenceResolution::GetDisplayHeight() { return Current().GetDisplayHeight(); }

float ReferenceResolution::GetDisplayRatio() { return Current().GetDisplayRatio(); }

} // namespace qor::sal
