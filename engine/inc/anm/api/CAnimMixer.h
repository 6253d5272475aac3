#pragma once
// The animation mixer: blends one hierarchical property table (the input)
// into another (the output) with a weight. Top-level header entries of the
// two tables are matched by definition and id; the children of matched
// headers are bound pairwise into one bind group per property name, and each
// group is blended through the property registry's per-type functions.
//
// Header entries and what the mixer reads of them:
//   unsigned int    child count; id empty, weight 1
//   anmPropHeader   child count and id; weight 1
//   anmBoneHeader   child count, id and weight
//   anmPropsGroup   child count; id empty, weight 1
// Anything else is a plain entry without children. Child counts that run
// past the table end at the table's end.
//
// Binding is lazy: the first Update after a table was replaced, or after
// either table's layout changed, rebuilds the bind groups. Main thread only.

#include <cstdint>

#include "anm/api/anmAPI.h"
#include "anm/util/BindList.h"
#include "dtl/refcount.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

class CAnimMixer : public dtl::CRefCount {
public:
    using TBindList = CBindList<TBindMixer>;

    // What the mixer reads of one entry.
    struct THeader {
        bool mIsHeader = false;
        std::uint32_t mCount = 0;                              // child entries (cut to the table)
        const vyn::HashString<vyn::CHStrMgrNS>* mId = nullptr; // the header's id; null when it has none
        float mWeight = 1.0f;
    };

    // A mixer of no module (one held by value): it blends through the
    // registry of the parts it is given (UseParts), and nothing before.
    CAnimMixer() = default;
    // A mixer of the module of `parts` (Create), which it holds: it blends
    // through the module's property registry and goes back to its pool.
    explicit CAnimMixer(CModuleParts& parts) : mParts(&parts) {}
    ~CAnimMixer() override = default;
    CAnimMixer(const CAnimMixer&) = delete;
    CAnimMixer& operator=(const CAnimMixer&) = delete;
    // Destroys the mixer and returns it to the mixers pool of its module.
    void DeleteMe() override;

    // A mixer from the pool of the module of `parts`; null without one.
    [[nodiscard]] static CAnimMixer* Create(CModuleParts& parts);
    // The parts whose module's registry blends the tables from now on (a
    // mixer held by value is handed those of what it mixes); null: none.
    // The binds are made again.
    void UseParts(CModuleParts* parts);
    CModuleParts* GetParts() const { return mParts.get(); }

    void SetOutput(const CPropTable& output);
    void SetInput(const CPropTableConst& input);
    void SetTables(const CPropTable& output, const CPropTableConst& input);
    // Binds when needed, then blends: weight >= 1 fully (each group at its
    // header's weight), 0 < weight < 1 faded, otherwise nothing is written.
    void Update(float weight);

    void CheckChanges();
    void BindTables();
    // Index of the top-level input entry with `entry`'s definition and id,
    // or the input's entry count.
    std::uint32_t FindProperty(const ptable& input, std::uint32_t entry, const ptable& output) const;
    void AddBlendBind(const ptable& output, std::uint32_t o, const ptable& input, std::uint32_t i, float weight);
    void BlendTables();
    void BlendTablesWithFade(float weight);

    static THeader ReadHeader(const ptable& table, std::uint32_t i);

    const CPropTable& GetOutput() const { return mOutput; }
    const CPropTableConst& GetInput() const { return mInput; }
    const TBindList& GetBinds() const { return mBinds; }

private:
    template <class F> void ForEachGroup(F&& blend);
    const CPropRegistry* Registry() const;

    dtl::CRefPtr<CModuleParts> mParts;
    CPropTable mOutput;
    CPropTableConst mInput;
    bool mChanged = false;
    std::int64_t mOutputLayout = -1;
    std::int64_t mInputLayout = -1;
    TBindList mBinds;
};

} // namespace qor::anm

namespace qor {

// Handle on a mixer; copies share it.
class anmMixer {
public:
    // An empty handle: it makes no mixer.
    anmMixer() = default;
    // A handle whose mixer, made when a table is first set, is made of the
    // module of `parts`.
    explicit anmMixer(anm::CModuleParts& parts) : mParts(&parts) {}
    anmMixer(anm::CModuleParts& parts, CPropTable& output, const CPropTableConst& input);
    // Copies only, as before: a moved-from handle keeps its object.
    anmMixer(const anmMixer& other) = default;
    anmMixer& operator=(const anmMixer& other) = default;

    bool IsEmpty() const { return !mMixer; }
    anm::CAnimMixer* Get() const { return mMixer.get(); }

    // Create the mixer when the handle is empty.
    void SetOutput(CPropTable& output);
    void SetInput(const CPropTableConst& input);
    void SetTables(CPropTable& output, const CPropTableConst& input);
    CPropTableConst GetOutput() const;
    CPropTableConst GetInput() const;
    // Nothing unless the mixer has both tables.
    void Update(float weight);

private:
    [[nodiscard]] bool Make();

    dtl::CRefPtr<anm::CAnimMixer> mMixer;
    dtl::CRefPtr<anm::CModuleParts> mParts;
};

} // namespace qor
