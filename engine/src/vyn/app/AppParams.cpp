// Command-line parameters by name and by position.
#include "vyn/app/AppParams.h"

#include "sal/libc/stringOps.h"

namespace qor::vyn {

namespace {

// Looks up command-line entries by name, by position or by position among the unnamed ones. Init
// keeps the caller's array instead of copying it, so the array has to outlive the lookups. The
// name lookups scan from entry 0, while the positional ones start after it. Text results go
// through CopyWhole, and numbers taken by position pass through a small fixed buffer first.
bool IsFloatChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Copies `text` with its terminator into `buffer` only when all of it fits;
// a text that does not fit leaves the buffer as it was.
void CopyWhole(char* buffer, int size, const char* text)
{
    // Refusing a text that does not fit is this function's contract.
    (void)sal::StrCopy(buffer, static_cast<unsigned int>(size), text ? text : "", -1);
}

} // namespace

// Returns true for text that cannot be read as a number, including null and empty text. Only
// digits and points are accepted, so "-1.5" and "1e3" are refused.
bool ut_String_ContieneCharsInvalidosParaFloat(const char* text)
{
    if (!text || !*text) return true;
    for (const char* c = text; *c; ++c)
        if (!IsFloatChar(*c)) return true;
    return false;
}

// On refusal out is left unchanged.
bool ut_String_StringAFloat(float& out, const char* text)
{
    if (ut_String_ContieneCharsInvalidosParaFloat(text)) return false;
    out = sal::StrToFloat(text);
    return true;
}

bool CAppParams::Init(int count, char** vars)
{
    BorraVars();
    // Stays false until every entry has passed the checks below.
    mIsInit = false;
    if (!vars || count < 1) return false;
    // Every lookup reads the entries as texts; a null among them would be
    // read through.
    for (int i = 0; i < count; ++i)
        if (!vars[i]) return false;
    mNumVars = count;
    mVars = vars;
    mIsInit = true;
    return true;
}

bool CAppParams::GetExists(const char* name) const
{
    if (!name) return false;
    for (int i = 0; i < mNumVars; ++i) {
        const char* arg = mVars[i];
        if (GetEsCharDeParamNombre(arg[0]) && sal::StrCaseCompare(arg + 1, name, -1) == 0) return true;
    }
    return false;
}

// Returns the entry's index or -1. With withValue set, value receives the entry that follows, even
// if that one is itself a name.
int CAppParams::BuscaPosParam(const char** value, const char* name, bool withValue) const
{
    if (value) *value = nullptr;
    if (!name) return -1;
    for (int i = 0; i < mNumVars; ++i) {
        // The last entry has nothing after it, so it cannot be a name with a value.
        if (withValue && i + 1 >= mNumVars) break;
        const char* arg = mVars[i];
        if (GetEsCharDeParamNombre(arg[0]) && sal::StrCaseCompare(arg + 1, name, -1) == 0) {
            if (withValue && value) *value = mVars[i + 1];
            return i;
        }
    }
    return -1;
}

// Turns the k-th unnamed parameter, counted from 0, into its index in mVars. If entries 1 and 3
// are unnamed and 2 is named, k = 1 gives 3. A value that follows a name counts as unnamed too.
int CAppParams::BuscaPosRealDeParamSinNombre(int k) const
{
    if (k < 0 || mNumVars < 2) return -1;
    int seen = 0;
    for (int i = 1; i < mNumVars; ++i) {
        if (GetEsCharDeParamNombre(mVars[i][0])) continue;
        if (seen == k) return i;
        ++seen;
    }
    return -1;
}

bool CAppParams::GetByName_Str(const char* name, char* buffer, int size, const char* def) const
{
    if (!name || !*name || !buffer || size <= 0) return false;
    const char* value = nullptr;
    // A missing name falls back to def, and CopyWhole turns a null def into empty text.
    if (BuscaPosParam(&value, name, true) < 0) value = def;
    CopyWhole(buffer, size, value);
    // True means the lookup ran; a text too long for the buffer gives true as well.
    return true;
}

bool CAppParams::GetByName_Int(const char* name, int* out, int def) const
{
    if (!name || !*name || !out) return false;
    const char* value = nullptr;
    *out = BuscaPosParam(&value, name, true) < 0 ? def : sal::StrToInt(value);
    return true;
}

bool CAppParams::GetByName_Float(const char* name, float* out, float def) const
{
    if (!name || !*name || !out) return false;
    const char* value = nullptr;
    if (BuscaPosParam(&value, name, true) < 0) {
        *out = def;
        return true;
    }
    // The default serves only a missing name. A value that is present but unreadable returns false
    // and leaves *out alone.
    return ut_String_StringAFloat(*out, value);
}

// position is used unchecked, so callers must pass a valid index. A false result means the text
// did not fit the number buffer, and the caller then leaves its output unchanged.
bool CAppParams::CopyNumber(int position, char (&buffer)[kNumberBufferSize]) const
{
    buffer[0] = 0;
    return sal::StrCopy(buffer, kNumberBufferSize, mVars[position], -1) != nullptr;
}

bool CAppParams::GetByIndex_Str(int index, char* buffer, int size) const
{
    if (index < 0 || index >= GetCount() || !buffer || size <= 0) return false;
    // Index 0 stands for entry 1, so entry 0 cannot be reached by index.
    CopyWhole(buffer, size, mVars[index + 1]);
    return true;
}

bool CAppParams::GetByIndex_Int(int index, int* out) const
{
    if (index < 0 || index >= GetCount() || !out) return false;
    char work[kNumberBufferSize];
    if (!CopyNumber(index + 1, work)) return false;
    *out = sal::StrToInt(work);
    return true;
}

bool CAppParams::GetByIndex_Float(int index, float* out) const
{
    if (index < 0 || index >= GetCount() || !out) return false;
    char work[kNumberBufferSize];
    if (!CopyNumber(index + 1, work)) return false;
    return ut_String_StringAFloat(*out, work);
}

bool CAppParams::GetWithNoNameByIndex_Str(int k, char* buffer, int size) const
{
    if (k < 0 || !buffer || size <= 0 || mNumVars < 2) return false;
    const int position = BuscaPosRealDeParamSinNombre(k);
    if (position < 0) return false;
    CopyWhole(buffer, size, mVars[position]);
    return true;
}

bool CAppParams::GetWithNoNameByIndex_Float(int k, float* out) const
{
    if (!out) return false;
    // Counts one further than the text form: callers rely on that offset.
    const int position = BuscaPosRealDeParamSinNombre(k + 1);
    if (position < 0) return false;
    char work[kNumberBufferSize];
    if (!CopyNumber(position, work)) return false;
    return ut_String_StringAFloat(*out, work);
}

} // namespace qor::vyn
