#include "game/ControlMetrics.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/base/GuiSystem.h"
#include "gui/game/StateManager.h"
#include "gut/app/services/GameStates.h"
#include "sal/display/CReferenceResolution.h"

namespace qor {

namespace {

constexpr const char* kCategory = "Menu";
constexpr const char* kBackButton = "Backbutton";
constexpr const char* kButtonSuffix = "button";
constexpr std::size_t kSuffixLength = 6;

CControlMetrics* gControlMetrics = nullptr;

// `value` x `cells` / `extent`, truncated and kept inside 0 .. cells - 1: a
// press on the far edge, outside the display or on a display without a size
// must not name a cell the grid lacks (nor convert a negative or infinite
// float to an unsigned integer).
std::uint32_t GridIndex(float value, std::uint32_t cells, float extent)
{
    if (!(extent > 0.0f)) return 0;
    const float scaled = value * static_cast<float>(cells) / extent;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(cells)) return cells - 1;
    return static_cast<std::uint32_t>(scaled);
}

} // namespace

CControlMetrics* CControlMetrics::GetInstance()
{
    if (!gControlMetrics) gControlMetrics = new CControlMetrics();
    return gControlMetrics;
}

void CControlMetrics::End()
{
    delete gControlMetrics;
    gControlMetrics = nullptr;
}

void CControlMetrics::EndFor(const IModeOutbox* outbox)
{
    if (!gControlMetrics || gControlMetrics->mOutbox != outbox) return;
    if (gui::_ControlMetrics == &ControlMetrics2) gui::_ControlMetrics = nullptr;
    End();
}

CControlMetrics::HStrNS CControlMetrics::GetCurrentState() const
{
    if (mGameStates) return mGameStates->GetCurrentStateName();
    return mStates ? mStates->GetCurrentStateName() : HStrNS();
}

void CControlMetrics::SetPressPosition(const GVec2<float>& guiPosition)
{
    mPressPosition = mReference ? mReference->ConvertToDisplay(guiPosition) : guiPosition;
}

void CControlMetrics::GetGridCell(std::uint32_t& column, std::uint32_t& row) const
{
    const float width = mReference ? mReference->GetDisplayWidth() : 0.0f;
    const float height = mReference ? mReference->GetDisplayHeight() : 0.0f;
    column = GridIndex(mPressPosition.x, kGridColumns, width);
    row = GridIndex(mPressPosition.y, kGridRows, height);
}

void CControlMetrics::Queue(const char* name, const char* parameter) const
{
    if (mOutbox) mOutbox->QueueMetric(kCategory, name, parameter);
}

void CControlMetrics::BackPress(const HStrNS& state)
{
    // Nothing was pressed before: there is no view to leave, and nothing
    // to read or erase.
    if (mRecords.empty()) return;
    const std::uint32_t last = mRecords.size() - 1;
    if (mRecords[last].third == 0) {
        Queue("Revert", nullptr);
        mRecords.erase(mRecords.begin() + last);
        return;
    }
    if (!(mRecords[last].first == state)) {
        mRecords.erase(mRecords.begin() + last);
        return;
    }
    // The newest records made in this state: the press that led into the
    // state is the one just before them; it goes with them. When every
    // record was made in this state there is none before, and the run alone
    // goes.
    std::uint32_t first = last;
    while (first > 0 && mRecords[first - 1].first == state) --first;
    const std::uint32_t from = first > 0 ? first - 1 : 0;
    mRecords.erase(mRecords.begin() + from, mRecords.end());
}

void CControlMetrics::AddNewButton(const HStrNS& state, const HStrNS& control)
{
    if (control.IsEmpty()) {
        std::uint32_t column = 0;
        std::uint32_t row = 0;
        GetGridCell(column, row);
        char cell[kTextBuffer];
        std::snprintf(cell, sizeof cell, "%d,%d", static_cast<int>(column), static_cast<int>(row));
        Queue("InputFail", cell);
        return;
    }
    if (strcasecmp(control.c_str(), kBackButton) == 0) {
        BackPress(state);
    } else {
        if (!mRecords.empty()) ++mRecords[mRecords.size() - 1].third;
        // Without memory the press is not recorded; its metrics still go.
        (void)mRecords.push_back(TRecord(state, control, 0));
        Queue("Viewed", nullptr);
    }
    char name[kTextBuffer];
    std::snprintf(name, sizeof name, "%s", control.c_str());
    const std::size_t length = std::strlen(name);
    if (length > kSuffixLength && strcasecmp(name + length - kSuffixLength, kButtonSuffix) == 0)
        name[length - kSuffixLength] = '\0';
    Queue("Button", name);
}

void ControlMetrics2(const vyn::HashString<vyn::CHStrMgrNS>& control, const GVec2<float>& position, bool)
{
    CControlMetrics* metrics = CControlMetrics::GetInstance();
    metrics->SetPressPosition(position);
    metrics->AddNewButton(metrics->GetCurrentState(), control);
}

} // namespace qor
