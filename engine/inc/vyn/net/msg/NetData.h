#pragma once
// The message payload record and the property-table services around it.
//
// CNetData is the payload of one message, shared through the counted handle
// vynNetData (NetDataHandle.h). A payload is one of:
//   typed      items of one element type id and element size, packed;
//   raw        element type id 0: a run of bytes, item count 0;
//   variable   element size vynNetMsgVariableSize: a 32-bit length word N
//              and N bytes of a binary resource file saved uncompressed
//              (a resource, or a property table as a dictionary).
// Every payload fits the frame header's 16-bit fields: at most
// kMaxPayloadBytes bytes and kMaxPayloadItems items; a variable payload at
// most kMaxVariableBytes. A write that would pass them is refused.
//
// Its static functions convert property tables to and from resource
// dictionaries (NetPropTableDict.cpp) and merge received tables into
// mirrors (NetPropTableMerge.cpp).

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "dtl/vector.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditResRef.h"
#include "vyn/net/msg/NetPropTypes.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor::res {
class CPlainDocWriter;
}

namespace qor {

// Element size of a variable-size payload (one resource block).
inline constexpr std::uint16_t vynNetMsgVariableSize = 0xFFFE;

} // namespace qor

namespace qor::vyn {

class CNetData : public dtl::CRefCount {
public:
    // Element type id and size of a record whose construction failed, and
    // what an unbound handle answers.
    static constexpr dtl::TTypeId kFailedTypeId = 0xFFFFFFFFu;
    static constexpr std::uint16_t kFailedTypeSize = 0xFFFF;
    // The frame header carries the payload size and the item count in 16 bits.
    static constexpr std::uint32_t kMaxPayloadBytes = 0xFFFF;
    static constexpr std::uint32_t kMaxPayloadItems = 0xFFFF;
    // A variable payload, length word included: a save that passes it fails.
    static constexpr std::uint32_t kMaxVariableBytes = 0xFFFA;
    // The length word in front of a variable payload's resource.
    static constexpr std::uint32_t kLengthWordBytes = 4;

    // ---- Records ---------------------------------------------------------
    // An empty payload of that element type id and size (capacity 0).
    CNetData(dtl::TTypeId typeId, std::uint16_t typeSize);
    // Pre-sized for `count` items: the buffer holds count × size bytes; a
    // typed payload (type id not 0) takes that size and item count at once
    // and the caller fills the bytes through DataPtr. The size stays 0 when
    // the buffer cannot be had, the size is 0xFFFF, count is negative, or
    // the bytes would pass kMaxPayloadBytes (or the items kMaxPayloadItems).
    CNetData(dtl::TTypeId typeId, std::uint16_t typeSize, int count);
    // A variable payload carrying `resource` saved uncompressed behind its
    // length word; the failed state when the save fails or passes
    // kMaxVariableBytes.
    explicit CNetData(const res::CRes& resource);
    // The same payload for the resource `document` would Finish into, saved
    // straight from the writer (res/PlainDocWriter.h); the failed state when
    // the writer failed or the save fails or passes kMaxVariableBytes.
    explicit CNetData(res::CPlainDocWriter& document);
    // A variable payload carrying `table` as a dictionary (in full without
    // a reference, as changes against it with one, which the conversion
    // brings up to date); the failed state when there is nothing to send or
    // the conversion, binarizing or save fails.
    CNetData(CPropTable* table, CPropTable* reference);
    ~CNetData() override;

    CNetData(const CNetData&) = delete;
    CNetData& operator=(const CNetData&) = delete;

    bool IsFailed() const { return mTypeId == kFailedTypeId || mTypeSize == kFailedTypeSize; }
    dtl::TTypeId TypeId() const { return mTypeId; }
    std::uint16_t TypeSize() const { return mTypeSize; }
    std::int32_t ItemsCount() const { return mItemsCount; }
    const unsigned char* DataPtr() const { return mBuffer.mData; }
    unsigned char* DataPtr() { return mBuffer.mData; }
    std::uint32_t DataSize() const { return mBuffer.mSize; }
    std::uint32_t Capacity() const { return mBuffer.mCapacity; }

    // Size and item count to 0; type id, element size and buffer stay.
    void Clear();
    // Typed payload: appends count × size bytes of `source` (which must hold
    // at least that many: `length`) and adds count items. Raw or variable
    // payload: appends `length` bytes, the item count unchanged. False,
    // nothing written, for a failed record, a negative count or length, a
    // short source, or a result past kMaxPayloadBytes / kMaxPayloadItems.
    [[nodiscard]] bool WriteItems(int count, const void* source, int length);
    // Typed payloads only: appends n uninitialised items and returns them.
    // Null (nothing changed) for other payloads or past the limits.
    unsigned char* AllocItems(int n);
    // Raw payloads only: appends n uninitialised bytes and returns them.
    unsigned char* AllocSize(int n);

    // Reads a variable payload's resource into `out`. False, `out`
    // unchanged, for fewer than 5 bytes, a length word larger than the
    // bytes that follow it, a compressed resource file, or bytes that do not
    // load (res::LoadRes checks the whole file).
    [[nodiscard]] bool LoadRes(res::CRes* out) const;
    static bool LoadRes(res::CRes* out, const unsigned char* bytes, std::uint32_t size);
    // For a property-table payload: builds a fresh table from the
    // dictionary and merges it into `table`, which becomes a mirror of the
    // sender's table. False, `table` unchanged, for another type id or bytes
    // that do not load or convert.
    [[nodiscard]] bool LoadPropTable(CPropTable* table) const;
    [[nodiscard]] static bool LoadPropTable(CPropTable* table, const unsigned char* bytes, std::uint32_t size);

    // Nested property tables deeper than this are refused by the merge, the
    // conversion to a dictionary and the reading of one: a table that holds
    // itself (tables are shared handles) or a hostile payload would otherwise
    // recurse without end.
    static constexpr int kMaxTableDepth = 32;

    // ---- Property table as resource dictionary ----------------------------
    // Adds one pair per entry of `table` to the dictionary cell: floats,
    // unsigned and signed 32-bit integers and names as plain values; bools,
    // 8-, 16- and 64-bit integers, net ids, nested tables and vectors of the
    // ten vector types as typed values { "_T_": type name, value }. With a
    // reference (the peer's mirror), only entries that differ from it (or
    // are flagged modified) are written, and the reference is brought up to
    // date; a nested table that writes nothing is left out. Every visited
    // entry's modified flag is cleared. *changed (when given) is set to true,
    // never cleared, when an entry was written or failed. False, with the
    // pairs written so far kept and the rest of the table not visited, for
    // an entry that cannot be converted (vectors of 64-bit integers, other
    // value types), nesting deeper than kMaxTableDepth, a null dictionary or
    // table, or a dictionary that cannot grow.
    [[nodiscard]] static bool CreateEditResFromPropTable(res::EditResRef* dictionary, CPropTable* table,
                                                         CPropTable* reference, bool* changed);
    // Appends to `table` the entries the dictionary describes (the form
    // above; type names in any letter case). An empty lock or an empty
    // dictionary gives true. False, keeping the entries appended before,
    // for a node that is not a dictionary, a key that is not a name, a value
    // of another node kind, an unknown type or element type name, a vector
    // value that is not a plain array, nesting deeper than kMaxTableDepth,
    // or a table that cannot grow. A vector replaces the vector of an entry
    // of the same name (flagging it modified) instead of adding one.
    [[nodiscard]] static bool CreatePropTableFromEditRes(CPropTable* table, const res::CResLock& dictionary);
    // What building a fresh table and merging it into `table` does, in one
    // pass: the dictionary is checked whole first (false, `table`
    // unchanged, when CreatePropTableFromEditRes would refuse it), then each
    // entry is merged as MergePropTables merges it.
    [[nodiscard]] static bool MergeEditResIntoPropTable(CPropTable* table, const res::CResLock& dictionary);

    // ---- Merge and log ---------------------------------------------------
    // Makes `destination` a mirror of `source`'s entries: for each source
    // entry (by name and value type) destination gains the entry when it
    // lacks it (appended with the type's default, then assigned) and takes
    // the source's value when it differs, flagging the entry modified.
    // Nested tables merge recursively (a missing one is appended); vectors
    // of the ten vector types merge as MergeVectorsInPropTable does; names
    // compare by interned item; every other value by its bytes, copied with
    // its property type's assignment. Entries only destination holds are
    // kept. Pointer entries read and write the variables they designate; one
    // without a variable is skipped. True, except (nothing more merged) for
    // a null destination or nesting deeper than kMaxTableDepth; the entries
    // merged before that stay merged.
    static bool MergePropTables(CPropTable* destination, const CPropTableConst& source);
    static bool MergePropTables(CPropTable* destination, const CPropTableConst& source, int depth);

    // For a definition whose value type is a vector of names, floats,
    // unsigned or signed 32-, 16- or 8-bit integers, bools or net ids:
    // compares source's vector at sourceIndex with destination's at
    // destinationIndex (an index that does not hold that vector type stands
    // for an empty vector); when their counts or any element differ (floats
    // by ==, so a NaN always differs; names by item; ids by both halves),
    // destination's entry of the definition's name and vector type (found by
    // name, appended when missing) takes a copy of the source vector and is
    // flagged modified. *differs (when given) says whether they differed.
    // False, nothing done and *differs untouched, for any other value type.
    static bool MergeVectorsInPropTable(const CPropDef& definition, CPropTable* destination,
                                        const CPropTableConst& source, unsigned destinationIndex, unsigned sourceIndex,
                                        bool* differs);

    // Forms one log line per value ("name: text", nested tables indented by
    // depth and visited recursively): 8- and 16-bit signed integers as %d,
    // bools as true/false, ids and 64-bit integers by the net id's text,
    // everything else by its property type's ToStr. Logging is off in this
    // configuration, so the lines are only formed; `out`, when given,
    // receives them (each ended by '\n', the whole text zero-terminated).
    static void GLog_ProgTable(const CPropTableConst& table, int depth, dtl::vector<char>* out = nullptr);
    // Kept for callers of the old logging interface: does nothing.
    static int Glog_VectorFromPropTable(const CPropTableConst& table, unsigned index, char* text);

private:
    void SetFailed();
    // Appends n bytes (the stream doubles its capacity as needed).
    unsigned char* Append(const void* source, std::uint32_t n);
    // Stores a saved resource behind its length word; false when it fails.
    bool StoreResource(const res::CRes& resource, dtl::TTypeId typeId);
    // Empties the buffer and puts the length word's room in front; then,
    // once the resource follows it, fills the word in and takes the type.
    bool BeginVariable();
    bool EndVariable(dtl::TTypeId typeId);
    // Converts `table` (against `reference`) into the empty tree `doc`,
    // binarizes it and stores it; the record is marked failed when any
    // step fails.
    void StorePropTable(res::EditRes& doc, CPropTable* table, CPropTable* reference);

    dtl::TTypeId mTypeId;
    std::uint16_t mTypeSize;
    std::int32_t mItemsCount = 0;
    CDynamicMemOutputStream mBuffer;
};

} // namespace qor::vyn
