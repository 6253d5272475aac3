// The inspection commands over the expose registry.
#include "vyn/dbg/Inspector.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "gal/base/ColorProp.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "vyn/io/FileId.h"
#include "vyn/writer/CTextWriter.h"

namespace qor::vyn::dbg {

namespace {

using HStr = HashString<CHStrMgrNS>;

// Init registers the inspector for each of these names. A new command also needs its branch in
// CommandExecute, a place in the `known` test there and a line in CommandHelp.
const char* const kCommands[] = {"inspect.roots", "inspect.get",   "inspect.set",    "inspect.actions",
                                 "inspect.do",    "inspect.watch", "inspect.unwatch"};
const TBindName kExposerName() { return TBindName("Inspect"); }

// Longest path a request may name; longer ones are refused, not cut.
constexpr std::size_t kMaxPath = 1024;
// Deepest path walked.
constexpr int kMaxDepth = 64;

// The i-th parameter as text ("" when missing or not a text).
const char* Param(const res::CResLock& params, std::uint32_t i)
{
    // A request may be a single bare string, which then counts as parameter 0. Inside an array
    // only strings and ids are read, so a value has to be sent as text: the string \"5\" arrives,
    // the number 5 reads as missing.
    if (params.GetType() != res::eArray) return i == 0 && params.GetType() == res::eString ? params.AsChar("") : "";
    const res::CResLock node = params.ArrayVal(i);
    if (node.GetType() != res::eString && node.GetType() != res::eId) return "";
    return node.AsChar("");
}

// "Key[n]" into the key and n; false for a malformed index.
bool SplitKey(const char* text, std::size_t length, char (&key)[256], unsigned& index)
{
    // \"Mesh[2]\" gives \"Mesh\" and 2, while plain \"Mesh\" gives index 0 and so means the first
    // entry of that name. \"Mesh[]\", \"Mesh[x]\" and \"[2]\" are refused.
    index = 0;
    std::size_t nameLength = length;
    if (length > 0 && text[length - 1] == ']') {
        const char* open = static_cast<const char*>(std::memchr(text, '[', length));
        if (!open) return false;
        nameLength = static_cast<std::size_t>(open - text);
        unsigned value = 0;
        for (const char* p = open + 1; p < text + length - 1; ++p) {
            // The limit is tested before the multiplication, so the value ends at 1000009 at most
            // and cannot overflow.
            if (*p < '0' || *p > '9' || value > 100000) return false;
            value = value * 10 + static_cast<unsigned>(*p - '0');
        }
        if (open + 1 == text + length - 1) return false;
        index = value;
    }
    // One byte of the key buffer is for the terminator, so names up to 255 characters pass and
    // longer ones are refused rather than cut.
    if (nameLength == 0 || nameLength >= sizeof(key)) return false;
    std::memcpy(key, text, nameLength);
    key[nameLength] = 0;
    return true;
}

// The n-th entry named `key` that holds a bound object.
bool FindReference(const vynBindedObj& obj, const char* key, unsigned index, vynBindedObj& out)
{
    // Only entries that hold an object are counted, so a number of the same name in between does
    // not use up an index. The object is copied to `out` because the table it was found in ends
    // with this function.
    CPropTable table;
    if (!obj.GetProperties(table)) return false;
    const TPropName name(key);
    unsigned seen = 0;
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
        if (table.GetName(i) != name) continue;
        const vynBindedObj* child = static_cast<const CPropTableConst&>(table).GetValueAs<vynBindedObj>(i);
        if (!child) continue;
        if (seen++ == index) {
            out = *child;
            return out.IsValid();
        }
    }
    return false;
}

// A file id text inside the game's data: relative, without ".." steps.
bool InsideData(const char* text)
{
    // Refuses empty text, a leading slash of either kind and any ':'. The loop then looks at one
    // step at a time, and only a step that is exactly \"..\" fails: \"a/../b\" is refused,
    // \"a/..b\" passes.
    if (!text[0] || text[0] == '/' || text[0] == '\\' || std::strchr(text, ':')) return false;
    const char* p = text;
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// Reads exactly `count` numbers, parted by blanks, tabs, commas or opening brackets, so \"(1, 2,
// 3)\" works for three. Whatever is left after the last number makes it fail: \"1 2 3 4\" is no
// triple. `out` may be partly filled on failure, so callers use it only on success.
bool ReadFloats(const char* text, float* out, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        while (*p == ' ' || *p == ',' || *p == '(' || *p == '\t') ++p;
        out[i] = std::strtof(p, &end);
        if (end == p) return false;
        p = end;
    }
    while (*p == ' ' || *p == ')' || *p == '\t') ++p;
    return *p == 0;
}

// Base 0 lets the text choose its notation: \"16\", \"0x10\" and \"020\" all give 16. errno is
// cleared first because strtoll sets it on overflow but does not reset it on success. The whole
// text must be used up, and `out` is untouched on failure.
bool ReadInteger(const char* text, long long lo, long long hi, long long& out)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    if (end == text || *end != 0 || errno != 0 || value < lo || value > hi) return false;
    out = value;
    return true;
}

template <class T> bool Is(const CPropType* type) { return IsPropTypeOf<T>(type); }

// The value as text: the kinds the inspector reads are written in the form
// it reads them back; anything else as its type prints itself.
void ValueText(const CPropType* type, const void* p, char (&out)[512])
{
    // Bound objects and tables give empty text; a path leads into an object instead. The float
    // pointer below is only read in the branches whose type is made of floats. %g keeps six
    // significant digits, so 0.1234567 is shown as 0.123457 and setting the shown text again can
    // change the value slightly.
    out[0] = 0;
    if (!type || !p || Is<vynBindedObj>(type) || Is<CPropTable>(type)) return;
    const auto* f = static_cast<const float*>(p);
    if (Is<GVec2<float>>(type))
        std::snprintf(out, sizeof(out), "%g %g", double(f[0]), double(f[1]));
    else if (Is<GVec3<float>>(type))
        std::snprintf(out, sizeof(out), "%g %g %g", double(f[0]), double(f[1]), double(f[2]));
    else if (Is<GVec4<float>>(type) || Is<numeric::TQuaternion<float>>(type) || Is<gal::TColor>(type))
        std::snprintf(out, sizeof(out), "%g %g %g %g", double(f[0]), double(f[1]), double(f[2]), double(f[3]));
    else if (Is<GVec3<unsigned char>>(type)) {
        const auto* b = static_cast<const unsigned char*>(p);
        std::snprintf(out, sizeof(out), "%u %u %u", b[0], b[1], b[2]);
    } else if (Is<resFileId>(type)) {
        char name[512];
        if (static_cast<const resFileId*>(p)->GetFullName(name, sizeof(name)))
            std::snprintf(out, sizeof(out), "%s", name);
    } else if (Is<io::CFileId>(type)) {
        if (!static_cast<const io::CFileId*>(p)->GetFullName(out, sizeof(out))) out[0] = 0;
    } else
        type->ToStr(out, sizeof(out), p);
}

} // namespace

// Starts with End so that a second Init does not register twice. Without the command service or
// the expose manager it returns false with nothing registered. `watches` may be null: the other
// commands then still work, and inspect.watch answers with an error.
bool CInspector::Init(CDebugService_Watches* watches)
{
    End();
    CDebugService_Command* commands = CDebugService_Command::GetDefault();
    if (!commands || !vynExpose::sExposeManager) return false;
    mWatches = watches;
    for (const char* name : kCommands) (void)commands->AddListener(HStr(name), this);
    mExposed = vynExpose::AddExposer(kExposerName(), this);
    if (mWatches) mWatches->AddWatchUpdater(dtl::delegate<void()>(this, &CInspector::Refresh));
    mInitialized = true;
    return true;
}

// Undoes Init and does nothing when Init has not succeeded, so repeated calls are harmless. The
// delegate is built again from the same object and method to name the updater added in Init. The
// watches are taken out of the service before the list with their names is cleared, so the service
// passed to Init must live until this has run.
void CInspector::End()
{
    if (!mInitialized) return;
    if (CDebugService_Command* commands = CDebugService_Command::GetDefault()) (void)commands->RemoveListener(this);
    if (mExposed) (void)vynExpose::RemoveExposer(kExposerName(), this);
    mExposed = false;
    if (mWatches) {
        mWatches->RemoveWatchUpdater(dtl::delegate<void()>(this, &CInspector::Refresh));
        for (std::uint32_t i = 0; i < mWatchList.size(); ++i) (void)mWatches->RemoveWatch(mWatchList[i].mName);
    }
    mWatchList.clear();
    mRoots.clear();
    mWatches = nullptr;
    mInitialized = false;
}

// A root is listed under the second of the three names, and this is the name a path has to begin
// with. Roots with equal names are both kept; Resolve takes the first valid one.
void CInspector::OnAttachObject(const vynBindedObj& obj, const TBindName&, const TBindName& name2, const TBindName&)
{
    TRoot root;
    root.mName = name2;
    root.mObj = obj;
    (void)mRoots.push_back(root);
}

// Removes all entries of the object, as it may have been attached more than once. After an erase
// the next entry stands at the same index, so `i` only moves on when nothing was removed.
void CInspector::OnDettachObject(const vynBindedObj& obj)
{
    for (std::uint32_t i = 0; i < mRoots.size();) {
        if (mRoots[i].mObj == obj)
            mRoots.erase(mRoots.begin() + i);
        else
            ++i;
    }
}

// Walks from a root through named object properties. \"World/Mesh[1]/Skin\" finds the root World,
// then the second object named Mesh, then the object Skin in it. A step that fails gives an
// invalid object, never the part reached so far. Nothing is cached, so each call sees the objects
// as they are now.
vynBindedObj CInspector::Resolve(const char* path) const
{
    if (!path || std::strlen(path) >= kMaxPath) return vynBindedObj();
    const char* slash = std::strchr(path, '/');
    const std::size_t rootLength = slash ? static_cast<std::size_t>(slash - path) : std::strlen(path);
    vynBindedObj current;
    for (std::uint32_t i = 0; i < mRoots.size() && !current.IsValid(); ++i) {
        const char* name = mRoots[i].mName.c_str();
        // The lengths are compared first because strncasecmp alone would let the path \"Wor\"
        // match a root named \"World\".
        if (std::strlen(name) == rootLength && strncasecmp(name, path, rootLength) == 0) current = mRoots[i].mObj;
    }
    int depth = 0;
    const char* at = slash;
    while (current.IsValid() && at && *at == '/') {
        const char* start = at + 1;
        const char* end = std::strchr(start, '/');
        const std::size_t length = end ? static_cast<std::size_t>(end - start) : std::strlen(start);
        // Only an empty last step is let through. In \"World//Mesh\" the empty step is followed by
        // another slash, so it reaches SplitKey, which refuses an empty name.
        if (length == 0 && !end) break; // a trailing '/' names the same object
        char key[256];
        unsigned index = 0;
        vynBindedObj next;
        if (++depth > kMaxDepth || !SplitKey(start, length, key, index) || !FindReference(current, key, index, next))
            return vynBindedObj();
        // `next` is separate from `current` because FindReference reads the one while it fills the
        // other. `at` is now the next slash, or null after the last step, which ends the loop.
        current = next;
        at = end;
    }
    return current;
}

// Gives the label shown by inspect.get and in the error of inspect.set. Types of different width
// share a label, so \"int\" does not tell the range; SetFromText checks that for the real type.
const char* CInspector::TypeName(const CPropType* type)
{
    if (Is<bool>(type)) return "bool";
    if (Is<int>(type) || Is<short>(type) || Is<signed char>(type) || Is<long long>(type)) return "int";
    if (Is<unsigned int>(type) || Is<unsigned short>(type) || Is<unsigned char>(type) || Is<unsigned long long>(type))
        return "unsigned";
    if (Is<float>(type) || Is<double>(type)) return "real";
    if (Is<GVec2<float>>(type)) return "vec2";
    if (Is<GVec3<float>>(type)) return "vec3";
    if (Is<GVec4<float>>(type)) return "vec4";
    if (Is<GVec3<unsigned char>>(type)) return "colour";
    if (Is<gal::TColor>(type)) return "rgba";
    if (Is<numeric::TQuaternion<float>>(type)) return "quat";
    if (Is<HashString<CHStrMgrNS>>(type) || Is<HashString<CHStrMgrCS>>(type)) return "name";
    if (Is<resFileId>(type) || Is<io::CFileId>(type)) return "file";
    if (Is<vynBindedObj>(type)) return "object";
    if (Is<CPropTable>(type)) return "table";
    return "other";
}

// Turns text into the entry's own type and stores it in the table, not in the object. Both
// inspect.set and inspect.do use it, and both give up the table when it returns false, so a
// refused text does not reach the object or the action.
bool CInspector::SetFromText(CPropTable& table, std::uint32_t index, const char* text)
{
    const CPropType* type = table.GetType(index);
    if (!type || !text) return false;
    const CPropTableConst& view = table;
    // Tested through the const view, because asking for the pointer through the table itself would
    // mark the entry as modified.
    if (!view.GetValuePtr(index)) return false;
    long long integer = 0;
    float f[4];
    // Each case reads the whole text first, then writes through the
    // non-const access, which marks the entry modified.
    if (Is<bool>(type)) {
        bool value;
        if (!strcasecmp(text, "true") || !std::strcmp(text, "1"))
            value = true;
        else if (!strcasecmp(text, "false") || !std::strcmp(text, "0"))
            value = false;
        else
            return false;
        *static_cast<bool*>(table.GetValuePtr(index)) = value;
        return true;
    }
// One case per integer type. The range is checked before the cast, so 70000 for a short is refused
// instead of wrapping to 4464.
#define QOR_INSPECT_INTEGER(T, lo, hi)                                                                                 \
    if (Is<T>(type)) {                                                                                                 \
        if (!ReadInteger(text, lo, hi, integer)) return false;                                                         \
        *static_cast<T*>(table.GetValuePtr(index)) = static_cast<T>(integer);                                          \
        return true;                                                                                                   \
    }
    // The lowest long long is written as a subtraction because 9223372036854775808 without its
    // sign does not fit the type.
    QOR_INSPECT_INTEGER(int, -2147483648ll, 2147483647ll)
    QOR_INSPECT_INTEGER(unsigned int, 0, 4294967295ll)
    QOR_INSPECT_INTEGER(short, -32768, 32767)
    QOR_INSPECT_INTEGER(unsigned short, 0, 65535)
    QOR_INSPECT_INTEGER(signed char, -128, 127)
    QOR_INSPECT_INTEGER(unsigned char, 0, 255)
    QOR_INSPECT_INTEGER(long long, -9223372036854775807ll - 1, 9223372036854775807ll)
#undef QOR_INSPECT_INTEGER
    if (Is<float>(type) || Is<double>(type)) {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // The number has to fill the whole text: \"1.5x\" and empty text are refused.
        if (end == text || *end != 0) return false;
        if (Is<float>(type))
            *static_cast<float*>(table.GetValuePtr(index)) = static_cast<float>(value);
        else
            *static_cast<double*>(table.GetValuePtr(index)) = value;
        return true;
    }
    if (Is<GVec2<float>>(type) || Is<GVec3<float>>(type) || Is<GVec4<float>>(type) ||
        Is<numeric::TQuaternion<float>>(type)) {
        // These types are copied as `count` floats in a row, in the same order in which ValueText
        // prints them.
        const int count = Is<GVec2<float>>(type) ? 2 : (Is<GVec3<float>>(type) ? 3 : 4);
        if (!ReadFloats(text, f, count)) return false;
        std::memcpy(table.GetValuePtr(index), f, sizeof(float) * static_cast<std::size_t>(count));
        return true;
    }
    if (Is<gal::TColor>(type)) {
        // Red, green, blue and alpha; without an alpha the colour keeps its own.
        const float alpha = static_cast<const gal::TColor*>(view.GetValuePtr(index))->a;
        // ReadFloats wants the exact count, so \"1 0 0\" fails for four and then passes for three.
        // The alpha was saved beforehand, as the first try may have written to f.
        if (!ReadFloats(text, f, 4)) {
            if (!ReadFloats(text, f, 3)) return false;
            f[3] = alpha;
        }
        // strtof also reads \"nan\" and \"inf\", which are refused here for a colour.
        for (const float c : f)
            if (!std::isfinite(c)) return false;
        *static_cast<gal::TColor*>(table.GetValuePtr(index)) = gal::TColor(f[0], f[1], f[2], f[3]);
        return true;
    }
    if (Is<GVec3<unsigned char>>(type)) {
        if (!ReadFloats(text, f, 3)) return false;
        auto* colour = static_cast<GVec3<unsigned char>*>(table.GetValuePtr(index));
        unsigned char bytes[3];
        for (int i = 0; i < 3; ++i) {
            // Written as a negated test so that NaN, for which both comparisons are false, is
            // refused too. Fractions are cut by the cast: 127.9 becomes 127.
            if (!(f[i] >= 0.0f && f[i] <= 255.0f)) return false;
            bytes[i] = static_cast<unsigned char>(f[i]);
        }
        // The three bytes are collected first and copied together, so a bad third number cannot
        // leave a half-changed colour.
        std::memcpy(colour, bytes, sizeof(bytes));
        return true;
    }
    if (Is<HashString<CHStrMgrNS>>(type)) {
        *static_cast<HashString<CHStrMgrNS>*>(table.GetValuePtr(index)) = HashString<CHStrMgrNS>(text);
        return true;
    }
    if (Is<HashString<CHStrMgrCS>>(type)) {
        *static_cast<HashString<CHStrMgrCS>*>(table.GetValuePtr(index)) = HashString<CHStrMgrCS>(text);
        return true;
    }
    if (Is<resFileId>(type)) {
        // Only the form of the path is tested here, not whether such a file exists.
        if (!InsideData(text)) return false;
        *static_cast<resFileId*>(table.GetValuePtr(index)) = resFileId(text);
        return true;
    }
    if (Is<io::CFileId>(type)) {
        if (!InsideData(text)) return false;
        *static_cast<io::CFileId*>(table.GetValuePtr(index)) = io::CFileId(text);
        return true;
    }
    // Types without a case above, among them bound objects and tables, cannot be set from text.
    return false;
}

// Serves all commands in stages, each needing more than the one before: inspect.roots and
// inspect.unwatch need no object, inspect.actions and inspect.do need the object, and inspect.get,
// inspect.watch and inspect.set also need its properties. The order of the branches matters,
// because each stage returns and the later code relies on what is already ruled out.
void CInspector::CommandExecute(const HashString<CHStrMgrNS>& name, const res::CResLock& params, CTextWriter* out)
{
    if (!out) return;
    const char* path = Param(params, 0);
    if (name == HStr("inspect.roots")) {
        out->WriteTitle("Roots:");
        for (std::uint32_t i = 0; i < mRoots.size(); ++i) out->WriteNormal("%s", mRoots[i].mName.c_str());
        return;
    }
    // Needed because the code at the end has no name test of its own: whatever gets that far is
    // treated as inspect.set.
    const bool known = name == HStr("inspect.get") || name == HStr("inspect.set") || name == HStr("inspect.actions") ||
                       name == HStr("inspect.do") || name == HStr("inspect.watch") || name == HStr("inspect.unwatch");
    if (!known) return;
    // Comes before Resolve so that a watch can still be removed when its path no longer leads to
    // an object.
    if (name == HStr("inspect.unwatch")) {
        const TBindName key(Param(params, 1));
        for (std::uint32_t i = 0; i < mWatchList.size(); ++i) {
            if (std::strcmp(mWatchList[i].mPath.c_str(), path) != 0 || mWatchList[i].mKey != key) continue;
            if (mWatches) (void)mWatches->RemoveWatch(mWatchList[i].mName);
            // The service is told first, since the watch name it needs is stored in the entry
            // erased here.
            mWatchList.erase(mWatchList.begin() + i);
            out->WriteNormal("unwatched %s/%s", path, key.c_str());
            return;
        }
        out->WriteError("no watch of '%s' '%s'", path, key.c_str());
        return;
    }
    const vynBindedObj obj = Resolve(path);
    if (!obj.IsValid()) {
        out->WriteError("path '%s' not found", path);
        return;
    }
    if (name == HStr("inspect.actions") || name == HStr("inspect.do")) {
        CPropTable actions;
        (void)obj.GetActions(actions);
        if (name == HStr("inspect.actions")) {
            out->WriteTitle("Actions of %s:", path);
            for (std::uint32_t i = 0; i < actions.GetSize(); ++i) out->WriteNormal("%s", actions.GetName(i).c_str());
            return;
        }
        const TBindName action(Param(params, 1));
        std::uint32_t listed = CPropTable::INVALID_PROPERTY;
        for (std::uint32_t i = 0; i < actions.GetSize() && listed == CPropTable::INVALID_PROPERTY; ++i)
            if (actions.GetName(i) == action) listed = i;
        // Only an action the object lists itself is run; an unlisted name does not get to
        // DoAction.
        if (listed == CPropTable::INVALID_PROPERTY) {
            out->WriteError("no action '%s' on %s", action.c_str(), path);
            return;
        }
        // The action gets the parameters it lists, with their defaults, and
        // each "key value" pair that follows set from text.
        const CPropTable* listedParams = static_cast<const CPropTableConst&>(actions).GetValueAs<CPropTable>(listed);
        // An action listed without a parameter table gets an empty one, so any key given for it is
        // refused.
        CPropTable parameters = listedParams ? listedParams->Clone() : CPropTable();
        // Pairs start at parameter 2 and end at the first empty key. For path, action, \"speed\",
        // \"5\", \"loop\", \"true\" the loop handles 2 and 4 and stops at 6. One bad pair returns
        // before DoAction, so the action runs with all given values or not at all.
        for (std::uint32_t p = 2; *Param(params, p) != 0; p += 2) {
            const TPropName key(Param(params, p));
            std::uint32_t at = CPropTable::INVALID_PROPERTY;
            for (std::uint32_t i = 0; i < parameters.GetSize() && at == CPropTable::INVALID_PROPERTY; ++i)
                if (parameters.GetName(i) == key) at = i;
            if (at == CPropTable::INVALID_PROPERTY || !SetFromText(parameters, at, Param(params, p + 1))) {
                out->WriteError("'%s' is no parameter of '%s' or not its value", Param(params, p), action.c_str());
                return;
            }
        }
        if (obj.DoAction(action, parameters))
            out->WriteNormal("done %s", action.c_str());
        else
            out->WriteError("action '%s' failed", action.c_str());
        return;
    }
    CPropTable table;
    if (!obj.GetProperties(table)) {
        out->WriteError("%s has no properties", path);
        return;
    }
    if (name == HStr("inspect.get")) {
        out->WriteTitle("%s", path);
        for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
            // A key that stands more than once is named with its position.
            const TPropName& key = table.GetName(i);
            // For the keys A, B, A this shows A[0], B and A[1]. These are the forms inspect.set
            // and inspect.watch accept, since they count entries of one name in the same way.
            unsigned before = 0, total = 0;
            for (std::uint32_t j = 0; j < table.GetSize(); ++j) {
                if (table.GetName(j) != key) continue;
                ++total;
                if (j < i) ++before;
            }
            char shown[300];
            if (total > 1)
                std::snprintf(shown, sizeof(shown), "%s[%u]", key.c_str(), before);
            else
                std::snprintf(shown, sizeof(shown), "%s", key.c_str());
            const CPropType* type = table.GetType(i);
            char value[512];
            ValueText(type, static_cast<const CPropTableConst&>(table).GetValuePtr(i), value);
            out->WriteNormal("%s : %s = %s", shown, TypeName(type), value);
        }
        return;
    }
    const char* keyText = Param(params, 1);
    char key[256];
    unsigned index = 0;
    std::uint32_t at = CPropTable::INVALID_PROPERTY;
    if (SplitKey(keyText, std::strlen(keyText), key, index)) {
        const TPropName keyName(key);
        unsigned seen = 0;
        // `seen` only advances on a matching name, because && stops before it otherwise. \"A[1]\"
        // skips the first A and takes the second. A malformed key leaves `at` invalid and gets the
        // same error as an unknown one.
        for (std::uint32_t i = 0; i < table.GetSize() && at == CPropTable::INVALID_PROPERTY; ++i)
            if (table.GetName(i) == keyName && seen++ == index) at = i;
    }
    if (at == CPropTable::INVALID_PROPERTY) {
        out->WriteError("no key '%s' on %s", keyText, path);
        return;
    }
    if (name == HStr("inspect.watch")) {
        if (!mWatches) {
            out->WriteError("watches are not available");
            return;
        }
        char full[1024];
        std::snprintf(full, sizeof(full), "%s/%s", path, keyText);
        // Stores names only, not the object or a pointer to its value, because Refresh looks both
        // up again. mKey keeps the index as typed, such as \"Mesh[2]\", so inspect.unwatch has to
        // be given the index as well.
        TPathWatch watch;
        watch.mPath = HStr(path);
        watch.mKey = TPropName(keyText);
        watch.mName = HStr(full);
        for (std::uint32_t i = 0; i < mWatchList.size(); ++i)
            if (mWatchList[i].mName == watch.mName) {
                // Watching the same value twice is answered like a success but adds no second
                // entry, so one inspect.unwatch is enough to end it.
                out->WriteNormal("watching %s", full);
                return;
            }
        if (!mWatchList.push_back(watch) ||
            !mWatches->SetWatch(watch.mName, table.GetType(at),
                                static_cast<const CPropTableConst&>(table).GetValuePtr(at))) {
            out->WriteError("no room to watch %s", full);
            return;
        }
        out->WriteNormal("watching %s", full);
        return;
    }
    // inspect.set: the whole table goes back with only this entry modified.
    table.ClearAllModified();
    if (!SetFromText(table, at, Param(params, 2))) {
        out->WriteError("'%s' is not a %s value for %s", Param(params, 2), TypeName(table.GetType(at)), keyText);
        return;
    }
    // Up to here only the local table has changed; this call hands it to the object, which may
    // still refuse it.
    if (!obj.SetProperties(table)) {
        out->WriteError("%s refused the value of %s", path, keyText);
        return;
    }
    // Repeats the text that was sent, not a value read back. What the object holds now is seen
    // with inspect.get.
    out->WriteNormal("%s = %s", keyText, Param(params, 2));
}

// The tests are independent, but the names differ, so at most one line is written, and none for an
// unknown name.
void CInspector::CommandHelp(const HashString<CHStrMgrNS>& name, CTextWriter* out)
{
    if (!out) return;
    if (name == HStr("inspect.roots")) out->WriteNormal("inspect.roots: the attached roots");
    if (name == HStr("inspect.get")) out->WriteNormal("inspect.get [path]: key, type and value of each property");
    if (name == HStr("inspect.set")) out->WriteNormal("inspect.set [path key value]: sets one value from text");
    if (name == HStr("inspect.actions")) out->WriteNormal("inspect.actions [path]: the object's actions");
    if (name == HStr("inspect.do"))
        out->WriteNormal("inspect.do [path action key value ...]: runs an action with its listed parameters, the "
                         "given ones set");
    if (name == HStr("inspect.watch")) out->WriteNormal("inspect.watch [path key]: watches a value");
    if (name == HStr("inspect.unwatch")) out->WriteNormal("inspect.unwatch [path key]: stops watching it");
}

// Runs as the watch updater registered in Init. It resolves each stored path again and hands the
// service the current type and value, so a watch follows its path even when another object has
// taken that place.
void CInspector::Refresh()
{
    if (!mWatches) return;
    // `i` moves on only for a watch that stays, since an erase brings the next one to the same
    // index.
    for (std::uint32_t i = 0; i < mWatchList.size();) {
        const TPathWatch& watch = mWatchList[i];
        const vynBindedObj obj = Resolve(watch.mPath.c_str());
        CPropTable table;
        std::uint32_t at = CPropTable::INVALID_PROPERTY;
        if (obj.IsValid() && obj.GetProperties(table)) {
            char key[256];
            unsigned index = 0;
            // The same lookup as in CommandExecute. An index means a position, so a watch on
            // \"A[1]\" shows whichever entry is now the second A.
            if (SplitKey(watch.mKey.c_str(), watch.mKey.GetLength(), key, index)) {
                const TPropName keyName(key);
                unsigned seen = 0;
                for (std::uint32_t j = 0; j < table.GetSize() && at == CPropTable::INVALID_PROPERTY; ++j)
                    if (table.GetName(j) == keyName && seen++ == index) at = j;
            }
        }
        if (at == CPropTable::INVALID_PROPERTY) {
            // The path is gone: the watch goes, announced to the tools.
            (void)mWatches->RemoveWatch(watch.mName);
            // `watch` refers into this list, so it must not be used after the erase; that is why
            // RemoveWatch gets the name before it.
            mWatchList.erase(mWatchList.begin() + i);
            continue;
        }
        (void)mWatches->SetWatch(watch.mName, table.GetType(at),
                                 static_cast<const CPropTableConst&>(table).GetValuePtr(at));
        ++i;
    }
}

} // namespace qor::vyn::dbg
