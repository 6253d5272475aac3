// libFuzzer target: the text resource parser over arbitrary bytes. A text is
// either read into an editable tree or refused; whatever is read and can be
// written must read back and write again as the same text.
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    res::EditRes tree;
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    res::TTextError error;
    if (!res::CTextParser::Load(&in, tree, &error)) {
        // A refusal always says where and why.
        if (!error.mReason || error.mLine == 0) std::abort();
        return 0;
    }

    vyn::CDynamicMemOutputStream first(256);
    if (!res::CTextParser::Save(&first, tree.GetRoot())) return 0; // e.g. a reference that names nothing

    res::EditRes again;
    vyn::CMemInputStream back(first.mData, first.mSize);
    if (!res::CTextParser::Load(&back, again, nullptr)) std::abort();
    vyn::CDynamicMemOutputStream second(256);
    if (!res::CTextParser::Save(&second, again.GetRoot())) std::abort();
    if (first.mSize != second.mSize || std::memcmp(first.mData, second.mData, first.mSize) != 0) std::abort();
    return 0;
}
