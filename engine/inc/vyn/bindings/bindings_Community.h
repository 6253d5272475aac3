#pragma once
// Inspection entry of the community layer: it only names its category. Its
// bound object (type id of TCommunityBindings) is published in the expose
// registry under "Tree", "Community", "Top".

#include "vyn/bindings/bindings.h"

namespace qor {
class vynBindedObj;
} // namespace qor

namespace qor::vyn {

struct TCommunityBindings : TBindHolder {
    TCommunityBindings();

    // Gives `out` an implementation when it has none and appends "Category"
    // (case-insensitive hash string "Community"): there are no actions. False
    // when the entry cannot be added (no property registry, or no memory).
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // There is no action: false for every name.
    [[nodiscard]] static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                                       const TBindName& action);
};

// Registers (true) or removes (false) the holder under the type id of
// TCommunityBindings, then attaches (detaches) the entry's bound object.
// Always true.
bool defaultBindings_Community(bool add);
// Nothing to register; always true.
bool extraBindings_Community(bool add);

// The community entry's bound object: the same one for every call.
const vynBindedObj& GetCommunityBindedObj();

} // namespace qor::vyn
