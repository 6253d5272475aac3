#pragma once
// The message payload record and the property-table services around it.
//
// CNetData is the payload of one message (see NetDataHandle.h for the handle
// that shares it). Its static functions convert property tables to and from
// resource dictionaries (NetPropTableDict.cpp) and merge received tables
// into mirrors (NetPropTableMerge.cpp).

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/msg/NetPropTypes.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::vyn {

class CNetData {
public:
    // Nested property tables deeper than this are refused by the merge, the
    // conversion to a dictionary and the reading of one: a table that holds
    // itself (tables are shared handles) or a hostile payload would otherwise
    // recurse without end.
    static constexpr int kMaxTableDepth = 32;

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
};

} // namespace qor::vyn
