#pragma once
// The social library as the front-end screens ask it: the cross-sell count,
// the social network's sign-in and the publish dialog. CSocialLibrary
// answers from the library's process-wide state (SocialLib.h,
// SocialNetwork.h); tests give the screens a fake.
#include <cstdint>

namespace qor {

// What a post carries, in the order the publish dialog takes it.
struct TSocialPost {
    const char* mName = "";
    const char* mLink = "";
    const char* mCaption = "";
    const char* mDescription = "";
    const char* mPicture = "";
    const char* mPictureLink = "";
};

class ISocialLibrary {
public:
    virtual ~ISocialLibrary() = default;
    // New cross-sell items to show; 0 when none are known.
    [[nodiscard]] virtual std::int32_t GetNewCrossSellCount() const = 0;
    // Whether a player is signed in to the social network.
    [[nodiscard]] virtual bool IsSignedIn() const = 0;
    // Starts signing in; IsSignedIn says when it has completed.
    virtual void SignIn() = 0;
    // Opens the publish dialog with `post` (the texts are copied); false
    // when no dialog was opened.
    [[nodiscard]] virtual bool Post(const TSocialPost& post) = 0;
};

class CSocialLibrary final : public ISocialLibrary {
public:
    [[nodiscard]] std::int32_t GetNewCrossSellCount() const override;
    [[nodiscard]] bool IsSignedIn() const override;
    void SignIn() override;
    [[nodiscard]] bool Post(const TSocialPost& post) override;
};

// The one the screens use when they are given none.
ISocialLibrary& GetSocialLibrary();

} // namespace qor
