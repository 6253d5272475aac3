// Maps a position type and a rotation type to one of the 36 joint classes.
#include "phy/constraints/JointFactory.h"

#include "vyn/mem/memory.h"

namespace qor::phy {

namespace {

// Each pair of parts is a class of its own, so the run-time numbers must first be turned into
// template arguments by the two switches.
template <class Pos, class Rot> CJoint* Make() { return vyn::mem::New<GPosRotJoint<Pos, Rot>>(); }

// The swing and twist combinations start at 3 and follow 3 + 3 * swing + twist, with swing free,
// lock, cone and twist free, lock, limit. So 10 = 3 + 3 * 2 + 1 is a cone swing with a locked
// twist.
template <class Pos> CJoint* MakeWithRot(std::uint32_t rot)
{
    switch (rot) {
    case 0: return Make<Pos, CFreeRotJointImp>();
    case 1: return Make<Pos, CLockRotJointImp>();
    case 2: return Make<Pos, CFullRotJointImp>();
    case 3: return Make<Pos, GSwingTwistJointImp<CFreeSwingJointImp, CFreeTwistJointImp>>();
    case 4: return Make<Pos, GSwingTwistJointImp<CFreeSwingJointImp, CLockTwistJointImp>>();
    case 5: return Make<Pos, GSwingTwistJointImp<CFreeSwingJointImp, CLimitTwistJointImp>>();
    case 6: return Make<Pos, GSwingTwistJointImp<CLockSwingJointImp, CFreeTwistJointImp>>();
    case 7: return Make<Pos, GSwingTwistJointImp<CLockSwingJointImp, CLockTwistJointImp>>();
    case 8: return Make<Pos, GSwingTwistJointImp<CLockSwingJointImp, CLimitTwistJointImp>>();
    case 9: return Make<Pos, GSwingTwistJointImp<CConeSwingJointImp, CFreeTwistJointImp>>();
    case 10: return Make<Pos, GSwingTwistJointImp<CConeSwingJointImp, CLockTwistJointImp>>();
    case 11: return Make<Pos, GSwingTwistJointImp<CConeSwingJointImp, CLimitTwistJointImp>>();
    default: return nullptr;
    }
}

} // namespace

// Answers null when either number is out of range. The caller hands the joint back through
// Destroy.
CJoint* CJointFactory::Create(std::uint32_t pos, std::uint32_t rot)
{
    if (rot > 11) return nullptr;
    switch (pos) {
    case 0: return MakeWithRot<CFreePosJointImp>(rot);
    case 1: return MakeWithRot<CLockPosJointImp>(rot);
    case 2: return MakeWithRot<CFullPosJointImp>(rot);
    default: return nullptr;
    }
}

// Pairs with the vyn::mem::New in Make, so a joint made here must not go to plain delete.
void CJointFactory::Destroy(CJoint* joint) { vyn::mem::Delete(joint); }

} // namespace qor::phy
