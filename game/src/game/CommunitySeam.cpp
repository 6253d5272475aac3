// Stand-in for the community module: nothing is registered, so the game
// never reports a logged-in player.
#include "game/CommunitySeam.h"

namespace qor {

ICommunityUsers* RegisteredCommunityUsers() { return nullptr; }

} // namespace qor
