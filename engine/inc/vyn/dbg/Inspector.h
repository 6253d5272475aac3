#pragma once
// The inspection commands: remote tools read and change the objects that
// modules attach to the expose registry (vyn/bindings/Expose.h).
//
// A path is a root's name (the label it was attached under, such as
// "gutAPI", "Scene Manager" or "GameStates"), then reference keys joined by
// '/'; a key that stands several times is "Key[n]" (n from 0). Paths are
// resolved afresh for every request and every watch refresh.
//
// Commands (parameters as an array of texts):
//   inspect.roots                     the attached roots, one per line
//   inspect.get [path]                "key : type = value" per property
//   inspect.set [path key value]      sets one value from its text; the
//                                     object gets back its whole table with
//                                     only that entry marked modified
//   inspect.actions [path]            the object's actions
//   inspect.do [path action key value ...]
//                                     runs an action with the parameters it
//                                     lists, each given key set from text
//   inspect.watch [path key]          a watch "path/key" kept up to date
//   inspect.unwatch [path key]
// Values are read from text for booleans, integers, reals, vectors,
// quaternions, colours, hash strings and file ids; a file id must name a
// file inside the game's data (no absolute path, no "..").
//
// Main thread only.

#include "vyn/bindings/Expose.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/dbg/WatchService.h"

namespace qor::vyn::dbg {

class CInspector final : public IDbgCommand, public vynExpose::IExposer {
public:
    CInspector() = default;
    CInspector(const CInspector&) = delete;
    CInspector& operator=(const CInspector&) = delete;
    ~CInspector() override { End(); }

    // Registers the commands with the default manager's command service and
    // the exposer with the registry; watches go to `watches` (may be null:
    // no watch command). False when the registry or the command service is
    // missing.
    bool Init(CDebugService_Watches* watches);
    void End();

    void CommandExecute(const HashString<CHStrMgrNS>& name, const res::CResLock& params, CTextWriter* out) override;
    void CommandHelp(const HashString<CHStrMgrNS>& name, CTextWriter* out) override;

    void OnAttachObject(const vynBindedObj& obj, const TBindName& name1, const TBindName& name2,
                        const TBindName& name3) override;
    void OnDettachObject(const vynBindedObj& obj) override;

    // The object at a path; empty when any step is missing.
    vynBindedObj Resolve(const char* path) const;
    std::uint32_t GetWatchCount() const { return mWatchList.size(); }

    // Sets entry `index` of `table` from `text`; false (entry unchanged)
    // when the type has no text form here or the text does not read as one.
    static bool SetFromText(CPropTable& table, std::uint32_t index, const char* text);
    // A short name of a property's value type ("int", "vec3", "object"...).
    static const char* TypeName(const CPropType* type);

private:
    struct TRoot {
        TBindName mName;
        vynBindedObj mObj;
    };
    struct TPathWatch {
        HashString<CHStrMgrNS> mPath; // as asked
        TBindName mKey;
        HashString<CHStrMgrNS> mName; // "path/key"
    };

    void Refresh();

    bool mInitialized = false;
    bool mExposed = false;
    dtl::svector<TRoot> mRoots;
    dtl::svector<TPathWatch> mWatchList;
    CDebugService_Watches* mWatches = nullptr;
};

} // namespace qor::vyn::dbg
