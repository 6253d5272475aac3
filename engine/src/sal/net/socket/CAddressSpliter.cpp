// Cutting a list text into host names.
#include "sal/net/socket/CAddressSpliter.h"

namespace qor::sal {

// Appends one entry for each name between semicolons, so "a;b" gives two and "a;;b" gives an empty
// one in the middle, while a closing semicolon adds none. Null or empty text still yields a single
// empty name, and a failed append ends the cut with false.
bool CAddressSpliter::Init(const char* text, bool localFirst)
{
    using Name = vyn::HashString<vyn::CHStrMgrNS>;
    bool ok = true;
    if (!text || !*text) {
        ok = push_back(Name("")) != nullptr;
    } else {
        const char* p = text;
        while (ok && *p) {
            char name[kMaxNameLength + 1];
            int length = 0;
            while (*p && *p != ';' && length < kMaxNameLength) {
                // A final "." closes a fully qualified name and is dropped.
                if (*p == '.' && p[1] == '\0') {
                    ++p;
                    break;
                }
                name[length++] = *p++;
            }
            name[length] = '\0';
            ok = push_back(Name(name)) != nullptr;
            if (*p == ';') ++p;
        }
    }
    // The reordering is optional: its failure leaves Init's result alone.
    if (ok && localFirst) (void)ShortByLocalFirst();
    return ok;
}

bool CAddressSpliter::ShortByLocalFirst() { return vynNetShortAddressNameListByLocalFirst(this); }

} // namespace qor::sal
