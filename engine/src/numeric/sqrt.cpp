#include "numeric/sqrt.h"

#include <cmath>

namespace qor::numeric {

unsigned int mRSqrt[kRSqrtEntries];
bool mRSqrtInit = false;

void ReciprocalSquareRoot30_Init()
{
    mRSqrt[0] = 0x40000000u;
    mRSqrt[1] = 0x40000000u;
    for (unsigned int i = 2; i < kRSqrtEntries; ++i) {
        // The root is taken in single precision, then scaled in double: the
        // table's values depend on both steps.
        const float r = 1.0f / std::sqrt(static_cast<float>(i));
        const double scaled = static_cast<double>(r) * 1024.0 * 1024.0 * 1024.0;
        mRSqrt[i] = static_cast<unsigned int>(scaled);
    }
    mRSqrtInit = true;
}

} // namespace qor::numeric
