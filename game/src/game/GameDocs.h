#pragma once
// The game's resource documents by file name, and the reads its readers
// share. A document comes from the resource manager's document factory
// (loaded on first use, from the package or the disk); a missing manager,
// factory or file gives an empty lock.

#include "res/CResLock.h"

namespace qor::res {
class CResManager;
}

namespace qor {

// The root of document `fileName` (for example "brevinar.config"); empty
// when it cannot be loaded.
res::CResLock LoadGameDocument(res::CResManager* manager, const char* fileName);

// The section `name` of "brevinar.config"; empty when the file or the
// section is missing.
res::CResLock LoadGameConfigSection(res::CResManager* manager, const char* name);

// Whether a node type is a number: real, integer or unsigned.
bool IsNumberType(res::EType type);

// A real read: the value of a float node, else `def` (an integer node counts
// as absent).
float ReadReal(const res::CResLock& node, float def);

// A number node of any kind (real, integer, unsigned) converted to float by
// its type; false, `out` unchanged, for any other node.
[[nodiscard]] bool ReadNumber(const res::CResLock& node, float& out);

// The first three elements of an array of numbers, each converted by its
// node type; false, `out` unchanged, unless there are three such numbers.
[[nodiscard]] bool ReadNumbers3(const res::CResLock& node, float (&out)[3]);

// The first three elements of a plain array as numbers, converted to float.
// False, `out` unchanged, unless the node is an array of at least three
// number nodes.
[[nodiscard]] bool ReadVec3(const res::CResLock& node, GVec3<float>& out);

} // namespace qor
