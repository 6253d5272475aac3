#include "gal/OpenGL_ES/GLObjectNames.h"

#include "gal/GeometryBuffer.h"
#include "gal/OpenGL_ES/GeometryBuffer.h"

namespace qor::gal::GLES {

bool GetVertexStreams(const qor::gal::CGeometryBuffer* buffer, std::uint32_t mask, TVertexStreams& streams)
{
    streams = TVertexStreams();
    if (!buffer) return false;
    // Every geometry buffer that reaches a draw is this back end's (the base
    // is built only through a derived class; CGeometryBuffer::Create makes
    // GLES ones), so no cast is checked per draw.
    const auto* gles = static_cast<const GLES::CGeometryBuffer*>(buffer);
    const std::uint32_t stride = buffer->GetStride();
    if (gles->GetVertexBufferName()) {
        // Drawn from the buffer object: the pointer argument is the stream's
        // byte offset inside each vertex.
        streams.mBufferObject = gles->GetVertexBufferName();
        for (std::uint32_t slot = 1; slot < 11; ++slot) {
            const std::int32_t offset = buffer->GetStreamOffset(slot);
            if (!(mask & (1u << slot)) || offset < 0) continue;
            streams.mData[slot] = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(offset));
            streams.mStride[slot] = stride;
        }
        return true;
    }
    // Drawn from the CPU copy, through a read lock held until the release.
    if (!buffer->LockVertices(0, 0, mask)) return false;
    const CGeometryData* data = buffer->GetData();
    for (std::uint32_t slot = 1; slot < 11; ++slot) {
        if (!(mask & (1u << slot)) || !data || !data->HasStream(static_cast<Geometry::EDataSlot>(slot))) continue;
        streams.mData[slot] = data->mStreams[slot].mBegin;
        streams.mStride[slot] = data->mStreams[slot].mStride;
    }
    streams.mLocked = true;
    return true;
}

void ReleaseVertexStreams(const qor::gal::CGeometryBuffer* buffer, TVertexStreams& streams)
{
    if (streams.mLocked && buffer) buffer->UnlockVertices();
    streams.mLocked = false;
}

} // namespace qor::gal::GLES
