// The game-utilities module root.
#include "gut/gutRoot.h"

namespace qor {

bool Init_Gut()
{
    (void)DefaultBindingAPI(true);
    return true;
}

void End_Gut() { (void)DefaultBindingAPI(false); }

} // namespace qor
