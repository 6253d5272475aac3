#pragma once
// What the customiser asks of the community module: the community types it
// serves and the user logged in to one of them. The game has no community
// module yet, so the stand-in below answers that none is registered, and
// every question about a logged-in player answers "not available". The
// module that serves these replaces the stand-in.
#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor {

class ICommunityUsers {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    virtual ~ICommunityUsers() = default;
    // The community type names, in the module's order ("GCenter", ...).
    [[nodiscard]] virtual std::uint32_t GetCommunityCount() const = 0;
    [[nodiscard]] virtual HStrNS GetCommunityType(std::uint32_t index) const = 0;
    // The nick of the user logged in to community `index`; false, `nick`
    // untouched, when no user is bound there.
    [[nodiscard]] virtual bool GetMyUserNick(std::uint32_t index, HStrNS& nick) const = 0;
};

// The registered community module; null while the game has none.
[[nodiscard]] ICommunityUsers* RegisteredCommunityUsers();

} // namespace qor
