#pragma once
// Linked GLSL programs uploading and drawing through the render target's
// state manager on a headless context: programs linked from GLSL text with
// the render manager's stage caches and globals, parameter tables laid out
// like a shader's constants ("Geometry" first), geometries built in private
// buffers, and a capture of draw calls and matrix uploads with their real
// arguments (every call still reaches OpenGL ES).

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gal/Geometry.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/PPProgramDesc.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "sal/gles/gl.h"
#include "shader_draw.h"
#include "vyn/ptable/CPropTable.h"

namespace programdraw {

using qor::GMat3x4;
using qor::GMat4x4;
using qor::gal::CGeometry;
using qor::gal::CPPProgramDesc;
using qor::gal::CProgram;
using qor::gal::GLES::CStateManager_GLES20;
using qortest::Name;
using TGeometryRef = qor::dtl::CRefPtrConst<CGeometry>;
namespace Data = qor::gal::Data;
namespace Geometry = qor::gal::Geometry;

// Draw calls and matrix uploads with their arguments.
class CDrawCapture {
public:
    struct TDraw {
        bool mElements;
        GLenum mMode;
        GLint mFirst; // DrawArrays
        GLsizei mCount;
        const void* mIndices; // DrawElements: byte offset or client address
    };
    struct TUpload {
        GLint mLocation;
        GLsizei mCount;
        std::vector<float> mValues;
    };

    CDrawCapture()
    {
        mPrev = &qor::sal::gles::GL();
        mTable = *mPrev;
        mTable.DrawArrays = &DrawArrays;
        mTable.DrawElements = &DrawElements;
        mTable.UniformMatrix4fv = &UniformMatrix4fv;
        sActive = this;
        qor::sal::gles::SetDispatch(&mTable);
    }
    ~CDrawCapture()
    {
        qor::sal::gles::SetDispatch(mPrev);
        sActive = nullptr;
    }
    CDrawCapture(const CDrawCapture&) = delete;
    CDrawCapture& operator=(const CDrawCapture&) = delete;

    // Uploads to one location, in order.
    std::vector<TUpload> At(GLint location) const
    {
        std::vector<TUpload> out;
        for (const TUpload& u : mUploads)
            if (u.mLocation == location) out.push_back(u);
        return out;
    }
    void Clear()
    {
        mDraws.clear();
        mUploads.clear();
    }

    std::vector<TDraw> mDraws;
    std::vector<TUpload> mUploads;

private:
    static void GL_APIENTRY DrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        sActive->mDraws.push_back({false, mode, first, count, nullptr});
        sActive->mPrev->DrawArrays(mode, first, count);
    }
    static void GL_APIENTRY DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        sActive->mDraws.push_back({true, mode, 0, count, indices});
        sActive->mPrev->DrawElements(mode, count, type, indices);
    }
    static void GL_APIENTRY UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v)
    {
        sActive->mUploads.push_back({location, count, std::vector<float>(v, v + 16 * count)});
        sActive->mPrev->UniformMatrix4fv(location, count, transpose, v);
    }

    static inline CDrawCapture* sActive = nullptr;
    const qor::sal::gles::TDispatch* mPrev = nullptr;
    qor::sal::gles::TDispatch mTable{};
};

// One description constant: name, local flag, type.
struct TConst {
    const char* mName;
    bool mLocal;
    Data::Type mType;
};

class CProgramDrawFixture : public shadertest::CDrawFixture {
protected:
    CStateManager_GLES20* States() const
    {
        return dynamic_cast<CStateManager_GLES20*>(mApi->GetRenderTarget()->mStateManager);
    }
    qor::gal::CRenderTargetBase* Target() const { return mApi->GetRenderTarget(); }

    // A shader's constant table: "Geometry" first, no geometry in it.
    static qor::CPropTable ParamTable()
    {
        qor::CPropTable t;
        EXPECT_TRUE(t.MakeImp());
        t.Add(Name("Geometry"), TGeometryRef());
        return t;
    }
    // Sets the table's geometry entry.
    static void SetGeometry(qor::CPropTable& t, CGeometry* geometry)
    {
        *t.GetValueAs<TGeometryRef>(0) = TGeometryRef(geometry);
    }

    // Links `vs` and `fs` with the constants against `table` and the render
    // manager's globals.
    bool Link(CProgram& program, const char* vs, const char* fs, std::initializer_list<TConst> constants,
              const qor::CPropTableConst& table)
    {
        CPPProgramDesc desc;
        desc.SetVariation(0)->mVS.append(vs);
        desc.SetVariation(0)->mFS.append(fs);
        for (const TConst& c : constants)
            if (!desc.AddConstant(CPPProgramDesc::CConstant(CPPProgramDesc::HStrCS(c.mName), c.mLocal, c.mType)))
                return false;
        return program.Init(1, mManager, table, desc, 0);
    }

    // A built geometry: one subset of the given positions and indices
    // (numbered from the subset's first vertex), every other stream of the
    // format left zero.
    qor::dtl::CRefPtr<CGeometry> Build(Geometry::EPrimitiveType type, std::uint32_t format,
                                       qor::gal::Buffer::EBufferType buffer,
                                       const std::vector<qor::GVec3<float>>& positions,
                                       const std::vector<unsigned short>& indices)
    {
        qor::dtl::CRefPtr<CGeometry> g(
            mManager->CreateGeometry(Name("Built"), qor::gal::TResourceLoader(), qor::dtl::any(), false));
        EXPECT_TRUE(g);
        if (!g || !g->Init(type, format, buffer)) return {};
        g->AddSubSet(Name("all"), {});
        if (!g->ResizeSubset(0, static_cast<std::uint16_t>(positions.size()), indices.size())) return {};
        if (!g->Lock(qor::gal::Buffer::kWrite, CGeometry::kWholeRange)) return {};
        const auto* data = g->GetBuffer()->GetData();
        qor::dtl::TStrideIterator<qor::GVec3<float>> pos(data->GetStream(Geometry::Position));
        qor::dtl::TStrideIterator<unsigned short> idx(data->GetStream(Geometry::Index));
        const std::uint16_t base = g->GetRange()->mFirstVertex;
        for (std::uint32_t v = 0; v < positions.size(); ++v) pos[v] = positions[v];
        for (std::uint32_t i = 0; i < indices.size(); ++i) idx[i] = static_cast<unsigned short>(base + indices[i]);
        if (!g->Unlock(true)) return {};
        return g;
    }

    // Binds the program with the table through the state manager.
    bool Bind(const CProgram& program, const qor::CPropTable& table,
              const qor::dtl::typed_buffer::const_iterator& data = {})
    {
        return States()->Bind(&program, *table.GetPTable(), data);
    }
};

// Column-order floats of a 3x4 matrix completed with (0, 0, 0, 1).
inline std::vector<float> Columns(const GMat3x4<float>& m)
{
    std::vector<float> out;
    for (unsigned c = 0; c < 4; ++c) {
        for (unsigned r = 0; r < 3; ++r) out.push_back(m(r, c));
        out.push_back(c == 3 ? 1.0f : 0.0f);
    }
    return out;
}

// A 3x4 matrix with all twelve values distinct (rows r: 10r + c + 1).
inline GMat3x4<float> Distinct(float offset = 0.0f)
{
    GMat3x4<float> m{};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) m(r, c) = offset + 10.0f * r + c + 1.0f;
    return m;
}

inline GMat3x4<float> Translation(float x, float y, float z)
{
    GMat3x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = 1.0f;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

} // namespace programdraw
