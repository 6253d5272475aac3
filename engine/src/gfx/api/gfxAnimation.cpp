/*
 * Forwards animation calls to the scene animation that Bound() returns. Each method asks Bound()
 * again on every call, so nothing is remembered here between calls. With nothing bound, the calls
 * that change something do nothing and the rest give 0, false, null or a default value, except the
 * tests for finished and empty, which give true.
 */
#include "gfx/api/gfxAnimation.h"

namespace qor {

int gfxAnimation::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source)
{
    gfx::CScnAnim* a = Bound();
    return a ? a->SetAnimation(ref, source) : 0;
}

int gfxAnimation::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                const anmTransitionInfo& transition)
{
    gfx::CScnAnim* a = Bound();
    return a ? a->AddTransition(ref, source, transition) : 0;
}

anmState gfxAnimation::GetAnimState() const
{
    gfx::CScnAnim* a = Bound();
    // The queue is checked as well as the animation: without either, the state is a default one.
    return a && a->GetQueue() ? anmState(a->GetQueue()) : anmState();
}

anmQueue gfxAnimation::GetAnimQueue() const
{
    gfx::CScnAnim* a = Bound();
    return anmQueue(a ? a->GetQueue() : nullptr);
}

const TAnimEvent* gfxAnimation::GetEvents(int& count) const
{
    // Cleared first, so a caller that loops up to count does nothing when no animation is bound.
    count = 0;
    gfx::CScnAnim* a = Bound();
    return a ? a->GetEvents(count) : nullptr;
}

std::uint64_t gfxAnimation::GetEventsBase() const
{
    gfx::CScnAnim* a = Bound();
    return a ? a->GetEventsBase() : 0;
}

int gfxAnimation::RegisterAnimEvent(int instance, int ms)
{
    gfx::CScnAnim* a = Bound();
    return a ? a->RegisterAnimEvent(instance, ms) : 0;
}

int gfxAnimation::RegisterAnimEventFromFrame(int instance, float position)
{
    gfx::CScnAnim* a = Bound();
    return a ? a->RegisterAnimEventFromFrame(instance, position) : 0;
}

bool gfxAnimation::ExistsInstance(int instance) const
{
    gfx::CScnAnim* a = Bound();
    return a && a->ExistsInstance(instance);
}

void gfxAnimation::ReleaseAnimation()
{
    if (gfx::CScnAnim* a = Bound()) a->ReleaseAnimation();
}

void gfxAnimation::SetSpeed(float speed)
{
    if (gfx::CScnAnim* a = Bound()) a->SetSpeed(speed);
}

bool gfxAnimation::IsFinished() const
{
    gfx::CScnAnim* a = Bound();
    // Nothing bound counts as finished, so code that waits for the end does not wait forever.
    return !a || a->IsFinished();
}

bool gfxAnimation::IsEmpty() const
{
    gfx::CScnAnim* a = Bound();
    return !a || a->IsEmpty();
}

} // namespace qor
