// The remote log service and its logger.
#include "vyn/dbg/LogService.h"

#include <cstdio>
#include <cstring>

#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::dbg {

namespace {
// Turns log entries and tree lines into records and sends them to the connected tools, or echoes
// them through sal::PrintString when mEcho is set and nobody is connected. Init puts a
// CDbgServLogger into the logger chain; AddEntry fills a TLogLine and hands it to LogLine, while
// trees come through LogTree or DoDefaultLogTree. End takes the logger out again. This buffer is
// shared and holds an indented message only until its line is sent.
char sLineText[1024];
} // namespace

// Init registers the service under this name and DoDefaultLogTree looks it up, so both must use
// the same one.
HashString<CHStrMgrNS> GetLogServiceName() { return HashString<CHStrMgrNS>("Log"); }

CLogger* CDebugService_Log::CDbgServLogger::AddEntry(const TEntry& entry)
{
    // Code that logs while a line is being sent would recurse.
    if (mBusy) return mNext;
    // Entries that arrive before this is cleared skip this logger but still go on to mNext.
    mBusy = true;
    const char* text = entry.Message();
    // An unindented message skips the copy and its limit of 1023 characters.
    if (mIndent[0]) {
        std::snprintf(sLineText, sizeof(sLineText), "%s%s", mIndent, text);
        text = sLineText;
    }
    TLogLine line;
    line.mCategory = QorLibToStr(entry.mLibrary);
    line.mText = text;
    line.mTime = entry.mTime;
    LogFreeMemory(entry.mTime, line.mFreeMemA, line.mFreeMemB);
    FillColor(&line, entry.mLevel);
    line.mFile = entry.mFile;
    line.mLine = entry.mLine;
    mOwner->LogLine(line);
    mBusy = false;
    return mNext;
}

CLogger* CDebugService_Log::CDbgServLogger::BeginBlock()
{
    IndentMore(mIndent);
    return mNext;
}

CLogger* CDebugService_Log::CDbgServLogger::EndBlock()
{
    IndentLess(mIndent);
    return mNext;
}

CLogger* CDebugService_Log::CDbgServLogger::LogTree(const char* title, int value, const char* path)
{
    mOwner->LogTree(title, value, path);
    return mNext;
}

void CDebugService_Log::CDbgServLogger::FillColor(TLogLine* line, int level)
{
    static const std::uint8_t kColors[6][3] = {{0, 0, 0},      {0, 0, 192}, {255, 0, 0},
                                               {255, 190, 50}, {0, 170, 0}, {65, 65, 65}};
    // Levels outside 0 to 5 get the first colour, black.
    const std::uint8_t* color = level >= 0 && level < 6 ? kColors[level] : kColors[0];
    line->mRed = color[0];
    line->mGreen = color[1];
    line->mBlue = color[2];
}

CDebugService_Log::~CDebugService_Log() { End(); }

bool CDebugService_Log::Init(CDebugMgr* mgr)
{
    End();
    // End returns early on a service that is not initialized, so the pointer is reset here before
    // a failing Init can reach End again.
    mLogger = nullptr;
    mEcho = false;
    if (!CDebugService::Init(mgr, GetLogServiceName(), true)) {
        End();
        return false;
    }
    mLogLineId = CreateMsgId("LogLine", false);
    mLogTreeId = CreateMsgId("LogTree", false);
    mLogger = mem::New<CDbgServLogger>(this);
    if (!mLogger || !AddLogger(mLogger)) {
        End();
        return false;
    }
    return true;
}

void CDebugService_Log::End()
{
    if (!IsInitialized()) return;
    if (mLogger) {
        // The chain must let go of the logger before it is deleted, or it would keep a dangling
        // pointer.
        RemoveLogger(mLogger);
        mem::Delete(mLogger);
        mLogger = nullptr;
    }
    CDebugService::End();
}

void CDebugService_Log::LogLine(const TLogLine& line)
{
    std::uint8_t record[kLogLineMax];
    const int size = BuildLogLineMsg(record, line);
    Send(mLogLineId, record, size);
    if (mEcho && !ConnectedClients()) {
        char echo[4096];
        const char* text = line.mText ? line.mText : "";
        const std::size_t length = std::strlen(text);
        // Text that already ends in a line break gets no second one; an empty text still gets one.
        const bool endsLine = length > 0 && text[length - 1] == '\n';
        std::snprintf(echo, sizeof(echo), endsLine ? "%s: %s" : "%s: %s\n", line.mCategory ? line.mCategory : "", text);
        sal::PrintString(echo);
    }
}

void CDebugService_Log::LogTree(const TLogTree& tree)
{
    std::uint8_t record[kLogTreeMax];
    const int size = BuildLogTreeMsg(record, tree);
    Send(mLogTreeId, record, size);
    if (!mEcho || ConnectedClients()) return;
    char echo[4096];
    int used = 0;
    for (int i = 0; i < tree.mPathCount && used < static_cast<int>(sizeof(echo)); ++i)
        used += std::snprintf(echo + used, sizeof(echo) - static_cast<std::size_t>(used), "%s ", tree.mPath[i]);
    // snprintf returns the length it wanted to write, so used can pass the buffer's size; without
    // this test the subtraction below would wrap to a huge size.
    if (used < static_cast<int>(sizeof(echo))) {
        const char* leaf = tree.mLeaf ? tree.mLeaf : "";
        const std::size_t length = std::strlen(leaf);
        const bool needsBreak = length > 0 && leaf[length - 1] != '\n';
        std::snprintf(echo + used, sizeof(echo) - static_cast<std::size_t>(used), needsBreak ? "%s\n" : "%s", leaf);
    }
    sal::PrintString(echo);
}

void CDebugService_Log::LogTree(const char* title, int value, const char* path)
{
    // The tree's names point into this buffer, so each call overwrites the names of the last.
    static char sPath[kTreePathBuffer];
    TLogTree tree;
    SplitLogTreePath(path, sPath, tree);
    tree.mTitle = title;
    tree.mValue = value;
    LogTree(tree);
}

void DoDefaultLogTree(const char* title, int value, const char* path)
{
    CDebugMgr* mgr = CDebugMgr::s_pDefaultInstance;
    if (!mgr) return;
    // The cast is unchecked: whatever is registered under the name has to be a CDebugService_Log.
    auto* service = static_cast<CDebugService_Log*>(mgr->FindService(GetLogServiceName()));
    if (service) service->LogTree(title, value, path);
}

} // namespace qor::vyn::dbg
