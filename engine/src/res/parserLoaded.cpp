// The text parser and writer over loaded resources: both go through a
// temporary editable tree (the binarizer lays one out as the binary loader
// lays out a file; the conversion from locks makes one from a node).

#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/parser.h"

namespace qor::res {

bool CTextParser::Load(vyn::IInputStream* stream, CRes& res, TTextError* error)
{
    EditRes temp;
    if (!Load(stream, temp, error)) return false;
    return temp.Binarize(res);
}

bool CTextParser::Save(vyn::IOutputStream* stream, const CResLock& lock)
{
    if (lock.IsEmpty() || !lock.GetRes()) return false;
    EditRes temp(lock);
    // A node the conversion cannot hold (not a dictionary or an array) and
    // a reference that became a copy have no text that reads back as the
    // same tree.
    if (temp.GetCellCount() == 0 || temp.mCopiedRefs != 0) return false;
    return Save(stream, temp.GetRoot());
}

} // namespace qor::res
