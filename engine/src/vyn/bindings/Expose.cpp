// Expose registry: published bound objects, exposers, selection, controllers.
#include "vyn/bindings/Expose.h"

#include "dtl/refcount.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"

#include <new>

namespace qor {

namespace {

// Keeps one heap-allocated registry, sExposeManager, that connects bound objects with the exposers
// that display them. Attaching or detaching an object notifies the registered exposers, and an
// exposer added later is first shown what is already attached. The registry also holds the
// selected object and a list of named controllers. Init must run first: without a registry, calls
// do nothing or return false, zero or an empty object.
vyn::StaticHashString<vyn::CHStrMgrNS> gid__OnSelected("_OnSelected");

using TExposeManager = vynExpose::TExposeManager;

// Every exposer is told to detach every attached object (exposers in the
// outer loop).
void DetachAllFromAllExposers(TExposeManager& m)
{
    // Only notifies: the lists stay as they are, so callers clear them afterwards.
    for (std::uint32_t e = 0; e < m.mExposers.size(); ++e)
        for (std::uint32_t a = 0; a < m.mAttached.size(); ++a)
            m.mExposers[e].second->OnDettachObject(m.mAttached[a].mObj);
}

} // namespace

vynExpose::TExposeManager* vynExpose::sExposeManager = nullptr;

bool vynExpose::Init()
{
    // A repeated call keeps the existing registry with its contents.
    if (sExposeManager) return true;
    // Raw memory with placement new, which is why End calls the destructor itself before Free.
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(TExposeManager)), vyn::mem::kDefaultCategory);
    if (!block) return false;
    sExposeManager = ::new (block) TExposeManager();
    return true;
}

void vynExpose::End()
{
    TExposeManager* m = sExposeManager;
    if (!m) return;
    DetachAllFromAllExposers(*m);
    // With the exposers gone, the notification round inside DettachAll reaches nobody, so they
    // hear of each detachment once.
    m->mExposers.clear();
    DettachAll();
    // Cleared before destruction, so code that runs while members are released finds no registry
    // instead of a half-destroyed one.
    sExposeManager = nullptr;
    m->~TExposeManager();
    vyn::mem::Free(m);
}

bool vynExpose::AddExposer(const vyn::TBindName& name, IExposer* exposer)
{
    TExposeManager* m = sExposeManager;
    if (!m || !exposer || name.IsEmpty()) return false;
    // Duplicates are accepted: a pair added twice is notified twice, and RemoveExposer drops both
    // entries.
    if (!m->mExposers.push_back(dtl::pair<vyn::TBindName, IExposer*>(name, exposer))) return false;
    for (std::uint32_t a = 0; a < m->mAttached.size(); ++a) {
        const TAttachedInstance& at = m->mAttached[a];
        exposer->OnAttachObject(at.mObj, at.mName1, at.mName2, at.mName3);
    }
    return true;
}

bool vynExpose::RemoveExposer(const vyn::TBindName& name, IExposer* exposer)
{
    TExposeManager* m = sExposeManager;
    if (!m || m->mExposers.empty()) return false;
    bool found = false;
    // Name and pointer must both match. This is settled before any callback, so an exposer not
    // registered under this name is not called.
    for (const auto& p : m->mExposers) found = found || (p.first == name && p.second == exposer);
    if (!found) return false;
    for (std::uint32_t a = 0; a < m->mAttached.size(); ++a) exposer->OnDettachObject(m->mAttached[a].mObj);
    // After an erase the next entry moves into slot i, so i advances only when nothing was
    // removed.
    for (std::uint32_t i = 0; i < m->mExposers.size();) {
        const auto& p = m->mExposers[i];
        if (p.first == name && p.second == exposer)
            m->mExposers.erase(m->mExposers.begin() + i);
        else
            ++i;
    }
    return true;
}

bool vynExpose::ExistExposer(const vyn::TBindName& name)
{
    if (!sExposeManager) return false;
    for (const auto& p : sExposeManager->mExposers)
        if (p.first == name) return true;
    return false;
}

bool vynExpose::CleanExposers()
{
    TExposeManager* m = sExposeManager;
    if (!m) return false;
    // Attachments stay recorded, so an exposer added later is shown them again.
    DetachAllFromAllExposers(*m);
    m->mExposers.clear();
    return true;
}

void vynExpose::AttachObject(const vynBindedObj& obj, const vyn::TBindName& name1, const vyn::TBindName& name2,
                             const vyn::TBindName& name3)
{
    TExposeManager* m = sExposeManager;
    if (!m) return;
    for (std::uint32_t e = 0; e < m->mExposers.size(); ++e)
        m->mExposers[e].second->OnAttachObject(obj, name1, name2, name3);
    // Inspection only: an attachment that cannot be recorded is missing from
    // what exposers added later are shown; those told above keep it.
    (void)m->mAttached.push_back(TAttachedInstance{obj, name1, name2, name3});
}

void vynExpose::DettachObject(const vynBindedObj& objIn)
{
    TExposeManager* m = sExposeManager;
    if (!m) return;
    // obj may be one of the attachments removed below.
    const vynBindedObj obj(objIn);
    // Exposers are told even when the object was not attached.
    for (std::uint32_t e = 0; e < m->mExposers.size(); ++e) m->mExposers[e].second->OnDettachObject(obj);
    for (std::uint32_t i = 0; i < m->mAttached.size();) {
        // Removes each equal record: an object attached twice disappears with one call.
        if (m->mAttached[i].mObj == obj)
            m->mAttached.erase(m->mAttached.begin() + i);
        else
            ++i;
    }
}

void vynExpose::DettachAll()
{
    TExposeManager* m = sExposeManager;
    if (!m) return;
    DetachAllFromAllExposers(*m);
    // The selection is dropped too, so the registry no longer holds a reference through it.
    m->mSelected = vynBindedObj();
    m->mAttached.clear();
}

void vynExpose::SetSelectedObj(const vynBindedObj& objIn)
{
    TExposeManager* m = sExposeManager;
    if (!m) return;
    // objIn may be the stored selection or depend on it. The copy keeps the object valid while
    // mSelected is replaced and while the action runs.
    const vynBindedObj obj(objIn);
    m->mSelected = obj;
    // Runs after the selection is stored, so a handler asking for it sees the new object. An empty
    // object makes DoAction return false, which lets it clear the selection quietly.
    obj.DoAction(gid__OnSelected, CPropTable());
}

vynBindedObj vynExpose::GetSelectedObj() { return sExposeManager ? sExposeManager->mSelected : vynBindedObj(); }

vynBindedCtrl vynExpose::AddControler(const vyn::TBindName& name, const vynBindedObj& obj)
{
    TExposeManager* m = sExposeManager;
    if (!m) return vynBindedCtrl();
    vynBindedCtrl found = FindControler(name);
    // A name already in use returns its existing controller and ignores obj. With an invalid obj
    // the call is just a lookup.
    if (found.IsValid() || !obj.IsValid()) return found;
    vynBindedCtrl created(name, obj);
    // A controller that could not be stored is not returned, so callers never hold one that
    // FindControler cannot find.
    if (!created.Get() || !m->mControllers.push_back(created)) return vynBindedCtrl();
    return created;
}

vynBindedCtrl vynExpose::FindControler(const vyn::TBindName& name)
{
    if (!sExposeManager) return vynBindedCtrl();
    for (const vynBindedCtrl& c : sExposeManager->mControllers)
        if (c.GetName() == name) return c;
    return vynBindedCtrl();
}

bool vynExpose::RemoveControler(const vyn::TBindName& name)
{
    TExposeManager* m = sExposeManager;
    if (!m) return false;
    bool removed = false;
    for (std::uint32_t i = 0; i < m->mControllers.size();) {
        if (m->mControllers[i].GetName() == name) {
            m->mControllers.erase(m->mControllers.begin() + i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// Counts records, so an object attached twice counts as two.
unsigned int vynExpose::GetAttachedCount() { return sExposeManager ? sExposeManager->mAttached.size() : 0u; }

} // namespace qor
