#pragma once
// The display, in one include: the interface, the platform-independent base,
// the reference resolution, and CreateDisplay / DestroyDisplay, which make
// the platform's display (on this platform the EGL display of
// sal/display/egl/Display.h).

#include "sal/display/DisplayBase.h"
#include "sal/display/IDisplay.h"
#include "sal/display/CReferenceResolution.h"
