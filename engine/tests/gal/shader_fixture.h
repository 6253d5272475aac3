#pragma once
// Shared pieces of the shader, variation, instance and script tests: a render
// API on a headless display (rendermanager_fixture.h), programs that stand in
// for linked GPU programs, and helpers that make shaders, geometries and
// parameter tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dtl/refcount.h"
#include "gal/BakedTexture.h"
#include "gal/Geometry.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/Variation.h"
#include "gal/base/StateManagerBase.h"
#include "gal/base/TextureBase.h"
#include "rendermanager_fixture.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/MemInputStream.h"

namespace shadertest {

using qor::dtl::CRefPtr;
using qor::dtl::CRefPtrConst;
using qor::gal::CShader;
using qor::gal::CShaderInstance;
using qor::gal::CVariation;
using qor::gal::TPixelMode;
using qortest::Name;
using TGeometryRef = CRefPtrConst<qor::gal::CGeometry>;
using TTextureRef = CRefPtrConst<qor::gal::CTextureBase>;
using TBakedRef = CRefPtr<qor::gal::CBakedTexture>;

// A program that is not on the device: an id, the streams it reads and the
// number of cache elements it lays out (each an unsigned 32-bit copy of its
// id). Owned by the test, so counted references never free it.
class CFakeProgram : public qor::gal::CProgramBase {
public:
    explicit CFakeProgram(std::uint32_t id, std::uint32_t streams = 3, std::uint32_t cacheElements = 0)
        : mCacheElements(cacheElements)
    {
        mProgramID = id;
        mStreams = streams;
    }
    void DeleteMe() override {}
    void AddCache(qor::dtl::typed_buffer& cache) const override
    {
        for (std::uint32_t i = 0; i < mCacheElements; ++i) ASSERT_GE(cache.push_back(mProgramID), 0);
    }
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator& it) const override
    {
        ++mUpdates;
        mLastUpdate = it.index();
    }
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      qor::gal::CStateManagerBase*) const override
    {
        return true;
    }
    bool Draw(int, int, const qor::GMat3x4<float>*, const qor::GMat3x4<float>*, const qor::GMat4x4<float>*,
              qor::dtl::TStrideConstIterator<qor::GMat3x4<float>>, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase*) const override
    {
        return true;
    }

    std::uint32_t mCacheElements;
    mutable int mUpdates = 0;
    mutable std::uint32_t mLastUpdate = 0;
};

// A state manager that only records the pixel mode it was given.
class CRecordingStates : public qor::gal::CStateManagerBase {
public:
    void _SetPixelMode(const TPixelMode& mode) override { mPixelMode = mode; }
};

// A resource parsed from the text notation; empty (and a test failure) when
// the text does not parse.
inline bool ParseText(const std::string& text, qor::res::CUnmanagedRes& res)
{
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    qor::res::TTextError error;
    const bool ok = qor::res::CTextParser::Load(&in, res, &error);
    EXPECT_TRUE(ok) << text << "\n"
                    << error.mLine << ":" << error.mColumn << ": " << (error.mReason ? error.mReason : "");
    return ok;
}

class CShaderFixture : public qortest::CRenderFixture {
protected:
    // A shader of the manager without loader, emptied and filled with
    // "Geometry" (Init()).
    CRefPtr<CShader> MakeShader(const char* name)
    {
        CRefPtr<CShader> shader(
            mManager->CreateShader(Name(name), qor::gal::TResourceLoader(), qor::dtl::any(), false));
        EXPECT_TRUE(shader);
        if (shader) EXPECT_TRUE(shader->Init());
        return shader;
    }
    // A geometry of the manager with the vertex format `format`.
    CRefPtr<qor::gal::CGeometry> MakeGeometry(std::uint32_t format)
    {
        CRefPtr<qor::gal::CGeometry> geometry(
            mManager->CreateGeometry(Name("Geometry"), qor::gal::TResourceLoader(), qor::dtl::any(), false));
        EXPECT_TRUE(geometry);
        if (geometry) geometry->mVertexFormat = format;
        return geometry;
    }
    // The shader's constants with one value changed (a clone).
    template <class T> static qor::CPropTable With(const CShader& shader, const char* name, const T& value)
    {
        qor::CPropTable table = shader.GetConstants().Clone();
        const std::uint32_t i = table.Find(Name(name), qor::PropTypeOf<T>());
        EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY, i) << name;
        if (T* v = table.GetValueAs<T>(i)) *v = value;
        return table;
    }
    // Writes a parameter of an instance by the writing protocol.
    template <class T> static bool Set(const CRefPtrConst<CShaderInstance>& instance, const char* name, const T& value)
    {
        auto* writable = const_cast<CShaderInstance*>(instance.get());
        const qor::CPropDef def(Name(name), qor::PropTypeOf<T>());
        const int slot = writable->Find(def);
        return slot >= 0 && writable->SetParam(static_cast<std::uint32_t>(slot), value);
    }
    static void Update(const CRefPtrConst<CShaderInstance>& instance, bool markAll = false, bool reselect = true)
    {
        const_cast<CShaderInstance*>(instance.get())->_Update(markAll, reselect);
    }

    // Programs that outlive every shader of the test.
    CFakeProgram mProgramA{0x100, 0x3};
    CFakeProgram mProgramB{0x200, 0x23};
    CFakeProgram mProgramC{0x300, 0x43};
};

} // namespace shadertest
