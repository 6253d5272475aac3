#pragma once
// A layout for controls under test: it records the actions its controls
// raise and the offsets they shift it by, and answers a set extra size.

#include <string>
#include <utility>
#include <vector>

#include "gui/base/IControlLayout.h"

namespace qortest {

class CRecordingLayout final : public qor::gui::IControlLayout {
public:
    void RaiseAction(const HStrNS& action) override { mActions.push_back(action.c_str()); }
    void SetOffset(int x, int y) override { mOffsets.emplace_back(x, y); }
    void GetExtraSize(int& width, int& height) const override
    {
        width = mExtraWidth;
        height = mExtraHeight;
    }

    std::vector<std::string> mActions;
    std::vector<std::pair<int, int>> mOffsets;
    int mExtraWidth = 0;
    int mExtraHeight = 0;
};

} // namespace qortest
