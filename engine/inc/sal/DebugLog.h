#pragma once
// The least of the debug services that the system layer's start needs: the
// call-stack recorder and the list of log sinks. The debug services fill in
// real sinks by deriving from CLogger; until then the default debug logger
// writes nothing.

#include <cstdint>

namespace qor::vyn::dbg {

// A log sink. Write receives one finished line of text.
class CLogger {
public:
    virtual ~CLogger() = default;
    virtual void Write(const char* text) { (void)text; }
};

// The default logger object (writes nothing); static, never freed.
CLogger* GetDefaultDebugLogger();

constexpr std::uint32_t kMaxLoggers = 16;
// Adds a sink (not owned) unless it is null or already added; false when
// kMaxLoggers are added. RemoveLogger takes it out; nothing when absent.
[[nodiscard]] bool AddLogger(CLogger* logger);
void RemoveLogger(CLogger* logger);
bool IsLoggerAdded(const CLogger* logger);
// Hands a line to every added sink, in the order they were added.
void LogWrite(const char* text);

// Prepares the call-stack recording; non-zero on success. Records nothing in
// this configuration. EndCallStack ends it.
int InitCallStack();
void EndCallStack();
bool IsCallStackStarted();

} // namespace qor::vyn::dbg
