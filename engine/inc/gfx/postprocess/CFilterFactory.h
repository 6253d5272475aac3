#pragma once
// The filter factory: filter type names mapped to creator functions, and
// the step that turns a filter description (a node with "Type" and optional
// "Params") or a ".ppf" file into a ready filter.
//
// The registry is process-wide, kept sorted by name and holds at most one
// creator per name. Owners (the post-process renderers) announce themselves
// with AddOwner, or with RegisterStandard which also registers the built-in
// types; Release drops one owner and empties the registry only when no
// owner is left, so destroying one renderer does not take the types away
// from another that still draws with them.
//
// Render thread only; nothing is locked.

#include <cstdint>

#include "dtl/delegate.h"
#include "gfx/postprocess/IFilter.h"
#include "res/resFileId.h"

namespace qor::gfx {

class CFilterFactory {
public:
    using HStr = IFilter::HStr;
    using TCreator = dtl::delegate<IFilter*(IGraphicsRoot*, const res::CResLock*)>;

    // Inserts the name at its sorted place when new, then sets its creator
    // (a second registration replaces the creator). False only when the
    // registry cannot grow.
    [[nodiscard]] static bool RegisterFilter(const HStr& name, const TCreator& creator);
    // The creator's filter for `type`; null when no creator is registered or
    // the creator refuses.
    [[nodiscard]] static IFilter* CreateFilter(IGraphicsRoot* api, const HStr& type, const res::CResLock* params);
    // The filter of a description: its "Type" (an id) and "Params" (a
    // missing "Params" gives an empty lock). Null for a missing or
    // unregistered type, or when the creator refuses.
    [[nodiscard]] static IFilter* CreateFilter(IGraphicsRoot* api, const res::CResLock& description);
    // The filter a ".ppf" file describes (its root node is a filter
    // description), read through the graphics resource manager. The
    // description is checked first (CheckDescription); a refused or missing
    // file gives null and one notice naming the file and the reason.
    [[nodiscard]] static IFilter* CreateFilter(IGraphicsRoot* api, const resFileId& file);

    static bool IsRegistered(const HStr& type);
    static std::uint32_t GetCount();

    // One more owner of the registry.
    static void AddOwner();
    // AddOwner, then registers the built-in types ("Add", "BrightPass",
    // "FilterChain", "Blur", "Copy"). False when one could not be registered.
    [[nodiscard]] static bool RegisterStandard();
    // One owner less; with none left every entry is destroyed and the
    // registry is empty (also when nobody announced itself).
    static void Release();
    static std::uint32_t GetOwnerCount();
};

} // namespace qor::gfx
