/*
 * Fills the reciprocal square root table and then reports success.
 */
#include "numeric/init.h"

#include "numeric/sqrt.h"

namespace qor::numeric {

bool init_tables()
{
    ReciprocalSquareRoot30_Init();
    return true;
}

} // namespace qor::numeric
