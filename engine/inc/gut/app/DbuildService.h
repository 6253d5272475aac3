#pragma once
// The data-build service ("DbuildService"): records the data-build set-up
// named by the "DBuild" section of the application configuration (build
// configuration file, build-set name, build library) and offers the inspector
// the actions "Build All" and "Reload DLL". Nothing is built on this
// platform, and the build library the configuration names is never loaded:
// only whether one is named is kept.
//
// "DBuild" keys: "cfg" (file reference), "buildset" (id), "dll" (file
// reference, looked at only when "cfg" names a file). A library placeholder
// exists when "cfg" names a file and "dll" is a file reference.
//
// The application makes and registers it itself (with its debug modules), so
// it lives with the application, below the services the game registers.
#include "dtl/any.h"
#include "vyn/app/AppService.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "vyn/bindings/bindings.h"

namespace qor {

class CDbuildService : public CAppService<CDbuildService> {
public:
    // The binding delegates: empty GetProperties and SetProperties, and the
    // two static functions below.
    struct TBindings : vyn::TBindHolder {
        TBindings();
        // Inserts "Category" (the name "DBuild"), "Build All" and
        // "Reload DLL" (each an empty parameter table); true.
        static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
        // False for another type id or a null object. "Build All": the
        // result of BuildAll; "Reload DLL": the result of ReloadLibrary
        // (both false: nothing runs). Other names: false.
        static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                             const vyn::HashString<vyn::CHStrMgrNS>& action);
    };

    // The placeholder of the build library; nothing on this platform.
    struct CBuildDLL {};

    // Reads `section`, the configuration's "DBuild" section (nothing when it
    // is empty), registers the bindings and attaches itself to the expose
    // registry under "", "DBuild" and "Top".
    explicit CDbuildService(const res::CResLock& section);
    // Removes the bindings and detaches itself from the expose registry.
    ~CDbuildService() override;
    CDbuildService(const CDbuildService&) = delete;
    CDbuildService& operator=(const CDbuildService&) = delete;

    HStrNS GetName() const override { return HStrNS("DbuildService"); }

    // Always false: no build step exists on this platform, so nothing was
    // built, whether or not a build library is named.
    [[nodiscard]] bool BuildAll() const;
    // Always false: the named build library is never loaded.
    [[nodiscard]] bool ReloadLibrary();

    const resFileId& GetConfigFile() const { return mConfigFile; }
    const HStrNS& GetBuildSet() const { return mBuildSet; }
    bool HasLibrary() const { return mLibrary != nullptr; }

private:
    dtl::any mBindings;
    resFileId mConfigFile;
    HStrNS mBuildSet;
    CBuildDLL* mLibrary = nullptr;
    dtl::TTypeId mLibraryType = 0;
};

} // namespace qor
