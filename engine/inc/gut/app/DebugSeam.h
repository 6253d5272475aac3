#pragma once
// What the application framework uses of the engine's debug tools, which are
// not built yet: the debug console's commands are a service without
// commands. It moves to its module when that is built.
#include "vyn/app/AppService.h"

namespace qor {

namespace qortest {
// The debug console's command service ("DbgCommands").
class CDbgCommands : public CAppService<CDbgCommands> {
public:
    HStrNS GetName() const override { return HStrNS("DbgCommands"); }
};
} // namespace qortest

} // namespace qor
