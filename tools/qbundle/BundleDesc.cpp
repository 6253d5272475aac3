/*
 * Turns the text of a character description into a TBundleDesc, or refuses it with a reason and,
 * where one is found, a line. ReadBundleDesc parses the text into a resource document, and a
 * CReader then walks that document while keeping the text at hand for error lines and the spelling
 * of names. The sections are read in order of dependence, rig, requests, controls, events, clips
 * and network, because later ones store indices into lists the earlier ones filled. The network
 * takes several passes: names and kinds, then links and inputs, then a search for cycles, then the
 * rules of each kind. The first failure fills the shared TDescError and ends the reading.
 */
#include "BundleDesc.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <strings.h>

#include "ToolRes.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::tools {
namespace {

using res::CResLock;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// The text with comments and double-quoted strings blanked, line ends and
// offsets kept: names are looked for where the notation reads them.
std::string Searchable(const std::string& text)
{
    std::string out = text;
    // The scan is a small state machine over the characters. It reads from the untouched text and
    // writes to out, so blanking a character never changes what a later step sees.
    enum { eCode, eLine, eBlock, eString } state = eCode;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        // A character that opens a comment or string falls out of the switch and is blanked below;
        // ordinary code takes the continue and stays as it is.
        case eCode:
            if (c == '/' && next == '/')
                state = eLine;
            else if (c == '/' && next == '*')
                state = eBlock;
            else if (c == '"')
                state = eString;
            else
                continue;
            break;
        case eLine:
            if (c == '\n') state = eCode;
            break;
        case eBlock:
            if (c == '*' && next == '/') {
                // Both characters of the closing mark are consumed here. Without the extra step
                // the '/' would be looked at again as code, and with another '/' or '*' behind it
                // would open a new comment.
                out[i] = out[i + 1] = ' ';
                ++i;
                state = eCode;
                continue;
            }
            break;
        case eString:
            // A backslash takes the next character with it, so \" does not end the string. An
            // escaped line end is stepped over but kept, since line numbers are counted from this
            // text.
            if (c == '\\' && i + 1 < text.size()) {
                out[i] = ' ';
                if (text[i + 1] != '\n') out[i + 1] = ' ';
                ++i;
                continue;
            }
            if (c == '"') {
                out[i] = ' ';
                state = eCode;
                continue;
            }
            break;
        }
        // Reached for characters inside comments and strings and for those that open them. Line
        // ends survive, so an offset or line found in the result holds for the source too.
        if (out[i] != '\n') out[i] = ' ';
    }
    return out;
}

// Semantic problems carry no place of their own: the line where the name
// they concern first appears as a word after `from` is the place to look.
std::uint32_t LineOfWord(const std::string& text, const std::string& word, std::size_t from = 0)
{
    if (word.empty()) return 0;
    // An underscore belongs to a word but a hyphen does not: "walk" is not found inside
    // "walk_fast", yet it is found in "walk-fast".
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Lowering changes no lengths, so offsets found in hay are used directly in text below.
    const std::string hay = lower(text), needle = lower(word);
    // Callers pass the result of a find straight in; a section word that was not found means a
    // search from the start.
    if (from == std::string::npos) from = 0;
    for (std::size_t at = hay.find(needle, from); at != std::string::npos; at = hay.find(needle, at + 1)) {
        const bool startOk = at == 0 || !isWord(text[at - 1]);
        const bool endOk = at + needle.size() >= text.size() || !isWord(text[at + needle.size()]);
        if (startOk && endOk) {
            std::uint32_t line = 1;
            for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
            return line;
        }
    }
    return 0;
}

// Names are ids of the notation, which match without regard to letter case.
bool SameName(const std::string& a, const std::string& b)
{
    // The sizes are compared first, so a name is not taken for a longer one that begins with it.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The offset of the entry named `word`: where ".name word" stands after
// `from`, else `from`.
std::size_t OffsetOfName(const std::string& text, const std::string& word, std::size_t from)
{
    std::string hay = text;
    for (char& c : hay) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string needle = word;
    for (char& c : needle) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (from == std::string::npos) from = 0;
    for (std::size_t at = hay.find(".name", from); at != std::string::npos; at = hay.find(".name", at + 1)) {
        // Steps over the five characters of ".name", then over blanks and quotes, to where the
        // value begins.
        std::size_t v = at + 5;
        while (v < hay.size() && (hay[v] == ' ' || hay[v] == '\t' || hay[v] == '\'' || hay[v] == '"')) ++v;
        const std::size_t end = v + needle.size();
        // The match must also end there: looking for "run" passes over ".name run_fast" and goes
        // on to the next ".name".
        if (hay.compare(v, needle.size(), needle) == 0 &&
            (end >= hay.size() || !(std::isalnum(static_cast<unsigned char>(hay[end])) || hay[end] == '_')))
            return at;
    }
    return from;
}

// Starting at the entry's own ".name" keeps an earlier mention, such as another node's .parent,
// from being reported as the place of the entry.
std::uint32_t LineOfName(const std::string& text, const std::string& word, std::size_t from)
{
    return LineOfWord(text, word, OffsetOfName(text, word, from));
}

// Reads one description. Each Read method checks its section and appends to mOut, and on failure
// sets mError and returns false, which callers pass straight up. It keeps references to the text,
// the result and the error, so all three must outlive it.
class CReader {
public:
    CReader(const std::string& text, TBundleDesc& out, TDescError& error)
        : mSource(text), mPlain(Searchable(text)), mText(mPlain), mOut(out), mError(error)
    {}

    // The order of the chain matters. Clips need the bones for their key lists and add to the
    // event tracks, and nodes look up clips, controls, requests and bones by index. The && stops
    // at the first section that fails, so its error is not overwritten by a later one.
    bool Read(const CResLock& root)
    {
        if (root.GetType() != res::eDict) return Fail(1, "the description is not a dictionary");
        mOut.mName = Text(root, "name");
        if (!ValidName(mOut.mName))
            return Fail(LineOfWord(mText, "name"), "the character needs a .name of letters, digits, '_' and '-'");
        return ReadRig(root("rig")) && ReadNames(root("requests"), mOut.mRequests, "request") &&
               ReadControls(root("controls")) && ReadNames(root("events"), mOut.mEventTracks, "event track") &&
               ReadClips(root("clips")) && ReadNodes(root("network"));
    }

private:
    // Returns false in each case, so a check can record its error and leave in one statement.
    bool Fail(std::uint32_t line, std::string reason)
    {
        mError.mLine = line;
        mError.mReason = std::move(reason);
        return false;
    }
    // The word's line, looked for from the entry being read.
    bool FailAt(const std::string& word, std::string reason)
    {
        std::uint32_t line = LineOfWord(mText, word, mFrom);
        return Fail(line ? line : LineOfWord(mText, word), reason);
    }

    // Takes 1 to 64 characters. Refusing the empty string matters to the callers: Text gives an
    // empty string for a missing or mistyped value, so one test covers both cases.
    static bool ValidName(const std::string& s)
    {
        if (s.empty() || s.size() > 64) return false;
        for (char c : s)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '|' || c == '.'))
                return false;
        return true;
    }
    // The value under key as text: a string as it stands, an id in the description's own spelling,
    // and an empty string for an absent value or another type.
    std::string Text(const CResLock& n, const char* key) const
    {
        const CResLock v = n(HStr(key));
        if (v.GetType() != res::eId && v.GetType() != res::eString) return std::string();
        const char* s = v.AsChar(nullptr);
        return s ? (v.GetType() == res::eId ? Spelled(s) : std::string(s)) : std::string();
    }
    // An id reads back in the spelling the process first interned it with,
    // which another document may have given: the description's own spelling
    // (its first as a whole word) keeps the bytes the description's alone.
    std::string Spelled(const std::string& id) const
    {
        // The lowered copy is made on the first call and kept, since this runs for each id read;
        // that is why mLower is mutable in a const method.
        if (mLower.empty()) {
            mLower = mText;
            for (char& c : mLower) c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string needle = id;
        for (char& c : needle) c = char(std::tolower(static_cast<unsigned char>(c)));
        auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        for (std::size_t at = mLower.find(needle); !needle.empty() && at != std::string::npos;
             at = mLower.find(needle, at + 1)) {
            const std::size_t end = at + needle.size();
            // The search runs over the blanked text and the cut comes from the source, which works
            // because offsets agree in both. If the description writes "Walk" first and "walk"
            // later, both read back as "Walk", even when the process interned "WALK".
            if ((at == 0 || !isWord(mLower[at - 1])) && (end >= mLower.size() || !isWord(mLower[end])))
                return mSource.substr(at, needle.size());
        }
        return id;
    }
    // A count of 0 marks a single value; a vector such as < 1 2 3 > has the type of its elements
    // but a count, and is refused here.
    static bool IsNumber(const CResLock& v)
    {
        return (v.GetType() == res::eFloat || v.GetType() == res::eUnsigned || v.GetType() == res::eInt) &&
               v.GetCount() == 0;
    }
    // A finite number under key, or def when the key is absent; false for
    // anything else.
    bool Number(const CResLock& n, const char* key, float def, float& out, const std::string& where)
    {
        const CResLock v = n(HStr(key));
        if (v.IsEmpty()) {
            out = def;
            return true;
        }
        // NAN as the fallback makes a value that gives no float fail the finite test. out is
        // written before the checks, so its content means something only when this returns true.
        out = v.AsFloat(NAN);
        if (!IsNumber(v) || !std::isfinite(out))
            return FailAt(where, "." + std::string(key) + " of " + where + " must be a finite number");
        return true;
    }
    // An absent vector is no error: out keeps the value it came with, which is how the defaults of
    // the description's types stay in place, and present tells the two cases apart.
    bool Vec(const CResLock& n, const char* key, TVec3& out, bool& present, const std::string& where)
    {
        const CResLock v = n(HStr(key));
        present = !v.IsEmpty();
        if (!present) return true;
        // The type must be float, so a vector stored with another element type is refused and not
        // converted.
        if (v.GetType() != res::eFloat || v.GetCount() != 3)
            return FailAt(where, "." + std::string(key) + " of " + where + " must be three floats < x y z >");
        const GVec3<float> g = v.AsVec3(GVec3<float>());
        out = {g.x, g.y, g.z};
        if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z))
            return FailAt(where, "." + std::string(key) + " of " + where + " must be finite");
        return true;
    }
    static bool IsArray(const CResLock& n) { return n.GetType() == res::eArray; }

    // Gives -1 for a name not read so far. While ReadRig runs this sees only the bones before the
    // current one, which the check of .parent relies on.
    int BoneIndex(const std::string& name) const
    {
        for (std::size_t i = 0; i < mOut.mBones.size(); ++i)
            if (SameName(mOut.mBones[i].mName, name)) return int(i);
        return -1;
    }
    static int IndexOf(const std::vector<std::string>& v, const std::string& name)
    {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (SameName(v[i], name)) return int(i);
        return -1;
    }

    bool ReadRig(const CResLock& rig)
    {
        const CResLock bones = rig("bones");
        if (rig.GetType() != res::eDict || !IsArray(bones) || bones.GetCount() == 0)
            return FailAt("rig", "the description needs a .rig with a non-empty list of .bones");
        // Checked before the loop, so a list that is too long is refused without reading any of
        // it.
        if (bones.GetCount() > 250) return FailAt("bones", "a rig holds at most 250 bones");
        for (std::uint32_t i = 0; i < bones.GetCount(); ++i) {
            const CResLock b = bones.ArrayVal(i);
            TBoneDesc bone;
            bone.mName = Text(b, "name");
            if (b.GetType() != res::eDict || !ValidName(bone.mName))
                return FailAt("bones", "bone " + std::to_string(i) + " needs a .name");
            if (BoneIndex(bone.mName) >= 0) return FailAt(bone.mName, "bone '" + bone.mName + "' is named twice");
            const std::string parent = Text(b, "parent");
            if (i == 0 && !parent.empty())
                return FailAt(bone.mName, "the first bone is the rig's root and has no parent");
            if (i > 0) {
                // The bone itself is not in the list yet, so a parent's index is always below its
                // child's and the bones can form no cycle. A missing .parent looks up an empty
                // name, finds nothing and is refused too.
                bone.mParent = BoneIndex(parent);
                if (bone.mParent < 0)
                    return FailAt(bone.mName, "bone '" + bone.mName + "' needs a .parent among the bones before it");
            }
            bool present = false;
            if (!Vec(b, "pos", bone.mPos, present, bone.mName)) return false;
            mOut.mBones.push_back(bone);
        }
        return true;
    }

    bool ReadNames(const CResLock& list, std::vector<std::string>& out, const char* what)
    {
        // Requests and events may be left out, which gives an empty list; a value that is present
        // must be a list.
        if (list.IsEmpty()) return true;
        if (!IsArray(list))
            return FailAt(std::string(what) + "s", std::string("the ") + what + "s must be a list of names");
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CResLock v = list.ArrayVal(i);
            // Numbers and nested entries give a null text here, so one test below refuses them
            // along with names of a wrong form.
            const char* text = (v.GetType() == res::eId || v.GetType() == res::eString) ? v.AsChar(nullptr) : nullptr;
            if (!text || !ValidName(text))
                return FailAt(std::string(what) + "s", std::string(what) + " " + std::to_string(i) + " is not a name");
            const std::string s = v.GetType() == res::eId ? Spelled(text) : std::string(text);
            // Names that differ only in letter case count as the same: with "Jump" in the list,
            // "jump" is refused.
            if (IndexOf(out, s) >= 0) return FailAt(s, std::string(what) + " '" + s + "' is named twice");
            out.push_back(s);
        }
        return true;
    }

    bool ReadControls(const CResLock& list)
    {
        if (list.IsEmpty()) return true;
        if (!IsArray(list)) return FailAt("controls", "the controls must be a list");
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CResLock c = list.ArrayVal(i);
            TControlDesc d;
            d.mName = Text(c, "name");
            if (!ValidName(d.mName)) return FailAt("controls", "control " + std::to_string(i) + " needs a .name");
            for (const TControlDesc& o : mOut.mControls)
                if (SameName(o.mName, d.mName)) return FailAt(d.mName, "control '" + d.mName + "' is named twice");
            const CResLock v = c("value");
            // The value decides the kind of control: three floats make a vector, anything else
            // must pass as a single number. A control without .value is a float control at 0, and
            // one with two floats is refused by Number.
            d.mVector = v.GetType() == res::eFloat && v.GetCount() == 3;
            bool present = false;
            if (d.mVector ? !Vec(c, "value", d.mVec, present, d.mName) : !Number(c, "value", 0.0f, d.mValue, d.mName))
                return false;
            mOut.mControls.push_back(d);
        }
        return true;
    }

    // Reads the keys of one bone into out, which starts empty. where is the bone's name and serves
    // for the messages and for finding the line.
    bool ReadKeys(const CResLock& list, std::vector<TKeyDesc>& out, const TClipDesc& clip, const std::string& where)
    {
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CResLock k = list.ArrayVal(i);
            TKeyDesc key;
            if (k.GetType() != res::eDict) return FailAt(where, "a key of " + where + " is not a dictionary");
            bool present = false;
            if (!Number(k, "time", 0.0f, key.mTime, where) || !Number(k, "angle", 0.0f, key.mAngle, where) ||
                !Vec(k, "axis", key.mAxis, present, where) || !Vec(k, "pos", key.mPos, key.mHasPos, where))
                return false;
            // The axis need not have unit length, but it must have a direction; its length is only
            // measured here and the key keeps the axis as written.
            const float len =
                std::sqrt(key.mAxis.x * key.mAxis.x + key.mAxis.y * key.mAxis.y + key.mAxis.z * key.mAxis.z);
            if (!(len > 1e-6f)) return FailAt(where, "a key of " + where + " has a zero rotation axis");
            // Both ends belong to the clip: in a clip of 2 seconds, keys at 0 and at 2 are
            // accepted and one at 2.1 is not.
            if (key.mTime < 0.0f || key.mTime > clip.mDuration)
                return FailAt(where, "a key of " + where + " lies outside clip '" + clip.mName + "'");
            // Times must strictly grow: after a key at 0.5, another at 0.5 is refused, so two keys
            // of a bone never share a time.
            if (!out.empty() && key.mTime <= out.back().mTime)
                return FailAt(where, "the keys of " + where + " must go forward in time");
            out.push_back(key);
        }
        return true;
    }

    // Reads one track into clip. A discrete track also enters its name into the character's list
    // of event tracks, so this changes mOut before the clip itself is added.
    bool ReadTrack(const CResLock& t, TClipDesc& clip)
    {
        TTrackDesc track;
        track.mName = Text(t, "name");
        const std::string kind = Text(t, "kind");
        if (!ValidName(track.mName)) return FailAt(clip.mName, "a track of clip '" + clip.mName + "' needs a .name");
        // Without a .kind, or with "discrete", the track keeps the kind TTrackDesc starts with;
        // any other word is refused.
        if (SameName(kind, "curve"))
            track.mKind = ETrackKind::eCurve;
        else if (!kind.empty() && !SameName(kind, "discrete"))
            return FailAt(track.mName, "track '" + track.mName + "' is of an unknown .kind '" + kind + "'");
        for (const TTrackDesc& o : clip.mTracks)
            if (SameName(o.mName, track.mName))
                return FailAt(track.mName, "clip '" + clip.mName + "' has two tracks '" + track.mName + "'");
        const CResLock events = t("events");
        if (!IsArray(events)) return FailAt(track.mName, "track '" + track.mName + "' needs a list of .events");
        if (events.GetCount() > 1024)
            return FailAt(track.mName, "track '" + track.mName + "' has more than 1024 events");
        for (std::uint32_t i = 0; i < events.GetCount(); ++i) {
            const CResLock e = events.ArrayVal(i);
            TEventDesc ev;
            float user = 0;
            // An event that is not a dictionary stops the chain before Number has set a reason,
            // while a bad number has already set one. The empty reason tells the two apart, which
            // works because ReadBundleDesc clears the error before reading starts.
            if (e.GetType() != res::eDict || !Number(e, "start", 0.0f, ev.mStart, track.mName) ||
                !Number(e, "duration", 0.0f, ev.mDuration, track.mName) ||
                !Number(e, "value", 0.0f, ev.mValue, track.mName) || !Number(e, "user", 0.0f, user, track.mName))
                return mError.mReason.empty()
                           ? FailAt(track.mName, "an event of '" + track.mName + "' is not a dictionary")
                           : false;
            // 4294967040 is 2^32 - 256, the largest float below 2^32. Staying at or under it keeps
            // the conversion to 32 bits in range, and the comparison with floor refuses fractions.
            if (user < 0.0f || user > 4294967040.0f || user != std::floor(user))
                return FailAt(track.mName, "the .user of an event of '" + track.mName + "' is not a whole number");
            ev.mUser = std::uint32_t(user);
            // An event may end with the clip but not start there: start 0.75 with duration 0.25
            // reaches exactly 1 and passes, with duration 0.5 it would reach 1.25 and is refused.
            if (ev.mStart < 0.0f || ev.mStart >= 1.0f || ev.mDuration < 0.0f || ev.mStart + ev.mDuration > 1.0f)
                return FailAt(track.mName, "an event of '" + track.mName + "' lies outside clip '" + clip.mName +
                                               "' (start and duration are fractions of it)");
            // Events may share a start, unlike the keys of a bone; only going back is refused.
            if (!track.mEvents.empty() && ev.mStart < track.mEvents.back().mStart)
                return FailAt(track.mName, "the events of '" + track.mName + "' must go forward in time");
            track.mEvents.push_back(ev);
        }
        // Discrete tracks need not be listed under .events of the description. The list ends up
        // with the declared names first, then the others in the order the clips first use them.
        // Curve tracks are not added.
        if (track.mKind == ETrackKind::eDiscrete && IndexOf(mOut.mEventTracks, track.mName) < 0)
            mOut.mEventTracks.push_back(track.mName);
        clip.mTracks.push_back(track);
        return true;
    }

    // Reads the clips in list order; a clip's place in mOut.mClips is the index that clip nodes
    // store.
    bool ReadClips(const CResLock& list)
    {
        if (!IsArray(list) || list.GetCount() == 0) return FailAt("clips", "the description needs a list of .clips");
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CResLock c = list.ArrayVal(i);
            TClipDesc clip;
            clip.mName = Text(c, "name");
            if (c.GetType() != res::eDict || !ValidName(clip.mName))
                return FailAt("clips", "clip " + std::to_string(i) + " needs a .name");
            // From here until the next clip, FailAt searches from this clip's entry, so a track
            // name used in several clips is looked for in this one first.
            mFrom = OffsetOfName(mText, clip.mName, mText.find("clips"));
            clip.mLine = LineOfWord(mText, clip.mName, mFrom);
            for (const TClipDesc& o : mOut.mClips)
                if (SameName(o.mName, clip.mName))
                    return FailAt(clip.mName, "clip '" + clip.mName + "' is named twice");
            // Ids are matched without regard to letter case and keep their
            // first spelling, so a file name that must keep its own is a
            // string.
            clip.mFile = Text(c, "file");
            if (clip.mFile.empty()) clip.mFile = clip.mName + ".zna";
            // Path separators and colons are refused, and so is a leading dot, which also rules
            // out "..". The name cannot be empty here, so looking at its first character is in
            // range.
            if (clip.mFile.size() > 96 || clip.mFile.find_first_of("/\\:") != std::string::npos || clip.mFile[0] == '.')
                return FailAt(clip.mName, "the .file of clip '" + clip.mName + "' must be a plain file name");
            // File names are compared exactly, unlike the names around them, since a file name
            // written as a string keeps its letter case.
            for (const TClipDesc& o : mOut.mClips)
                if (o.mFile == clip.mFile)
                    return FailAt(clip.mName, "clips '" + o.mName + "' and '" + clip.mName + "' write one file");
            if (!Number(c, "rate", 30.0f, clip.mRate, clip.mName) ||
                !Number(c, "duration", 1.0f, clip.mDuration, clip.mName))
                return false;
            if (clip.mRate < 1.0f || clip.mRate > 240.0f)
                return FailAt(clip.mName, "the .rate of clip '" + clip.mName + "' lies outside 1 to 240");
            // The shortest clip is one frame of its own rate: at the default rate of 30 that is
            // 1/30, about 0.033 seconds. The rate was checked to be at least 1 just before, so the
            // division is by no zero.
            if (clip.mDuration < 1.0f / clip.mRate || clip.mDuration > 600.0f)
                return FailAt(clip.mName, "the .duration of clip '" + clip.mName + "' lies outside a frame to 600 s");
            // The encoder holds every sample at once: a bound keeps a wrong
            // rate or duration from asking for gigabytes.
            if (double(clip.mDuration) * clip.mRate * double(mOut.mBones.size()) > 500000.0)
                return FailAt(clip.mName, "clip '" + clip.mName + "' has more than 500000 bone samples");
            // A clip loops unless the description says otherwise.
            clip.mLoop = c(HStr("loop")).AsBool(true);
            // One key list per bone, in bone order, so an index from BoneIndex serves for both.
            // Bones without keys keep an empty list.
            clip.mKeys.assign(mOut.mBones.size(), {});
            const CResLock keys = c("keys");
            if (!keys.IsEmpty() && keys.GetType() != res::eDict)
                return FailAt(clip.mName, "the .keys of clip '" + clip.mName + "' map bone names to lists of keys");
            for (std::uint32_t k = 0; k < keys.GetCount(); ++k) {
                const char* bone = keys.DictKey(k).AsChar(nullptr);
                const int b = bone ? BoneIndex(bone) : -1;
                // The key may have no text at all, so bone is tested again before the message uses
                // it; the line is then the clip's own.
                if (b < 0)
                    return Fail(bone ? LineOfWord(mText, bone, mText.find("clips")) : clip.mLine,
                                "clip '" + clip.mName + "' keys an unknown bone '" + std::string(bone ? bone : "") +
                                    "'");
                if (!IsArray(keys.DictVal(k)))
                    return FailAt(bone, "the keys of '" + std::string(bone) + "' must be a list");
                if (!ReadKeys(keys.DictVal(k), clip.mKeys[std::size_t(b)], clip, bone)) return false;
            }
            const CResLock tracks = c("tracks");
            if (!tracks.IsEmpty() && !IsArray(tracks))
                return FailAt(clip.mName, "the .tracks of clip '" + clip.mName + "' must be a list");
            for (std::uint32_t t = 0; t < tracks.GetCount(); ++t)
                if (!ReadTrack(tracks.ArrayVal(t), clip)) return false;
            // Read after the tracks, because the result is an index into them.
            const std::string sync = Text(c, "sync");
            if (!sync.empty()) {
                // A curve of the right name does not count. Track names are unique within a clip,
                // so at most one track matches, and the index stays negative when none does.
                for (std::size_t t = 0; t < clip.mTracks.size(); ++t)
                    if (SameName(clip.mTracks[t].mName, sync) && clip.mTracks[t].mKind == ETrackKind::eDiscrete)
                        clip.mSyncTrack = int(t);
                if (clip.mSyncTrack < 0 || clip.mTracks[std::size_t(clip.mSyncTrack)].mEvents.empty())
                    return FailAt(sync, "the .sync track of clip '" + clip.mName +
                                            "' is none of its discrete tracks with events");
            }
            mOut.mClips.push_back(clip);
        }
        // The network is read next, and its errors should not be searched for from the last clip
        // onwards.
        mFrom = 0;
        return true;
    }

    int NodeIndex(const std::string& name) const
    {
        for (std::size_t i = 0; i < mOut.mNodes.size(); ++i)
            if (SameName(mOut.mNodes[i].mName, name)) return int(i);
        return -1;
    }
    int ControlIndex(const std::string& name) const
    {
        for (std::size_t i = 0; i < mOut.mControls.size(); ++i)
            if (SameName(mOut.mControls[i].mName, name)) return int(i);
        return -1;
    }

    bool ReadNodes(const CResLock& list)
    {
        static const std::map<std::string, ENodeKind> kKinds = {
            {"clip", ENodeKind::eClip},           {"blend2", ENodeKind::eBlend2},
            {"blendN", ENodeKind::eBlendN},       {"mirror", ENodeKind::eMirror},
            {"playspeed", ENodeKind::ePlaySpeed}, {"statemachine", ENodeKind::eStateMachine},
            {"twoboneik", ENodeKind::eTwoBoneIK}, {"lockfoot", ENodeKind::eLockFoot}};
        if (!IsArray(list) || list.GetCount() == 0)
            return FailAt("network", "the description needs a .network: a list of nodes");
        if (list.GetCount() > 4000) return FailAt("network", "a network holds at most 4000 nodes");
        // The parents' names wait here, at the same index as their nodes, until all nodes are
        // known and the names can be turned into indices.
        std::vector<std::string> parents;
        // Names first: nodes may refer to nodes further down.
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CResLock n = list.ArrayVal(i);
            TNodeDesc node;
            node.mName = Text(n, "name");
            if (n.GetType() != res::eDict || !ValidName(node.mName))
                return FailAt("network", "node " + std::to_string(i) + " needs a .name");
            node.mLine = LineOfName(mText, node.mName, mText.find("network"));
            // mOut.mNodes holds only the nodes before this one, so a match here is a second use of
            // the name.
            if (NodeIndex(node.mName) >= 0) return Fail(node.mLine, "node '" + node.mName + "' is named twice");
            // Control parameters are nodes of the network too, found by name.
            if (ControlIndex(node.mName) >= 0)
                return Fail(node.mLine, "node '" + node.mName + "' takes the name of a control parameter");
            std::string type = Text(n, "type");
            auto kind = kKinds.end();
            // The map is walked and not searched with find, because its keys are compared exactly
            // while types are ids that match in any letter case.
            for (auto k = kKinds.begin(); k != kKinds.end(); ++k)
                if (SameName(k->first, type)) kind = k;
            if (kind == kKinds.end())
                return Fail(node.mLine, "node '" + node.mName + "' is of an unknown .type '" + Text(n, "type") + "'");
            node.mKind = kind->second;
            parents.push_back(Text(n, "parent"));
            mOut.mNodes.push_back(node);
        }
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CResLock n = list.ArrayVal(i);
            // The reference stays good because mOut.mNodes no longer grows after the first pass.
            TNodeDesc& node = mOut.mNodes[i];
            if (!parents[i].empty()) {
                node.mParent = NodeIndex(parents[i]);
                if (node.mParent < 0)
                    return Fail(node.mLine, "node '" + node.mName + "' has an unknown .parent '" + parents[i] + "'");
                // Children are collected in list order, wherever the parent stands. That order
                // counts later: weights pair with children by position, and a state machine
                // without .default starts in its first child.
                mOut.mNodes[std::size_t(node.mParent)].mChildren.push_back(int(i));
            }
            if (node.mKind == ENodeKind::eClip) {
                const std::string clip = Text(n, "clip");
                for (std::size_t c = 0; c < mOut.mClips.size(); ++c)
                    if (SameName(mOut.mClips[c].mName, clip)) node.mClip = int(c);
                if (node.mClip < 0)
                    return Fail(node.mLine, "clip node '" + node.mName + "' plays an unknown .clip '" + clip + "'");
            }
            if (node.mKind == ENodeKind::ePlaySpeed) {
                const std::string input = Text(n, "input");
                node.mInput = ControlIndex(input);
                if (node.mInput < 0)
                    return Fail(node.mLine,
                                "play speed '" + node.mName + "' has an unknown control .input '" + input + "'");
                // A play speed is driven by one number, so a control holding three is refused
                // here, where the line of the node is known.
                if (mOut.mControls[std::size_t(node.mInput)].mVector)
                    return Fail(node.mLine,
                                "play speed '" + node.mName + "' takes a float control: '" + input + "' is a vector");
            }
            if ((node.mKind == ENodeKind::eTwoBoneIK || node.mKind == ENodeKind::eLockFoot) && !ReadIK(n, node))
                return false;
            if (node.mKind == ENodeKind::eBlend2 || node.mKind == ENodeKind::eBlendN) {
                const std::string input = Text(n, "input");
                node.mInput = ControlIndex(input);
                if (node.mInput < 0)
                    return Fail(node.mLine, "blend '" + node.mName + "' has an unknown control .input '" + input + "'");
                if (mOut.mControls[std::size_t(node.mInput)].mVector)
                    return Fail(node.mLine,
                                "blend '" + node.mName + "' takes a float control: '" + input + "' is a vector");
                // Absent weights leave the list empty, and CheckNode fills in defaults once the
                // number of children is known.
                const CResLock w = n("weights");
                if (!w.IsEmpty()) {
                    const res::BinArray a = w.AsBinArray(res::BinArray());
                    if (w.GetType() != res::eFloat || w.GetCount() == 0 || w.GetCount() > 64)
                        return Fail(node.mLine, "the .weights of '" + node.mName + "' must be floats < a b ... >");
                    for (std::uint32_t k = 0; k < w.GetCount(); ++k) {
                        float f = 0;
                        // The floats lie one after another as raw bytes, four each, so weight 2 is
                        // read from bytes 8 to 11. Copying them makes no demand on how the data is
                        // aligned.
                        std::memcpy(&f, static_cast<const unsigned char*>(a.mData) + 4 * k, 4);
                        if (!std::isfinite(f))
                            return Fail(node.mLine, "the .weights of '" + node.mName + "' must be finite");
                        node.mWeights.push_back(f);
                    }
                }
            }
        }
        // A parent chain that comes back to a node is a cycle; a network is a tree.
        for (std::size_t i = 0; i < mOut.mNodes.size(); ++i) {
            int at = mOut.mNodes[i].mParent;
            // Meeting node i again shows a cycle through it; the step count ends walks that run
            // into a cycle further up. With parents 0 to 1, 1 to 2 and 2 to 1, the walk from node
            // 0 never returns to 0 and stops when steps reaches 4, above the 3 nodes.
            for (std::size_t steps = 0; at >= 0; ++steps, at = mOut.mNodes[std::size_t(at)].mParent)
                if (steps > mOut.mNodes.size() || at == int(i))
                    return Fail(mOut.mNodes[i].mLine,
                                "node '" + mOut.mNodes[i].mName + "' is its own ancestor: a cycle");
        }
        // A pass of its own, because the rules depend on complete lists of children and on the
        // parents of nodes further down the list.
        for (std::uint32_t i = 0; i < list.GetCount(); ++i)
            if (!CheckNode(list.ArrayVal(i), mOut.mNodes[i])) return false;
        return true;
    }

    // The chain of an IK node: a bone with a parent and a grandparent, none
    // of them the root (whose motion is the trajectory's).
    bool ReadIK(const CResLock& n, TNodeDesc& node)
    {
        const bool foot = node.mKind == ENodeKind::eLockFoot;
        const char* key = foot ? "ankle" : "end";
        const std::string bone = Text(n, key);
        node.mBone = BoneIndex(bone);
        if (node.mBone < 0)
            return Fail(node.mLine, "IK node '" + node.mName + "' names an unknown ." + key + " bone '" + bone + "'");
        int up = node.mBone;
        // Climbs two bones and stops early at the root, index 0. In a chain 0, 1, 2, 3, starting
        // at 3 ends at 1 and is accepted; starting at 2 ends at the root and is refused.
        for (int k = 0; k < 2 && up > 0; ++k) up = mOut.mBones[std::size_t(up)].mParent;
        if (up <= 0)
            return Fail(node.mLine, "the chain of IK node '" + node.mName + "' leaves the rig: ." + key + " '" + bone +
                                        "' needs two bones above it below the root");
        bool present = false;
        if (!Vec(n, "axis", node.mAxis, present, node.mName) || !Vec(n, "target", node.mTarget, present, node.mName))
            return false;
        const float len =
            std::sqrt(node.mAxis.x * node.mAxis.x + node.mAxis.y * node.mAxis.y + node.mAxis.z * node.mAxis.z);
        if (len < 1e-6f) return Fail(node.mLine, "the .axis of IK node '" + node.mName + "' has no direction");
        // The axis is stored with unit length; the test above keeps the division away from zero.
        // An axis that was left out goes through the same steps with its default.
        node.mAxis = {node.mAxis.x / len, node.mAxis.y / len, node.mAxis.z / len};
        float footfall = 0;
        if (!Number(n, "footfall", 0.0f, footfall, node.mName)) return false;
        if (footfall < 0.0f || footfall > 4294967040.0f || footfall != std::floor(footfall))
            return Fail(node.mLine, "the .footfall of '" + node.mName + "' is not a whole number");
        // Checked like the .user of an event: whole, not negative and within 32 bits, so the
        // conversion loses nothing.
        node.mFootfall = std::uint32_t(footfall);
        return ReadIKInputs(n, node);
    }

    // .inputs connects control parameters to the IK node's control inputs
    // by name: { .blendWeight Grip .effectorTarget Reach }. The target takes
    // a vector control, the weights and the swivel a float; the target
    // orientation (a quaternion) has no control of the notation to take.
    bool ReadIKInputs(const CResLock& n, TNodeDesc& node)
    {
        // A name's place in this table is its slot number and is compared with EIKInput values
        // below, so the table must keep the order of that enumeration.
        static const char* const kNames[kTwoBoneIKInputs] = {"effectorTarget", "targetOrientation", "swivelAngle",
                                                             "blendWeight", "swivelOrientationWeight"};
        const bool foot = node.mKind == ENodeKind::eLockFoot;
        // The foot lock's two slots are the two-bone IK's last two inputs.
        const int first = foot ? int(EIKInput::eBlendWeight) : 0;
        // -1 marks an input without a control. The list gets its full size even when .inputs is
        // absent, so each slot can be looked up later.
        node.mIKInputs.assign(std::size_t(foot ? kLockFootInputs : kTwoBoneIKInputs), -1);
        const CResLock inputs = n("inputs");
        if (inputs.IsEmpty()) return true;
        if (inputs.GetType() != res::eDict)
            return Fail(node.mLine, "the .inputs of IK node '" + node.mName + "' map its inputs to control names");
        for (std::uint32_t k = 0; k < inputs.GetCount(); ++k) {
            const char* key = inputs.DictKey(k).AsChar(nullptr);
            const std::string input = key ? key : "";
            int slot = -1;
            // For a foot lock the search begins at blendWeight, so the earlier names stay unknown
            // to it and get the message that lists the two it has.
            for (int i = first; i < kTwoBoneIKInputs; ++i)
                if (SameName(kNames[i], input)) slot = i;
            if (slot < 0)
                return Fail(node.mLine, "IK node '" + node.mName + "' has no input '" + input + "' (" +
                                            (foot ? "blendWeight, swivelOrientationWeight"
                                                  : "effectorTarget, swivelAngle, blendWeight, "
                                                    "swivelOrientationWeight") +
                                            ")");
            // The name is in the table so that it gets this reason and not the one for an unknown
            // input.
            if (slot == int(EIKInput::eTargetOrientation))
                return Fail(node.mLine, "the targetOrientation of IK node '" + node.mName +
                                            "' takes a quaternion, which no control of a description holds");
            // key cannot be null here: a missing key became an empty input name, which matches no
            // slot and was refused above.
            const std::string control = Text(inputs, key);
            const int c = ControlIndex(control);
            const bool wantsVector = slot == int(EIKInput::eEffectorTarget);
            if (c < 0 || mOut.mControls[std::size_t(c)].mVector != wantsVector)
                return Fail(node.mLine, "the " + input + " of IK node '" + node.mName + "' needs a known " +
                                            (wantsVector ? "vector" : "float") + " control, not '" + control + "'");
            // Slots are stored relative to the first one the node has: swivelOrientationWeight is
            // place 4 of the table and lands at 4 for a two-bone IK, but at 4 - 3 = 1 for a foot
            // lock.
            int& connected = node.mIKInputs[std::size_t(slot - first)];
            if (connected >= 0)
                return Fail(node.mLine, "the " + input + " of IK node '" + node.mName + "' is connected twice");
            connected = c;
        }
        return true;
    }

    // A transit's blend: .duration seconds, or .events of the source's sync
    // events; without either the state changes at once. A blending transit
    // is a node of the machine: .name, or "<from>_to_<to>".
    bool ReadTransitBlend(const CResLock& t, const TNodeDesc& machine, TTransitDesc& d)
    {
        // Serves both as the name for Number's messages and as part of the ones below.
        const std::string where = "transit of '" + machine.mName + "'";
        float duration = 0, events = 0;
        if (!Number(t, "duration", 0.0f, duration, where) || !Number(t, "events", 0.0f, events, where)) return false;
        // Presence decides, not the value: a written .duration of 0 is refused by the range check
        // below, and a change at once is asked for by leaving both out.
        const bool timed = !t(HStr("duration")).IsEmpty(), synced = !t(HStr("events")).IsEmpty();
        if (timed && synced) return Fail(d.mLine, "a " + where + " blends over .duration or .events, not both");
        if ((timed && !(duration > 0.0f && duration <= 60.0f)) || (synced && !(events > 0.0f && events <= 64.0f)))
            return Fail(d.mLine, "a " + where + " needs a .duration from 0 to 60 seconds or .events from 0 to 64");
        d.mKind = timed ? ETransitKind::eTime : synced ? ETransitKind::eSyncEvents : ETransitKind::eInstant;
        d.mLength = timed ? duration : events;
        // An instant transit gets no name, so several of them may join the same two states without
        // clashing.
        if (d.mKind == ETransitKind::eInstant) return true;
        d.mName = Text(t, "name");
        // States Walk and Run give "Walk_to_Run"; d.mFrom and d.mTo must therefore be valid before
        // this is called. The result still has to pass ValidName: two state names of 32 characters
        // make 68, over the limit of 64, and need a .name of their own.
        if (d.mName.empty())
            d.mName = mOut.mNodes[std::size_t(d.mFrom)].mName + "_to_" + mOut.mNodes[std::size_t(d.mTo)].mName;
        if (!ValidName(d.mName))
            return Fail(d.mLine, "the .name of a " + where + " must be letters, digits, '_' and '-'");
        // The name must be free among nodes, controls and the transits recorded so far, in this
        // machine and in those checked earlier. A second blending transit between the same two
        // states thus needs its own .name.
        bool taken = NodeIndex(d.mName) >= 0 || ControlIndex(d.mName) >= 0;
        for (const TNodeDesc& other : mOut.mNodes)
            for (const TTransitDesc& o : other.mTransits) taken = taken || SameName(o.mName, d.mName);
        if (taken) return Fail(d.mLine, "transit '" + d.mName + "' takes the name of another node");
        return true;
    }

    // Checks a node against the rules of its kind and fills in what depends on its children: blend
    // weights, the default state and the transits. Kinds other than the state machine return from
    // inside the switch.
    bool CheckNode(const CResLock& n, TNodeDesc& node)
    {
        const std::size_t kids = node.mChildren.size();
        switch (node.mKind) {
        case ENodeKind::eClip:
            if (kids) return Fail(node.mLine, "clip node '" + node.mName + "' cannot have children");
            return true;
        case ENodeKind::eMirror:
        case ENodeKind::ePlaySpeed:
        case ENodeKind::eTwoBoneIK:
        case ENodeKind::eLockFoot:
            if (kids != 1) return Fail(node.mLine, "node '" + node.mName + "' needs exactly one child");
            return true;
        case ENodeKind::eBlend2:
            if (kids != 2) return Fail(node.mLine, "blend2 '" + node.mName + "' needs exactly two children");
            // Without .weights the first child stands at 0 and the second at 1.
            if (node.mWeights.empty()) node.mWeights = {0.0f, 1.0f};
            if (node.mWeights.size() != 2) return Fail(node.mLine, "blend2 '" + node.mName + "' takes two .weights");
            return true;
        case ENodeKind::eBlendN:
            if (kids < 2) return Fail(node.mLine, "blendN '" + node.mName + "' needs two children or more");
            // Default weights spread evenly from 0 to 1: three children get 0, 0.5 and 1. There
            // are at least two children at this point, so kids - 1 is not zero.
            if (node.mWeights.empty())
                for (std::size_t k = 0; k < kids; ++k) node.mWeights.push_back(float(k) / float(kids - 1));
            if (node.mWeights.size() != kids)
                return Fail(node.mLine, "blendN '" + node.mName + "' takes one weight per child");
            return true;
        case ENodeKind::eStateMachine: break;
        }
        if (kids == 0)
            return Fail(node.mLine, "state machine '" + node.mName + "' needs states: nodes with it as .parent");
        const std::string def = Text(n, "default");
        // An unknown .default gives -1 and is refused below, before it could be used as an index.
        node.mDefault = def.empty() ? node.mChildren[0] : NodeIndex(def);
        // The state must be a direct child of this machine; a node deeper in the tree, or in
        // another machine, is refused.
        if (node.mDefault < 0 || mOut.mNodes[std::size_t(node.mDefault)].mParent != NodeIndex(node.mName))
            return Fail(node.mLine, "the .default of '" + node.mName + "' is none of its states");
        const CResLock transits = n("transits");
        if (!transits.IsEmpty() && !IsArray(transits))
            return Fail(node.mLine, "the .transits of '" + node.mName + "' must be a list");
        const int self = NodeIndex(node.mName);
        for (std::uint32_t i = 0; i < transits.GetCount(); ++i) {
            const CResLock t = transits.ArrayVal(i);
            TTransitDesc d;
            const std::string from = Text(t, "from"), to = Text(t, "to"), request = Text(t, "request");
            d.mFrom = NodeIndex(from);
            d.mTo = NodeIndex(to);
            // A missing .from is an empty name, which no node has, so it fails here like an
            // unknown one.
            if (d.mFrom < 0 || mOut.mNodes[std::size_t(d.mFrom)].mParent != self)
                return FailAt(from.empty() ? node.mName : from,
                              "a transit of '" + node.mName + "' leaves '" + from + "', which is none of its states");
            // Also refuses a transit from a state to itself.
            if (d.mTo < 0 || mOut.mNodes[std::size_t(d.mTo)].mParent != self || d.mTo == d.mFrom)
                return FailAt(to.empty() ? node.mName : to, "a transit of '" + node.mName + "' goes to '" + to +
                                                                "', which is none of its other states");
            // Only requests listed in the description can be waited on, and the transit keeps the
            // index into that list.
            d.mRequest = IndexOf(mOut.mRequests, request);
            if (d.mRequest < 0)
                return FailAt(request.empty() ? node.mName : request,
                              "a transit of '" + node.mName + "' waits on an unknown .request '" + request + "'");
            d.mOnNotSet = t(HStr("notSet")).AsBool(false);
            d.mLine = LineOfWord(mText, to.empty() ? node.mName : to, mFrom);
            if (!ReadTransitBlend(t, node, d)) return false;
            // Added only after its blend was read, so the search for taken names does not meet the
            // transit itself.
            node.mTransits.push_back(d);
        }
        return true;
    }

    const std::string& mSource;
    const std::string mPlain; // the source as searched: see Searchable
    // Refers to mPlain and not to the raw source, so searches for words skip comments and quoted
    // strings.
    const std::string& mText;
    mutable std::string mLower;
    // Where FailAt begins its search: the current clip's entry while clips are read, otherwise 0.
    std::size_t mFrom = 0;
    TBundleDesc& mOut;
    TDescError& mError;
};

} // namespace

bool ReadBundleDesc(const std::string& text, TBundleDesc& out, TDescError& error)
{
    // Both results are cleared first, so nothing from an earlier call remains. When reading fails,
    // out may hold the sections read up to that point.
    out = TBundleDesc();
    error = TDescError();
    // 1 << 26 bytes is 64 MiB; the bound also keeps the size within the unsigned that the stream
    // takes below.
    if (text.size() > (1u << 26)) {
        error.mReason = "the description is larger than 64 MiB";
        return false;
    }
    vyn::CMemInputStream stream(text.data(), unsigned(text.size()));
    CToolRes doc;
    res::TTextError parse;
    if (!res::CTextParser::Load(&stream, doc, &parse)) {
        // A text that does not parse is reported with the parser's own line and reason; the checks
        // of CReader start only on a complete document.
        error.mLine = parse.mLine;
        error.mReason = parse.mReason ? parse.mReason : "not a text resource document";
        return false;
    }
    const CResLock root(&doc);
    CReader reader(text, out, error);
    return reader.Read(root);
}

} // namespace qor::tools
