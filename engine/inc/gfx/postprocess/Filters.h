#pragma once
// The built-in post-process filters. Each draws full-target passes with a
// private clone of one shader's default instance, so setting its
// parameters touches no other user of the shader:
//
//   "Add"        CFilterAdd         inputs 0 and 1 weighted by "weights"
//   "Blur"       CFilterBlur        input 0, horizontal pass into a pooled
//                                   target, then vertical into the current one
//   "BrightPass" CFilterBrightPass  input 0, at the size "output_scale" gives
//   "Copy"       CFilterCopy        input 0, at the size "output_scale" gives
//
// Init fails (Create then gives null) without an api, when the shader file
// is missing or cannot be loaded, when the shader lacks one of the
// filter's parameters, or when a setting is out of range ("output_scale"
// outside (0, 8], non-finite "weights"). Process draws nothing and answers
// false when an input it needs is missing; every Process drops the inputs,
// drawn or not, so they are set again before each run. Output size is input
// 0's; BrightPass and Copy scale it, truncate and round each side down to
// even. Output format is input 0's.
//
// Render thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/ShaderInstance.h"
#include "gfx/postprocess/IFilter.h"
#include "numeric/vector.h"

namespace qor::gfx {

// What the four filters share: the api, the inputs, the shader clone and
// its parameter slots.
class CShaderFilter : public IFilter {
public:
    static constexpr unsigned kMaxInputs = 2;

    ~CShaderFilter() override;

    [[nodiscard]] bool Init(IGraphicsRoot* api, const res::CResLock* params) override;
    void End() override {}
    [[nodiscard]] bool SetInput(unsigned index, TTextureRef texture) override;
    bool GetOutputParams(unsigned& width, unsigned& height, HStr& format) const override;

    const gal::CShaderInstance* GetShaderInstance() const { return mShader.get(); }
    const TTextureRef& GetInput(unsigned i) const { return mInputs[i < kMaxInputs ? i : 0]; }

protected:
    CShaderFilter(const char* shaderFile, unsigned inputCount) : mShaderFile(shaderFile), mInputCount(inputCount) {}

    // The parameter slots the filter needs, in its own order; false when the
    // shader lacks one. Called by Init after the clone is made.
    virtual bool FindParams() = 0;
    // Resets the settings to their defaults and reads them from `params`
    // (may be null); false for a value out of range.
    [[nodiscard]] virtual bool ReadSettings(const res::CResLock* params) = 0;

    // The slot of a parameter of type T, -1 when the shader has none.
    template <class T> int FindParam(const HStr& name) const;
    template <class T> void SetParam(int slot, const T& value)
    {
        (void)mShader->SetParam(static_cast<std::uint32_t>(slot), value);
    }
    // One full-target pass into the current colour target.
    bool Draw(const TRenderData& data);
    void ReleaseInputs();

    IGraphicsRoot* mAPI = nullptr;
    TTextureRef mInputs[kMaxInputs];
    dtl::CRefPtr<gal::CShaderInstance> mShader;

private:
    const char* mShaderFile;
    unsigned mInputCount;
};

class CFilterAdd final : public CShaderFilter {
public:
    CFilterAdd() : CShaderFilter("shaders/common/postprocess/Add2.shd", 2) {}
    [[nodiscard]] static IFilter* Create(IGraphicsRoot* api, const res::CResLock* params);
    [[nodiscard]] static bool Register();
    [[nodiscard]] bool Process(const TRenderData& data) override;
    const GVec4<float>& GetWeights() const { return mWeights; }

private:
    bool FindParams() override;
    [[nodiscard]] bool ReadSettings(const res::CResLock* params) override;
    int mTexture0 = -1, mTexture1 = -1, mWeightsSlot = -1;
    GVec4<float> mWeights{1.0f, 1.0f, 1.0f, 1.0f};
};

class CFilterBlur final : public CShaderFilter {
public:
    CFilterBlur() : CShaderFilter("shaders/common/postprocess/Blur.shd", 1) {}
    [[nodiscard]] static IFilter* Create(IGraphicsRoot* api, const res::CResLock* params);
    [[nodiscard]] static bool Register();
    [[nodiscard]] bool Process(const TRenderData& data) override;

private:
    bool FindParams() override;
    [[nodiscard]] bool ReadSettings(const res::CResLock*) override { return true; }
    int mTexture0 = -1, mOffset = -1;
};

// BrightPass and Copy: one input drawn at a scaled size; they differ only
// in their shader.
class CScaledFilter : public CShaderFilter {
public:
    [[nodiscard]] bool Process(const TRenderData& data) override;
    bool GetOutputParams(unsigned& width, unsigned& height, HStr& format) const override;
    const GVec2<float>& GetOutputScale() const { return mOutputScale; }

    // A side of `size` texels scaled, truncated, rounded down to even.
    static unsigned ScaledSide(unsigned size, float scale);

protected:
    explicit CScaledFilter(const char* shaderFile) : CShaderFilter(shaderFile, 1) {}

private:
    bool FindParams() override;
    [[nodiscard]] bool ReadSettings(const res::CResLock* params) override;
    int mTexture0 = -1;
    GVec2<float> mOutputScale{1.0f, 1.0f};
};

class CFilterBrightPass final : public CScaledFilter {
public:
    CFilterBrightPass() : CScaledFilter("shaders/common/postprocess/BrightPass.shd") {}
    [[nodiscard]] static IFilter* Create(IGraphicsRoot* api, const res::CResLock* params);
    [[nodiscard]] static bool Register();
};

class CFilterCopy final : public CScaledFilter {
public:
    CFilterCopy() : CScaledFilter("shaders/common/postprocess/Copy.shd") {}
    [[nodiscard]] static IFilter* Create(IGraphicsRoot* api, const res::CResLock* params);
    [[nodiscard]] static bool Register();
};

} // namespace qor::gfx
