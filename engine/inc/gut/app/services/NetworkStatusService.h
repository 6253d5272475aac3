#pragma once
// The network status service: owns the visibility of the two GUI controls
// reserved for network status messages, "NetworkStatus_Text" and the plate
// behind it, "NetworkStatus_Chapa". While showing, its update keeps both
// visible ("alpha" 1.0) for 4000 ms from the service's creation and then
// hides them ("alpha" 0.0) and stops showing. Print receives the text of
// community error notifications and shows nothing, so the controls are
// never shown by this program.
//
// Made and registered by the community test module; owned by the game
// application's registry. Main thread only.
#include "vyn/app/AppService.h"

namespace qor::vyn::time {
class CScheduler;
}
namespace qor::gui {
class CGuiSystem;
}

namespace qor {

class CNetworkStatusService : public CAppService<CNetworkStatusService> {
public:
    // Its scheduler process: periodic, 50 ms, priority 0x5000.
    static constexpr unsigned int kPeriod = 50;
    static constexpr unsigned int kPriority = 0x5000;
    static constexpr unsigned int kNoProcess = 0xFFFFFFFFu;
    // How long the controls stay visible from mStartTime.
    static constexpr int kDisplayMs = 4000;
    // The controls' "alpha" property.
    static constexpr unsigned int kAlphaProperty = 8;

    // Records the scheduler's frame clock (0 without one) as the start; keeps
    // the GUI system and the scheduler (neither owned); connects Update when
    // the scheduler is not null.
    CNetworkStatusService(gui::CGuiSystem* guiSystem, vyn::time::CScheduler* scheduler);
    // Disconnects the process; when showing, hides both controls.
    ~CNetworkStatusService() override;
    CNetworkStatusService(const CNetworkStatusService&) = delete;
    CNetworkStatusService& operator=(const CNetworkStatusService&) = delete;

    // "CNetworkStatusService".
    HStrNS GetName() const override;
    // Receives a community error notification's text; shows nothing.
    void Print(const char* text);
    // The process (see above): the span is measured on the scheduler's frame
    // clock.
    void Update(unsigned int elapsed, vyn::time::CScheduler& scheduler);

    unsigned int mStartTime = 0;
    gui::CGuiSystem* mGuiSystem = nullptr;
    bool mShowing = false;
    unsigned int mProcess = kNoProcess;
    vyn::time::CScheduler* mScheduler = nullptr;

private:
    void SetAlpha(float alpha);
};

} // namespace qor
