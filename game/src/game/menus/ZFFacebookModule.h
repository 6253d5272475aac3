#pragma once
// The social-network posting module ("FacebookModule"): while enabled it
// signs in through the social library when needed, opens the library's
// publish dialog with the current game mode's result (mode, score, stars
// and the device), and one update later raises "PUBLISHED" once, for the
// state that names the module to lead on. It draws no sound and touches no
// control. It waits in its sign-in step until the library's sign-in
// completes.
#include <cstdint>
#include <string>

#include "game/menus/MenuFrame.h"
#include "SocialLib/SocialLibrary.h"
#include "SysInfoLib/DeviceInfo.h"

namespace qor {

class CZFFacebookModule final : public CZFMenuModule<CZFFacebookModule> {
public:
    // The steps of a visit, one an update.
    enum class EStep : std::uint32_t { SignIn = 0, WaitSignIn, Post, Posted, Published };

    // `social` and `device` (null: the libraries) are not owned and outlive
    // the module.
    CZFFacebookModule(IMenuHost& host, ISocialLibrary* social = nullptr, const IDeviceInfo* device = nullptr)
        : CZFMenuModule(host), mSocial(social ? social : &GetSocialLibrary()),
          mDevice(device ? device : &GetDeviceInfo())
    {}

    void OnEnter() override
    {
        mStep = EStep::SignIn;
        mPublished = false;
    }
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    // The game's store page and picture the post links to (empty: none).
    void SetStoreLinks(const char* link, const char* picture);

    // The post of the current game mode's result: name, caption and the
    // links; the description is empty.
    struct TPostTexts {
        std::string mName;
        std::string mCaption;
    };
    [[nodiscard]] TPostTexts MakePost() const;
    [[nodiscard]] EStep GetStep() const { return mStep; }
    // Stars of a skate level: 0 three, 1 two, 2 one, any other none.
    [[nodiscard]] static int StarsOf(std::uint32_t skate) { return skate <= 2 ? 3 - static_cast<int>(skate) : 0; }
    // "iPad" from 9, "iPhone" from 5, else "iPod Touch".
    [[nodiscard]] static const char* DeviceText(std::int32_t platform);

private:
    ISocialLibrary* mSocial;
    const IDeviceInfo* mDevice;
    std::string mStoreLink;
    std::string mStorePicture;
    EStep mStep = EStep::SignIn;
    bool mPublished = false;
};

} // namespace qor
