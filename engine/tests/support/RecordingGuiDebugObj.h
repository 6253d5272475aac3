#pragma once
// A debug-draw object that records the 2D boxes, lines and texts queued into
// it, in order, with a fixed character cell: what the debug desktop's tests read
// back instead of pixels.
#include <string>
#include <vector>

#include "NullGuiDebugObj.h"
#include "numeric/vector.h"

namespace qortest {

class CRecordingGuiDebugObj : public CNullGuiDebugObj {
public:
    struct TBox {
        Vec2 mMin, mMax;
        Vec4 mLine, mFill;
    };
    struct TLine {
        Vec2 mFrom, mTo;
        Vec4 mColor;
    };
    struct TText {
        Vec2 mPos;
        std::string mText;
        Vec4 mColor;
    };

    CRecordingGuiDebugObj(unsigned charWidth = 8, unsigned charHeight = 13)
        : mCharWidthPx(charWidth), mCharHeightPx(charHeight)
    {}

    void DrawBox2D(const Vec2& a, const Vec2& b, const Vec4& line, const Vec4& fill) override
    {
        mBoxes.push_back(TBox{a, b, line, fill});
    }
    void DrawLine(const Vec2& from, const Vec2& to, const Vec4& color) override
    {
        mLines.push_back(TLine{from, to, color});
    }
    void DrawText(const Vec2& pos, const char* text, bool, const Vec4& color, const float&) override
    {
        mTexts.push_back(TText{pos, text ? text : "", color});
    }
    unsigned GetCharWidth() override { return mCharWidthPx; }
    unsigned GetCharHeight() override { return mCharHeightPx; }

    void Reset()
    {
        mBoxes.clear();
        mLines.clear();
        mTexts.clear();
    }
    // The first text drawn that reads `text`, or null.
    const TText* FindText(const std::string& text) const
    {
        for (const TText& t : mTexts)
            if (t.mText == text) return &t;
        return nullptr;
    }

    std::vector<TBox> mBoxes;
    std::vector<TLine> mLines;
    std::vector<TText> mTexts;

private:
    unsigned mCharWidthPx;
    unsigned mCharHeightPx;
};

} // namespace qortest
