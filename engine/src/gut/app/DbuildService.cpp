// The data-build service: records the build set-up and answers the
// inspector's two actions.
#include "vyn/Notify.h"
#include "gut/app/DbuildService.h"

#include "res/CResLock.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

const char* const kBuildAll = "Build All";
const char* const kReloadDll = "Reload DLL";

vynBindedObj BoundSelf(CDbuildService* service)
{
    vynBindedObj obj;
    obj._init(CDbuildService::GetClassType(), nullptr, service, service);
    return obj;
}

} // namespace

CDbuildService::TBindings::TBindings()
{
    mGetActions = dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &TBindings::GetActions>();
    mDoAction =
        dtl::static_delegate<bool(dtl::TTypeId, const CPropTable&, void*, const HStrNS&), &TBindings::DoAction>();
}

bool CDbuildService::TBindings::GetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    if (!out.MakeImp()) return false;
    const CPropTable noArguments;
    return out.Add<HStrNS>(HStrNS("Category"), HStrNS("DBuild")) != CPropTable::INVALID_PROPERTY &&
           out.Add(HStrNS(kBuildAll), noArguments) != CPropTable::INVALID_PROPERTY &&
           out.Add(HStrNS(kReloadDll), noArguments) != CPropTable::INVALID_PROPERTY;
}

bool CDbuildService::TBindings::DoAction(dtl::TTypeId type, const CPropTable&, void* object, const HStrNS& action)
{
    if (type != GetClassType() || !object) return false;
    // Both actions answer what the service did, which is nothing: no build
    // library is ever loaded here.
    auto* service = static_cast<CDbuildService*>(object);
    if (action == HStrNS(kBuildAll)) return service->BuildAll();
    if (action == HStrNS(kReloadDll)) return service->ReloadLibrary();
    return false;
}

CDbuildService::CDbuildService(const res::CResLock& section)
{
    mConfigFile = section(HStrNS("cfg")).AsFile(resFileId());
    mBuildSet = section(HStrNS("buildset")).AsStrId(HStrNS());
    // Only whether a library is named matters: its file is never opened,
    // let alone loaded, whatever the configuration says.
    const bool configured = !mConfigFile.GetFolder().IsEmpty() || !mConfigFile.GetName().IsEmpty();
    if (configured && section(HStrNS("dll")).GetType() == res::eFileId) {
        mLibrary = vyn::mem::New<CBuildDLL>();
        if (mLibrary) mLibraryType = dtl::TypeId<CBuildDLL>();
    }
    const TBindings bindings;
    mBindings = dtl::any(bindings);
    (void)QOR_CHECK(vyn::AddBind(GetClassType(), bindings),
                    "DBuild: the service's bindings could not be registered; the inspector will not reach it");
    vynExpose::AttachObject(BoundSelf(this), HStrNS(""), HStrNS("DBuild"), HStrNS("Top"));
}

CDbuildService::~CDbuildService()
{
    if (const TBindings* bindings = mBindings.get<TBindings>())
        static_cast<void>(vyn::RemoveBind(GetClassType(), *bindings)); // absent when registering failed
    // The inspector must not reach the service once it is gone.
    vynExpose::DettachObject(BoundSelf(this));
    if (mLibraryType == dtl::TypeId<CBuildDLL>()) vyn::mem::Delete(mLibrary);
    mLibrary = nullptr;
}

// Nothing builds data and no library is loaded on this platform: a named
// library is only recorded, so there is never work to report as done.
bool CDbuildService::BuildAll() const { return false; }

bool CDbuildService::ReloadLibrary() { return false; }

} // namespace qor
