/*
 * Runs a visit as a small state machine that moves at most one step per update, from signing in to
 * the post and the closing action. MakePost turns the current mode's result into texts, and the
 * post step joins them with the stored links and hands them to the social library. OnEnter puts
 * the machine back to its first step, while the links stay from visit to visit.
 */
#include "game/menus/ZFFacebookModule.h"

#include <cstdio>

#include "game/GameModeIds.h"
#include "game/ZFGameModes.h"

namespace qor {

IGameModule::HStrNS CZFFacebookModule::GetName() const { return HStrNS("FacebookModule"); }

// A null becomes the empty string, because assigning a null pointer to a std::string is undefined.
void CZFFacebookModule::SetStoreLinks(const char* link, const char* picture)
{
    mStoreLink = link ? link : "";
    mStorePicture = picture ? picture : "";
}

const char* CZFFacebookModule::DeviceText(std::int32_t platform)
{
    // The higher bound has to be tested first: 9 also passes the test for 5 and would come out as
    // "iPhone".
    if (platform >= 9) return "iPad";
    if (platform >= 5) return "iPhone";
    return "iPod Touch";
}

CZFFacebookModule::TPostTexts CZFFacebookModule::MakePost() const
{
    // These texts stay when there are no game modes or the mode is none of the three; the level 2
    // then gives 3 - 2 = 1 star.
    char mode[50] = "[unknown mode]";
    char score[50] = "[unknown score]";
    std::uint32_t skate = 2;
    if (const CZFGameModes* modes = mHost.GetGameModes()) {
        switch (static_cast<EGameMode>(modes->GetCurrentMode())) {
        case EGameMode::Challenge:
            // Challenges are counted from 0 but shown from 1, so index 0 reads "Challenge 1".
            std::snprintf(mode, sizeof mode, "Challenge %u", modes->mChallenge.mCurrentChallenge + 1u);
            std::snprintf(score, sizeof score, "%u points", modes->mChallenge.mAccumulatedScore);
            skate = modes->GetChallengeTopSkate(modes->mChallenge.mCurrentChallenge);
            break;
        case EGameMode::TimeAttack:
            std::snprintf(mode, sizeof mode, "Challenge %u (Time Attack)", modes->mTimeAttack.mCurrentChallenge + 1u);
            // The stored time is divided by 1000 first, so 83500 is converted as 83.5.
            std::snprintf(score, sizeof score, "%s",
                          CZFGameModes::ConvertTimeToStrId(modes->mTimeAttack.mAccumulatedTime / 1000.0f).c_str());
            skate = modes->GetTimeAttackTopSkate(modes->mTimeAttack.mCurrentChallenge);
            break;
        case EGameMode::Endurance:
            std::snprintf(mode, sizeof mode, "Endurance");
            std::snprintf(score, sizeof score, "%u points", modes->mEndurance.mAccumulatedScore);
            skate = modes->GetEnduranceTopSkate();
            break;
        default: break;
        }
    }
    char name[100];
    std::snprintf(name, sizeof name, "I'm a fan of Brevinar on %s", DeviceText(mDevice->GetPlatform()));
    char caption[200];
    // The longest caption fits: 39 characters of fixed text and star digit plus at most 49 each
    // for score and mode make 137 of the 199 available.
    std::snprintf(caption, sizeof caption, "I just got a score of %s in %s - %d/3 Stars!", score, mode, StarsOf(skate));
    return TPostTexts{name, caption};
}

void CZFFacebookModule::Update(const TStepRecord&)
{
    switch (mStep) {
    case EStep::SignIn:
        // Sign-in is requested at most once a visit; the next step only polls for its completion.
        if (!mSocial->IsSignedIn()) mSocial->SignIn();
        mStep = EStep::WaitSignIn;
        break;
    case EStep::WaitSignIn:
        if (mSocial->IsSignedIn()) mStep = EStep::Post;
        break;
    case EStep::Post: {
        // Kept in a named local so that the strings behind the c_str() pointers live until Post
        // has returned.
        const TPostTexts texts = MakePost();
        TSocialPost post;
        post.mName = texts.mName.c_str();
        post.mLink = mStoreLink.c_str();
        post.mCaption = texts.mCaption.c_str();
        post.mPicture = mStorePicture.c_str();
        post.mPictureLink = mStoreLink.c_str();
        // Whether the dialog opened or not, the visit goes on: the player
        // is never told the post went out, only the screen moves on.
        (void)mSocial->Post(post);
        mStep = EStep::Posted;
        break;
    }
    // An idle step: a post made in update n raises "PUBLISHED" in update n + 2.
    case EStep::Posted: mStep = EStep::Published; break;
    case EStep::Published:
        // Once a visit: the state that names this module leads on from it.
        if (!mPublished) mHost.RaiseAction(HStrNS("PUBLISHED"));
        mPublished = true;
        break;
    }
}

} // namespace qor
