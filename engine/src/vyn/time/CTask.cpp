/*
 * Forwards calls on a task handle to the task behind it and draws a task as one line of a debug
 * overlay. A handle may hold no task: setters then do nothing and getters return fallback values,
 * so callers need no check of their own. The overlay reads the task's state, name and progress,
 * and passes the vertical position on through the caller's y.
 */
#include "vyn/time/CTask.h"

#include "numeric/vector.h"
#include "sal/libc.h"
#include "vyn/GuiDebug.h"
#include "vyn/time/CQueueTask.h"
#include "vyn/time/OverlayStyle.h"

namespace qor {

namespace {

// Debug overlay of a task line: frame and bar colours (red, green, blue,
// alpha).
const GVec4<float> lTaksFrameColor(0.0f, 0.0f, 1.0f, 1.0f);
const GVec4<float> lTaskBarColor(0.0f, 0.0f, 0.75f, 1.0f);

} // namespace

const char* TaskStateLabel(vynTask::EState state)
{
    switch (state) {
    case vynTask::eRunning: return "[running ]";
    case vynTask::ePaused: return "[ paused ]";
    case vynTask::eFinished: return "[finished]";
    case vynTask::eError: return "[ error  ]";
    }
    // Reached only by a value outside the four cases. Leaving out a default lets compilers warn
    // when a new state has no label.
    return "[unknown]";
}

// ---- handle ---------------------------------------------------------------

vynTask::EState vynTask::GetState() const { return mTask ? mTask->GetState() : eError; }

void vynTask::SetProgress(float progress)
{
    if (mTask) mTask->SetProgress(progress);
}

void vynTask::SetPolling(bool polling)
{
    if (mTask) mTask->SetPolling(polling);
}

bool vynTask::IsPolling() const { return mTask && mTask->IsPolling(); }

float vynTask::GetProgress() const { return mTask ? mTask->GetProgress() : 0.0f; }

vyn::HashString<vyn::CHStrMgrNS> vynTask::GetName() const
{
    return mTask ? mTask->GetName() : vyn::HashString<vyn::CHStrMgrNS>();
}

// An empty handle still yields a queue handle, one built from a null queue.
vynTaskQueue vynTask::GetTaskQueue() { return vynTaskQueue(mTask ? mTask->GetQueue() : nullptr); }

// ---- task -----------------------------------------------------------------

namespace vyn {

CTask::CTask(const vynTask::TDelegate& delegate, const ::qor::dtl::any_ptr& userData,
             const HashString<CHStrMgrNS>& name, CTaskQueue* queue)
    : mDelegate(delegate), mUserData(userData), mName(name), mQueue(queue)
{}

CTask::~CTask() = default;

// Advances y by one line height even when no debug drawer exists, so the layout doesn't depend on
// drawing; a null y draws nothing.
void CTask::DrawDebugInfo(int* y, int lineHeight) const
{
    if (y == nullptr) return;
    if (dbg::IGuiDebugObj* gui = dbg::GetFirstGuiDebugObj()) {
        const float top = static_cast<float>(*y + lineHeight + 2);
        const float bottom = static_cast<float>(*y + lineHeight + 8);
        gui->DrawBox2D(GVec2<float>(30.0f, top), GVec2<float>(130.0f, bottom), lTaksFrameColor,
                       timeoverlay::kLineBackground);
        // Progress scales a width of 100: 0.25 ends the bar at x = 55, and 1.0 meets the frame's
        // right edge at 130.
        gui->DrawBox2D(GVec2<float>(30.0f, top), GVec2<float>(30.0f + 100.0f * mProgress, bottom), lTaksFrameColor,
                       lTaskBarColor);
        char text[256];
        ::qor::sal::SPrintf(text, sizeof(text), "          %s %s", TaskStateLabel(mState), mName.c_str());
        gui->DrawText(GVec2<float>(30.0f, static_cast<float>(*y)), text, false, lTaskBarColor, timeoverlay::kTextSize);
    }
    *y += lineHeight;
}

} // namespace vyn
} // namespace qor
