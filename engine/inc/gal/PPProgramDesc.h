#pragma once
// A GLSL program before it is compiled: its source variations under their
// variation keys and the constants its uniforms are fed from.
//
//   CPPProgramDesc desc;
//   CPPProgramDesc::CVariation* base = desc.SetVariation(0);
//   base->mFS.append(fragmentText);
//   base->mVS.append(vertexText);
//   desc.GenerateVariation(0x05);          // alpha test "never" + linear fog
//
// Variation keys (bit sets):
//   bit 0     alpha test on
//   bit 1     skinning
//   bits 2-3  fog mode: 0 none, 1 linear, 2 exp, 3 exp2
//   bits 4-6  alpha function (with bit 0): 0 never, 1 less, 2 equal,
//             3 not equal, 4 less or equal, 5 greater, 6 greater or equal,
//             7 always
// Key 0 is the base variation.
//
// The variations are kept as a sorted prefix and an unsorted tail: a lookup
// binary-searches the prefix and then scans the tail; before an append, a
// list of more than 16 pairs whose tail holds more than a quarter of them is
// heap-sorted by key. Appends never look for a duplicate key.
//
// A description is a plain value. It holds no driver object; programs built
// from it belong to the render manager's cache.

#include <cstdint>

#include "dtl/any.h"
#include "dtl/pair.h"
#include "dtl/string.h"
#include "dtl/vector.h"
#include "gal/ProgramTypes.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
class EditResRef;
} // namespace qor::res

namespace qor::gal {

class CFPProgramDesc;

class CPPProgramDesc {
public:
    using HStrCS = vyn::HashString<vyn::CHStrMgrCS>;

    // One source variation: fragment text first, vertex text second.
    struct CVariation {
        dtl::basic_string<char> mFS;
        dtl::basic_string<char> mVS;
    };
    using TVariationPair = dtl::pair<std::uint32_t, CVariation>;

    // One program constant (a uniform and where its value comes from).
    class CConstant {
    public:
        CConstant() = default;
        CConstant(const HStrCS& name, bool local, Data::Type type, const dtl::any& def = dtl::any())
            : mName(name), mLocal(local), mType(type), mDefault(def)
        {}
        CConstant(const CConstant&) = default;
        CConstant& operator=(const CConstant&) = default;
        ~CConstant() { mDefault.reset(); }

        // Reads one constant element of a compiled-program document (an array:
        // name, type name, local flag, default), replacing every field. A
        // missing name gives the empty name, a missing or unknown type name
        // None, a missing flag false; the default follows the type (textures:
        // the default-texture id, Error when absent; float, vec3, vec4 and
        // colour: the value, zero when absent; vec2 and baked textures: the
        // value when present, else none; matrices and None: none). Any node
        // is accepted; always true.
        [[nodiscard]] bool Load(const res::CResLock& element);
        // Makes `element` an array and appends name (string), type name (id;
        // the empty id for None), local flag (1 or 0) and, when there is one,
        // the default. False only when the element cannot be written.
        [[nodiscard]] bool Save(res::EditResRef& element) const;

        HStrCS mName;                  // as written in the source; case-sensitive
        bool mLocal = true;            // true: shader's own table; false: global table
        Data::Type mType = Data::None; // the value type
        dtl::any mDefault;             // empty when the constant has no default
    };

    // The four parts of a variation key.
    struct TVariationData {
        bool mAlphaTest = false;
        bool mSkinning = false;
        std::uint32_t mFog = 0;       // 0 none, 1 linear, 2 exp, 3 exp2
        std::uint32_t mAlphaFunc = 0; // 0 never ... 7 always

        static TVariationData FromKey(std::uint32_t key);
        std::uint32_t ToKey() const;
    };

    // Largest variation-key value any bit of the key format can give.
    static constexpr std::uint32_t kKeyMask = 0x7F;

    CPPProgramDesc() = default;
    // Copies every variation and constant; the copy's variations all count as
    // tail (sorted count 0) and are still found by key.
    CPPProgramDesc(const CPPProgramDesc& other);
    CPPProgramDesc& operator=(const CPPProgramDesc& other);
    ~CPPProgramDesc();

    // ---- Constants -------------------------------------------------------
    // Appends a copy unless a constant of the same name exists: then nothing
    // is added and the result is whether the existing one has the same type.
    // False also when memory runs out.
    [[nodiscard]] bool AddConstant(const CConstant& constant);
    const dtl::vector<CConstant>& GetConstants() const { return mConstants; }
    // The constant named `name`, or null.
    const CConstant* FindConstant(const HStrCS& name) const;

    // ---- Variations -------------------------------------------------------
    const dtl::vector<TVariationPair>& GetVariations() const { return mVariations; }
    std::uint32_t GetSortedCount() const { return mSorted; }
    // The variation stored under `key`, or null.
    const CVariation* FindVariation(std::uint32_t key) const;
    CVariation* FindVariation(std::uint32_t key);
    // The variation a program for `key` is built from: the only one when the
    // description holds exactly one, else the one stored under `key`; null
    // when there is none.
    const CVariation* SelectVariation(std::uint32_t key) const;
    // Appends (key, variation) by the append rule, without looking for the
    // key. Returns the stored variation, null when memory runs out.
    [[nodiscard]] CVariation* AddVariation(std::uint32_t key, const CVariation& variation);
    // The variation under `key`, appended empty when absent; null when memory
    // runs out.
    [[nodiscard]] CVariation* SetVariation(std::uint32_t key);
    // Makes sure a variation under `key` exists, deriving it from the base
    // variation (key 0) by prepending the switches of the key's options to
    // its two texts and adding the fog constants the key needs (global, no
    // default, only names not present yet). Does nothing when the key is
    // present, when the description has no variations or no base variation;
    // without memory for the new texts the variation stays absent.
    void GenerateVariation(std::uint32_t key);

    // ---- Documents (compiled program format) -------------------------------
    // Adds the variations and constants of a program entry (a dictionary
    // holding "Programable") to this description, which is not cleared first.
    // An entry without "Programable" adds nothing and succeeds. False when a
    // variation is not a dictionary with "FS" and "VS" strings (variations
    // before it stay; no constant is read) or when a constant's name exists
    // with another type (every constant is still offered).
    [[nodiscard]] bool LoadFromCompiledProgram(const res::CResLock& entry);
    // Makes `node` a dictionary holding "Variations" (one entry per variation,
    // named by its key) and "Constants" (one element per constant). False only
    // when the node cannot be written.
    [[nodiscard]] bool Save(res::EditResRef node) const;

    // The variation name the writer uses for `key` (alpha token, "skinning_",
    // fog token; alpha function "less" has no token and reads back as no
    // alpha test), and the key the reader finds in a name by searching it for
    // the tokens without regard to letter case (names are ids, which keep the
    // spelling their letters were first interned with). A null name gives 0.
    static dtl::basic_string<char> GetVariationName(std::uint32_t key);
    static std::uint32_t GetVariationKey(const char* name);

    // ---- Fixed-function descriptions ---------------------------------------
    // Adds the GLSL program generated from a fixed-function description: its
    // constants and one variation under key 0 (this description is not
    // cleared first). False when the description has more than two samplers
    // (nothing added) or when a sampler's texture has a coordinate slot that
    // no stream feeds (text and constants are still added).
    [[nodiscard]] bool LoadFromFixedProgram(const CFPProgramDesc& fixed);

private:
    // The index of `key` in mVariations, or its size when absent.
    std::uint32_t _Find(std::uint32_t key) const;
    void _Destroy();

    dtl::vector<TVariationPair> mVariations;
    std::uint32_t mSorted = 0;
    dtl::vector<CConstant> mConstants;
};

} // namespace qor::gal
