// Own addresses, subnets, local-first order and address list texts.
#include "vyn/net/msg/vynNetAddressNames.h"

#include "sal/libc/stringOps.h"
#include "sal/net/salNet.h"

namespace qor {

namespace {

using Name = vyn::HashString<vyn::CHStrMgrNS>;

// Length of text up to and including its third ".", or 0 when it has fewer.
std::int32_t SubnetPrefix(const char* text)
{
    int dots = 0;
    // For "a.b.c.d" the third dot is at index 5 and the result is 6. Keeping that dot in the
    // prefix stops "a.b.1." from matching "a.b.12.".
    for (std::int32_t i = 0; text[i]; ++i)
        if (text[i] == '.' && ++dots == 3) return i + 1;
    return 0;
}

bool IsLocal(const char* name, const vynNetAddressNameList& own)
{
    const std::int32_t prefix = SubnetPrefix(name);
    for (const Name& mine : own) {
        if (sal::StrCaseCompare(name, mine.c_str()) == 0) return true;
        // Without the test for a positive prefix, a name with fewer than three dots would be
        // compared over zero characters and match any address.
        if (prefix > 0 && sal::StrCompare(name, mine.c_str(), prefix) == 0) return true;
    }
    return false;
}

// Stricter than IsLocal: the whole name must match, apart from case; a shared subnet does not
// count.
bool IsOwn(const char* name, const vynNetAddressNameList& own)
{
    for (const Name& mine : own)
        if (sal::StrCaseCompare(name, mine.c_str()) == 0) return true;
    return false;
}

} // namespace

bool vynNetGetMyHostName(char* buffer, std::int32_t size) { return salNetGetMyHostName(buffer, size); }

bool vynNetGetMyAddressNameList(char* buffer, std::int32_t size) { return salNetGetMyAddressNameList(buffer, size); }

bool vynNetGetMyAddressName(char* buffer, std::int32_t size) { return salNetGetMyAddressName(buffer, size); }

bool vynNetGetMySocketAddress(vynNetSocketAddress* address, std::uint16_t port)
{
    if (!address) return false;
    // The port is stored even when the name lookup fails; the name is then left empty.
    address->mPort = port;
    if (vynNetGetMyAddressName(address->mName, vynNetSocketAddress::kNameSize)) return true;
    address->mName[0] = 0;
    return false;
}

bool vynNetSameSubRed(const char* a, const char* b)
{
    if (!a || !b) return false;
    // The prefix is taken from a alone. A shorter b differs within it, and host names with fewer
    // than three dots never share a subnet, not even with themselves.
    const std::int32_t prefix = SubnetPrefix(a);
    return prefix > 0 && sal::StrCompare(a, b, prefix) == 0;
}

// Moves the names local to this machine to the front, keeping the order within both groups. True
// means that the list holds one of the machine's own addresses; false covers both its absence and
// a failure.
bool vynNetShortAddressNameListByLocalFirst(vynNetAddressNameList* list)
{
    if (!list) return false;
    char text[kNetAddressListTextSize];
    vynNetAddressNameList own;
    if (!vynNetGetMyAddressNameList(text, sizeof text) || !vynNetFillAddressNameList(&own, text)) return false;

    vynNetAddressNameList local, other;
    bool exact = false;
    for (const Name& name : *list) {
        const bool isLocal = IsLocal(name.c_str(), own);
        exact = exact || IsOwn(name.c_str(), own);
        if (!(isLocal ? local : other).push_back(name)) return false; // out of memory: the list stays as it was
    }
    // The result is completed in local before *list is assigned, so running out of memory here
    // also leaves the caller's order alone.
    for (const Name& name : other)
        if (!local.push_back(name)) return false;
    *list = local;
    return exact;
}

bool vynNetFillAddressNameList(char* buffer, std::int32_t size, const vynNetAddressNameList* list)
{
    if (!buffer || size < 1 || !list) return false;
    buffer[0] = 0;
    std::int32_t at = 0;
    bool all = true;
    for (const Name& name : *list) {
        const std::int32_t length = static_cast<std::int32_t>(sal::StrLength(name.c_str()));
        const std::int32_t separator = at > 0 ? 1 : 0;
        // Room is needed for the separator, the name and the final zero. A name that does not fit
        // is left out whole and later ones are still tried: with size 8, "abc", "defgh" and "xy"
        // give "abc;xy" and false.
        if (at + separator + length + 1 > size) {
            all = false;
            continue;
        }
        if (separator) buffer[at++] = ';';
        for (std::int32_t i = 0; i < length; ++i) buffer[at++] = name.c_str()[i];
        buffer[at] = 0;
    }
    return all;
}

bool vynNetFillAddressNameList(vynNetAddressNameList* list, const char* text)
{
    if (!list) return false;
    list->clear();
    if (!text) return true;
    std::int32_t length = 0;
    // The length is checked before any name is added, so a text that is too long leaves the list
    // empty, not half filled.
    while (text[length]) {
        if (++length >= kNetAddressListTextSize) return false;
    }
    const char* piece = text;
    for (const char* p = text;; ++p) {
        // At the end of the text a name is added only if characters remain: "a;b" and "a;b;" both
        // give two names.
        if (*p == ';' || (*p == 0 && p > piece)) {
            if (!list->push_back(Name(piece, static_cast<unsigned int>(p - piece)))) {
                list->clear();
                return false;
            }
            piece = p + 1;
        }
        if (*p == 0) break;
    }
    return true;
}

} // namespace qor
