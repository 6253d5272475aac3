// libFuzzer target: the social network's graph answers of each kind: bounded
// friend lists whose ids are all safe to name a file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "SocialLib/FacebookAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qor::social;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (EFBAnswer kind : {EFBAnswer::eFriends, EFBAnswer::eDetails, EFBAnswer::ePhoto}) {
        TFBParsed parsed;
        if (!ParseFacebookAnswer(kind, text, parsed)) continue;
        if (parsed.mFriends.size() > kMaxFriends) std::abort();
        for (const auto& f : parsed.mFriends)
            if (!f.mId || !IsValidFacebookId(*f.mId)) std::abort();
    }
    std::string token;
    long long expires = 0;
    (void)ReadLoginRedirect(text, token, expires);
    return 0;
}
