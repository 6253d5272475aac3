#pragma once
// Wave files: the reader of a wave's resource document into TWaveData.
//
// Layout: the root dictionary's "Entities" is a dictionary of entities (their
// names are not read), each with "Archetype" (string), "Primitive" and
// "Data" (dictionaries). Archetypes, compared exactly: "wave", "defenders",
// "scorePatches", "barriers", "shotAreas", "shotAreas2", "shotAreas3",
// "path"; any other is skipped.
//
// Keys with a default fall back to it silently when absent or of another
// node type (an integer where a real is read counts as absent; a flag is
// true only for the real 1.0). Required keys are checked: a "plain" number
// of another number type is converted by its node type (a negative or NaN
// real as unsigned gives 0), any other node refuses the entity; so do a
// missing required key, a "Position" of fewer than two numbers, a point of
// too few numbers and a barrier without points. A refused entity is reported
// with the document and entity names and left out; the rest of the file is
// read. Nothing outside the document is read.

#include "game/WaveRecords.h"
#include "res/CResLock.h"

namespace qor {

// Reads the wave under `root` into `out` (cleared first). `document` names
// the file in reports. False when some entity was refused (the others are
// in `out`); a document without "Entities" is an empty wave, not an error.
[[nodiscard]] bool ReadWaveFile(const res::CResLock& root, const char* document, TWaveData& out);

// The key of a defender's per-difficulty row and the value a wave takes for
// it when the key is missing (difficulty clamped to 0..2); shared with the
// defenders' own section of "brevinar.config".
const char* DefenderRowKey(EDefenderRow row);
float DefenderRowDefault(EDefenderRow row, std::uint32_t difficulty);

} // namespace qor
