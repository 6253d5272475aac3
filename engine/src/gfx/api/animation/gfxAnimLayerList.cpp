/*
 * Handle classes through which callers reach the layer list and its layers. Calls are forwarded if
 * there is an object behind the handle, and otherwise do nothing or return a neutral value. Layer
 * calls go through BoundLayer, which also requires the layer to have a root. List calls rely on
 * the constructor having let in only controllers of the list type.
 */
#include "gfx/api/gfxAnimLayerList.h"

#include "gfx/api/animation/CAnimLayerList.h"

namespace qor {

namespace {

// A layer without a root is treated like no layer at all, so calls on it have no effect. The cast
// is unchecked and requires that the handle was made from a CAnimLayer.
gfx::CAnimLayer* BoundLayer(gfx::CScnAnim* anim)
{
    return anim && anim->GetRoot() ? static_cast<gfx::CAnimLayer*>(anim) : nullptr;
}

// Turns a controller of another type into null, so that ListOf can cast without asking again.
gfx::IAnimController* OnlyLists(gfx::IAnimController* controller)
{
    return controller && controller->GetType() == gfx::CAnimLayerList::GetClassType() ? controller : nullptr;
}

} // namespace

void gfxAnimLayer::SetNodeDescriptor(const res::CResRef& descriptor)
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->SetDescriptor(descriptor);
}

void gfxAnimLayer::SetNodeDescriptor(const TDescFunc& descriptor)
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->SetDescriptor(descriptor);
}

// The int and float forms differ only in the type of the fades. A call that mixes them, such as
// 200 with 0.5f, fits neither better and is ambiguous between the two.
int gfxAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn, int fadeOut)
{
    gfx::CAnimLayer* l = BoundLayer(mObject);
    // Returns 0 if there is no bound layer, as do the other calls that start an animation.
    return l ? l->SetAnimation(ref, source, fadeIn, fadeOut) : 0;
}

int gfxAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn, float fadeOut)
{
    gfx::CAnimLayer* l = BoundLayer(mObject);
    return l ? l->SetAnimation(ref, source, fadeIn, fadeOut) : 0;
}

int gfxAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                const anmTransitionInfo& transition, int fadeIn, int fadeOut)
{
    gfx::CAnimLayer* l = BoundLayer(mObject);
    return l ? l->AddTransition(ref, source, transition, fadeIn, fadeOut) : 0;
}

int gfxAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                const anmTransitionInfo& transition, float fadeIn, float fadeOut)
{
    gfx::CAnimLayer* l = BoundLayer(mObject);
    return l ? l->AddTransition(ref, source, transition, fadeIn, fadeOut) : 0;
}

void gfxAnimLayer::ReleaseAnimation()
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->ReleaseAnimation();
}

void gfxAnimLayer::SetFadeOut(int ms)
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->SetFadeOut(ms);
}

void gfxAnimLayer::CancelFadeIn()
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->CancelFadeIn();
}

void gfxAnimLayer::CancelFadeOut()
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->CancelFadeOut();
}

void gfxAnimLayer::CancelFading()
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->CancelFading();
}

void gfxAnimLayer::SetSpeed(float speed)
{
    if (gfx::CAnimLayer* l = BoundLayer(mObject)) l->SetSpeed(speed);
}

anmState gfxAnimLayer::GetAnimState() const
{
    gfx::CAnimLayer* l = BoundLayer(mObject);
    // A layer that has no queue yet gives the same empty state as a missing layer.
    return l && l->GetQueue() ? anmState(l->GetQueue()) : anmState();
}

anmQueue gfxAnimLayer::GetAnimQueue() const
{
    gfx::CAnimLayer* l = BoundLayer(mObject);
    return anmQueue(l ? l->GetQueue() : nullptr);
}

float gfxAnimLayer::GetFadeWeight() const
{
    gfx::CAnimLayer* l = BoundLayer(mObject);
    // Without a bound layer the answer is full weight, not 0.
    return l ? l->GetWeight() : 1.0f;
}

gfxAnimLayerList::gfxAnimLayerList(gfx::IAnimController* controller) : gfxHandle(OnlyLists(controller)) {}

// The result can be null if the allocation fails. A new list has no base animation until
// RegisterObj is called on it.
gfx::IAnimController* gfxAnimLayerList::CreateAnimController() { return vyn::mem::New<gfx::CAnimLayerList>(); }

namespace {

gfx::CAnimLayerList* ListOf(gfx::IAnimController* c) { return static_cast<gfx::CAnimLayerList*>(c); }

} // namespace

gfxAnimation gfxAnimLayerList::GetBaseAnim() const
{
    return gfxAnimation(mObject ? ListOf(mObject)->GetBase() : nullptr);
}

// A name already in use gets a new layer in place of the old one, which the list lets go of. The
// handle is empty if there is no list or the layer could not be created.
gfxAnimLayer gfxAnimLayerList::CreateLayer(const HStr& name, float weight)
{
    return gfxAnimLayer(mObject ? ListOf(mObject)->CreateLayer(name, weight) : nullptr);
}

gfxAnimLayer gfxAnimLayerList::CreateLayer(const HStr& name, const res::CResRef& descriptor)
{
    return gfxAnimLayer(mObject ? ListOf(mObject)->CreateLayer(name, descriptor) : nullptr);
}

gfxAnimLayer gfxAnimLayerList::CreateLayer(const HStr& name, const gfxAnimLayer::TDescFunc& descriptor)
{
    return gfxAnimLayer(mObject ? ListOf(mObject)->CreateLayer(name, descriptor) : nullptr);
}

gfxAnimLayer gfxAnimLayerList::GetLayer(const HStr& name) const
{
    // An unknown name gives an empty handle, the same as a missing list.
    return gfxAnimLayer(mObject ? ListOf(mObject)->GetLayer(name) : nullptr);
}

void gfxAnimLayerList::DestroyLayer(const HStr& name)
{
    // The list ignores a name it does not hold, so destroying a layer twice does no harm.
    if (mObject) ListOf(mObject)->DestroyLayer(name);
}

// With this set, CAnimLayerList::UpdateOutput also synchronises a root that is not skeletal; its
// other conditions still apply.
void gfxAnimLayerList::SetForceSync(bool force)
{
    if (mObject) ListOf(mObject)->SetForceSync(force);
}

bool gfxAnimLayerList::GetForceSync() const { return mObject && ListOf(mObject)->GetForceSync(); }

} // namespace qor
