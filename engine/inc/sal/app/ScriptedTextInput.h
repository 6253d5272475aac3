#pragma once
// A scripted keyboard for tests and CI: no window, no SDL. It is the
// platform's text input for a CTextInputDriver (recording every start, stop
// and rectangle the driver asks for) and plays a script of typed texts and
// editing keys into the view through that driver, exactly as the SDL shell
// feeds its text-input and key events. The script and the record have fixed
// room (kMaxSteps, kMaxCalls); what does not fit is refused or not recorded.
// Main thread only.
#include "sal/app/TextInputDriver.h"

namespace qor::sal::app {

class CScriptedTextInput : public ITextInputBackend {
public:
    static constexpr int kMaxSteps = 64;
    static constexpr int kMaxCalls = 64;
    static constexpr int kMaxStepText = 64; // bytes of one typed text, terminator included

    // One call the driver made.
    struct TCall {
        enum EKind : int { eStart = 1, eStop = 2, eRect = 3 };
        EKind mKind = eStart;
        TTextInputRect mRect; // for eRect
    };
    // One step of the script.
    struct TStep {
        enum EKind : int { eText = 1, eBackspace = 2, eReturn = 3 };
        EKind mKind = eText;
        char mText[kMaxStepText] = {}; // for eText: UTF-8, as one text-input event
        bool mTaken = false;           // after Play: the field took it
    };

    void StartTextInput() override;
    void StopTextInput() override;
    void SetTextInputRect(const TTextInputRect& rect) override;

    // Adds a step to the script; false (nothing added) when the script is
    // full or the text does not fit into one step.
    [[nodiscard]] bool Type(const char* utf8);
    [[nodiscard]] bool Backspace();
    [[nodiscard]] bool Return();

    // Plays the steps not yet played, in order, each as one pump: the event
    // goes through `driver` into `view`, then the driver syncs. Returns how
    // many steps the field took.
    int Play(CGLView& view, CTextInputDriver& driver);

    int GetCallCount() const { return mCallCount; }
    const TCall& GetCall(int i) const { return mCalls[i]; } // 0 <= i < GetCallCount()
    int GetStepCount() const { return mStepCount; }
    const TStep& GetStep(int i) const { return mSteps[i]; } // 0 <= i < GetStepCount()
    bool IsStarted() const { return mStarted; }
    void ClearCalls() { mCallCount = 0; }

private:
    void Record(const TCall& call);
    [[nodiscard]] bool Add(const TStep& step);

    TCall mCalls[kMaxCalls];
    TStep mSteps[kMaxSteps];
    int mCallCount = 0;
    int mStepCount = 0;
    int mPlayed = 0;
    bool mStarted = false;
};

} // namespace qor::sal::app
