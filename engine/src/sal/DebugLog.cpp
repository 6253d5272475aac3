// The call-stack recorder and the list of log sinks.
#include "sal/DebugLog.h"

namespace qor::vyn::dbg {

namespace {
CLogger sDefaultLogger;
CLogger* sLoggers[kMaxLoggers] = {};
std::uint32_t sLoggerCount = 0;
bool sCallStackStarted = false;
} // namespace

CLogger* GetDefaultDebugLogger() { return &sDefaultLogger; }

bool AddLogger(CLogger* logger)
{
    if (!logger) return false;
    if (IsLoggerAdded(logger)) return true;
    if (sLoggerCount >= kMaxLoggers) return false;
    sLoggers[sLoggerCount++] = logger;
    return true;
}

void RemoveLogger(CLogger* logger)
{
    for (std::uint32_t i = 0; i < sLoggerCount; ++i) {
        if (sLoggers[i] != logger) continue;
        for (std::uint32_t j = i + 1; j < sLoggerCount; ++j) sLoggers[j - 1] = sLoggers[j];
        sLoggers[--sLoggerCount] = nullptr;
        return;
    }
}

bool IsLoggerAdded(const CLogger* logger)
{
    for (std::uint32_t i = 0; i < sLoggerCount; ++i)
        if (sLoggers[i] == logger) return true;
    return false;
}

void LogWrite(const char* text)
{
    if (!text) return;
    for (std::uint32_t i = 0; i < sLoggerCount; ++i) sLoggers[i]->Write(text);
}

int InitCallStack()
{
    sCallStackStarted = true;
    return 1;
}

void EndCallStack() { sCallStackStarted = false; }

bool IsCallStackStarted() { return sCallStackStarted; }

} // namespace qor::vyn::dbg
