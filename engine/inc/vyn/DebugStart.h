#pragma once
// Start-up and shut-down of the debug services: the last step of the
// runtime's start-up and the first step of its end (vyn/vyn.h), so they run
// while the net layer and the default task-queue manager exist.
//
// The debug services provide the real start-up by implementing
// IDebugServices and installing it with SetDebugServices. Until one is
// installed the start-up in place creates no debug manager and no service.

namespace qor::vyn {
// The application base; the debug services ask it for its name and its
// "DbgPort" start-up parameter.
class CApplicationBase;
} // namespace qor::vyn

namespace qor::vyn::dbg {

class IDebugServices {
public:
    virtual ~IDebugServices() = default;

    // Creates and starts the debug manager and its services for `application`
    // (null: none are created). The result carries no agreed meaning; the
    // runtime's start-up ignores it.
    virtual int Init(CApplicationBase* application) = 0;
    // Destroys whatever Init created. Must be safe when nothing was created.
    virtual void End() = 0;
};

// Installs `services` (null: the do-nothing start-up) and returns the one
// installed before (never null). The caller keeps ownership and keeps it
// alive while it is installed; swap only while the debug services are down.
IDebugServices* SetDebugServices(IDebugServices* services);
IDebugServices& GetDebugServices();

// Init and End of the installed start-up. The do-nothing start-up creates no
// service and answers 0, as the real one does for an application that asks
// for no debug services.
int vynDebugMgrInit(CApplicationBase* application);
void vynDebugMgrEnd();

} // namespace qor::vyn::dbg
