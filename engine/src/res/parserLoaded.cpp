// The text parser into a loaded resource: through a temporary editable tree
// that the binarizer lays out as the binary loader lays out a file.

#include "res/EditRes.h"
#include "res/parser.h"

namespace qor::res {

bool CTextParser::Load(vyn::IInputStream* stream, CRes& res, TTextError* error)
{
    EditRes temp;
    if (!Load(stream, temp, error)) return false;
    return temp.Binarize(res);
}

} // namespace qor::res
