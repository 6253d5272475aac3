// The network status service: the visibility of the network status controls.
#include "gut/app/services/NetworkStatusService.h"

#include "gui/base/CControl.h"
#include "gui/base/GuiSystem.h"
#include "vyn/time/CScheduler.h"

namespace qor {

namespace {

const char* const kTextControl = "NetworkStatus_Text";
const char* const kPlateControl = "NetworkStatus_Chapa";

gui::CControl* Find(const gui::CGuiSystem* system, const char* name)
{
    return system ? system->FindControl(CNetworkStatusService::HStrNS(name)) : nullptr;
}

// Shown or hidden at once: a fade would leave the message half visible when
// the service goes away.
void SetAlphaOf(gui::CControl* control, float alpha)
{
    if (control) control->SetPropertyTReal(CNetworkStatusService::kAlphaProperty, alpha, true);
}

} // namespace

CNetworkStatusService::CNetworkStatusService(gui::CGuiSystem* guiSystem, vyn::time::CScheduler* scheduler)
    // The scheduler's frame clock: the service counts in frame time and
    // never reads the clock itself.
    : mStartTime(scheduler ? scheduler->GetClockReading() : 0), mGuiSystem(guiSystem), mScheduler(scheduler)
{
    if (mScheduler)
        mProcess = mScheduler->Connect(dtl::bind_method<&CNetworkStatusService::Update>(this),
                                       vyn::time::CScheduler::eFixedStep, kPeriod, kPriority);
}

CNetworkStatusService::~CNetworkStatusService()
{
    if (mScheduler && mProcess != kNoProcess) mScheduler->Disconnect(mProcess);
    mProcess = kNoProcess;
    if (mShowing) {
        SetAlpha(0.0f);
        mShowing = false;
    }
    mGuiSystem = nullptr;
}

CNetworkStatusService::HStrNS CNetworkStatusService::GetName() const { return HStrNS("CNetworkStatusService"); }

void CNetworkStatusService::Print(const char*) {}

void CNetworkStatusService::SetAlpha(float alpha)
{
    SetAlphaOf(Find(mGuiSystem, kTextControl), alpha);
    SetAlphaOf(Find(mGuiSystem, kPlateControl), alpha);
}

void CNetworkStatusService::Update(unsigned int, vyn::time::CScheduler& scheduler)
{
    if (!mShowing || !mGuiSystem) return;
    gui::CControl* plate = Find(mGuiSystem, kPlateControl);
    gui::CControl* text = Find(mGuiSystem, kTextControl);
    if (!text) return;
    // Modulo 2^32, so a clock that wrapped still gives the right span.
    const int elapsed = static_cast<int>(scheduler.GetClockReading() - mStartTime);
    const bool visible = elapsed <= kDisplayMs;
    const float alpha = visible ? 1.0f : 0.0f;
    SetAlphaOf(text, alpha);
    SetAlphaOf(plate, alpha);
    if (!visible) mShowing = false;
}

} // namespace qor
