// UI files, the layout stack, virtual UIs and the configuration of the GUI
// system.
#include <cmath>

#include "GuiSystemImpl.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "sal/libc/stringOps.h"
#include "sal/DebugLog.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

namespace {

// Decides which UI files are open and in what order. LoadUI turns the requested names into real
// files, using the virtual UIs that ParseVirtualGUIs stored, then compares them with the open
// stack, moves layouts that must go to mLeaving and creates the missing ones. It returns false on
// failure, mostly after a logged warning. Reconfigure keeps its settings for layouts that LoadUI
// creates later.
void LogUI(const char* what, const char* file, const char* reason)
{
    char line[1200];
    sal::SPrintf(line, sizeof line, "GUI: %s %s: %s", what, file ? file : "", reason);
    QOR_LOG(eLibGui, eLogWarning, "%s", line);
}

// The reason a virtual-UI table is refused, or null. `room` is how many
// virtual UIs the table may still add.
const char* CheckVirtualTable(const res::CResLock& table, std::uint32_t room)
{
    // The table is a flat array of pairs: a virtual file, then a list of candidate files with the
    // query as its last element. Four elements thus describe two virtual UIs, and a list of three
    // holds two candidates and a query.
    if (table.GetType() != res::eArray) return "the table is not an array";
    const std::uint32_t count = table.GetCount();
    if (count % 2 != 0) return "the table has an odd number of elements";
    if (count / 2 > room) return "more than 10 virtual UIs";
    for (std::uint32_t k = 0; k < count; k += 2) {
        if (table.ArrayVal(k).GetType() != res::eFileId) return "a virtual UI is not a file reference";
        const res::CResLock list = table.ArrayVal(k + 1);
        if (list.GetType() != res::eArray) return "a candidate list is not an array";
        if (list.GetCount() < 2) return "a candidate list lacks a candidate or its query";
        if (list.GetCount() - 1 > CGuiSystem::kMaxCandidates) return "more than 8 candidates";
        // Stops before the last element, which is the query and not a file reference.
        for (std::uint32_t i = 0; i + 1 < list.GetCount(); ++i)
            if (list.ArrayVal(i).GetType() != res::eFileId) return "a candidate is not a file reference";
    }
    return nullptr;
}

} // namespace

std::int32_t CGuiSystem::Impl::FindOpen(const vyn::io::CFileId& file) const
{
    for (std::uint32_t i = 0; i < mLayouts.size(); ++i)
        if (mLayouts[i].mFile == file) return static_cast<std::int32_t>(i);
    return -1;
}

// The whole table is checked before the first entry is added, so a refused table changes nothing.
// Accepted tables add to those already stored, and the limit covers the total.
bool CGuiSystem::ParseVirtualGUIs(const res::CResLock& table)
{
    Impl& d = *mImpl;
    if (const char* reason = CheckVirtualTable(table, kMaxVirtualUIs - d.mVirtualGUIs.size())) {
        LogUI("virtual UIs", "", reason);
        return false;
    }
    for (std::uint32_t k = 0; k < table.GetCount(); k += 2) {
        Impl::TVirtualGUI entry;
        entry.mFile = table.ArrayVal(k).AsFile(resFileId());
        const res::CResLock list = table.ArrayVal(k + 1);
        // Serves both as the number of candidates and as the index of the query behind them.
        const std::uint32_t n = list.GetCount() - 1;
        for (std::uint32_t i = 0; i < n; ++i) (void)entry.mCandidates.push_back(list.ArrayVal(i).AsFile(resFileId()));
        entry.mQuery = vyn::mem::New<CGameDataQuery>();
        if (entry.mQuery && d.mGameDataManager) d.mGameDataManager->CreateQuery(entry.mQuery, list.ArrayVal(n));
        // Once stored, the list owns the query through the copied pointer. If storing fails nobody
        // owns it, so it is deleted here; entries added earlier stay.
        if (!d.mVirtualGUIs.push_back(entry)) {
            vyn::mem::Delete(entry.mQuery);
            return false;
        }
    }
    return true;
}

std::uint32_t CGuiSystem::GetVirtualUICount() const { return mImpl->mVirtualGUIs.size(); }

// A file that is not a virtual UI comes back unchanged. For a virtual one the query runs at each
// call, so the answer can differ from one load to the next.
vyn::io::CFileId CGuiSystem::GetRealGUIFile(const vyn::io::CFileId& file) const
{
    for (const Impl::TVirtualGUI& entry : mImpl->mVirtualGUIs) {
        if (!(entry.mFile == file)) continue;
        const float value = entry.mQuery ? entry.mQuery->QueryTReal() : 0.0f;
        // A selection outside the candidates (or not a number) falls back to
        // the first: the table is outside data.
        std::uint32_t index = 0;
        // With three candidates, 1.9 is cut to 1, while 3.0 and -1 give 0. The range is tested
        // before the cast because converting a float that does not fit an unsigned integer is
        // undefined.
        if (std::isfinite(value) && value >= 0.0f && value < static_cast<float>(entry.mCandidates.size()))
            index = static_cast<std::uint32_t>(value);
        // Index 0 exists because CheckVirtualTable refuses a list without a candidate.
        return entry.mCandidates[index];
    }
    return file;
}

bool CGuiSystem::LoadUI(const vyn::io::CFileId& file) { return LoadUI(&file, 1, false); }

bool CGuiSystem::LoadUI(const dtl::svector<vyn::io::CFileId>& files, bool popup)
{
    return LoadUI(files.data(), files.size(), popup);
}

// A plain load makes the stack match the request, so an empty list closes everything. A popup load
// keeps what lies below the first requested layout that is open, closes unrequested layouts above
// it and puts new ones on top. Refusals before step 1 leave the stack as it was; later failures
// come after the sweep.
bool CGuiSystem::LoadUI(const vyn::io::CFileId* request, std::uint32_t count, bool popup)
{
    Impl& d = *mImpl;
    dtl::svector<vyn::io::CFileId> files;
    if (!files.reserve(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Resolved before the comparison, since two different virtual names can lead to the same
        // real file.
        const vyn::io::CFileId real = GetRealGUIFile(request[i]);
        for (const vyn::io::CFileId& earlier : files) {
            // The same layout cannot stand at two places of the stack.
            if (earlier == real) {
                LogUI("UI list names", real.GetFullNameNoCopy(), "twice; refused");
                return false;
            }
        }
        (void)files.push_back(real);
    }

    // 1. Mark the open layouts that stay requested.
    std::uint32_t kept = 0;
    for (Impl::TLayout& entry : d.mLayouts) {
        entry.mFlag = false;
        for (const vyn::io::CFileId& f : files)
            if (f == entry.mFile) entry.mFlag = true;
        if (entry.mFlag) ++kept;
    }
    // Counting is enough because neither the request nor the stack holds a file twice.
    const bool allOpen = kept == files.size();

    // 2. Sweep from the bottom.
    bool passed = false;
    for (std::uint32_t i = 0; i < d.mLayouts.size();) {
        Impl::TLayout& entry = d.mLayouts[i];
        if (entry.mFlag) {
            if (popup) passed = true;
            ++i;
        } else if (!popup || passed) {
            entry.mLayout->OffScreen(false);
            // Copied before the erase, because entry refers to a slot inside the list.
            const Impl::TLayout moved = entry;
            (void)d.mLayouts.erase(d.mLayouts.begin() + i);
            // The layout now plays its leaving animation and OnRender destroys it. If the list
            // cannot grow, it is destroyed at once so that it does not leak.
            if (!d.mLeaving.push_back(moved)) {
                Impl::TLayout lost = moved;
                Impl::DestroyLayout(lost.mLayout);
            }
            const std::int32_t top = static_cast<std::int32_t>(d.mLayouts.size()) - 1;
            // Keeps the focus index inside the shorter stack; it becomes -1 when the last layout
            // goes.
            if (d.mFocused > top) d.mFocused = top;
        } else {
            // A popup that brings a new layout marks those staying beneath it. With A and B at 0
            // marks, popup D raises both to 1; a later popup request for B closes D, and step 3
            // brings A and B back to 0.
            if (!allOpen) entry.mLayout->AddBackgroundMark(true);
            ++i;
        }
    }

    // 3. A load that needs no new layout takes the smallest mark count off.
    if (allOpen && !d.mLayouts.empty()) {
        std::int32_t least = d.mLayouts[0].mLayout->GetBackgroundMarks();
        for (const Impl::TLayout& entry : d.mLayouts)
            if (entry.mLayout->GetBackgroundMarks() < least) least = entry.mLayout->GetBackgroundMarks();
        // One call takes off a single mark, so it is repeated until the layout with the fewest has
        // none.
        for (std::int32_t m = 0; m < least; ++m)
            for (Impl::TLayout& entry : d.mLayouts) entry.mLayout->AddBackgroundMark(false);
    }

    // 4. Order the requested layouts, creating the missing ones.
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        const std::int32_t found = d.FindOpen(files[i]);
        if (found >= 0) {
            const std::uint32_t at = static_cast<std::uint32_t>(found);
            // Distinct files keep `i` inside the list; the test guards the
            // exchange all the same.
            if (!popup && at != i && i < d.mLayouts.size()) {
                // After round i, places 0 to i hold the first requested files in order. With A, B
                // open and B, A requested, the first round swaps them and the second finds A in
                // place.
                const Impl::TLayout swap = d.mLayouts[i];
                d.mLayouts[i] = d.mLayouts[at];
                d.mLayouts[at] = swap;
            }
            continue;
        }
        const char* name = files[i].GetFullNameNoCopy();
        if (!d.mResManager) {
            LogUI("UI file", name, "no resource manager");
            return false;
        }
        resFileId id;
        id.SetFileId(files[i]);
        res::CResIdQDF<res::CBinRes> loader(d.mResManager, id);
        const res::CResLock root(static_cast<const res::CRes*>(loader.Load()));
        if (root.IsEmpty()) {
            LogUI("UI file", name, "does not load");
            return false;
        }
        char layerName[32];
        sal::SPrintf(layerName, sizeof layerName, "%u", i);
        ILayout* layout = d.mCreator->CreateLayout(root, &d.mGui, GetLayer(HStrNS(layerName)), this);
        if (!layout) {
            LogUI("UI file", name, "the layout was refused");
            return false;
        }
        // Configuration, size and frame time are handed over here because the frame calls and
        // Reconfigure reach only layouts already in a list, and this one is not yet inserted.
        layout->Reconfigure(d.mConfigWidth, d.mConfigHeight, d.mConfigNames);
        layout->Resize(d.mLayoutWidth, d.mLayoutHeight, true);
        layout->OffScreen(true);
        layout->OnScreen(false);
        layout->OnRender(d.mFrameTime);
        Impl::TLayout entry;
        entry.mFile = files[i];
        entry.mLayout = layout;
        // A popup goes on top of the stack; otherwise the layout takes its place from the request,
        // capped at the end of the list.
        const std::uint32_t at = popup || i > d.mLayouts.size() ? d.mLayouts.size() : i;
        if (!d.mLayouts.insert(d.mLayouts.begin() + at, entry)) {
            // The list did not take the layout, so it is destroyed here.
            Impl::DestroyLayout(entry.mLayout);
            return false;
        }
        d.mFocused = static_cast<std::int32_t>(d.mLayouts.size()) - 1;
    }

    // 5. Focus the top layout.
    if (!d.mLayouts.empty()) {
        // Writing i + 1 keeps the test from wrapping. The lower layouts are blurred before the top
        // one gets the focus.
        for (std::uint32_t i = 0; i + 1 < d.mLayouts.size(); ++i) {
            d.mLayouts[i].mLayout->Blur();
            d.mLayouts[i].mLayout->Update();
        }
        d.mLayouts[d.mLayouts.size() - 1].mLayout->Focus();
        d.mLayouts[d.mLayouts.size() - 1].mLayout->Update();
    }
    d.mManager.Garbage();
    return true;
}

// Open layouts are told now and later ones by LoadUI from the stored values; layouts in mLeaving
// keep their old configuration.
void CGuiSystem::Reconfigure(std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names)
{
    Impl& d = *mImpl;
    d.mConfigWidth = width;
    d.mConfigHeight = height;
    d.mConfigNames = names;
    for (std::uint32_t i = 0; i < d.mLayouts.size(); ++i) d.mLayouts[i].mLayout->Reconfigure(width, height, names);
}

} // namespace qor::gui
