// The community module's readers of outside text (gut/social/CommunityConfig.h).
#include "gut/social/CommunityConfig.h"

#include <cstring>

#include "sal/libc/stringOps.h"

namespace qor::gut {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Only id and string nodes are read as names. Another type, or a node that yields no text, gives a
// default-constructed name, so the caller gets no error to handle.
HStr ReadName(const res::CResLock& node)
{
    const res::EType type = node.GetType();
    if (type != res::eId && type != res::eString) return HStr();
    const char* text = node.AsChar(nullptr);
    return text ? HStr(text) : HStr();
}

std::int32_t ReadPort(const res::CResLock& node)
{
    // A number node of count > 0 is an array: not a port.
    if (node.GetCount() != 0) return -1;
    if (node.GetType() == res::eInt) {
        // The fallback -1 lies outside the port range, so a failed read ends in the same refusal
        // as an out-of-range number.
        const int value = node.AsInt(-1);
        return value >= 0 && value <= 65535 ? value : -1;
    }
    if (node.GetType() == res::eUnsigned) {
        // This fallback is above 65535, so a failed read is refused by the range test here too.
        const std::uint32_t value = node.AsUnsigned(0xFFFFFFFFu);
        return value <= 65535u ? static_cast<std::int32_t>(value) : -1;
    }
    return -1;
}

} // namespace

// Appends to out without clearing it. An element that is no dictionary still gets an entry with
// default fields, so mConfigIndex stays the element's position in the list.
void ReadCommunityConfig(const res::CResLock& root, dtl::vector<TCommunityConfigEntry>* out)
{
    if (!out) return;
    const res::CResLock list = root(HStr("Community"));
    if (list.GetType() != res::eArray) return;
    const std::uint32_t count = list.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = list.ArrayVal(i);
        TCommunityConfigEntry entry;
        entry.mConfigIndex = static_cast<std::int32_t>(i);
        if (element.GetType() == res::eDict) {
            entry.mType = ReadName(element(HStr("type")));
            entry.mServerIp = ReadName(element(HStr("serverip")));
            entry.mServerPort = ReadPort(element(HStr("serverport")));
        }
        if (!out->push_back(entry)) return;
    }
}

// "10;20;" gives two values, but "10;;20" gives three, because an empty piece before a separator
// is converted too. Null text succeeds with no values. Pieces go to a local list first, so an
// overlong piece returns false with values untouched.
bool ParseScoreValues(const char* text, dtl::vector<long long>* values)
{
    if (!values) return false;
    if (!text) text = "";
    dtl::vector<long long> parsed;
    char piece[kScoreValuePieceMax + 1];
    const char* start = text;
    for (;;) {
        const char* end = std::strchr(start, ';');
        const std::size_t length = end ? static_cast<std::size_t>(end - start) : std::strlen(start);
        // The piece after the last ";" counts only when it is not empty.
        if (!end && length == 0) break;
        // Checked before the copy, which needs one more byte in piece for the terminator.
        if (length > kScoreValuePieceMax) return false;
        std::memcpy(piece, start, length);
        piece[length] = '\0';
        if (!parsed.push_back(sal::StrToInt64(piece))) return false;
        if (!end) break;
        start = end + 1;
    }
    for (unsigned i = 0; i < parsed.size(); ++i)
        if (!values->push_back(parsed[i])) return false;
    return true;
}

} // namespace qor::gut
