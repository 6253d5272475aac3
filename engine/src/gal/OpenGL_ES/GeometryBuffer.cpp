// OpenGL ES geometry buffer: buffer objects refreshed when a write lock ends.
#include "gal/OpenGL_ES/GeometryBuffer.h"

#include "gal/OpenGL_ES/StateManager.h"
#include "gal/RenderAPI.h"
#include "gal/base/RenderTargetBase.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"

namespace qor::gal {

dtl::CRefPtr<CGeometryBuffer> CGeometryBuffer::Create(CRenderAPI* api, std::uint32_t vertexFormat,
                                                      Buffer::EBufferType type, std::uint32_t strideAlignment)
{
    return dtl::CRefPtr<CGeometryBuffer>(
        vyn::mem::New<GLES::CGeometryBuffer>(api, vertexFormat, type, strideAlignment));
}

} // namespace qor::gal

namespace qor::gal::GLES {

namespace {

// The state cache of the render API's render target; null while there is no
// render target (no graphics context).
CStateManager* StateCache(CRenderAPI* api)
{
    CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr;
    return target ? static_cast<CStateManager*>(target->GetStateManager()) : nullptr;
}

// Binds `name` to `target` through the state cache when there is one, so
// that its mirror stays true.
void BindBuffer(CStateManager* cache, GLenum target, GLuint name)
{
    if (cache) {
        if (target == GL_ARRAY_BUFFER)
            cache->BindArrayBuffer(name);
        else
            cache->BindElementBuffer(name);
    } else {
        sal::gles::GL().BindBuffer(target, name);
    }
}

GLuint CachedBinding(const CStateManager* cache, GLenum target)
{
    if (!cache) return 0;
    return target == GL_ARRAY_BUFFER ? cache->mArrayBuffer : cache->mElementArrayBuffer;
}

// Deletes a buffer object; a cache that mirrors it as bound learns that GL
// unbound it, or a later object given the same name would not be bound.
void DeleteBuffer(CStateManager* cache, GLenum target, GLuint& name)
{
    if (!name) return;
    if (cache && CachedBinding(cache, target) == name) BindBuffer(cache, target, 0);
    sal::gles::GL().DeleteBuffers(1, &name);
    name = 0;
}

} // namespace

CGeometryBuffer::CGeometryBuffer(CRenderAPI* api, std::uint32_t vertexFormat, Buffer::EBufferType type,
                                 std::uint32_t strideAlignment)
    : qor::gal::CGeometryBuffer(api, vertexFormat, type, strideAlignment)
{}

CGeometryBuffer::~CGeometryBuffer()
{
    CStateManager* cache = StateCache(mRenderAPI);
    DeleteBuffer(cache, GL_ARRAY_BUFFER, mVertexBuffer);
    DeleteBuffer(cache, GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer);
}

void CGeometryBuffer::_Upload(GLenum target, GLuint& name, const void* data, std::uint32_t bytes)
{
    const auto& gl = sal::gles::GL();
    CStateManager* cache = StateCache(mRenderAPI);
    if (CachedBinding(cache, target) != 0) BindBuffer(cache, target, 0);
    if (name) gl.DeleteBuffers(1, &name);
    name = 0;
    gl.GenBuffers(1, &name);
    if (!cache || CachedBinding(cache, target) != name) BindBuffer(cache, target, name);
    gl.BufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
}

bool CGeometryBuffer::UnlockVertices()
{
    if (mBufferType == Buffer::Static && (mVertexLock & Buffer::kWrite))
        _Upload(GL_ARRAY_BUFFER, mVertexBuffer, mVertexData.data(), mVertexData.size());
    return qor::gal::CGeometryBuffer::UnlockVertices();
}

bool CGeometryBuffer::UnlockIndices()
{
    if (mBufferType == Buffer::Static && (mIndexLock & Buffer::kWrite))
        _Upload(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer, mIndexData.data(), 2 * mIndexData.size());
    return qor::gal::CGeometryBuffer::UnlockIndices();
}

} // namespace qor::gal::GLES
