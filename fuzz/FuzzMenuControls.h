#pragma once
// For the front-end screen targets: controls made once by the control
// factory with the stock and the game's widgets (a sound service without a
// device and settings for them to use), found by name with letter case
// ignored, as the GUI finds them. No graphics.
#include <map>
#include <memory>
#include <string>

#include "FuzzDoc.h"
#include "game/GameModesPlay.h"
#include "game/menus/MenuHost.h"
#include "gui/GameWidgets.h"
#include "gui/base/CControl.h"
#include "gui/base/ControlFactory.h"
#include "gui/game/Settings.h"
#include "gui/widgets/StockWidgets.h"
#include "res/CResLock.h"
#include "sound/SoundManager.h"

namespace qorfuzz {

class CMenuControls {
public:
    using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
    // One control: its type, its name and more of its layout element.
    struct TRow {
        const char* mType;
        const char* mName;
        const char* mMore;
    };

    template <std::size_t N> explicit CMenuControls(const TRow (&rows)[N])
    {
        mServices.mSound = &mSound;
        mServices.mSettings = &mSettings;
        (void)qor::gui::RegisterStockWidgets(mFactory);
        (void)qor::gui::RegisterGameWidgets(mFactory, &mServices);
        for (const TRow& row : rows) {
            const std::string text =
                std::string("{ .type ") + row.mType + " .name " + row.mName + " " + row.mMore + " }";
            CRawDoc doc;
            if (!LoadTextOrBinary(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), doc)) continue;
            qor::gui::CControl* made =
                qor::gui::CControl::Create(qor::res::CResLock(&doc), nullptr, nullptr, nullptr, nullptr, &mFactory);
            if (made) mControls[Lower(row.mName)].reset(made);
        }
    }
    qor::gui::CControl* Find(const HStrNS& name) const
    {
        auto it = mControls.find(Lower(name.c_str()));
        return it == mControls.end() ? nullptr : it->second.get();
    }
    qor::gui::CSettings* GetSettings() const { return const_cast<qor::gui::CSettings*>(&mSettings); }

private:
    static std::string Lower(std::string key)
    {
        for (char& ch : key) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        return key;
    }

    qor::gui::CSettings mSettings{HStrNS("Settings")};
    qor::CSoundManager mSound;
    qor::gui::TGameWidgetServices mServices;
    qor::gui::CControlFactory mFactory;
    std::map<std::string, std::unique_ptr<qor::gui::CControl>> mControls;
};

// A menu host that answers no more than the state it names: no sound, no
// resources, every text its own key. A target adds where its controls,
// settings and game modes are.
class CQuietMenuHost : public qor::IMenuHost {
public:
    qor::res::CResManager* GetResources() const override { return nullptr; }
    void PlaySound(const HStrNS&, float) override {}
    void PlayInGameSound(unsigned int, float) override {}
    void SetMainVolume(float) override {}
    HStrNS GetCurrentStateName() const override { return HStrNS(mState); }
    void RaiseAction(const HStrNS&) override {}
    void SetState(const HStrNS&) override {}
    const char* Translate(const char* key) override { return key; }
    int Draw() override { return 0; }

    const char* mState = "";
};

// The game modes' host: a number of teams, nothing saved.
class CTeams final : public qor::IGameModesHost {
public:
    bool GetWaveChooserOption(std::uint32_t&) const override { return false; }
    std::uint32_t GetNumTeams() const override { return mTeams; }
    bool SaveGameData() override { return false; }
    std::uint32_t mTeams = 8;
};

} // namespace qorfuzz
