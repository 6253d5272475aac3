// "cameras.config": every game camera with its type and parameters, the
// camera groups with their timed camera lists, and the default camera.
//
// The document is untrusted. It is read whole into new cameras and group
// lists first; only when every entry passed are they added to the manager,
// so a refused file changes nothing. Numbers are read by node kind: a float
// key holding an integer is converted, an integer key holding a float is
// taken only when the float is a whole number in range; a flag is true only
// for the integer 1. Non-finite numbers are refused.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/BrevinarCameraManager.h"
#include "game/CameraNames.h"
#include "game/GameDocs.h"
#include "game/Report.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using res::CResLock;

// Both the name Load asks for and the prefix of each message the reader reports.
constexpr const char* kCamerasFile = "cameras.config";

// Signed and unsigned nodes both count, so a flag is read the same way whichever integer kind its
// node holds.
bool IsInteger(const CResLock& n) { return n.GetType() == res::eUnsigned || n.GetType() == res::eInt; }

// Reads one document and names the first fault.
class CReader {
public:
    // The result is false in every case, so a reader can end with "test || Fail(...)" or "return
    // r.Fail(...)" and report and refuse in one step. The arguments are the fault first and the
    // key second, but the message prints the key first: Fail("is missing", "XRotation") inside
    // camera A reads "cameras.config: camera A: XRotation is missing; the file is refused".
    bool Fail(const char* what, const char* key)
    {
        ReportPlayProblem("%s: %s%s%s %s; the file is refused", kCamerasFile, mWhere.c_str(),
                          mWhere.empty() ? "" : ": ", key, what);
        return false;
    }

    // A single number node as float; false when it is not one or not finite.
    static bool Number(const CResLock& n, float& out)
    {
        // The emptiness test has to come first, because the node is dereferenced right after it. A
        // node with a non-zero count is not a single value and is turned away.
        if (n.IsEmpty() || !n.GetNode()->IsNumber() || n.GetCount() != 0) return false;
        const float v = n.AsFloat(0.0f);
        // The output is written only after this test, so a refused number never reaches the
        // caller's field.
        if (!std::isfinite(v)) return false;
        out = v;
        return true;
    }

    // An optional float key: true when absent (`present` false) or read.
    bool Float(const CResLock& dict, const char* key, float& out, bool& present)
    {
        const CResLock n = dict(HStrNS(key));
        // Set before the value is looked at, so that a caller can tell an absent key from one that
        // was read. An absent key leaves the output alone, which is how a camera field keeps its
        // default.
        present = !n.IsEmpty();
        if (!present) return true;
        return Number(n, out) || Fail("is not a finite number", key);
    }
    // Float has already reported a bad value, so its false is passed straight on; only absence is
    // reported here, and each fault gives one message.
    bool RequiredFloat(const CResLock& dict, const char* key, float& out)
    {
        bool present = false;
        if (!Float(dict, key, out, present)) return false;
        return present || Fail("is missing", key);
    }
    // Tries the signed kind, then the unsigned kind, then a float with no fraction. 3 and 3.0 both
    // give 3, while 3.5 is refused as not whole and an unsigned 3000000000 as out of range.
    bool Int(const CResLock& dict, const char* key, int& out, bool& present)
    {
        const CResLock n = dict(HStrNS(key));
        present = !n.IsEmpty();
        if (!present) return true;
        if (n.GetCount() == 0 && n.GetType() == res::eInt) {
            out = n.AsInt(0);
            return true;
        }
        if (n.GetCount() == 0 && n.GetType() == res::eUnsigned) {
            const std::uint32_t u = n.AsUnsigned(0);
            // 0x7FFFFFFF is 2147483647, the largest int; a greater value would not keep its sign
            // through the cast.
            if (u <= 0x7FFFFFFFu) {
                out = static_cast<int>(u);
                return true;
            }
            return Fail("is out of range", key);
        }
        float f = 0.0f;
        // The range is tested before the cast because converting a float outside int's range is
        // undefined. The lower bound is included since -2147483648 is itself an int; the upper one
        // is excluded since 2147483648 is one too many, and a float cannot hold 2147483647
        // exactly.
        if (Number(n, f) && f == std::trunc(f) && f >= -2147483648.0f && f < 2147483648.0f) {
            out = static_cast<int>(f);
            return true;
        }
        return Fail("is not a whole number", key);
    }
    bool RequiredInt(const CResLock& dict, const char* key, int& out)
    {
        bool present = false;
        if (!Int(dict, key, out, present)) return false;
        return present || Fail("is missing", key);
    }
    // True only for the integer 1.
    static bool Flag(const CResLock& dict, const char* key)
    {
        const CResLock n = dict(HStrNS(key));
        // Nothing is reported here: a 2 or a 1.0 reads as false and does not refuse the file,
        // unlike a bad value under a number key.
        return IsInteger(n) && n.GetCount() == 0 && n.AsInt(0) == 1;
    }
    bool Id(const CResLock& dict, const char* key, HStrNS& out, bool& present)
    {
        const CResLock n = dict(HStrNS(key));
        present = !n.IsEmpty();
        if (!present) return true;
        // A key holding anything but a name refuses the file even where the key is optional; only
        // absence is let through.
        if (n.GetType() != res::eId) return Fail("is not a name", key);
        out = n.AsStrId(HStrNS(""));
        return true;
    }
    bool RequiredId(const CResLock& dict, const char* key, HStrNS& out)
    {
        bool present = false;
        if (!Id(dict, key, out, present)) return false;
        return present || Fail("is missing", key);
    }
    // Three finite numbers from a list's first three elements.
    static bool Vec3(const CResLock& list, GVec3<float>& out)
    {
        // The test is silent because callers word the fault themselves. Elements after the third
        // are ignored.
        if (list.GetType() != res::eArray || list.GetCount() < 3) return false;
        // The numbers are collected here first, so a bad third element cannot leave the output
        // half changed.
        float v[3];
        for (std::uint32_t i = 0; i < 3; ++i)
            if (!Number(list.ArrayVal(i), v[i])) return false;
        out = GVec3<float>(v[0], v[1], v[2]);
        return true;
    }
    bool OptionalVec3(const CResLock& dict, const char* key, GVec3<float>& out, bool* present = nullptr)
    {
        const CResLock n = dict(HStrNS(key));
        // The flag pointer may be null; it serves a caller that must act on the key being there,
        // as ReadCamera does for Up.
        if (present) *present = !n.IsEmpty();
        if (n.IsEmpty()) return true;
        return Vec3(n, out) || Fail("is not a list of three numbers", key);
    }
    // A value group: written only when every key is present.
    bool Group(const CResLock& dict, const char* const keys[3], float* const fields[3], bool* applied = nullptr)
    {
        // Values wait here until all three keys are known to be present. An element whose key is
        // absent is never assigned, so nothing may read this array unless the whole group was
        // found.
        float v[3];
        bool all = true;
        for (int i = 0; i < 3; ++i) {
            bool present = false;
            // A bad number refuses the file even if the group would have been dropped as
            // incomplete.
            if (!Float(dict, keys[i], v[i], present)) return false;
            all = all && present;
        }
        // With two of the three keys given, none is applied and nothing is reported: the fields
        // keep their previous values together, so a start, an end and a step from different
        // sources are never mixed.
        if (all)
            for (int i = 0; i < 3; ++i) *fields[i] = v[i];
        if (applied) *applied = all;
        return true;
    }

    // Names the entry being read, for Fail's message. LoadDocument has to set it before reading
    // each entry and clear it for faults of the document itself.
    std::string mWhere;
};

bool ReadElevation(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    // Keys and fields are paired by index, so both arrays must keep the same order; the same holds
    // for the distance and rotation groups below.
    static const char* const keys[3] = {"InitialElevation", "FinalElevation", "IncElevationPerFrame"};
    float* const fields[3] = {&c.InitialElevation, &c.FinalElevation, &c.IncElevationPerFrame};
    return r.Group(e, keys, fields);
}

bool ReadDistance(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    static const char* const keys[3] = {"InitialDistance", "MaxDistance", "IncDistancePerFrame"};
    float* const fields[3] = {&c.InitialDistance, &c.MaxDistance, &c.IncDistancePerFrame};
    return r.Group(e, keys, fields);
}

bool ReadRotation(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    static const char* const keys[3] = {"InitialRotation", "FinalRotation", "GradesPerFrame"};
    float* const fields[3] = {&c.InitialRotation, &c.FinalRotation, &c.GradesPerFrame};
    bool applied = false;
    if (!r.Group(e, keys, fields, &applied)) return false;
    // The turn begins at the angle just read. If the group was incomplete this is skipped, and
    // CurrentRotation keeps its own default of 0 instead of taking InitialRotation's default of
    // -1.
    if (applied) c.CurrentRotation = c.InitialRotation;
    return true;
}

// Only Left and Select are told apart: any other name gives eRight without a report, and an absent
// key leaves the side as it was.
bool ReadSide(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    HStrNS side;
    bool present = false;
    if (!r.Id(e, "Side", side, present)) return false;
    if (present)
        c.Side = side == camnames::gid_Left     ? CBrevinarCamera::eLeft
                 : side == camnames::gid_Select ? CBrevinarCamera::eSelect
                                                : CBrevinarCamera::eRight;
    return true;
}

bool ReadXRotation(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    return r.RequiredFloat(e, "XRotation", c.XRotation);
}

bool ReadGamePlay(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    // These three flags are overwritten even when their keys are absent, which makes them false;
    // the three vectors at the end keep their defaults instead.
    c.InclineUpWhenFast = CReader::Flag(e, "InclineUpWhenFast");
    c.ChangeFOVWhenFast = CReader::Flag(e, "ChangeFOVWhenFast");
    c.DisplacementWhenFast = CReader::Flag(e, "DisplacementWhenFast");
    // Starts at 0 so that an absent key switches the freeze off: the field's default of 20 does
    // not outlast this reader. A file value of 20 is stored as 1.
    int freeze = 0;
    bool present = false;
    if (!r.Int(e, "NumStatesToStopWithADekeAndSpin", freeze, present)) return false;
    // The count is a switch here: any non-zero value freezes for one update.
    c.NumStatesToStopWithADekeAndSpin = freeze != 0 ? 1 : 0;
    return r.OptionalVec3(e, "EyeWhenFast", c.EyeWhenFast) && r.OptionalVec3(e, "LookAtWhenFast", c.LookAtWhenFast) &&
           r.OptionalVec3(e, "AddToEyeAfterRotateWhenFast", c.AddToEyeAfterRotateWhenFast);
}

// A float element that counts as a flag only when it is exactly 1.0.
bool FloatFlag(const CResLock& n) { return n.GetType() == res::eFloat && n.GetCount() == 0 && n.AsFloat(0.0f) == 1.0f; }

bool ReadTwoSprings(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    const CResLock list = e(HStrNS("DistanceTimeForceSmoothIncrement"));
    // The list is optional; without it the camera simply has no increments. When present, its
    // entries are appended in file order.
    if (list.IsEmpty()) return true;
    if (list.GetType() != res::eArray) return r.Fail("is not a list", "DistanceTimeForceSmoothIncrement");
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const CResLock entry = list.ArrayVal(i);
        float distance = 0.0f, time = 0.0f, unused = 0.0f;
        // The third and fourth elements are only checked to be numbers here; their values are
        // taken again by FloatFlag. An entry of 40, 2, 1.0, 0.0 gives distance 40, time 2, force
        // true and smooth false, while an integer 1 in the third place passes this check but gives
        // force false.
        if (entry.GetType() != res::eArray || entry.GetCount() < 4 || !CReader::Number(entry.ArrayVal(0), distance) ||
            !CReader::Number(entry.ArrayVal(1), time) || !CReader::Number(entry.ArrayVal(2), unused) ||
            !CReader::Number(entry.ArrayVal(3), unused))
            return r.Fail("holds an entry that is not four numbers", "DistanceTimeForceSmoothIncrement");
        if (!c.AddDistanceTimeForceSmoothIncrement(distance, time, FloatFlag(entry.ArrayVal(2)),
                                                   FloatFlag(entry.ArrayVal(3))))
            return r.Fail("could not be stored", "DistanceTimeForceSmoothIncrement");
    }
    return true;
}

bool ReadIntro(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    const CResLock list = e(HStrNS("Points"));
    if (list.IsEmpty()) return r.Fail("is missing", "Points");
    // An empty list is refused as well, because the start eye below is taken from element 0.
    if (list.GetType() != res::eArray || list.GetCount() == 0) return r.Fail("holds no point", "Points");
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const CResLock p = list.ArrayVal(i);
        float v[4];
        if (p.GetType() != res::eArray || p.GetCount() < 4)
            return r.Fail("holds a point that is not four numbers", "Points");
        for (std::uint32_t k = 0; k < 4; ++k)
            if (!CReader::Number(p.ArrayVal(k), v[k]))
                return r.Fail("holds a point that is not four numbers", "Points");
        if (!c.IntroPoints.push_back(GVec4<float>(v[0], v[1], v[2], v[3])))
            return r.Fail("could not be stored", "Points");
    }
    // The eye is placed on point 0, so the index is set to the point that follows it.
    c.PointIndex = 1;
    c.Eye = GVec3<float>(c.IntroPoints[0].x, c.IntroPoints[0].y, c.IntroPoints[0].z);
    return r.RequiredFloat(e, "GradesPerFrame", c.GradesPerFrame) &&
           r.RequiredFloat(e, "TimeMultiplier", c.TimeMultiplier);
}

// A list holding one number.
bool Single(const CResLock& list, float& out)
{
    // Time and field of view are each written as a list of their own, such as [30], so a bare 30
    // is refused. Further elements are ignored.
    return list.GetType() == res::eArray && list.GetCount() >= 1 && CReader::Number(list.ArrayVal(0), out);
}

bool ReadIntroRink(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    const CResLock list = e(HStrNS("Points"));
    if (list.IsEmpty()) return r.Fail("is missing", "Points");
    if (list.GetType() != res::eArray || list.GetCount() == 0) return r.Fail("holds no view", "Points");
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const CResLock p = list.ArrayVal(i);
        CBrevinarCamera::TPoints view{};
        if (p.GetType() != res::eArray || p.GetCount() < 4 || !CReader::Vec3(p.ArrayVal(0), view.Eye) ||
            !CReader::Vec3(p.ArrayVal(1), view.LookAt) || !Single(p.ArrayVal(2), view.Time) ||
            !Single(p.ArrayVal(3), view.FOV))
            return r.Fail("holds a view that is not [[eye] [look-at] [time] [field of view]]", "Points");
        // Only the whole part of Time counts, so the addition gives every view with a time of 0 or
        // more at least one update: a file value of 0 becomes 1.2 and counts as 1, and 30 becomes
        // 31.2 and counts as 31.
        view.Time += 1.2f;
        if (!c.RinkPoints.push_back(view)) return r.Fail("could not be stored", "Points");
    }
    return true;
}

bool ReadTargetWithMaxDistanceX(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    return r.RequiredFloat(e, "MaxDistanceToFollow", c.MaxDistanceToFollow);
}

// Elevation, distance and rotation are each optional as a whole group, but XRotation must be
// given. The steps run in this order and stop at the first fault, so only that one is reported.
bool ReadOrbit(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    return ReadElevation(r, e, c) && ReadDistance(r, e, c) && ReadRotation(r, e, c) && ReadXRotation(r, e, c);
}

bool ReadNearWalls(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    // Here GradesPerFrame is required by itself, whereas ReadRotation takes it only together with
    // both rotation limits.
    return ReadDistance(r, e, c) && r.RequiredFloat(e, "GradesPerFrame", c.GradesPerFrame) &&
           r.RequiredFloat(e, "GradesToRotate", c.GradesToRotate);
}

bool ReadTargetPointRotating(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    if (!ReadOrbit(r, e, c) || !r.RequiredInt(e, "SmoothSteps", c.SmoothSteps)) return false;
    // Copied after the count has been read, so the two start equal; copying earlier would take the
    // count's default of 0.
    c.SmoothStep = c.SmoothSteps;
    return true;
}

bool ReadTwoEntities(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    // Both groups are optional, so an entry with neither passes and keeps the default distances
    // and elevations.
    return ReadElevation(r, e, c) && ReadDistance(r, e, c);
}

bool ReadTravelling(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    return ReadSide(r, e, c) && r.RequiredFloat(e, "ZoomDistance", c.ZoomDistance);
}

bool ReadShooting(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    // Each key is required singly instead of through Group, so leaving one out refuses the file
    // rather than silently keeping defaults. No initial values are read for this type.
    return r.RequiredFloat(e, "FinalRotation", c.FinalRotation) &&
           r.RequiredFloat(e, "GradesPerFrame", c.GradesPerFrame) &&
           r.RequiredFloat(e, "FinalElevation", c.FinalElevation) &&
           r.RequiredFloat(e, "IncElevationPerFrame", c.IncElevationPerFrame) &&
           r.RequiredFloat(e, "MaxDistance", c.MaxDistance) &&
           r.RequiredFloat(e, "IncDistancePerFrame", c.IncDistancePerFrame);
}

bool ReadExternal(CReader& r, const CResLock& e, CBrevinarCamera& c) { return r.RequiredFloat(e, "Time", c.Time); }

// Stands in the table for types without parameters of their own. ReadCamera calls the reader
// without a null test, so every row needs a function.
bool ReadNothing(CReader&, const CResLock&, CBrevinarCamera&) { return true; }

// One row ties a type's name in the file to the number stored in the camera and to the reader of
// that type's own keys. A reader that returns false has already reported the fault.
struct TTypeEntry {
    const char* mName;
    int mType;
    bool (*mRead)(CReader&, const CResLock&, CBrevinarCamera&);
};

// In the order the names are tested.
constexpr TTypeEntry kTypes[] = {
    {"Target", CBrevinarCamera::eTarget, ReadNothing},
    {"GamePlay", CBrevinarCamera::eGamePlay, ReadGamePlay},
    {"TwoSprings", CBrevinarCamera::eTwoSprings, ReadTwoSprings},
    {"TargetGoalKeeper", CBrevinarCamera::eTargetGoalKeeper, ReadNothing},
    {"TargetDefender", CBrevinarCamera::eTargetDefender, ReadNothing},
    {"KeepDistance", CBrevinarCamera::eKeepDistance, ReadNothing},
    {"Intro", CBrevinarCamera::eIntro, ReadIntro},
    {"IntroRink", CBrevinarCamera::eIntroRink, ReadIntroRink},
    {"TargetPuck", CBrevinarCamera::eTargetPuck, ReadNothing},
    {"Fixed", CBrevinarCamera::eFixed, ReadNothing},
    {"TopView", CBrevinarCamera::eTopView, ReadNothing},
    {"RotateTarget", CBrevinarCamera::eRotateTarget, ReadOrbit},
    {"TargetPuckRotating", CBrevinarCamera::eTargetPuckRotating, ReadOrbit},
    {"TargetWithMaxDistanceX", CBrevinarCamera::eTargetWithMaxDistanceX, ReadTargetWithMaxDistanceX},
    {"NearWalls", CBrevinarCamera::eNearWalls, ReadNearWalls},
    {"TargetPointRotating", CBrevinarCamera::eTargetPointRotating, ReadTargetPointRotating},
    {"GoalKeeperToPlayer", CBrevinarCamera::eGoalKeeperToPlayer, ReadTwoEntities},
    {"PlayerToGoalKeeper", CBrevinarCamera::ePlayerToGoalKeeper, ReadTwoEntities},
    {"Travelling", CBrevinarCamera::eTravelling, ReadTravelling},
    {"TravellingPuck", CBrevinarCamera::eTravellingPuck, ReadTravelling},
    {"Centered", CBrevinarCamera::eCentered,
     [](CReader& r, const CResLock& e, CBrevinarCamera& c) { return ReadSide(r, e, c); }},
    {"ShootingCamera", CBrevinarCamera::eShootingCamera, ReadShooting},
    {"ExternalCamera", CBrevinarCamera::eExternalCamera, ReadExternal},
};

// Fills a camera in three steps: the common flags and numbers, the keys of its type, then the
// common vectors. On false the camera may be partly filled, so the caller must drop it.
bool ReadCamera(CReader& r, const CResLock& e, CBrevinarCamera& c)
{
    HStrNS type;
    if (!r.RequiredId(e, "Type", type)) return false;
    c.InclineUp = CReader::Flag(e, "InclineUp");
    c.ChangeFOV = CReader::Flag(e, "ChangeFOV");
    c.Override = CReader::Flag(e, "Override");
    c.FollowPlayer = CReader::Flag(e, "FollowPlayer");
    c.Displacement = CReader::Flag(e, "Displacement");
    c.Randomize = CReader::Flag(e, "Randomize");
    bool present = false;
    // Whether either key was present does not matter here: an absent one leaves the field's
    // default, -1 for MaxY and 0 for Vibration.
    if (!r.Float(e, "MaxY", c.MaxY, present) || !r.Int(e, "Vibration", c.Vibration, present)) return false;
    // Written only if the key exists, so absence keeps the value the camera was built with; the
    // flags above become false instead.
    if (!e(HStrNS("SmoothOnStart")).IsEmpty()) c.SmoothOnStart = CReader::Flag(e, "SmoothOnStart");
    for (const TTypeEntry& t : kTypes) {
        // A type name that matches no row ends the loop without a report: Type keeps the value it
        // was built with, and no type keys are read.
        if (!(type == HStrNS(t.mName))) continue;
        c.Type = t.mType;
        if (!t.mRead(r, e, c)) return false;
        break;
    }
    bool up = false;
    if (!r.OptionalVec3(e, "Up", c.Up, &up)) return false;
    // An up vector in the file has to switch the default one off as well, or the setting would
    // claim that both apply.
    if (up) c.UseDefaultUp = false;
    // These come after the type's reader, so an Eye key in an Intro entry replaces the start eye
    // which ReadIntro took from its first point.
    return r.OptionalVec3(e, "Eye", c.Eye) && r.OptionalVec3(e, "LookAt", c.LookAt) &&
           r.OptionalVec3(e, "AddToEyeAfterRotate", c.AddToEyeAfterRotate) && r.OptionalVec3(e, "Point", c.Point);
}

// Holds the arguments of one AddCamera call until the whole document has passed.
struct TStagedGroupCamera {
    HStrNS mName;
    float mTime = 0.0f;
    HStrNS mNext;
    HStrNS mCondition;
    unsigned int mVibrationTime = 0;
    HStrNS mVibration;
};

// A group entry waiting to be built. Only a new group gets its camera list; the start camera is
// kept for every entry.
struct TStagedGroup {
    HStrNS mName;
    bool mNew = false;
    std::vector<TStagedGroupCamera> mCameras;
    HStrNS mStart;
};

bool ReadGroup(CReader& r, const CResLock& e, TStagedGroup& g)
{
    const CResLock list = e(HStrNS("cameras"));
    // The list of a group that already exists is not looked at, so neither its cameras nor any
    // fault in them has an effect.
    if (g.mNew && !list.IsEmpty()) {
        if (list.GetType() != res::eArray) return r.Fail("is not a list", "cameras");
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            const CResLock c = list.ArrayVal(i);
            if (c.GetType() != res::eDict) return r.Fail("holds an entry that is not a dictionary", "cameras");
            TStagedGroupCamera s;
            if (!r.RequiredId(c, "Name", s.mName) || !r.RequiredFloat(c, "Time", s.mTime) ||
                !r.RequiredId(c, "NextCamera", s.mNext) || !r.RequiredId(c, "ActiveCondition", s.mCondition))
                return false;
            s.mVibration = HStrNS("None");
            int vibrationTime = 0;
            bool hasTime = false, hasKind = false;
            HStrNS kind;
            if (!r.Int(c, "VibrationTime", vibrationTime, hasTime) || !r.Id(c, "ActiveVibration", kind, hasKind))
                return false;
            // The vibration counts only when both keys are given; with just one, the time stays 0
            // and the kind stays None. Each key present is still checked for its type above.
            if (hasTime && hasKind) {
                s.mVibrationTime = static_cast<unsigned int>(vibrationTime);
                s.mVibration = kind;
            }
            g.mCameras.push_back(s);
        }
    }
    const CResLock start = e(HStrNS("Start"));
    // A Start that is absent or not a name is no fault: a fallback name is stored in its place,
    // and for an existing group too it replaces the start camera set before.
    g.mStart = start.GetType() == res::eId ? start.AsStrId(HStrNS("")) : HStrNS("");
    return true;
}

} // namespace

// False means that the document could not be read or was refused; the reason has been reported in
// both cases.
bool CBrevinarCameraManager::Load(res::CResManager* manager)
{
    const CResLock root = LoadGameDocument(manager, kCamerasFile);
    if (root.IsEmpty()) {
        ReportPlayProblem("%s could not be read; there are no game cameras", kCamerasFile);
        return false;
    }
    return LoadDocument(root);
}

// Works in two passes: the first fills local lists and may return at any fault, the second moves
// them into the manager. Loading the same document again adds no cameras or groups, but sets the
// groups' start cameras and the default camera anew.
bool CBrevinarCameraManager::LoadDocument(const res::CResLock& root)
{
    // A load sets the default camera current and may add groups.
    mHandOverChecked = false;
    CReader r;
    if (root.GetType() != res::eDict) return r.Fail("is not a dictionary", "the document");
    // The unique pointers free every camera staged so far when a later entry makes the function
    // return.
    std::vector<std::unique_ptr<CBrevinarCamera>> cameras;
    // Looks through the list by reference, so it also sees cameras added while the loop runs;
    // FindCamera knows only those already in the manager.
    const auto staged = [&](const HStrNS& name) {
        for (const auto& c : cameras)
            if (c->Name == name) return true;
        return false;
    };
    const CResLock cameraList = root(HStrNS("cameras"));
    // A missing list is allowed, since the default camera may come from an earlier load; only a
    // value of the wrong kind is refused.
    if (!cameraList.IsEmpty() && cameraList.GetType() != res::eArray) return r.Fail("is not a list", "cameras");
    for (std::uint32_t i = 0; i < cameraList.GetCount(); ++i) {
        const CResLock e = cameraList.ArrayVal(i);
        // The index identifies the entry until its name has been read; after that the name takes
        // its place in messages.
        r.mWhere = "camera entry " + std::to_string(i);
        if (e.GetType() != res::eDict) return r.Fail("is not a dictionary", "the entry");
        HStrNS name;
        // The name is read before the other keys because it decides whether they are read at all:
        // the first definition wins, and a bad value in a repeated entry does not refuse the file.
        if (!r.RequiredId(e, "Name", name)) return false;
        // A name already defined skips the entry whole.
        if (FindCamera(name) || staged(name)) continue;
        r.mWhere = std::string("camera ") + name.c_str();
        auto camera = std::make_unique<CBrevinarCamera>(name);
        if (!ReadCamera(r, e, *camera)) return false;
        cameras.push_back(std::move(camera));
    }

    std::vector<TStagedGroup> groups;
    const CResLock groupList = root(HStrNS("groups"));
    if (!groupList.IsEmpty() && groupList.GetType() != res::eArray) return r.Fail("is not a list", "groups");
    for (std::uint32_t i = 0; i < groupList.GetCount(); ++i) {
        const CResLock e = groupList.ArrayVal(i);
        r.mWhere = "group entry " + std::to_string(i);
        if (e.GetType() != res::eDict) return r.Fail("is not a dictionary", "the entry");
        TStagedGroup g;
        if (!r.RequiredId(e, "Name", g.mName)) return false;
        // New means unknown both to the manager and to the entries before this one. If a group is
        // listed twice, the first entry creates it with its cameras and the second only replaces
        // its start camera.
        g.mNew = !FindGroup(g.mName);
        for (const TStagedGroup& other : groups)
            if (other.mName == g.mName) g.mNew = false;
        r.mWhere = std::string("group ") + g.mName.c_str();
        if (!ReadGroup(r, e, g)) return false;
        groups.push_back(std::move(g));
    }

    // Without this, a fault in the defaults would be reported under the last group's name.
    r.mWhere.clear();
    const CResLock defaults = root(HStrNS("defaults"));
    if (defaults.IsEmpty()) return r.Fail("is missing", "defaults");
    if (defaults.GetType() != res::eDict) return r.Fail("is not a dictionary", "defaults");
    r.mWhere = "defaults";
    HStrNS defaultCamera;
    if (!r.RequiredId(defaults, "camera", defaultCamera)) return false;
    // This check is what guarantees that the lookup at the end finds a camera to make current.
    if (!FindCamera(defaultCamera) && !staged(defaultCamera)) return r.Fail("names no camera of the file", "camera");

    // Everything passed: build.
    for (auto& c : cameras) {
        const HStrNS name = c->Name;
        // The map stores a plain pointer while the unique pointer still owns the camera, so a
        // failed insertion frees it and leaves no dangling entry.
        if (!mCameras.insert({name, c.get()}).second) return r.Fail("could not be stored", name.c_str());
        // Ownership is given up only once the map holds the pointer; from here on the manager has
        // to keep the camera alive.
        Share(*c.release());
    }
    for (const TStagedGroup& g : groups) {
        // Groups are built in file order, because a repeated entry relies on the earlier one
        // having added the group before it is looked up.
        if (g.mNew && !AddGroup(g.mName)) return r.Fail("could not be stored", g.mName.c_str());
        CBrevinarCameraGroup* group = FindGroup(g.mName);
        if (g.mNew)
            for (const TStagedGroupCamera& s : g.mCameras)
                (void)group->AddCamera(s.mName, s.mTime, s.mNext, s.mCondition, s.mVibrationTime, s.mVibration);
        // Set for known groups as well, so the last entry for a name decides its start camera.
        group->mStartCamera = g.mStart;
    }
    mDefaultCamera = defaultCamera;
    // Looked up only after the insertions, since the default may be one of the cameras just added.
    // The pointer and the name are set together so that both mean the same camera; Init is not
    // called here.
    mCurrentCamera = FindCamera(defaultCamera);
    mCurrentCameraName = defaultCamera;
    return true;
}

} // namespace qor
