#pragma once
// What the character state machines use of the engine debug tools: the
// state-machine console commands and the per-machine debug view. The debug
// tools are not built yet: these offer nothing (no command is registered,
// the view draws nothing and logs nothing).
namespace qor {

class CStateMachine;

class CStateMachineCommands {
public:
    CStateMachineCommands() = default;
};

class CStateMachineDbg {
public:
    explicit CStateMachineDbg(CStateMachine* machine) : mMachine(machine) {}
    // After each logic step of the machine.
    void Update() {}
    // Whether the log of an event track is shown.
    void LogEvent(const char* name, bool show) { (void)name, (void)show; }
    CStateMachine* GetMachine() const { return mMachine; }

private:
    CStateMachine* mMachine;
};

} // namespace qor
