#pragma once
// Bindings registry: the engine's reflection for inspection.
//
// For a type id (dtl::TypeId<T>()) modules register four callbacks that read
// an object's properties into a property table, write them back from a table,
// list the object's actions into a table, and run a named action with a table
// of parameters. Bound objects (vyn/bindings/BindedObj.h) pair an address with
// its type id so that generic code can reach any object through these.
//
// Several records may carry the same type id: every dispatch calls all of
// them, in registration order, and stops at the first that returns false.
// The registry attaches no meaning to the tables; each binding set decides
// which entries it writes and reads.
//
// The registry exists between Bindings_Init and Bindings_End; every function
// reports false outside that time. Main thread only.

#include "dtl/delegate.h"
#include "dtl/type_id.h"
#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {
class CPropTable;
} // namespace qor

namespace qor::vyn {

using TBindName = HashString<CHStrMgrNS>;

// The four callbacks of one binding set. A delegate that is empty (no object,
// no function) is unbound and skipped by dispatch.
struct TBindHolder {
    using TGetProperties = dtl::delegate<bool(dtl::TTypeId type, CPropTable& out, const void* object)>;
    using TSetProperties = dtl::delegate<bool(dtl::TTypeId type, const CPropTable& in, void* object)>;
    using TGetActions = dtl::delegate<bool(dtl::TTypeId type, CPropTable& out, const void* object)>;
    using TDoAction =
        dtl::delegate<bool(dtl::TTypeId type, const CPropTable& parameters, void* object, const TBindName& action)>;

    TGetProperties mGetProperties;
    TSetProperties mSetProperties;
    TGetActions mGetActions;
    TDoAction mDoAction;

    // Same four delegates (same objects and functions).
    friend bool operator==(const TBindHolder& a, const TBindHolder& b)
    {
        return a.mGetProperties == b.mGetProperties && a.mSetProperties == b.mSetProperties &&
               a.mGetActions == b.mGetActions && a.mDoAction == b.mDoAction;
    }
};

// A registered record: the holder and the type id it was registered under.
struct TMethodHolder : TBindHolder {
    dtl::TTypeId mTypeId = 0;
};

constexpr unsigned int kBindBuckets = 32;
using TBindBucket = dtl::svector<TMethodHolder>;

// The 32 buckets (one block from the runtime allocator), null outside
// Bindings_Init .. Bindings_End. A type id's bucket is (id >> 1) & 0x1F.
extern TBindBucket* sBindManager;

// Creates the registry and then the expose registry (vyn/bindings/Expose.h).
// Does nothing when the registry exists already. False only when its memory
// cannot be had.
[[nodiscard]] bool Bindings_Init();
// Ends the expose registry, then destroys every record and the registry.
void Bindings_End();

// Appends a record for the type id; the same holder added twice is called
// twice. False only when the registry does not exist (or memory runs out).
[[nodiscard]] bool AddBind(dtl::TTypeId type, const TBindHolder& holder);
// Removes every record of that type id whose four delegates equal the given
// ones; the others keep their order. Removing something absent succeeds.
[[nodiscard]] bool RemoveBind(dtl::TTypeId type, const TBindHolder& holder);

// Dispatch. GetProperties and GetActions first empty `out`. GetProperties
// clears the modified flags of `out` afterwards, also after a failure.
// True when every bound callback of the type succeeded or none exists.
bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
[[nodiscard]] bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
[[nodiscard]] bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const TBindName& action);

} // namespace qor::vyn
