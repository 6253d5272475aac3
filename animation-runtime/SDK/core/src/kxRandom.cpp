/*
 * Hands every caller the same random generator, built on first use.
 */
#include "kxRandom.h"

namespace KX {

RandomGenerator& runtimeRandom()
{
    static RandomGenerator sGenerator;
    return sGenerator;
}

} // namespace KX
