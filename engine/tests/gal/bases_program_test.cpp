// The program base and its compiled stages, and colours.
#include <gtest/gtest.h>

#include <cstring>

#include "GLRecorder.h"
#include "gal/base/Color.h"
#include "gal/base/ProgramBase.h"
#include "vyn/ptable/ptable.h"

namespace {

using qor::gal::CPixelProgram;
using qor::gal::CProgramBase;
using qor::gal::CRenderManager;
using qor::gal::CVertexProgram;
using qor::gal::TColor;

// The least concrete program: every platform operation does nothing.
class CTestProgram : public CProgramBase {
public:
    void AddCache(qor::dtl::typed_buffer&) const override {}
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      qor::gal::CStateManagerBase*) const override
    {
        return true;
    }
    bool Draw(int, int, const qor::GMat3x4<float>*, const qor::GMat3x4<float>*, const qor::GMat4x4<float>*,
              qor::dtl::TStrideConstIterator<qor::GMat3x4<float>>, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase*) const override
    {
        return true;
    }
};

// The tests only store and compare this pointer, as no manager lives at the address. Multiplying
// by 64 keeps it aligned and gives each number its own non-null value: 1 gives address 64, 2 gives
// 128.
CRenderManager* FakeManager(std::uintptr_t n) { return reinterpret_cast<CRenderManager*>(n * 64); }

TEST(ProgramBase, InitAddsIndexAndPositionStreams)
{
    CTestProgram p;
    EXPECT_EQ(p.mStreams, 0u);
    EXPECT_EQ(p.mProgramID, 0xFFFFFFFFu);
    EXPECT_FALSE(p.mInitialised);
    EXPECT_EQ(p.mRenderManager, nullptr);

    // A value other than the starting one, so the check after _Init shows a reset and not just an
    // untouched field.
    p.mProgramID = 12;
    // _Init ORs the index and position bits (0x3) into the streams it is given: 0x40 becomes 0x43.
    EXPECT_TRUE(p._Init(FakeManager(1), 0x40));
    EXPECT_EQ(p.mStreams, 0x43u);
    EXPECT_EQ(p.mProgramID, 0xFFFFFFFFu); // set by the platform program afterwards
    EXPECT_TRUE(p.mInitialised);
    EXPECT_EQ(p.mRenderManager, FakeManager(1));

    CVertexProgram vs;
    vs.AddRef();
    p.mVertexProgram = &vs;
    // _Init has cleared the id, so it is set again to give End something to reset.
    p.mProgramID = 3;
    p.End();
    EXPECT_EQ(p.mStreams, 0u);
    EXPECT_EQ(p.mProgramID, 0xFFFFFFFFu);
    EXPECT_FALSE(p.mInitialised);
    EXPECT_EQ(p.mRenderManager, nullptr);
    EXPECT_EQ(p.mVertexProgram.get(), &vs); // the stages stay
    // vs is declared after p and so is destroyed before it. The reference must go back here, or
    // p's destructor would release a stage that no longer exists.
    p.mVertexProgram.reset();
}

TEST(ProgramBase, EqualityComparesStreamsManagerIdAndStages)
{
    // The stages are declared before the programs, so they outlive every program that holds a
    // reference to them.
    CVertexProgram vs1, vs2;
    CPixelProgram ps1;
    vs1.AddRef();
    vs2.AddRef();
    ps1.AddRef();
    // Brings a program to one fixed state with streams 0x7 (4 plus index and position). The id
    // must come after _Init, which resets it.
    auto make = [&](CTestProgram& p) {
        p._Init(FakeManager(1), 4);
        p.mProgramID = 9;
        p.mVertexProgram = &vs1;
        p.mPixelProgram = &ps1;
    };
    CTestProgram a, b;
    make(a);
    make(b);
    EXPECT_TRUE(a == b);
    // Each row changes one field, so a failure names the field that the comparison ignores. The
    // lambdas become plain function pointers and cannot capture, hence the second vertex stage
    // comes in as an argument.
    const struct {
        const char* name;
        void (*change)(CTestProgram&, CVertexProgram&);
    } changes[] = {
        {"streams", [](CTestProgram& p, CVertexProgram&) { p.mStreams |= 0x80; }},
        {"manager", [](CTestProgram& p, CVertexProgram&) { p.mRenderManager = FakeManager(2); }},
        {"id", [](CTestProgram& p, CVertexProgram&) { p.mProgramID = 10; }},
        {"vertex stage", [](CTestProgram& p, CVertexProgram& other) { p.mVertexProgram = &other; }},
        {"pixel stage", [](CTestProgram& p, CVertexProgram&) { p.mPixelProgram.reset(); }},
    };
    // A fresh program per row keeps the changes from adding up. Comparing both ways round checks
    // that the operator is symmetric.
    for (const auto& c : changes) {
        CTestProgram changed;
        make(changed);
        c.change(changed, vs2);
        EXPECT_FALSE(a == changed) << c.name;
        EXPECT_FALSE(changed == a) << c.name;
    }
}

// Stages belong to the caches: the program's last reference going leaves
// them alive, with the program's references given back.
TEST(ProgramBase, DestructionReleasesBothStages)
{
    CVertexProgram vs;
    CPixelProgram ps;
    vs.AddRef();
    ps.AddRef();
    {
        CTestProgram p;
        p.mVertexProgram = &vs;
        p.mPixelProgram = &ps;
        // One reference is the test's own and one is the program's.
        EXPECT_EQ(vs.GetRefCount(), 2);
        EXPECT_EQ(ps.GetRefCount(), 2);
    }
    EXPECT_EQ(vs.GetRefCount(), 1);
    EXPECT_EQ(ps.GetRefCount(), 1);
    // A stage whose count drops to 0 is not destroyed by that.
    vs.Release();
    EXPECT_EQ(vs.GetRefCount(), 0);
    // A stage that was never given source answers with an empty string, not null.
    EXPECT_STREQ(vs.GetCode(), "");
}

TEST(ProgramStage, KeepsItsOwnCopyOfTheSource)
{
    char text[] = "void main() {}";
    CVertexProgram vs;
    // 14 characters and the terminator make a length of 15, and GetCodeLength returns that count
    // as given, not the string length.
    ASSERT_TRUE(vs.SetCode(text, sizeof(text))); // the count includes the terminator
    text[0] = 'X';
    EXPECT_STREQ(vs.GetCode(), "void main() {}");
    EXPECT_EQ(vs.GetCodeLength(), sizeof(text));

    // Only the first three characters are taken. The byte after them is 'd', so the terminator
    // cannot come from the caller's text.
    ASSERT_TRUE(vs.SetCode("abcdef", 3)); // a terminator is always added
    EXPECT_STREQ(vs.GetCode(), "abc");
    // A null source is refused before the stored code is touched, so the earlier "abc" survives.
    EXPECT_FALSE(vs.SetCode(nullptr, 4));
    EXPECT_STREQ(vs.GetCode(), "abc");
}

// Destroying a stage deletes its platform shader once; a stage without one
// makes no GL call.
TEST(ProgramStage, DestroyDeletesThePlatformShader)
{
    // Declared ahead of the stages so that it is still recording when their destructors run.
    qortest::CGLRecorder gl(/*forward=*/false);
    {
        CPixelProgram ps;
        ps.mHandle = 7u;
        ps.Destroy();
        // The first call empties the handle, so this one finds nothing to delete.
        ps.Destroy();
        EXPECT_TRUE(ps.mHandle.empty());
    }
    {
        CVertexProgram vs;
        // Destroy is not called here: the delete of 9 has to come from the destructor.
        vs.mHandle = 9u;
    }
    {
        CVertexProgram none;
        // A handle holding 0 is not empty, but 0 names no shader in GL, so no delete may be
        // recorded for it.
        none.mHandle = 0u;
    }
    {
        CVertexProgram empty;
    }
    EXPECT_EQ(gl.Of("DeleteShader"), (std::vector<std::string>{"DeleteShader(7)", "DeleteShader(9)"}));
    // The check above sees only DeleteShader calls; the total shows that no other GL call was
    // made.
    EXPECT_EQ(gl.Calls().size(), 2u);
}

TEST(Color, ArithmeticCoversAllFourComponents)
{
    // Alpha differs from the other components, so an operator that skipped it or copied a
    // neighbour would show up in the cases below.
    const TColor c(0.2f, 0.4f, 0.6f, 1.0f);
    const struct {
        const char* name;
        TColor result, expected;
    } cases[] = {
        {"times 2", c * 2.0f, TColor(0.4f, 0.8f, 1.2f, 2.0f)},
        {"plus 0.5", c + 0.5f, TColor(0.7f, 0.9f, 1.1f, 1.5f)},
        {"minus 0.5", c - 0.5f, TColor(-0.3f, -0.1f, 0.1f, 0.5f)},
        {"divided by 2", c / 2.0f, TColor(0.1f, 0.2f, 0.3f, 0.5f)},
        {"plus colour", c + TColor(1, 2, 3, 4), TColor(1.2f, 2.4f, 3.6f, 5.0f)},
        {"minus colour", c - TColor(1, 2, 3, 4), TColor(-0.8f, -1.6f, -2.4f, -3.0f)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Compared with a tolerance of a few units in the last place, because sums such as 0.2 + 1
        // are rounded.
        EXPECT_FLOAT_EQ(k.result.r, k.expected.r);
        EXPECT_FLOAT_EQ(k.result.g, k.expected.g);
        EXPECT_FLOAT_EQ(k.result.b, k.expected.b);
        EXPECT_FLOAT_EQ(k.result.a, k.expected.a);
    }
    // Four floats in the order red, green, blue, alpha.
    float raw[4];
    // Copies the object's bytes, so it checks the memory layout and not the member names. No
    // arithmetic is involved, so exact comparison is right.
    std::memcpy(raw, &c, sizeof raw);
    EXPECT_EQ(raw[0], 0.2f);
    EXPECT_EQ(raw[3], 1.0f);
}

} // namespace
