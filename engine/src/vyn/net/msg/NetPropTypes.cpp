// Property types of the net id and of the vector of net ids.
#include "vyn/net/msg/NetPropTypes.h"

#include "sal/libc/stringOps.h"

QOR_PROP_TYPE_INSTANTIATE(::qor::vynNetInt64);
QOR_PROP_TYPE_INSTANTIATE(::qor::dtl::vector<::qor::vynNetInt64>);

namespace qor {

void TPropVecElemText<vynNetInt64>::Write(char* scratch, unsigned int size, const vynNetInt64& element)
{
    // The id's text is never longer than kMaxText, so the blank always fits
    // in an element area.
    char text[vynNetInt64::kMaxText + 1];
    element.ToStr(text, sizeof text);
    sal::SPrintf(scratch, size, "%s ", text);
}

} // namespace qor
