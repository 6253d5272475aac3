// The network status service: the visibility of the network status controls.
#include "gut/app/services/NetworkStatusService.h"

#include "gut/app/services/GuiControlSeam.h"
#include "vyn/time/CScheduler.h"
#include "vyn/time/clock.h"

namespace qor {

namespace {

const char* const kTextControl = "NetworkStatus_Text";
const char* const kPlateControl = "NetworkStatus_Chapa";

unsigned int Now() { return static_cast<unsigned int>(vyn::time::GetCurrentMili()); }

} // namespace

CNetworkStatusService::CNetworkStatusService(gui::CGuiSystem* guiSystem, vyn::time::CScheduler* scheduler)
    : mStartTime(Now()), mGuiSystem(guiSystem), mScheduler(scheduler)
{
    if (mScheduler)
        mProcess = mScheduler->Connect(vyn::time::CScheduler::TDelegate(this, &CNetworkStatusService::Update),
                                       vyn::time::CScheduler::eFixedStep, kPeriod, kPriority);
}

CNetworkStatusService::~CNetworkStatusService()
{
    if (mScheduler && mProcess != kNoProcess)
        mScheduler->Disconnect(mProcess);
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
    if (gui::CFoundControl* text = gui::FindControl(mGuiSystem, HStrNS(kTextControl)))
        text->SetPropertyTReal(kAlphaProperty, alpha, false);
    if (gui::CFoundControl* plate = gui::FindControl(mGuiSystem, HStrNS(kPlateControl)))
        plate->SetPropertyTReal(kAlphaProperty, alpha, false);
}

void CNetworkStatusService::Update(unsigned int, vyn::time::CScheduler&)
{
    if (!mShowing || !mGuiSystem)
        return;
    gui::CFoundControl* plate = gui::FindControl(mGuiSystem, HStrNS(kPlateControl));
    gui::CFoundControl* text = gui::FindControl(mGuiSystem, HStrNS(kTextControl));
    if (!text)
        return;
    // Modulo 2^32, so a clock that wrapped still gives the right span.
    const int elapsed = static_cast<int>(Now() - mStartTime);
    const bool visible = elapsed <= kDisplayMs;
    const float alpha = visible ? 1.0f : 0.0f;
    text->SetPropertyTReal(kAlphaProperty, alpha, false);
    if (plate)
        plate->SetPropertyTReal(kAlphaProperty, alpha, false);
    if (!visible)
        mShowing = false;
}

} // namespace qor
