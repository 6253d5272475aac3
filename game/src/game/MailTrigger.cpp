// "ChallengeMailTrigger": a mail of the player's last result, composed by
// the platform's contacts library.
#include <cstdio>

#include "game/GameTriggers.h"
#include "game/PlatformLibs.h"
#include "game/TriggerSupport.h"

namespace qor::triggers {

namespace {

// Each of the three values is at most 49 characters; the body at most 999.
constexpr std::size_t kValueSize = 50;
constexpr std::size_t kBodySize = 1000;

// A lower number is the better skate: 0 earns three stars, 2 earns one, and anything above 2 earns
// none.
std::int32_t StarsOf(std::uint32_t skate)
{
    switch (skate) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

// The order of the tests matters: 9 and up is caught first, which leaves 5 to 8 for the second
// test. Everything below 5, negative numbers included, falls through to the last name.
const char* DeviceName(std::int32_t platform)
{
    if (platform > 8) return "iPad";
    if (platform >= 5) return "iPhone";
    return "iPod Touch";
}

} // namespace

// Gathers a mode name, a score and a star count, formats them into an HTML body and hands that to
// the platform's composer. Without a host it ends silently; where mail cannot be composed it
// raises NOMAILACCOUNT instead.
void ChallengeMailTrigger()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    IPlatformLibs& platform = host->GetPlatform();
    if (!platform.IsComposeMailSupported() || !platform.CanComposeMail()) {
        host->RaiseAction("NOMAILACCOUNT");
        return;
    }
    // These placeholders and the single star stay in the mail when there are no game modes or the
    // mode is the wave test.
    char name[kValueSize] = "[unknown mode]";
    char score[kValueSize] = "[unknown score]";
    std::int32_t stars = 1;
    if (const CZFGameModes* modes = host->GetGameModes()) {
        // Challenges count from zero here and from one in the text, so challenge 0 reads
        // "Challenge 1".
        const std::uint32_t challenge = modes->GetModeCurrentChallenge(CurrentMode(*modes));
        switch (CurrentMode(*modes)) {
        case EGameMode::Challenge:
            std::snprintf(name, sizeof name, "Challenge %u", challenge + 1);
            std::snprintf(score, sizeof score, "%u", modes->GetAccumulatedScore(ToNumber(EGameMode::Challenge)));
            stars = StarsOf(modes->GetChallengeTopSkate(challenge));
            break;
        case EGameMode::TimeAttack:
            std::snprintf(name, sizeof name, "Challenge %u (Time Attack)", challenge + 1);
            // The stored time is divided by 1000 before it is turned into text: 83500 is passed as
            // 83.5. The temporary string lives until the end of this statement, so its characters
            // stay valid while snprintf copies them.
            std::snprintf(
                score, sizeof score, "%s",
                CZFGameModes::ConvertTimeToStrId(static_cast<float>(modes->GetAccumulatedTime()) / 1000.0f).c_str());
            stars = StarsOf(modes->GetTimeAttackTopSkate(challenge));
            break;
        case EGameMode::Endurance:
            std::snprintf(name, sizeof name, "Endurance");
            std::snprintf(score, sizeof score, "%u", modes->GetAccumulatedScore(ToNumber(EGameMode::Endurance)));
            stars = StarsOf(modes->GetEnduranceTopSkate());
            break;
        case EGameMode::WaveTest: break;
        }
    }
    const char* store = host->GetStoreAddress();
    const char* picture = host->GetMailPictureAddress();
    char body[kBodySize];
    // The arguments must follow the order of the placeholders: score, stars, name, device, then
    // the store address twice, for the word link and the picture link, and the picture last. Null
    // addresses become empty text because %s must not be given null.
    std::snprintf(body, sizeof body,
                  "<html><body bgcolor=\"#FFFFFF\">"
                  "<p>I've just achieved an impressive %s and %d out of 3 stars in %s of Brevinar Hockey on %s! "
                  "How's that for some serious skill?!</p>"
                  "<p>If you don't have Brevinar installed already... DOWNLOAD IT NOW! It's ridiculously "
                  "ADDICTIVE.</p>"
                  "<p>You can get Brevinar on the App Store <a href=\"%s\">HERE</a>:</p>"
                  "<p><a href=\"%s\"><img src=\"%s\"></a></p>"
                  "<p>And - keep Brevinar installed for new content and updates!</p>"
                  "</body></html>",
                  score, stars, name, DeviceName(platform.GetPlatform()), store ? store : "", store ? store : "",
                  picture ? picture : "");
    platform.TriggerComposeMail("Try and beat this!", body, true);
}

} // namespace qor::triggers
