#pragma once
// The editable-resource factory: makes loaded resources from editable
// resources in memory by binarizing them, and writes a loaded resource back
// into its editable source.

#include <cstdint>

#include "dtl/string.h"
#include "res/CResFactory.h"

namespace qor::res {

class EditRes;

// An editable resource in memory as the source of a loaded resource.
class CEditResDesc {
public:
    CEditResDesc() = default;
    // `source` is not owned and must outlive every load and save through
    // this descriptor; `name` (null: none) is the source text.
    explicit CEditResDesc(EditRes* source, const char* name = nullptr, std::uint32_t word = 0)
        : mEditSource(source), mWord(word)
    {
        if (name) mSourceName.append(name);
    }
    CEditResDesc(const CEditResDesc&) = default;
    CEditResDesc& operator=(const CEditResDesc&) = default;
    virtual ~CEditResDesc() = default;

    // The name given, or "From EditRes" without one.
    virtual const char* GetSourceInfo() const;

    // By source object, then by name.
    friend bool operator<(const CEditResDesc& a, const CEditResDesc& b);

    EditRes* mEditSource = nullptr;
    std::uint32_t mWord = 0; // kept with the descriptor; nothing reads it
    dtl::string mSourceName;
};

class CEditResFactory : public CResFactory<CEditResFactory, CEditResDesc> {
public:
    CEditResFactory();

    // Binarizes the descriptor's editable resource into `raw`. False for a
    // descriptor without source or when the binarizer fails.
    [[nodiscard]] bool LoadRaw(const CEditResDesc& desc, CRawRes& raw) override;

    // Replaces the root cell of the key's editable resource with a copy of
    // the tree of `res`. Answers whether the copy was made: false for a null
    // key, a key without source, a resource without data (the editable
    // resource is then untouched), or a copy that failed.
    [[nodiscard]] bool Save(const TKey* key, CRes& res);
};

} // namespace qor::res
