// The on-screen net state text.
#include "vyn/net/msg/vynNetPrintState.h"

#include "numeric/vector.h"
#include "sal/libc/stringOps.h"
#include "vyn/GuiDebug.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/clock.h"

namespace qor {

// Draws a line of text on the screen for a while. vynNetPrintState stores text and duration in one
// shared printer and queues a task whose updates draw it until it expires. Because the state is
// shared, a new call also changes what tasks already queued will show.
void CPrintText::Show(const char* text, std::int32_t durationMs)
{
    mDuration = durationMs;
    // A null or oversized text leaves the previous one in place, while the time still starts
    // afresh.
    if (text && sal::StrLength(text) < static_cast<unsigned int>(kTextSize))
        (void)sal::StrCopy(mText, kTextSize, text, -1);
    mStart = vyn::time::GetCurrentMili();
    mChecks = 0;
}

vynTask::EState CPrintText::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    const std::int64_t elapsed = vyn::time::GetCurrentMili() - mStart;
    // Both conditions must hold, so one long stall cannot end the text before it had its updates.
    if (elapsed >= mDuration && mChecks >= kMinFrames) return vynTask::eFinished;
    if (vyn::dbg::IGuiDebugObj* gui = vyn::dbg::GetFirstGuiDebugObj())
        gui->DrawText(GVec2<float>(10.0f, 10.0f), mText, false, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    ++mChecks;
    return vynTask::eRunning;
}

CPrintText& vynNetPrintText()
{
    static CPrintText sPrintText;
    return sPrintText;
}

void vynNetPrintState(const char* text, std::int32_t durationMs)
{
    CPrintText& printer = vynNetPrintText();
    printer.Show(text, durationMs);
    (void)vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal,
                                                    vynTask::TDelegate(&printer, &CPrintText::UpdateTask),
                                                    dtl::any_ptr(), vyn::gid_PrintText);
}

} // namespace qor
