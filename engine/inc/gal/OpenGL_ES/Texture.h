#pragma once
// The OpenGL ES texture of the render API: a 2D texture or a cube map with
// its mip levels, made from a texture resource document (Init), from level
// data in memory (Init2D, InitCUBE), or empty, to render into (Init2D without
// level data).
//
// Textures live in the render manager's texture pool: CRenderManager::
// CreateTexture makes them with a loader that calls one of the Init forms,
// and calls that loader again after the graphics context was lost. Users
// hold counted references; the last one returns the record to the pool.
//
// Level data is never trusted: before anything is uploaded, every level is
// checked to hold the bytes that OpenGL ES will read for it, and a chain
// longer than a full one down to 1 x 1 is refused. Level data is only read:
// "R6G6B6A6B6I2" levels are converted into a scratch buffer, so that a
// reload after a context loss uploads the same texels again. Every failure
// ends the texture (no GL texture, fields cleared) and answers false.
//
// Textures that sample with a mipmap filter are always mipmap-complete: an
// empty texture asked for mip count 0 gets the full chain down to 1 x 1, and
// a texture whose given levels stop above 1 x 1 samples its largest level
// with the plain filter instead of sampling as incomplete (black).
//
// Main thread only, with the render API's context current.

#include <GLES2/gl2.h>

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "gal/OpenGL_ES/TextureFormat.h"
#include "gal/base/TextureBase.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {

class CRenderAPI;

// Largest levels skipped at upload (the level data still starts with level 0).
extern std::uint32_t gTextureMipMapOffset;

class CTexture : public CTextureBase {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    // An empty texture: sizes 0, empty format, no GL texture, target GL_TEXTURE_2D.
    CTexture(const HStr& name, CRenderAPI* api);
    // Ends the texture (the GL texture goes), then releases the fields.
    ~CTexture() override;

    // Destroys the texture and returns its record to the texture pool of its
    // render API's render manager; nothing for a texture without render API.
    void DeleteMe() override;
    // Deletes the GL texture and clears the texture. Framebuffers cached
    // with the texture are dropped first, and every state cache forgets the
    // name (a later texture may get it again); the statistics go down.
    void End() override;
    using CTextureBase::Init;

    // A 2D texture of `mips` levels. With `levels` (mips views, largest
    // first; only begin and end are read), uploads them: mips 0 fails. Without,
    // allocates the levels to render into: mips 0 means the full chain.
    // Filters: min filter mipmapped unless one level; wraps as given.
    [[nodiscard]] bool Init2D(unsigned sizeX, unsigned sizeY, unsigned mips, const HStr& format, EFilterType minFilter,
                              EFilterType magFilter, EWrapType wrapS, EWrapType wrapT,
                              const dtl::TBaseStrideIterator* levels) override;
    // A cube map of size x size faces, `mips` levels each; `levels` holds
    // 6 x mips views, face by face (+X, -X, +Y, -Y, +Z, -Z) and is required.
    // Wraps are clamped.
    [[nodiscard]] bool InitCUBE(unsigned size, unsigned mips, const HStr& format, EFilterType minFilter,
                                EFilterType magFilter, const dtl::TBaseStrideIterator* levels) override;
    // Reads a texture resource (gal/OpenGL_ES/TextureRes.h) and builds the
    // texture with Init2D or InitCUBE; false for an unknown "Type", more than
    // 64 "Mips" entries, or whatever those refuse.
    [[nodiscard]] bool Init(const res::CResLock& lock) override;

    // Bytes of texel data by the format's bits per texel (0 for an unknown
    // format or no levels); cube maps count six square faces.
    std::uint32_t _GetMemSize() const;

    // The row of `format` when the current context has its extension.
    [[nodiscard]] static bool GetFormat(const HStr& format, TFormat& out);

    // Uploads `mips` levels of a sizeX x sizeY image to `target` of the bound
    // texture, skipping gTextureMipMapOffset largest levels; true when
    // OpenGL ES reported no error. The level data must have passed
    // CheckTextureLevels (Init2D and InitCUBE check it first).
    [[nodiscard]] bool LoadSurface(GLenum target, unsigned sizeX, unsigned sizeY, unsigned mips, const HStr& format,
                                   const dtl::TBaseStrideIterator* levels);

    // The GL texture (0 when none) and its target, GL_TEXTURE_2D or
    // GL_TEXTURE_CUBE_MAP, kept in the base's device fields for binds.
    GLuint GetGLName() const { return mDeviceName; }
    GLenum GetGLTarget() const { return mDeviceTarget; }

private:
    // Fields of a new texture, before any GL call; marks it loaded.
    void _Begin(std::uint32_t type, unsigned sizeX, unsigned sizeY, unsigned mips, const HStr& format, bool hasAlpha);
    // Makes and binds the GL texture, keeping the binding it replaced in
    // `previous`; raises the statistics. False on a GL error.
    [[nodiscard]] bool _Create(GLint& previous);
    void _SetSampling(bool mipmapped, EFilterType minFilter, EFilterType magFilter, GLint wrapS, GLint wrapT) const;
    // End, then false.
    bool _Fail();

    bool mCounted = false;          // the statistics count the current GL texture
    std::uint32_t mCountedSize = 0; // bytes added to "TextureSize" for it
};

} // namespace qor::gal
