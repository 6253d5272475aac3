#pragma once
// Writes a tree of new dictionaries and arrays into an editable resource in
// one pass, for code that turns its own records into a large document (a
// block of the game-data file): a pair is its key cell and its value cell
// made and listed together, without the handles' checks for cells that may
// come from anywhere (EditResRef::AddPair reads both cells, follows
// references and looks for the key first).
//
//   CEditWriter w(doc);
//   const std::uint32_t name = w.Key(HStrNS("Name"));
//   const std::uint32_t entry = w.Dict();
//   w.PutId(entry, name, HStrNS("Wyndell"));
//   w.Append(list, entry);
//
// Keys are ids of the resource's id table, named by their index there
// (Key). Every key a writer lists goes into a dictionary it made itself,
// and the caller gives each key of one dictionary once, as a writer of
// records does: nothing looks for an equal key. Cells are made detached and
// attached where they are put; a container put into another must hang
// nowhere and must not hold that other one (checked: the step then fails).
//
// A step that fails (storage could not be had, a cell that cannot go there)
// changes nothing and clears Ok; the tree then lacks that cell. Main thread
// only, as the resource is.
#include <cstdint>

#include "res/CResData.h"
#include "res/EditResRef.h"
#include "res/TEditCell.h"
#include "vyn/strings/HashString.h"

namespace qor::res {

class EditRes;

class CEditWriter {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    explicit CEditWriter(EditRes& res) : mRes(res) {}
    CEditWriter(const CEditWriter&) = delete;
    CEditWriter& operator=(const CEditWriter&) = delete;

    // Room for about `cells` more cells and `ids` more ids, so that a large
    // tree does not move the resource's tables again and again while it is
    // written. A hint: false when the memory could not be had, and writing
    // still works.
    bool Reserve(std::uint32_t cells, std::uint32_t ids);
    // The index of `id` in the resource's id table (added when absent);
    // kNone on failure.
    [[nodiscard]] std::uint32_t Key(const HStrNS& id);
    // A new empty dictionary / array: its cell, or kNone on failure. With
    // `size`, the pairs / elements it is about to be given: its storage is
    // made for them at once (more may still follow), and a small one takes
    // a small block instead of a full one.
    [[nodiscard]] std::uint32_t Dict(std::uint32_t size = 0);
    [[nodiscard]] std::uint32_t Array(std::uint32_t size = 0);

    // Appends to dictionary `dict` (made by Dict) the pair of key `key` (an
    // index from Key) and a new value.
    void PutFloat(std::uint32_t dict, std::uint32_t key, float value);
    void PutInt(std::uint32_t dict, std::uint32_t key, int value);
    void PutId(std::uint32_t dict, std::uint32_t key, const HStrNS& value);
    // `count` pairs in one step, their cells made together: all of them,
    // or none when a key, a value or the room for them is refused. A pair's
    // value is a float, an int or an unsigned, or an id (its index from
    // Key); Float, Int and Id spell them.
    void PutPairs(std::uint32_t dict, const TEditPair* pairs, std::uint32_t count);
    // `count` pairs of keys[i] and values[i]: none when a key is refused;
    // made in stretches of PutPairs, so storage refused partway leaves the
    // stretches before it.
    void PutFloats(std::uint32_t dict, const std::uint32_t* keys, const float* values, std::uint32_t count);
    [[nodiscard]] static TEditPair Float(std::uint32_t key, float value);
    [[nodiscard]] static TEditPair Int(std::uint32_t key, int value);
    // The id is looked up (added when absent) now, as Key does.
    [[nodiscard]] TEditPair Id(std::uint32_t key, const HStrNS& value);
    // ... and the detached cell `cell` as the value.
    void PutCell(std::uint32_t dict, std::uint32_t key, std::uint32_t cell);
    // Appends the detached cell `cell` to array `array` (made by Array).
    void Append(std::uint32_t array, std::uint32_t cell);

    // A handle on cell `cell`; the empty handle for kNone.
    [[nodiscard]] EditResRef Handle(std::uint32_t cell) const;
    [[nodiscard]] bool Ok() const { return mOk; }

private:
    std::uint32_t Container(EType type, std::uint32_t words);
    // Lists the pair in the dictionary and hangs both cells there.
    void Attach(std::uint32_t dict, std::uint32_t keyCell, std::uint32_t value);
    std::uint32_t Fail()
    {
        mOk = false;
        return kNone;
    }

    EditRes& mRes;
    bool mOk = true;
};

} // namespace qor::res
