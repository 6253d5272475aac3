#pragma once
// The remote log service "Log": its logger turns every log entry into a
// "LogLine" record and every log tree into a "LogTree" record, sent to the
// subscribed tools; the last 199 raw records are replayed to a tool that
// subscribes later.
//
// Main thread only.

#include "sal/DebugLog.h"
#include "vyn/dbg/DebugService.h"
#include "vyn/dbg/LogRecords.h"

namespace qor::vyn::dbg {

// The service's name, "Log".
HashString<CHStrMgrNS> GetLogServiceName();

class CDebugService_Log : public CDebugService {
public:
    // The logger the service adds to the chain; owned by the service.
    class CDbgServLogger : public CLogger {
    public:
        explicit CDbgServLogger(CDebugService_Log* owner) : mOwner(owner) {}
        CLogger* AddEntry(const TEntry& entry) override;
        CLogger* BeginBlock() override;
        CLogger* EndBlock() override;
        CLogger* LogTree(const char* title, int value, const char* path) override;
        // The line's colour for a level (black outside the table).
        static void FillColor(TLogLine* line, int level);
        const char* GetIndent() const { return mIndent; }

    private:
        CDebugService_Log* mOwner;
        char mIndent[kIndentBuffer] = {};
        bool mBusy = false;
    };

    CDebugService_Log() = default;
    ~CDebugService_Log() override;

    // Registers "Log" (buffered) with `mgr`, takes the "LogLine" and
    // "LogTree" ids and adds the logger. False, with nothing added, when the
    // base Init fails or the logger cannot be made.
    bool Init(CDebugMgr* mgr);
    void End() override;

    void LogLine(const TLogLine& line);
    void LogTree(const TLogTree& tree);
    // Splits the path and sends the tree entry.
    void LogTree(const char* title, int value, const char* path);

    CDbgServLogger* GetLogger() const { return mLogger; }
    // Prints lines on the console while no client is connected; off unless set.
    void SetEcho(bool echo) { mEcho = echo; }

private:
    void* mLogLineId = nullptr;
    void* mLogTreeId = nullptr;
    CDbgServLogger* mLogger = nullptr;
    bool mEcho = false;
};

// Hands a tree entry to the "Log" service of the default manager; nothing
// without one.
void DoDefaultLogTree(const char* title, int value, const char* path);

} // namespace qor::vyn::dbg
