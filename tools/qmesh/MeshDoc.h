#pragma once
// The geometry resource document the engine's geometry loader reads, written
// with the engine's own editable tree and binary writer.

#include <cstdint>
#include <string>

#include "Mesh.h"
#include "res/ResFormat.h"

namespace qor::tools {

// Vertex format bits of the documents qmesh writes.
constexpr std::uint32_t kMeshIndex = 0x001, kMeshPosition = 0x002, kMeshNormal = 0x004, kMeshTexUV0 = 0x040,
                        kMeshBone = 0x100, kMeshWeight = 0x200;
// Position, normal, texture coordinates (32-byte records); the skinned
// format adds bone numbers and weights (52 bytes).
constexpr std::uint32_t kMeshStaticFormat = kMeshIndex | kMeshPosition | kMeshNormal | kMeshTexUV0;
constexpr std::uint32_t kMeshSkinnedFormat = kMeshStaticFormat | kMeshBone | kMeshWeight;

// The document of `mesh` in the binary form, with its bounding box and
// sphere, and for a skinned mesh its skeleton. False with a message when
// the mesh has more vertices than 16-bit indices reach, an index past its
// vertices, or subsets that do not cover its indices.
[[nodiscard]] bool WriteMeshDoc(const TMesh& mesh, res::ECompressionType compression, std::string& out,
                                std::string& error);

} // namespace qor::tools
