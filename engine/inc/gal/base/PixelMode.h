#pragma once
// The fixed render state that goes with a program when something is drawn:
// depth test and write, blending, alpha test, face culling, colour mask,
// stencil test for front and back faces, and whether fog applies.
//
// A plain value record with an id that changes whenever any field changes,
// so that the state manager can tell with one comparison whether the state
// must be sent again. The id is the complement of a CRC-32 register started
// at 0 over the record's 92-byte little-endian image (ComputeImage) with the
// id taken as 0. Whoever changes a field directly calls ComputeID afterwards.
//
// Reading and writing the record in shader resources is gal/PixelMode.h.

#include <cstdint>

namespace qor::gal {

struct TPixelMode {
    enum EFunction : std::uint32_t {
        Never = 0,
        Less = 1,
        Equal = 2,
        NotEqual = 3,
        LEqual = 4,
        Greater = 5,
        GEqual = 6,
        Always = 7
    };
    enum EBlendMode : std::uint32_t { Modulate = 0, Additive = 1, Burn = 2, None = 3 };
    enum ECullFace : std::uint32_t { Back = 0, Front = 1, FrontAndBack = 2, CullNone = 3 };
    enum EOperation : std::uint32_t {
        Keep = 0,
        Zero = 1,
        Replace = 2,
        Incr = 3,
        Incr_Wrap = 4,
        Decr = 5,
        Decr_Wrap = 6,
        Invert = 7
    };

    // Stencil state of one face; every field 32 bits.
    struct TStencilMode {
        EOperation mStencilFail;
        EOperation mDepthFail;
        EOperation mDepthPass;
        EFunction mFunc;
        std::uint32_t mValue;
        std::uint32_t mMask;

        // {Keep, Keep, Keep, Always, 0, 0xFFFFFFFF}
        TStencilMode()
            : mStencilFail(Keep), mDepthFail(Keep), mDepthPass(Keep), mFunc(Always), mValue(0), mMask(0xFFFFFFFFu)
        {}
        TStencilMode(EOperation stencilFail, EOperation depthFail, EOperation depthPass, EFunction func,
                     std::uint32_t value, std::uint32_t mask)
            : mStencilFail(stencilFail), mDepthFail(depthFail), mDepthPass(depthPass), mFunc(func), mValue(value),
              mMask(mask)
        {}

        friend bool operator==(const TStencilMode&, const TStencilMode&) = default;
    };

    // Size of the image the id is computed over.
    static constexpr unsigned int kImageSize = 92;

    std::uint32_t mID = 0;
    bool mDepthWrite = true;
    EFunction mDepthFunc = Less;
    EBlendMode mBlendMode = None;
    bool mAlphaTest = false;
    EFunction mAlphaFunc = Equal;
    std::uint32_t mAlphaRef = 255; // 0..255: the float reference x 255, truncated
    ECullFace mCullFace = Back;
    std::uint32_t mColorMask = 0xFFFFFFFFu;
    bool mStencilEnabled = false;
    TStencilMode mFrontStencil;
    TStencilMode mBackStencil;
    bool mFog = true;

    // Stores the fields (alphaRef as alphaRef x 255 truncated; negative and
    // NaN give 0, values above 1 are kept up to the 32-bit range) and
    // computes the id. The defaults give the default mode.
    TPixelMode(bool depthWrite = true, EFunction depthFunc = Less, EBlendMode blendMode = None, bool alphaTest = false,
               EFunction alphaFunc = Equal, float alphaRef = 1.0f, ECullFace cullFace = Back,
               std::uint32_t colorMask = 0xFFFFFFFFu, bool stencilEnabled = false,
               const TStencilMode& front = TStencilMode(), const TStencilMode& back = TStencilMode(), bool fog = true);

    // Recomputes mID from the fields.
    void ComputeID();
    // Writes the 92-byte image of the record, with the id as it is in mID.
    // The variation hashes this image including the computed id.
    void ComputeImage(unsigned char (&image)[kImageSize]) const;

    // The float reference (mAlphaRef / 255) as the device wants it.
    float GetAlphaRefFloat() const { return static_cast<float>(mAlphaRef) / 255.0f; }

    // Field-by-field equality, the id included.
    friend bool operator==(const TPixelMode&, const TPixelMode&) = default;
};

// Conversion of an alpha reference in 0..1 to the 0..255 scale: value x 255
// truncated; negative values and NaN give 0.
std::uint32_t AlphaRefFromFloat(float value);

} // namespace qor::gal
