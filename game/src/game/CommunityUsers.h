#pragma once
// What the screens ask of the communities: the community types there are
// and the user logged in to one of them. The community controller answers
// it; a screen given none shows every player as not logged in.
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

} // namespace qor
