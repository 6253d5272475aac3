#pragma once
// What the application framework uses of the engine's debug tools, which are
// not built yet: the debug console's and the graphics debug commands are
// services without commands. They move to their modules when those are
// built.
#include "vyn/app/AppService.h"

namespace qor {

// The graphics debug commands service ("CGfxDbgCommands").
class CGfxDbgCommands : public CAppService<CGfxDbgCommands> {
public:
    HStrNS GetName() const override { return HStrNS("CGfxDbgCommands"); }
};

} // namespace qor
