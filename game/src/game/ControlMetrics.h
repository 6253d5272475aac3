#pragma once
// Control metrics: the path of presses through the menus, and the usage
// metrics each press gives (category "Menu"), queued in the community
// outbox. The GUI reports presses through its hook, which the start-up sets
// to ControlMetrics2.
//
// A record is (state, control, count): the game state current at the
// press, the control pressed, and how many presses on other controls
// followed it. Only back presses remove records.
//
// One instance per run (the GUI hook is a plain function): GetInstance makes
// it on first use, End frees it. The services it reads are set by the
// start-up and not owned; any may be null (no state name, no metrics, press
// positions taken as display units). Main thread only.
#include <cstddef>
#include <cstdint>

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "game/StuffToBeSentManager.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace gui {
class CStateManager;
}
namespace sal {
class CReferenceResolution;
}

class CGameStates;

class CControlMetrics {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using TRecord = dtl::triad<HStrNS, HStrNS, std::uint32_t>;

    // The grid a missed press is reported on: columns by rows of the display.
    static constexpr std::uint32_t kGridColumns = 24;
    static constexpr std::uint32_t kGridRows = 16;
    // The press name and the grid text are formatted into buffers of this
    // size: a longer name is cut to one byte less.
    static constexpr std::size_t kTextBuffer = 256;

    // Made empty (position 0, 0; no records) on first use.
    static CControlMetrics* GetInstance();
    // Destroys the records and frees the instance; the next GetInstance
    // makes a new one.
    static void End();
    // End, and the GUI's press hook unset when it is ControlMetrics2, when
    // the instance queues into `outbox`, which is going away.
    static void EndFor(const IModeOutbox* outbox);

    void SetStateManager(const gui::CStateManager* states) { mStates = states; }
    // The game's state machine; when set, its current state names the
    // presses (before the GUI's state manager).
    void SetGameStates(const CGameStates* states) { mGameStates = states; }
    void SetOutbox(IModeOutbox* outbox) { mOutbox = outbox; }
    void SetReferenceResolution(const sal::CReferenceResolution* reference) { mReference = reference; }

    // One press on `control` (empty: a press no control took) while `state`
    // is current: updates the records and queues the press's metrics.
    void AddNewButton(const HStrNS& state, const HStrNS& control);

    // The position of the last press, in display units.
    [[nodiscard]] GVec2<float> GetPressPosition() const { return mPressPosition; }
    // Takes a press position in the GUI's (reference) units.
    void SetPressPosition(const GVec2<float>& guiPosition);
    // The grid cell of the last press: column then row, each within the
    // grid (a press on or beyond an edge counts in the edge's cell).
    void GetGridCell(std::uint32_t& column, std::uint32_t& row) const;

    [[nodiscard]] const dtl::vector<TRecord>& GetRecords() const { return mRecords; }
    // The current game state's name; empty without a state machine.
    [[nodiscard]] HStrNS GetCurrentState() const;

private:
    CControlMetrics() = default;
    void Queue(const char* name, const char* parameter) const;
    void BackPress(const HStrNS& state);

    GVec2<float> mPressPosition{0.0f, 0.0f};
    dtl::vector<TRecord> mRecords;
    const gui::CStateManager* mStates = nullptr;
    const CGameStates* mGameStates = nullptr;
    IModeOutbox* mOutbox = nullptr;
    const sal::CReferenceResolution* mReference = nullptr;
};

// The GUI's press hook: takes the current state's name, stores `position`
// as the press position and adds the press. The bool is not used.
void ControlMetrics2(const vyn::HashString<vyn::CHStrMgrNS>& control, const GVec2<float>& position, bool taken);

} // namespace qor
