#pragma once
// The game modes' view of the running program: the "WaveChooser" of the
// screen shown, the customiser's teams and the save of "settings.dat".
#include "game/GameModesPlay.h"

namespace qor {
class CGameApp;
class CZFCustomizer;
} // namespace qor

namespace qorhockey {

class CAppGameModesHost final : public qor::IGameModesHost {
public:
    // `customizer`: the team database (null: no teams). Neither is owned.
    CAppGameModesHost(qor::CGameApp& app, const qor::CZFCustomizer* customizer) : mApp(app), mCustomizer(customizer) {}
    // The centred option of the shown "WaveChooser" when it is a slider
    // chooser; false (the modes keep their own challenge) otherwise.
    [[nodiscard]] bool GetWaveChooserOption(std::uint32_t& option) const override;
    [[nodiscard]] std::uint32_t GetNumTeams() const override;
    [[nodiscard]] bool SaveGameData() override;

private:
    qor::CGameApp& mApp;
    const qor::CZFCustomizer* mCustomizer;
};

} // namespace qorhockey
