#pragma once
// A configuration document from its text, as the program reads its own.
#include <cstring>

#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qortest {

inline bool LoadConfigText(const char* text, qor::res::CUnmanagedRes& doc)
{
    qor::res::EditRes edit;
    qor::vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
    return qor::res::CTextParser::Load(&in, edit) && edit.Binarize(doc);
}

} // namespace qortest
