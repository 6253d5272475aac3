// The formatted-string provider.
#include "gui/game/Format.h"

#include <cmath>

#include "gui/game/GameDataManager.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

namespace {

// Builds text from a format whose placeholders are filled by other queries. CreateQuery reads the
// format and binds one parameter to each placeholder, UpdateQueryStrings rereads whatever has a
// newer time stamp, and ExecuteQuery joins the pieces into a stored result. QueryString only
// returns that result while GetTimeStamp refreshes it, so a caller must ask for the time stamp
// first to see a change. A 'd' prints a whole number, an 's' a string, and other characters a real
// with up to two decimals.
std::uint32_t ConversionOf(char c)
{
    if (c == 'd') return 1;
    if (c == 's') return 2;
    return 0;
}

// A real truncated toward zero, held in range so that no conversion
// overflows (NaN counts as 0).
long long TruncatedInteger(float value)
{
    if (!(value == value)) return 0;
    // Below the largest long long, about 9.22e18, so the casts are defined. Infinities end at the
    // limit too.
    constexpr double kLimit = 9.0e18;
    const double v = value;
    if (v >= kLimit) return static_cast<long long>(kLimit);
    if (v <= -kLimit) return -static_cast<long long>(kLimit);
    return static_cast<long long>(v);
}

void SetText(dtl::string& out, const char* text)
{
    out.clear();
    out.append(text ? text : "");
    (void)out.AddNULL();
}

} // namespace

IGameDataProvider::HStrNS CFormat::GetId() const { return gid_format; }

void CFormat::FormatReal(float value, char* out, unsigned size)
{
    if (!out || size == 0) return;
    // Negative reals are written as their magnitude with a sign, so -1.25
    // reads -1.25 (and a value that rounds to 0 reads 0).
    const bool negative = value < 0.0f;
    const float v = negative ? -value : value;
    // Half a hundredth makes the truncation below round: 1.25 becomes 1.255 and splits into 1 and
    // 25, while 2.999 becomes 3.004 and reads 3.
    const float w = v + 0.005f;
    const long long whole = TruncatedInteger(w);
    long long hundredths = TruncatedInteger((w - static_cast<float>(whole)) * 100.0f);
    // For a value beyond the limit `whole` is held back and the difference is huge, so the
    // fraction is dropped.
    if (hundredths < 0 || hundredths > 99) hundredths = 0;
    const char* sign = negative && (whole != 0 || hundredths > 0) ? "-" : "";
    if (hundredths > 0)
        sal::SPrintf(out, size, "%s%lld.%02lld", sign, whole, hundredths);
    else
        sal::SPrintf(out, size, "%s%lld", sign, whole);
}

// ---- Queries ----------------------------------------------------------------------------

void CFormat::CreateQuery(CGameDataQuery* query, const res::CResLock& description)
{
    if (!query) return;
    auto* q = vyn::mem::New<TQuery>();
    if (!q) return;
    if (description.GetCount() > 1) {
        // Element 1 is the format, as text or as an array describing a query that supplies it;
        // parameters start at element 2.
        const res::CResLock format = description.ArrayVal(1);
        if (format.GetType() == res::eString || format.GetType() == res::eId)
            SetText(q->mFormat, format.AsChar(""));
        else if (format.GetType() == res::eArray && mManager)
            mManager->CreateQuery(&q->mFormatQuery, format);
    }
    // A format supplied by a query has no text until this reads it, and the loop below looks for
    // placeholders in that text.
    UpdateQueryStrings(q);

    // One parameter per placeholder of the format as it reads now.
    const char* text = q->mFormat.c_str();
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; text[i]; ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] == '%') {
            ++i;
            continue;
        }
        auto* parameter = vyn::mem::New<TParameter>();
        if (!parameter || !q->mParameters.push_back(parameter)) {
            vyn::mem::Delete(parameter);
            break;
        }
        // For a '%' at the very end this character is the terminator, which selects the real
        // conversion.
        parameter->mConversion = ConversionOf(text[i + 1]);
        if (mManager) mManager->CreateQuery(&parameter->mQuery, description.ArrayVal(k + 2));
        ++k;
        if (text[i + 1] == 0) break;
        ++i; // past the conversion character
    }
    UpdateQueryStrings(q);
    // Needed even if the update read nothing: a literal format without parameters counts as
    // unchanged there, and its result would stay empty.
    ExecuteQuery(q);
    // A query created again drops what it was bound to before.
    if (query->mProvider == this && query->mData) DestroyQuery(query);
    query->mProvider = this;
    query->mData = q;
}

void CFormat::DestroyQuery(CGameDataQuery* query)
{
    if (!query || !query->mData) return;
    auto* q = static_cast<TQuery*>(query->mData);
    query->mData = nullptr;
    for (std::uint32_t i = 0; i < q->mParameters.size(); ++i) vyn::mem::Delete(q->mParameters[i]);
    vyn::mem::Delete(q);
}

const char* CFormat::QueryString(const CGameDataQuery* query)
{
    const auto* q = query ? static_cast<const TQuery*>(query->mData) : nullptr;
    return q ? q->mResult.c_str() : "";
}

std::int32_t CFormat::GetTimeStamp(const CGameDataQuery* query) const
{
    auto* q = query ? static_cast<TQuery*>(query->mData) : nullptr;
    if (!q) return 0;
    UpdateQueryStrings(q);
    // The newest stamp wins: a format at 3 with parameters at 5 and 4 gives 5.
    std::int32_t stamp = q->mFormatTimeStamp;
    for (std::uint32_t i = 0; i < q->mParameters.size(); ++i)
        if (q->mParameters[i]->mTimeStamp > stamp) stamp = q->mParameters[i]->mTimeStamp;
    return stamp;
}

void CFormat::UpdateQueryStrings(TQuery* q) const
{
    if (!q) return;
    bool changed = false;
    if (q->mFormatQuery.HasProvider()) {
        const std::int32_t t = q->mFormatQuery.GetTimeStamp();
        // The flag forces the first read, even when the stamp does not exceed the field's starting
        // value.
        if (q->mFormatTimeStamp < t || !q->mFormatRead) {
            q->mFormatRead = true;
            q->mFormatTimeStamp = t;
            SetText(q->mFormat, q->mFormatQuery.QueryString());
            changed = true;
        }
    }
    for (std::uint32_t i = 0; i < q->mParameters.size(); ++i) {
        TParameter& p = *q->mParameters[i];
        if (!p.mQuery.HasProvider()) continue; // keeps its empty text
        const std::int32_t t = p.mQuery.GetTimeStamp();
        if (t <= p.mTimeStamp && p.mRead) continue;
        p.mRead = true;
        p.mTimeStamp = t;
        // Enough for the longest number: a sign, 19 digits, a point, two decimals and the
        // terminator make 24.
        char number[32];
        switch (p.mConversion) {
        case 1:
            sal::SPrintf(number, sizeof number, "%lld", TruncatedInteger(p.mQuery.QueryTReal()));
            SetText(p.mText, number);
            break;
        case 2: SetText(p.mText, p.mQuery.QueryString()); break;
        default:
            FormatReal(p.mQuery.QueryTReal(), number, sizeof number);
            SetText(p.mText, number);
            break;
        }
        changed = true;
    }
    if (changed) ExecuteQuery(q);
}

// Copies plain characters in runs and replaces the rest; '&' and '%%' both print a percent sign.
// With parameters 3 and 10, "%d of %d&" gives "3 of 10%". Parameter text is appended as it is, so
// a '%' or '&' inside it is not interpreted.
void CFormat::ExecuteQuery(TQuery* q) const
{
    if (!q) return;
    dtl::string& out = q->mResult;
    out.clear();
    const char* text = q->mFormat.c_str();
    std::uint32_t next = 0;
    std::uint32_t run = 0; // start of the plain characters not yet appended
    std::uint32_t i = 0;
    auto flush = [&](std::uint32_t end) {
        if (end > run) out.append(text + run, end - run);
    };
    auto parameter = [&] {
        // Parameters are bound once, in CreateQuery. If a later format has more placeholders, the
        // extra ones print nothing.
        if (next < q->mParameters.size()) out.append(q->mParameters[next]->mText.c_str());
        ++next;
    };
    while (text[i]) {
        if (text[i] == '&') {
            flush(i);
            out.append("%");
            run = ++i;
        } else if (text[i] == '%' && text[i + 1] == '%') {
            flush(i);
            out.append("%");
            i += 2;
            run = i;
        } else if (text[i] == '%') {
            flush(i);
            parameter();
            // A '%' at the end has no conversion character, and stepping by 2 would pass the
            // terminator.
            if (text[i + 1] == 0) {
                i += 1;
                run = i;
                break;
            }
            i += 2;
            run = i;
        } else {
            ++i;
        }
    }
    flush(i);
    (void)out.AddNULL();
}

} // namespace qor::gui
