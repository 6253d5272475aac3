/*
 * Creates, fills and destroys 2D and cube textures. Init reads a resource into a descriptor and
 * passes it to Init2D or InitCUBE, which drop the earlier texture, check the input, record the
 * properties, create the GL name, upload or allocate the levels and set the sampling. They then
 * bind again what was bound before. A failure on the way ends in End, which leaves an empty object
 * that can be initialised again. End also removes the texture from cached framebuffers and unit
 * mirrors, and takes back exactly the statistics that creation added.
 */
#include "gal/OpenGL_ES/Texture.h"

#include "gal/OpenGL_ES/TextureRes.h"
#include "gal/OpenGL_ES/2_0/ViewportStack.h"
#include "gal/OpenGL_ES/StateManager.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "vyn/stats.h"

namespace qor::gal {

// Number of largest levels left out when a texture is uploaded from data. It is read at each
// upload, so a change affects only textures loaded afterwards.
std::uint32_t gTextureMipMapOffset = 0;

namespace {

// InitCUBE pairs face i with the i-th run of levels, so the source data must store its faces in
// this order.
constexpr GLenum kCubeFaces[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

// Statistics of the group "gal"; nothing without a statistics manager.
void AddTextureStats(int count, int bytes)
{
    const unsigned int countId = vyn::Stats_FindOrCreate<int>(vyn::TStatName("gal"), vyn::TStatName("TextureCount"));
    const unsigned int sizeId = vyn::Stats_FindOrCreate<int>(vyn::TStatName("gal"), vyn::TStatName("TextureSize"));
    if (countId != vyn::kStatInvalid) vyn::Stats_Add<int>(countId, count);
    if (sizeId != vyn::kStatInvalid) vyn::Stats_Add<int>(sizeId, bytes);
}

// Errors left by earlier, unrelated calls must not fail this texture.
void DrainErrors()
{
    const auto& gl = sal::gles::GL();
    // The bound keeps a context that reports an error on every call from hanging the loop.
    for (int i = 0; i < 32 && gl.GetError() != GL_NO_ERROR; ++i) {}
}

GLint BindingQuery(GLenum target)
{
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D;
}

GLint ToWrap(EWrapType wrap)
{
    switch (wrap) {
    case Clamp: return GL_CLAMP_TO_EDGE;
    case Mirror: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// Levels [first, mips) sample with a mipmap filter only when there are
// several and the last is 1 x 1; otherwise the texture would be
// mipmap-incomplete and sample black.
bool SamplesMipmapped(unsigned sizeX, unsigned sizeY, unsigned mips, unsigned first)
{
    // A 256 x 256 texture with 9 levels ends at 1 x 1 and is mipmapped with first 0; with first 8
    // only one level is uploaded, 9 > 9 fails, and a plain filter is used.
    return mips > first + 1 && TextureLevelSize(sizeX, mips - 1) == 1 && TextureLevelSize(sizeY, mips - 1) == 1;
}

std::uint32_t FirstLevel(unsigned mips)
{
    // Clamped so that at least the last level remains: an offset of 2 gives 2 for five levels but
    // 1 for two levels.
    return mips == 0 ? 0u : (gTextureMipMapOffset < mips - 1 ? gTextureMipMapOffset : mips - 1);
}

} // namespace

CTexture::CTexture(const HStr& name, CRenderAPI* api) : CTextureBase(name, api, CRenderAPI::TakeSerial(api))
{
    mDeviceTarget = GL_TEXTURE_2D;
}

CTexture::~CTexture() { End(); }

void CTexture::DeleteMe()
{
    if (!mRenderAPI) return;
    CRenderManager::ReleaseRecord(this);
}

void CTexture::End()
{
    // A zero name means nothing was created or it is already gone, so End can run repeatedly, as
    // it does at the start of each init and in the destructor.
    if (mDeviceName) {
        // Framebuffers that attach this texture go while its name is valid.
        GLES::CViewportStack::ForgetTexture(this);
        const GLuint name = mDeviceName;
        mDeviceName = 0;
        sal::gles::GL().DeleteTextures(1, &name);
        // The mirrors of the texture units must not keep the deleted name: a
        // later texture can get the same one.
        GLES::CStateManager::ForgetTextureNameEverywhere(name);
        // mCounted is still false if _Create failed after generating the name. The size subtracted
        // is the one stored when it was added, so the totals balance even if mMemSize has changed
        // since.
        if (mCounted) AddTextureStats(-1, -static_cast<int>(mCountedSize));
    }
    mCounted = false;
    mCountedSize = 0;
    mDeviceName = 0;
    mDeviceTarget = GL_TEXTURE_2D;
    CTextureBase::End();
}

bool CTexture::GetFormat(const HStr& format, TFormat& out)
{
    // Most formats need no extension: the context's extension string, a
    // long text searched once for each extension, is read only for a format
    // that needs one (text textures are made by the hundred).
    return FindTextureFormat(format, 0, out) || FindTextureFormat(format, ReadTextureExtensions(), out);
}

std::uint32_t CTexture::_GetMemSize() const
{
    // The memory size belongs to the format name, whatever the context offers.
    TFormat format;
    // An unknown format name counts as 0 bytes.
    if (!FindTextureFormat(mFormat, eTexExtAll, format)) return 0;
    // InitCUBE records a height of 0, so the edge length in mWidth has to serve for both
    // dimensions.
    const bool cube = mType == eTypeCube;
    return TextureMemSize(mWidth, cube ? mWidth : mHeight, mMips, format.mBitsPerTexel, cube);
}

void CTexture::_Begin(std::uint32_t type, unsigned sizeX, unsigned sizeY, unsigned mips, const HStr& format,
                      bool hasAlpha)
{
    CTextureBase::Init();
    mType = type;
    mDeviceTarget = type == eTypeCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    mWidth = sizeX;
    mHeight = sizeY;
    mDepth = 0;
    mMips = mips;
    mFormat = format;
    mHasAlpha = hasAlpha;
    // Comes last because _GetMemSize reads the type, dimensions, level count and format set above.
    mMemSize = _GetMemSize();
}

bool CTexture::_Fail()
{
    End();
    return false;
}

// Needs _Begin to have run, since it uses mDeviceTarget and mMemSize. On success the new texture
// stays bound for the uploads, and previous holds the name the caller must bind again.
bool CTexture::_Create(GLint& previous)
{
    const auto& gl = sal::gles::GL();
    DrainErrors();
    previous = 0;
    gl.GetIntegerv(BindingQuery(mDeviceTarget), &previous);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    // Stored before the error check, so that End can delete the name if binding fails.
    mDeviceName = name;
    gl.BindTexture(mDeviceTarget, name);
    if (gl.GetError() != GL_NO_ERROR || name == 0) return false;
    mCounted = true;
    mCountedSize = mMemSize;
    AddTextureStats(1, static_cast<int>(mCountedSize));
    return true;
}

// Parameters go to whatever texture is bound to mDeviceTarget, so this must run before the caller
// restores the earlier binding.
void CTexture::_SetSampling(bool mipmapped, EFilterType minFilter, EFilterType magFilter, GLint wrapS,
                            GLint wrapT) const
{
    const auto& gl = sal::gles::GL();
    GLint minValue;
    // GL's initial minifying filter uses mipmaps, so a texture with a single level needs a plain
    // filter set explicitly to be complete.
    if (!mipmapped)
        minValue = minFilter == Linear ? GL_LINEAR : GL_NEAREST;
    else
        minValue = minFilter == Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    gl.TexParameteri(mDeviceTarget, GL_TEXTURE_MIN_FILTER, minValue);
    gl.TexParameteri(mDeviceTarget, GL_TEXTURE_MAG_FILTER, magFilter == Linear ? GL_LINEAR : GL_NEAREST);
    gl.TexParameteri(mDeviceTarget, GL_TEXTURE_WRAP_S, wrapS);
    gl.TexParameteri(mDeviceTarget, GL_TEXTURE_WRAP_T, wrapT);
}

// Uploads the levels of one 2D image or one cube face into the texture now bound. levels must hold
// mips entries, the skipped large ones included, because it is indexed by source level.
bool CTexture::LoadSurface(GLenum target, unsigned sizeX, unsigned sizeY, unsigned mips, const HStr& format,
                           const dtl::TBaseStrideIterator* levels)
{
    TFormat f;
    if (!GetFormat(format, f)) return false;
    const std::uint32_t first = FirstLevel(mips);
    if (!CheckTextureLevels(f, sizeX, sizeY, mips, 1, first, levels)) return false;

    const auto& gl = sal::gles::GL();
    const bool convert = IsR6G6B6A6B6I2(format);
    unsigned char* scratch = nullptr;
    if (convert) {
        // The largest uploaded level is the first one.
        std::uint64_t bytes = 0;
        // The size is computed in 64 bits and limited here, so the cast to unsigned int below
        // cannot cut it short.
        if (!TextureLevelBytes(f, TextureLevelSize(sizeX, first), TextureLevelSize(sizeY, first), bytes) ||
            bytes > 0xFFFFFFF0ull)
            return false;
        scratch = static_cast<unsigned char*>(
            vyn::mem::Alloc(static_cast<unsigned int>(bytes ? bytes : 4), vyn::mem::kDefaultCategory));
        if (!scratch) return false;
    }
    // Levels are tightly packed: rows of 3 or 2 bytes per texel must not be
    // read as if padded to 4.
    GLint alignment = 4;
    // The setting belongs to the context and affects other uploads, so the value read here is put
    // back after the loop.
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);

    bool ok = true;
    for (std::uint32_t i = first; i < mips && ok; ++i) {
        // GL numbers the levels from 0 whatever was skipped: with 9 levels and first 2, source
        // level 2 becomes level 0 and level 8 becomes level 6.
        const GLint level = static_cast<GLint>(i - first);
        const GLsizei width = static_cast<GLsizei>(TextureLevelSize(sizeX, i));
        const GLsizei height = static_cast<GLsizei>(TextureLevelSize(sizeY, i));
        const dtl::TBaseStrideIterator& data = levels[i];
        const void* pixels = data.mBegin;
        if (f.mCompressed) {
            gl.CompressedTexImage2D(target, level, f.mFormat, width, height, 0,
                                    static_cast<GLsizei>(data.mEnd - data.mBegin), pixels);
        } else {
            if (convert) {
                // One scratch buffer serves every level: the texel data is converted and uploaded
                // before the next level overwrites it.
                ConvertR6G6B6A6B6I2(data.mBegin, scratch, std::size_t(width) * std::size_t(height));
                pixels = scratch;
            }
            // ES 2.0 requires the internal format to equal the pixel format, hence f.mFormat
            // twice.
            gl.TexImage2D(target, level, static_cast<GLint>(f.mFormat), width, height, 0, f.mFormat, f.mType, pixels);
        }
        // An error ends the loop rather than the function, so the alignment is still restored and
        // the scratch buffer freed.
        ok = gl.GetError() == GL_NO_ERROR;
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    vyn::mem::Free(scratch);
    return ok && gl.GetError() == GL_NO_ERROR;
}

// With levels the data is uploaded; without them only storage is allocated, for use as a render
// target, for example. The object's earlier texture is released first, even if the new parameters
// turn out to be invalid.
bool CTexture::Init2D(unsigned sizeX, unsigned sizeY, unsigned mips, const HStr& format, EFilterType minFilter,
                      EFilterType magFilter, EWrapType wrapS, EWrapType wrapT, const dtl::TBaseStrideIterator* levels)
{
    End();
    TFormat f;
    if (!GetFormat(format, f)) return _Fail();
    const std::uint32_t full = TextureFullMipCount(sizeX, sizeY);
    // Levels allocated or uploaded; an empty texture asked for 0 gets the
    // full chain down to 1 x 1.
    const std::uint32_t count = !levels && mips == 0 ? full : mips;
    // An empty 256 x 256 texture asked for 0 levels gets 9; asking for 10 fails, and so does
    // passing data with 0 levels.
    if (count == 0 || count > full) return _Fail();
    // The mipmap offset applies only to uploaded data; empty textures keep their full size.
    const std::uint32_t first = levels ? FirstLevel(count) : 0u;
    if (levels && !CheckTextureLevels(f, sizeX, sizeY, count, 1, first, levels)) return _Fail();

    _Begin(eType2D, sizeX, sizeY, mips, format, f.mHasAlpha);
    GLint previous = 0;
    if (!_Create(previous)) return _Fail();

    const auto& gl = sal::gles::GL();
    bool ok = true;
    if (levels) {
        ok = LoadSurface(GL_TEXTURE_2D, sizeX, sizeY, count, format, levels);
    } else {
        for (std::uint32_t l = 0; l < count && ok; ++l) {
            // A null pixel pointer reserves storage with undefined contents.
            gl.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLint>(f.mFormat),
                          static_cast<GLsizei>(TextureLevelSize(sizeX, l)),
                          static_cast<GLsizei>(TextureLevelSize(sizeY, l)), 0, f.mFormat, f.mType, nullptr);
            ok = gl.GetError() == GL_NO_ERROR;
        }
    }
    if (ok) {
        _SetSampling(SamplesMipmapped(sizeX, sizeY, count, first), minFilter, magFilter, ToWrap(wrapS), ToWrap(wrapT));
        ok = gl.GetError() == GL_NO_ERROR;
    }
    // Whatever was bound before is bound again, so the state cache's mirror
    // stays true.
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // The earlier binding is already back when _Fail deletes the texture; deleting it while bound
    // would reset the unit to 0.
    return ok ? true : _Fail();
}

bool CTexture::InitCUBE(unsigned size, unsigned mips, const HStr& format, EFilterType minFilter, EFilterType magFilter,
                        const dtl::TBaseStrideIterator* levels)
{
    End();
    TFormat f;
    if (!GetFormat(format, f)) return _Fail();
    // There is no empty form for cubes: data for all six faces is required.
    if (!levels || mips == 0) return _Fail();
    const std::uint32_t first = FirstLevel(mips);
    if (!CheckTextureLevels(f, size, size, mips, 6, first, levels)) return _Fail();

    _Begin(eTypeCube, size, 0, mips, format, f.mHasAlpha);
    GLint previous = 0;
    if (!_Create(previous)) return _Fail();

    const auto& gl = sal::gles::GL();
    bool ok = true;
    // levels holds the faces one after another, each with its full chain: with 3 levels, face 2
    // starts at entry 6.
    for (std::uint32_t face = 0; face < 6 && ok; ++face)
        ok = LoadSurface(kCubeFaces[face], size, size, mips, format, levels + std::size_t(face) * mips);
    if (ok) {
        _SetSampling(SamplesMipmapped(size, size, mips, first), minFilter, magFilter, GL_CLAMP_TO_EDGE,
                     GL_CLAMP_TO_EDGE);
        ok = gl.GetError() == GL_NO_ERROR;
    }
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(previous));
    return ok ? true : _Fail();
}

bool CTexture::Init(const res::CResLock& lock)
{
    TTextureResDesc desc;
    if (!ReadTextureRes(lock, desc)) {
        End();
        return false;
    }
    // A cube's entries span six faces, so its level count comes from GetMipCount; for a 2D texture
    // each entry is one level.
    if (desc.mType == TTextureResDesc::eTextureCube)
        return InitCUBE(desc.mSizeX, desc.GetMipCount(), desc.mFormat, desc.mMinFilter, desc.mMagFilter, desc.mEntries);
    return Init2D(desc.mSizeX, desc.mSizeY, desc.mEntryCount, desc.mFormat, desc.mMinFilter, desc.mMagFilter,
                  desc.mWrapS, desc.mWrapT, desc.mEntries);
}

} // namespace qor::gal
