// Availability and the conversions of platform values
// (com/gcenter/CUser_GCenter.h).
#include <ctime>

#include "com/gcenter/CUser_GCenter.h"
#include "com/gcenter/sqlite/GameSvc.h"
#include "dtl/refcount.h"

namespace qor::com {

// Returns -1, 0 or 1. Numbers are compared whole: "4.10" against "4.1" matches "4" and ".", then
// the run "10" is longer than "1", so the result is 1, where plain text order could not be relied
// on.
int CompareVersionNumeric(const char* a, const char* b)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (*a && *b) {
        if (isDigit(*a) && isDigit(*b)) {
            // Digit runs compare by value: leading zeros skipped, then the
            // longer run is larger, then digit by digit.
            while (*a == '0') ++a;
            while (*b == '0') ++b;
            const char* ea = a;
            const char* eb = b;
            while (isDigit(*ea)) ++ea;
            while (isDigit(*eb)) ++eb;
            if (ea - a != eb - b) return ea - a < eb - b ? -1 : 1;
            for (; a < ea; ++a, ++b)
                if (*a != *b) return *a < *b ? -1 : 1;
            continue;
        }
        if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        ++a;
        ++b;
    }
    // One text ended first and the longer one is the later version: "4.1.2" is above "4.1".
    if (*a) return 1;
    if (*b) return -1;
    return 0;
}

// Needs both a store that opens and a version of at least 4.1; "4.0" fails, "4.10" passes.
bool IsGameCenterAvailable()
{
    gcsvc::CGameSvc& svc = gcsvc::CGameSvc::Shared();
    if (!svc.IsPresent()) return false;
    return CompareVersionNumeric(svc.Version().c_str(), "4.1") >= 0;
}

CComImage* Convert_UIImage_CComImage(const std::vector<std::uint8_t>*)
{
    CComImage* image = dtl::NewRefCounted<CComImage>();
    if (!image) return nullptr;
    image->Init();
    image->mWidth = 1;
    image->mHeight = 1;
    static const signed char kRgba[4] = {'R', 'G', 'B', 'A'};
    (void)image->SetRaw(kRgba, 4);
    return image;
}

// Breaks the time down in the local time zone and packs it into one number, the largest unit
// highest, so later values compare larger.
vyn::TDateTime Convert_NSDate_To_TDateTime(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return vyn::TDateTime();
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    const unsigned long long year = static_cast<unsigned long long>(local.tm_year + 1900) & 0x1FFFu;
    const unsigned long long month = static_cast<unsigned long long>(local.tm_mon + 1) & 0xFu;
    const unsigned long long day = static_cast<unsigned long long>(local.tm_mday) & 0x1Fu;
    const unsigned long long hour = static_cast<unsigned long long>(local.tm_hour) & 0x1Fu;
    const unsigned long long minute = static_cast<unsigned long long>(local.tm_min) & 0x3Fu;
    // Seconds sit in bits 25 to 30, just below the minutes at bit 31; 30 seconds become 30 << 25 =
    // 1006632960.
    const unsigned long long secs = (static_cast<unsigned long long>(local.tm_sec) << 25) & 0x7FFFFFFFu;
    return vyn::TDateTime(year << 51 | month << 47 | day << 42 | hour << 37 | minute << 31 | secs);
}

} // namespace qor::com
