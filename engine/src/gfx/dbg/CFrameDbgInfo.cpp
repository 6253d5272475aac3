/*
 * Shows one scene frame's state in a tweak panel and keeps it current while the panel is open.
 * Init fills the property table with tagged sections for animation, frame and object, notes the
 * places of the frame and object values in mSlots, and then opens the panel over the table. The
 * panel's update calls SyncTweaks, which binds those slots again, copies the frame's values into
 * the entries and carries edited object flags and layer back to the object. Foot buttons find
 * their callbacks through a hash of their name. End has to run while the frame still exists,
 * because it reaches the animation through the frame.
 */
#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/IAnimController.h"
#include "gfx/api/animation/CAnimLayerList.h"
#include "vyn/ptable/TweakValues.h"

namespace qor::gfx {

namespace {

using THStr = vyn::HashString<vyn::CHStrMgrNS>;

vyn::TSequenceTag Tag(std::int32_t kind, const char* text) { return DbgTag(kind, THStr(text)); }

// The object flags the panel shows, in slot order from eVisible.
constexpr unsigned kFlagBits[] = {kFrameVisible, kFrameShadowCaster, kFrameShadowReceiver, kFrameCullable};
// Runs parallel to kFlagBits and to the slots: index 2 pairs kFrameShadowReceiver with "Shadow
// receiver" and slot eVisible + 2. The loops in ExportObject and ObjectInto count to a literal 4,
// so a further flag means changing both arrays, the slots and both loops.
const char* const kFlagKeys[] = {"Visible", "Shadow caster", "Shadow receiver", "Cullable"};
constexpr unsigned kObjectTypeMask = 1u << eFrameType_Object;

// Must name the same types as the switches in HierarchyAnimation, GetHierarchyAnim and
// GetPropAnim. A type added only here would get a SetAnimation button although every lookup
// returns null for it.
bool CanHaveAnimations(EFrameType type)
{
    return type == eFrameType_Object || type == eFrameType_Camera || type == eFrameType_Group;
}

// The type tag is what justifies the static_cast; null and frames of other types both give null,
// so callers need a single test.
CScnObj* AsObject(CScnFrame* frame)
{
    return frame && frame->GetType() == eFrameType_Object ? static_cast<CScnObj*>(frame) : nullptr;
}

// The object's layer list, or null when its controller is something else.
CAnimLayerList* LayerList(CScnObj* object)
{
    IAnimController* controller = object ? object->GetAnimController() : nullptr;
    return controller && controller->GetType() == CAnimLayerList::GetClassType()
               ? static_cast<CAnimLayerList*>(controller)
               : nullptr;
}

// "Put": the sequence-tag entry of that name gets the value, else a new one.
void PutTag(CPropTable& table, const char* key, const vyn::TSequenceTag& tag)
{
    (void)table.AddUnique(THStr(key), tag, true);
}

} // namespace

CFrameDbgInfo::CFrameDbgInfo() { ResetSlots(); }

CFrameDbgInfo::~CFrameDbgInfo() { End(); }

void CFrameDbgInfo::ResetSlots() { mSlots.Reset(); }

// Ends the previous frame's session first, so the object can be pointed at another frame; buttons
// added for the old frame are dropped with it. A null frame just leaves everything closed.
void CFrameDbgInfo::Init(CScnFrame* frame)
{
    End();
    mFrame = frame;
    if (!mFrame) return;
    (void)mTweaks.MakeImp();
    (void)ExportTweaks(mTweaks);
    // Comes after the export, because the panel is built over the entries already in mTweaks.
    OpenPanel();
    if (CScnObj* object = AsObject(mFrame)) {
        if (IAnimController* controller = object->GetAnimController()) controller->ShowDbgInfo();
    }
}

// Needs a frame, since the title comes from it. Init checks for one, and ApplyAnimation gets this
// far only after an animation lookup succeeded, which takes a frame.
void CFrameDbgInfo::OpenPanel()
{
    // The panel holds delegates bound to this object and the address of mTweaks, so it must not
    // outlive either; End destroys it.
    mTweakPanel = vynGetDebugDesktop().CreateTweakPanel(mFrame->GetName(), DbgWindowParams(), &mTweaks,
                                                        dtl::bind_method<&CFrameDbgInfo::SyncTweaks>(this), false);
    mTweakPanel.OnCloseDelegate(dtl::bind_method<&CFrameDbgInfo::OnClose>(this));
    if (CanPlayAnimation()) {
        (void)mTweakPanel.AddFootButton("SetAnimation", dtl::bind_method<&CFrameDbgInfo::OnSetAnimation>(this),
                                        nullptr);
    }
    // Buttons that survive a rebuild of the panel come back with it.
    for (const auto& button : mButtons) {
        (void)mTweakPanel.AddFootButton(button.first.c_str(), dtl::bind_method<&CFrameDbgInfo::OnCustomButton>(this),
                                        reinterpret_cast<void*>(std::uintptr_t(ButtonHash(button.first))));
    }
}

void CFrameDbgInfo::End()
{
    // The animation's debug info stays with its animation, but not holding
    // this table.
    if (CScnAnim* anim = HierarchyAnimation()) {
        // GetDbgInfo only looks: ending a session does not create debug info just to release it.
        if (CAnimDbgInfo* shown = anim->GetDbgInfo()) shown->ReleaseTable();
    }
    // The frame goes first, so that closing the panel leaves the animations'
    // debug infos with their animations.
    mFrame = nullptr;
    DestroyTweakPanel();
    ResetSlots();
    mButtons.destroyall();
}

bool CFrameDbgInfo::ExportTweaks(CPropTable& table)
{
    // False leaves a controller of another kind in place, so merely showing a frame does not swap
    // its controller.
    CAnimDbgInfo* hierarchy = GetHierarchyAnim(false);
    (void)table.Add(THStr("BeginHierarchyAnim"), Tag(vyn::TSequenceTag::eBegin, "<Hierarchy Animation>"));
    if (hierarchy) hierarchy->ExportAnimation(table);
    (void)table.Add(THStr("EndHierarchyAnim"), Tag(vyn::TSequenceTag::eEnd, "<Hierarchy Animation>"));

    CAnimDbgInfo* prop = GetPropAnim();
    (void)table.Add(THStr("BeginPropAnim"), Tag(vyn::TSequenceTag::eBegin, "<Property Animation>"));
    // One table holds one entry per name: where the hierarchy animation
    // wrote its entries, the property animation's would overwrite them
    // while only the hierarchy animation's are refreshed, so they stay.
    if (prop && !hierarchy) prop->ExportAnimation(table);
    (void)table.Add(THStr("EndPropAnim"), Tag(vyn::TSequenceTag::eEnd, "<Property Animation>"));

    if (mFrame) {
        ExportFrame(table);
        if (CScnObj* object = AsObject(mFrame)) ExportObject(object, table);
    }
    return true;
}

void CFrameDbgInfo::ExportFrame(CPropTable& table)
{
    if (!mFrame) return;
    const gfxScnFrame frame(mFrame);
    GVec3<float> pos{0.0f, 0.0f, 0.0f};
    numeric::TQuaternion<float> rot;
    frame.GetPos(pos);
    frame.GetRot(rot);
    const CHierarchyNode* node = mFrame->GetNode();
    // A frame without a node is listed with unit scale.
    const GVec3<float> scale = node ? node->GetScale() : GVec3<float>{1.0f, 1.0f, 1.0f};
    (void)table.Add(THStr("BeginFrame"), Tag(vyn::TSequenceTag::eBegin, "<Frame>"));
    // Each place is recorded under a slot together with its value type. FrameInto asks for the
    // same slot with the same type, so a type changed here has to change there too.
    mSlots.Set<GVec3<float>>(ePosition, table.Add(THStr("Position"), pos));
    mSlots.Set<numeric::TQuaternion<float>>(eRotation, table.Add(THStr("Rotation"), rot));
    mSlots.Set<GVec3<float>>(eScale, table.Add(THStr("Scale"), scale));
    mSlots.Set<bool>(eAnimable, table.Add(THStr("Animable"), mFrame->GetAnimable()));
    (void)table.Add(THStr("EndFrame"), Tag(vyn::TSequenceTag::eEnd, "<Frame>"));
}

void CFrameDbgInfo::ExportObject(CScnObj* object, CPropTable& table)
{
    PutTag(table, "BeginObj", Tag(vyn::TSequenceTag::eBegin, "<Object>"));
    if (object) {
        const unsigned flags = object->GetFlags();
        for (unsigned i = 0; i < 4; ++i) {
            mSlots.Set<bool>(eVisible + i, table.Add(THStr(kFlagKeys[i]), (flags & kFlagBits[i]) != 0));
        }
        // Only a shift, without a mask, so the layer has to be the topmost field of the flags.
        // Were the shift 24, flags of 0x05000003 would show layer 5.
        mSlots.Set<unsigned>(eLayer, table.Add(THStr("Layer"), unsigned(flags >> kFrameLayerShift)));
    }
    PutTag(table, "EndObj", Tag(vyn::TSequenceTag::eEnd, "<Object>"));
}

// Looks up without creating, unlike GetHierarchyAnim, which makes it fit for every update and for
// teardown.
CScnAnim* CFrameDbgInfo::HierarchyAnimation() const
{
    if (!mFrame) return nullptr;
    switch (mFrame->GetType()) {
    case eFrameType_Camera: return static_cast<CScnCam*>(mFrame)->GetHierarchyAnimPtr();
    case eFrameType_Group: return static_cast<CScnGrp*>(mFrame)->GetHierarchyAnimPtr();
    case eFrameType_Object: {
        CAnimLayerList* list = LayerList(static_cast<CScnObj*>(mFrame));
        return list ? list->GetBase() : nullptr;
    }
    default: return nullptr;
    }
}

// In line: the panel calls the update of every open debug info each frame.
[[gnu::always_inline]] inline void CFrameDbgInfo::FrameInto(const TPlaces& places)
{
    const CHierarchyNode* node = mFrame->GetNode();
    bool* animable = places.Value<bool>(eAnimable);
    if (!node) {
        // Without a node the transform keeps what it showed.
        if (animable) *animable = false;
        return;
    }
    // Value gives null when the table no longer has a matching entry for the slot, so each value
    // is written only where its place was found.
    if (auto* pos = places.Value<GVec3<float>>(ePosition)) *pos = node->GetGlobal().mPos;
    if (auto* rot = places.Value<numeric::TQuaternion<float>>(eRotation)) *rot = node->GetGlobalRot();
    if (auto* scale = places.Value<GVec3<float>>(eScale)) *scale = node->GetScale();
    if (animable) *animable = node->GetAnimable();
}

// Each entry goes one of two ways: untouched, it takes the object's value; modified in the panel,
// it is written to the object. If Visible is switched off, value is false, SetFlagsRec gets
// kFrameVisible with 0, and the mark is cleared, so the next update shows the object's state
// again. The places come by value because they are replaced on the way.
[[gnu::always_inline]] inline void CFrameDbgInfo::ObjectInto(CScnObj* object, CPropTable& table, TPlaces places)
{
    unsigned flags = object->GetFlags();
    // Writing a change back goes through the scene: the places are found
    // again after it.
    const auto applied = [&](unsigned slot) {
        // Read again because later entries in the same pass are filled from flags, which the write
        // has just changed.
        flags = object->GetFlags();
        places = mSlots.Bind(table);
        places.ClearModified(slot);
    };
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned slot = eVisible + i;
        bool* value = places.Value<bool>(slot);
        if (!value) continue;
        if (!places.IsModified(slot)) {
            *value = (flags & kFlagBits[i]) != 0;
            continue;
        }
        object->SetFlagsRec(kFlagBits[i], *value ? kFlagBits[i] : 0u, kObjectTypeMask);
        applied(slot);
    }
    // Fetched only after the flag loop, since a write there rebinds the places and an earlier
    // pointer could be stale.
    if (unsigned* layer = places.Value<unsigned>(eLayer)) {
        if (!places.IsModified(eLayer)) {
            *layer = flags >> kFrameLayerShift;
        } else {
            // The mask cuts a layer too large for its field, keeping it off the other flags. With
            // a shift of 24 and an eight-bit field, 300 would become 44.
            object->SetFlagsRec(kFrameLayerMask, (*layer << kFrameLayerShift) & kFrameLayerMask, kObjectTypeMask);
            applied(eLayer);
        }
    }
}

bool CFrameDbgInfo::SyncTweaks(CPropTable& table)
{
    if (!mFrame) return true;
    // Each update asks only for the animation info its export made: looking
    // it up as the export does would make (and bind) it anew. While nothing
    // plays it has nothing to refresh.
    if (CScnAnim* anim = HierarchyAnimation(); anim && CAnimDbgInfo::Plays(anim)) {
        if (CAnimDbgInfo* hierarchy = anim->GetDbgInfo()) hierarchy->SyncAnimation(table);
    }
    const TPlaces places = mSlots.Bind(table);
    if (!places) return true;
    FrameInto(places);
    if (CScnObj* object = AsObject(mFrame)) ObjectInto(object, table, places);
    return true;
}

// The frame part of SyncTweaks on its own, for a given table; without bound places it does
// nothing.
void CFrameDbgInfo::SyncFrame(CPropTable& table)
{
    if (!mFrame) return;
    if (const TPlaces places = mSlots.Bind(table)) FrameInto(places);
}

void CFrameDbgInfo::SyncObject(CScnObj* object, CPropTable& table)
{
    if (!object) return;
    if (const TPlaces places = mSlots.Bind(table)) ObjectInto(object, table, places);
}

// A name already listed only gets the new callback: its foot button carries the hash and will find
// it. With the window closed the entry is still kept, and OpenPanel adds its button later.
void CFrameDbgInfo::AddButton(const HashString& name, const TCallback& callback)
{
    if (!mFrame) return;
    const unsigned hash = ButtonHash(name);
    const unsigned i = FindCustomButton(hash);
    if (i < mButtons.size()) {
        mButtons[i].second = callback;
        return;
    }
    if (!mButtons.push_back(dtl::pair<HashString, TCallback>(name, callback))) return;
    if (!DbgWindowAlive(mTweakPanel)) return;
    (void)mTweakPanel.AddFootButton(name.c_str(), dtl::bind_method<&CFrameDbgInfo::OnCustomButton>(this),
                                    reinterpret_cast<void*>(std::uintptr_t(hash)));
}

// Removes the first entry with this callback, from the list only. A foot button still in the panel
// then finds no entry when pressed, and the next rebuild leaves it out.
void CFrameDbgInfo::RemoveButton(const TCallback& callback)
{
    if (!mFrame) return;
    const unsigned i = FindCustomButton(callback);
    if (i < mButtons.size()) mButtons.erase(mButtons.begin() + i);
}

void CFrameDbgInfo::RemoveButtonByName(const HashString& name)
{
    if (!mFrame) return;
    const unsigned i = FindCustomButton(ButtonHash(name));
    if (i < mButtons.size()) mButtons.erase(mButtons.begin() + i);
}

// Returns the list's size when nothing matches, which callers test for. Buttons carry a hash
// rather than an index because erasing shifts entries: with entry 0 of three gone, index 2 becomes
// 1.
unsigned CFrameDbgInfo::FindCustomButton(unsigned hash) const
{
    for (unsigned i = 0; i < mButtons.size(); ++i) {
        if (ButtonHash(mButtons[i].first) == hash) return i;
    }
    return mButtons.size();
}

unsigned CFrameDbgInfo::FindCustomButton(const TCallback& callback) const
{
    for (unsigned i = 0; i < mButtons.size(); ++i) {
        if (mButtons[i].second == callback) return i;
    }
    return mButtons.size();
}

void CFrameDbgInfo::OnCustomButton(void* user)
{
    if (!mFrame || mButtons.size() == 0) return;
    const unsigned i = FindCustomButton(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(user)));
    if (i >= mButtons.size()) return;
    // A copy: the callback may add or remove buttons.
    const TCallback callback = mButtons[i].second;
    gfxScnFrame frame(mFrame);
    if (callback) callback(frame);
}

bool CFrameDbgInfo::CanPlayAnimation() const { return mFrame && CanHaveAnimations(mFrame->GetType()); }

void CFrameDbgInfo::OnSetAnimation(void* user)
{
    (void)user;
    if (!GetHierarchyAnim(true) && !GetPropAnim()) return;
    // The file would come from an open-file dialog, which this platform does
    // not have: nothing is chosen, so nothing changes.
}

void CFrameDbgInfo::ApplyAnimation(const res::CResRef& anim)
{
    CAnimDbgInfo* hierarchy = GetHierarchyAnim(true);
    CAnimDbgInfo* prop = GetPropAnim();
    if (!hierarchy && !prop) return;
    if (hierarchy) hierarchy->SetAnimation(anim);
    if (prop) prop->SetAnimation(anim);
    // The panel's controls point into the entries: it goes before they do
    // and is opened again over the new ones.
    const bool reopen = DbgWindowAlive(mTweakPanel);
    if (reopen) {
        // Detached before Destroy, so that closing the window cannot reach OnClose, which would
        // have the frame destroy this object in the middle of the rebuild.
        mTweakPanel.OnCloseDelegate(vynDebugWidget::TOnClose());
        (void)mTweakPanel.Destroy();
    }
    mTweaks.Remove(0, mTweaks.GetSize());
    // The recorded places belong to the entries just removed; the export that follows records new
    // ones.
    ResetSlots();
    (void)ExportTweaks(mTweaks);
    if (TPropTableImp* imp = mTweaks.GetImp()) ++imp->mValueCounter;
    if (reopen) OpenPanel();
}

CAnimDbgInfo* CFrameDbgInfo::GetHierarchyAnim(bool create)
{
    if (!mFrame) return nullptr;
    CScnAnim* anim = nullptr;
    switch (mFrame->GetType()) {
    case eFrameType_Camera: anim = static_cast<CScnCam*>(mFrame)->CreateHierarchyAnim(); break;
    case eFrameType_Group: anim = static_cast<CScnGrp*>(mFrame)->CreateHierarchyAnim(); break;
    case eFrameType_Object: {
        auto* object = static_cast<CScnObj*>(mFrame);
        // An object without a controller gets a default one whatever create says; the flag matters
        // only for a controller that is not a layer list.
        if (!object->GetAnimController()) (void)object->CreateDefaultAnimController(true);
        CAnimLayerList* list = LayerList(object);
        if (!list && create && object->CreateDefaultAnimController(true)) list = LayerList(object);
        anim = list ? list->GetBase() : nullptr;
        break;
    }
    default: break;
    }
    return anim ? anim->CreateDbgInfo() : nullptr;
}

CAnimDbgInfo* CFrameDbgInfo::GetPropAnim()
{
    if (!mFrame) return nullptr;
    CScnAnim* anim = nullptr;
    switch (mFrame->GetType()) {
    case eFrameType_Camera: anim = static_cast<CScnCam*>(mFrame)->CreatePropAnim(); break;
    case eFrameType_Group: anim = static_cast<CScnGrp*>(mFrame)->CreatePropAnim(); break;
    case eFrameType_Object: anim = static_cast<CScnObj*>(mFrame)->CreatePropAnim(); break;
    default: break;
    }
    return anim ? anim->CreateDbgInfo() : nullptr;
}

void CFrameDbgInfo::DestroyAnimation()
{
    if (CScnAnim* anim = HierarchyAnimation()) anim->DestroyDbgInfo();
}

// A window that is already gone needs no closing: DbgWindowAlive has emptied the handle by then.
void CFrameDbgInfo::DestroyTweakPanel()
{
    if (DbgWindowAlive(mTweakPanel)) {
        mTweakPanel.OnCloseDelegate(vynDebugWidget::TOnClose());
        (void)mTweakPanel.Destroy();
        mTweakPanel = vynDebugWidget();
    }
    // From End this does nothing, as mFrame is already null and no animation is found.
    DestroyAnimation();
}

void CFrameDbgInfo::OnClose(vynDebugWidget widget)
{
    (void)widget;
    // Emptied first: if the frame deletes this object, the destructor's End finds no panel and
    // does not destroy the window that is already closing.
    mTweakPanel = vynDebugWidget();
    // The frame lets go of this object, which may delete it: nothing after.
    if (mFrame) mFrame->DestroyDbgInfo();
}

} // namespace qor::gfx
