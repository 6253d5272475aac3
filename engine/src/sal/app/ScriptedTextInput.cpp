// The scripted keyboard: records the driver's calls and plays its steps.
#include "sal/app/ScriptedTextInput.h"

#include <cstring>

namespace qor::sal::app {

// Plays the platform keyboard's part without a real one. Start, stop and rectangle calls are
// logged in order, and calls beyond kMaxCalls are dropped while mStarted still follows them. Type,
// Backspace and Return only queue steps; nothing reaches the view until Play hands them to the
// driver.
void CScriptedTextInput::Record(const TCall& call)
{
    if (mCallCount < kMaxCalls) mCalls[mCallCount++] = call;
}

void CScriptedTextInput::StartTextInput()
{
    mStarted = true;
    Record({TCall::eStart, {}});
}

void CScriptedTextInput::StopTextInput()
{
    mStarted = false;
    Record({TCall::eStop, {}});
}

void CScriptedTextInput::SetTextInputRect(const TTextInputRect& rect) { Record({TCall::eRect, rect}); }

bool CScriptedTextInput::Add(const TStep& step)
{
    if (mStepCount >= kMaxSteps) return false;
    mSteps[mStepCount++] = step;
    return true;
}

bool CScriptedTextInput::Type(const char* utf8)
{
    // Null counts as empty text: it is queued like any other step, but the driver refuses it, so
    // Play does not count it as taken.
    const char* text = utf8 ? utf8 : "";
    const std::size_t length = std::strlen(text);
    // The longest text is kMaxStepText - 1 bytes, which leaves room for the terminator copied
    // below.
    if (length >= static_cast<std::size_t>(kMaxStepText)) return false;
    TStep step;
    step.mKind = TStep::eText;
    std::memcpy(step.mText, text, length + 1);
    return Add(step);
}

bool CScriptedTextInput::Backspace()
{
    TStep step;
    step.mKind = TStep::eBackspace;
    return Add(step);
}

bool CScriptedTextInput::Return()
{
    TStep step;
    step.mKind = TStep::eReturn;
    return Add(step);
}

// Resumes at mPlayed, so steps added after one call are played by the next, and the result counts
// only the steps taken in this call.
int CScriptedTextInput::Play(CGLView& view, CTextInputDriver& driver)
{
    int taken = 0;
    for (; mPlayed < mStepCount; ++mPlayed) {
        TStep& step = mSteps[mPlayed];
        switch (step.mKind) {
        case TStep::eText: step.mTaken = driver.OnText(view, step.mText); break;
        case TStep::eBackspace: step.mTaken = driver.OnEditKey(view, eTextEditBackspace); break;
        case TStep::eReturn: step.mTaken = driver.OnEditKey(view, eTextEditReturn); break;
        }
        taken += step.mTaken ? 1 : 0;
        // Syncing after each step lets a step that ends the editing stop the text input before the
        // next one is played.
        driver.Sync(view);
    }
    return taken;
}

} // namespace qor::sal::app
