// The OpenGL ES state cache: the defaults sequence, the pixel-mode tables and
// that unchanged state is never sent again. Calls are recorded, not sent.

#include <algorithm>
#include <string>
#include <vector>

#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/PixelMode.h"
#include "rendertarget_fixture.h"

namespace {

using qor::gal::TPixelMode;
using qor::gal::GLES::CStateManager_GLES20;
using Calls = std::vector<std::string>;

// Recorded calls are text with their arguments in decimal, so GL enumerants are turned into
// numbers before comparing: GL_TEXTURE_2D (0x0DE1) appears as 3553, for example.
std::string Str(unsigned v) { return std::to_string(v); }

// Every test gets its own initialised state manager and an emptied call list. Expectations can
// therefore name complete call sequences, and state set in one test cannot silence a call in
// another.
class StateCacheTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a manager
        // that did not initialise. The list is cleared after Init so that anything Init sent does
        // not show up in the first expectation.
        ASSERT_TRUE(mStates.Init(nullptr));
        mRec.Clear();
    }

    // A mode with its id computed, as variations hand them over.
    static TPixelMode Mode(TPixelMode m)
    {
        // The tests change fields one by one after construction, so the id has to be computed
        // again afterwards. The mode is taken by value: the caller's object keeps its old id, and
        // a copy made from it must pass through here too.
        m.ComputeID();
        return m;
    }

    CStateManager_GLES20 mStates;
};

TEST_F(StateCacheTest, DefaultsSendWhatTheyCache)
{
    // The mirror already holds default values after Init (the next test relies on this for the
    // depth function), yet the whole sequence must go out. SetDefaults cannot skip a call because
    // the mirror agrees, since after a lost context the device may not.
    mStates.SetDefaults();
    const std::string tex = Str(GL_TEXTURE_2D);
    Calls expected;
    // BindTexture acts on the active unit, so each bind has to follow its ActiveTexture. Eight
    // units give 16 calls; the tail then returns to unit 0, which is the value mActiveTexture must
    // hold at the end.
    for (unsigned i = 0; i < 8; ++i) {
        expected.push_back("ActiveTexture(" + Str(GL_TEXTURE0 + i) + ")");
        expected.push_back("BindTexture(" + tex + ", 0)");
    }
    const Calls tail = {
        "ActiveTexture(" + Str(GL_TEXTURE0) + ")",
        "ColorMask(1, 1, 1, 1)",
        "Enable(" + Str(GL_DEPTH_TEST) + ")",
        "DepthMask(1)",
        "DepthFunc(" + Str(GL_LESS) + ")", // what the cached default mode says
        "Disable(" + Str(GL_BLEND) + ")",
        "Enable(" + Str(GL_CULL_FACE) + ")",
        "CullFace(" + Str(GL_BACK) + ")",
        "Disable(" + Str(GL_STENCIL_TEST) + ")",
        "DepthRangef(0, 1)",
        "BindBuffer(" + Str(GL_ELEMENT_ARRAY_BUFFER) + ", 0)",
        "BindBuffer(" + Str(GL_ARRAY_BUFFER) + ", 0)",
        "FrontFace(" + Str(GL_CCW) + ")",
        "UseProgram(0)",
    };
    expected.insert(expected.end(), tail.begin(), tail.end());
    // The complete list is compared, so an extra, missing or reordered call among the 30 fails the
    // test.
    EXPECT_EQ(expected, mRec.Calls()) << mRec.Text();

    // The other half of the check: the mirror must describe what was just sent, or later
    // comparisons against it would skip calls that are needed.
    EXPECT_EQ(TPixelMode().mID, mStates.mPixelMode.mID);
    EXPECT_EQ(0u, mStates.mActiveTexture);
    EXPECT_EQ(0u, mStates.mEnabledAttributes);
    EXPECT_EQ(0u, mStates.mCurrentProgram);
}

TEST_F(StateCacheTest, LessAfterDefaultsNeedsNothingBecauseTheDeviceHasLess)
{
    TPixelMode less;
    less.mDepthFunc = TPixelMode::Less;
    // No SetDefaults here: the test relies on the state that Init leaves.
    mStates._SetPixelMode(Mode(less));
    EXPECT_EQ(0u, mRec.Count("DepthFunc"));
    TPixelMode lequal;
    lequal.mDepthFunc = TPixelMode::LEqual;
    mStates._SetPixelMode(Mode(lequal));
    // The list is not cleared between the two modes, so this also shows that LEqual caused the one
    // DepthFunc call of the whole test.
    EXPECT_EQ(Calls{"DepthFunc(" + Str(GL_LEQUAL) + ")"}, mRec.Of("DepthFunc"));
}

TEST_F(StateCacheTest, SameModeTwiceSendsNothingTheSecondTime)
{
    // A mode far from the defaults, with different front and back stencil modes, so that many
    // kinds of state are involved in the repeat.
    TPixelMode m(
        false, TPixelMode::GEqual, TPixelMode::Additive, true, TPixelMode::Greater, 0.5f, TPixelMode::Front, 0x0Fu,
        true,
        TPixelMode::TStencilMode(TPixelMode::Replace, TPixelMode::Incr, TPixelMode::Decr, TPixelMode::Equal, 3, 0xFF),
        TPixelMode::TStencilMode(TPixelMode::Zero, TPixelMode::Keep, TPixelMode::Invert, TPixelMode::NotEqual, 1, 0x0F),
        false);
    mStates._SetPixelMode(m);
    // The first pass must send something, otherwise the silence of the second would prove nothing.
    EXPECT_FALSE(mRec.Calls().empty());
    mRec.Clear();
    mStates._SetPixelMode(m);
    EXPECT_TRUE(mRec.Calls().empty()) << mRec.Text();
    EXPECT_EQ(m, mStates.mPixelMode);
}

TEST_F(StateCacheTest, CompareFunctionTable)
{
    // Indexed by the EFunction value. The order is not that of the GL constants, so the table
    // cannot be replaced by GL_NEVER + f: index 3 is GL_NOTEQUAL, while GL_NEVER + 3 is GL_LEQUAL.
    const GLenum expected[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_NOTEQUAL, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_ALWAYS};
    for (unsigned f = 0; f < 8; ++f) {
        EXPECT_EQ(expected[f], qor::gal::GLES::CStateManager::sDepthFuncs[f]) << f;
        // Start from a function that differs, so the one under test is sent.
        TPixelMode other;
        // The neighbour, wrapping from 7 to 0. Depth writes stay on as in the default mode, so
        // even Always keeps the depth test enabled and DepthFunc remains the single call expected
        // below.
        other.mDepthFunc = static_cast<TPixelMode::EFunction>((f + 1) % 8);
        mStates._SetPixelMode(Mode(other));
        mRec.Clear();
        TPixelMode m;
        m.mDepthFunc = static_cast<TPixelMode::EFunction>(f);
        mStates._SetPixelMode(Mode(m));
        EXPECT_EQ(Calls{"DepthFunc(" + Str(expected[f]) + ")"}, mRec.Calls()) << f;
    }
}

TEST_F(StateCacheTest, BlendAndCullTables)
{
    struct Row {
        TPixelMode::EBlendMode blend;
        Calls calls;
    };
    // Switching blending on sends Enable and then the factors; switching it off sends Disable
    // alone and leaves the factors as they were.
    const Row blends[] = {
        {TPixelMode::Modulate,
         {"Enable(" + Str(GL_BLEND) + ")",
          "BlendFunc(" + Str(GL_SRC_ALPHA) + ", " + Str(GL_ONE_MINUS_SRC_ALPHA) + ")"}},
        {TPixelMode::Additive,
         {"Enable(" + Str(GL_BLEND) + ")", "BlendFunc(" + Str(GL_SRC_ALPHA) + ", " + Str(GL_ONE) + ")"}},
        {TPixelMode::Burn,
         {"Enable(" + Str(GL_BLEND) + ")", "BlendFunc(" + Str(GL_DST_COLOR) + ", " + Str(GL_ONE) + ")"}},
        {TPixelMode::None, {"Disable(" + Str(GL_BLEND) + ")"}},
    };
    for (const Row& row : blends) {
        TPixelMode other;
        // Starts from the opposite side of the on/off switch, so that Enable or Disable is part of
        // what the row causes: None is reached from Modulate, the others from None.
        other.mBlendMode = row.blend == TPixelMode::None ? TPixelMode::Modulate : TPixelMode::None;
        mStates._SetPixelMode(Mode(other));
        mRec.Clear();
        TPixelMode m;
        m.mBlendMode = row.blend;
        mStates._SetPixelMode(Mode(m));
        EXPECT_EQ(row.calls, mRec.Calls()) << row.blend;
    }

    struct CullRow {
        TPixelMode::ECullFace cull;
        Calls calls;
    };
    // Unlike blending, CullNone still sends a face, GL_BACK, after its Disable. The Front row
    // starts from Back with culling already on, and Enable is expected again all the same.
    const CullRow culls[] = {
        {TPixelMode::Back, {"Enable(" + Str(GL_CULL_FACE) + ")", "CullFace(" + Str(GL_BACK) + ")"}},
        {TPixelMode::Front, {"Enable(" + Str(GL_CULL_FACE) + ")", "CullFace(" + Str(GL_FRONT) + ")"}},
        {TPixelMode::FrontAndBack, {"Enable(" + Str(GL_CULL_FACE) + ")", "CullFace(" + Str(GL_FRONT_AND_BACK) + ")"}},
        {TPixelMode::CullNone, {"Disable(" + Str(GL_CULL_FACE) + ")", "CullFace(" + Str(GL_BACK) + ")"}},
    };
    for (const CullRow& row : culls) {
        TPixelMode other;
        // Back is reached from Front and the other rows from Back, so the mode under test always
        // differs from the cached one.
        other.mCullFace = row.cull == TPixelMode::Back ? TPixelMode::Front : TPixelMode::Back;
        mStates._SetPixelMode(Mode(other));
        mRec.Clear();
        TPixelMode m;
        m.mCullFace = row.cull;
        mStates._SetPixelMode(Mode(m));
        EXPECT_EQ(row.calls, mRec.Calls()) << row.cull;
    }
}

TEST_F(StateCacheTest, StencilOperationTable)
{
    // Indexed by the EOperation value. The wrapping variants sit next to their clamping ones: 3 is
    // GL_INCR and 4 is GL_INCR_WRAP.
    const GLenum expected[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
    for (unsigned op = 0; op < 8; ++op) {
        EXPECT_EQ(expected[op], qor::gal::GLES::CStateManager::sStencilOps[op]) << op;
        // Puts the mirror back to stencil off, so that the operations set in the previous round
        // have no influence on this one.
        mStates.SetDefaults();
        mRec.Clear();
        const auto o = static_cast<TPixelMode::EOperation>(op);
        // The same operation fills all three places, so one call checks the table for each
        // argument. Both faces get this mode, which selects StencilOp instead of the separate
        // form.
        const TPixelMode::TStencilMode s(o, o, o, TPixelMode::Always, 0, 0xFFFFFFFFu);
        TPixelMode m;
        m.mStencilEnabled = true;
        m.mFrontStencil = s;
        m.mBackStencil = s;
        mStates._SetPixelMode(Mode(m));
        const std::string e = Str(expected[op]);
        EXPECT_EQ(Calls{"StencilOp(" + e + ", " + e + ", " + e + ")"}, mRec.Of("StencilOp")) << op;
    }
}

TEST_F(StateCacheTest, StencilFacesEqualOrSeparate)
{
    // The constructor arguments follow the GL order: operations for stencil fail, depth fail and
    // pass, then function, reference and mask. This one becomes StencilOp(GL_REPLACE, GL_KEEP,
    // GL_INCR) and StencilFunc(GL_EQUAL, 7, 255).
    const TPixelMode::TStencilMode a(TPixelMode::Replace, TPixelMode::Keep, TPixelMode::Incr, TPixelMode::Equal, 7,
                                     0xFF);
    const TPixelMode::TStencilMode b(TPixelMode::Keep, TPixelMode::Zero, TPixelMode::Decr, TPixelMode::Less, 2, 0x0F);

    TPixelMode same;
    same.mStencilEnabled = true;
    same.mFrontStencil = a;
    same.mBackStencil = a;
    mStates._SetPixelMode(Mode(same));
    EXPECT_EQ((Calls{"Enable(" + Str(GL_STENCIL_TEST) + ")",
                     "StencilOp(" + Str(GL_REPLACE) + ", " + Str(GL_KEEP) + ", " + Str(GL_INCR) + ")",
                     "StencilFunc(" + Str(GL_EQUAL) + ", 7, 255)"}),
              mRec.Calls());

    // Switches the stencil test off again in the mirror, which is why the split mode below expects
    // a new Enable.
    mStates.SetDefaults();
    mRec.Clear();
    TPixelMode split = same;
    split.mBackStencil = b;
    mStates._SetPixelMode(Mode(split));
    // With unequal faces the front is sent completely before the back, operations before function.
    // The mask 0x0F appears as 15.
    EXPECT_EQ((Calls{"Enable(" + Str(GL_STENCIL_TEST) + ")",
                     "StencilOpSeparate(" + Str(GL_FRONT) + ", " + Str(GL_REPLACE) + ", " + Str(GL_KEEP) + ", " +
                         Str(GL_INCR) + ")",
                     "StencilFuncSeparate(" + Str(GL_FRONT) + ", " + Str(GL_EQUAL) + ", 7, 255)",
                     "StencilOpSeparate(" + Str(GL_BACK) + ", " + Str(GL_KEEP) + ", " + Str(GL_ZERO) + ", " +
                         Str(GL_DECR) + ")",
                     "StencilFuncSeparate(" + Str(GL_BACK) + ", " + Str(GL_LESS) + ", 2, 15)"}),
              mRec.Calls());
}

TEST_F(StateCacheTest, ChangeOfTheBackStencilFaceAloneIsSent)
{
    const TPixelMode::TStencilMode a(TPixelMode::Replace, TPixelMode::Keep, TPixelMode::Incr, TPixelMode::Equal, 7,
                                     0xFF);
    const TPixelMode::TStencilMode b(TPixelMode::Keep, TPixelMode::Zero, TPixelMode::Decr, TPixelMode::Less, 2, 0x0F);
    TPixelMode first;
    first.mStencilEnabled = true;
    first.mFrontStencil = a;
    first.mBackStencil = a;
    mStates._SetPixelMode(Mode(first));
    mRec.Clear();

    TPixelMode second = first;
    // The front face, the enable flag and all else stay as cached. A comparison that looked at the
    // front face alone would find no change and send nothing.
    second.mBackStencil = b;
    mStates._SetPixelMode(Mode(second));
    // The faces now differ: both are sent separately, the back one with its
    // new mode.
    EXPECT_EQ((Calls{"StencilOpSeparate(" + Str(GL_FRONT) + ", " + Str(GL_REPLACE) + ", " + Str(GL_KEEP) + ", " +
                         Str(GL_INCR) + ")",
                     "StencilFuncSeparate(" + Str(GL_FRONT) + ", " + Str(GL_EQUAL) + ", 7, 255)",
                     "StencilOpSeparate(" + Str(GL_BACK) + ", " + Str(GL_KEEP) + ", " + Str(GL_ZERO) + ", " +
                         Str(GL_DECR) + ")",
                     "StencilFuncSeparate(" + Str(GL_BACK) + ", " + Str(GL_LESS) + ", 2, 15)"}),
              mRec.Calls());
    EXPECT_EQ(0u, mRec.Count("Enable"));
}

// A test that always passes and writes nothing is no test: the device draws
// with the depth test off, and turns it on again for the next mode that
// tests or writes, and after the defaults (a lost context) it is on again.
TEST_F(StateCacheTest, AnAlwaysPassingDepthTestThatWritesNothingIsTurnedOff)
{
    const std::string on = "Enable(" + Str(GL_DEPTH_TEST) + ")", off = "Disable(" + Str(GL_DEPTH_TEST) + ")";
    // Keeps just the switching of the depth test, since these modes may also send DepthMask and
    // DepthFunc. It empties the list as well, so each use sees the calls made since the one
    // before.
    const auto depthCalls = [&] {
        Calls calls;
        for (const std::string& c : mRec.Calls())
            if (c == on || c == off) calls.push_back(c);
        mRec.Clear();
        return calls;
    };
    // The rows run in order and each builds on the state the last one left, starting with the test
    // on. Always with writes needs it on because GL writes no depth while the test is disabled.
    // Never after Less sends nothing: it still tests, and the test is already on.
    const struct {
        bool write;
        TPixelMode::EFunction func;
        Calls expected;
    } steps[] = {
        {false, TPixelMode::Always, {off}}, {false, TPixelMode::Always, {}},
        {true, TPixelMode::Always, {on}},                                    // writes: the buffer takes the depth
        {false, TPixelMode::Always, {off}}, {false, TPixelMode::Less, {on}}, // tests
        {false, TPixelMode::Never, {}},     {false, TPixelMode::Always, {off}},
        {true, TPixelMode::Less, {on}},
    };
    for (const auto& step : steps) {
        TPixelMode m;
        m.mDepthWrite = step.write;
        m.mDepthFunc = step.func;
        mStates._SetPixelMode(Mode(m));
        EXPECT_EQ(step.expected, depthCalls()) << "write " << step.write << ", function " << step.func;
    }

    TPixelMode copy;
    copy.mDepthWrite = false;
    copy.mDepthFunc = TPixelMode::Always;
    // The steps ended with the test on. Turning it off first makes the Enable of the defaults a
    // real change.
    mStates._SetPixelMode(Mode(copy));
    (void)depthCalls();
    mStates.SetDefaults();
    EXPECT_EQ(Calls{on}, depthCalls());
    // The same mode as before the defaults must be sent again. Had SetDefaults changed the device
    // but not the mirror, the mode would look unchanged and the test would stay on.
    mStates._SetPixelMode(Mode(copy));
    EXPECT_EQ(Calls{off}, depthCalls()) << "after the defaults the test is off again for the copy";
}

TEST_F(StateCacheTest, EnumerationsOutsideTheTablesSendNothing)
{
    // The values lie past the table ends; 8, for example, is the first index after the eight
    // compare functions. Such a value must be dropped, not used to read beyond the table.
    TPixelMode m;
    m.mDepthFunc = static_cast<TPixelMode::EFunction>(8);
    m.mBlendMode = static_cast<TPixelMode::EBlendMode>(9);
    m.mCullFace = static_cast<TPixelMode::ECullFace>(4);
    m.mStencilEnabled = true;
    m.mFrontStencil.mFunc = static_cast<TPixelMode::EFunction>(200);
    m.mBackStencil = m.mFrontStencil;
    mStates._SetPixelMode(Mode(m));
    // The stencil switch is a plain flag that needs no table, so it still goes out. The unusable
    // function leaves no StencilFunc and no StencilOp behind it.
    EXPECT_EQ(Calls{"Enable(" + Str(GL_STENCIL_TEST) + ")"}, mRec.Calls());
}

TEST_F(StateCacheTest, WindingOrderAndCachedSmallState)
{
    // The defaults leave GL_CCW, so asking for 0 (GL_CW) first makes both calls real changes.
    mStates.SetWindingOrder(0);
    mStates.SetWindingOrder(2);
    EXPECT_EQ((Calls{"FrontFace(" + Str(GL_CW) + ")", "FrontFace(" + Str(GL_CCW) + ")"}), mRec.Calls());
    mRec.Clear();

    // Each of these is sent once, then found in the mirror.
    for (int pass = 0; pass < 2; ++pass) {
        // Returns true in the second pass too, when nothing is sent: the result says that the unit
        // is accepted, not that a call was made.
        EXPECT_TRUE(mStates.SetActiveTexture(3));
        mStates.BindArrayBuffer(5);
        mStates.BindElementBuffer(6);
        mStates.SetDepthRange(0.25f, 0.75f);
        mStates.UseProgram(9);
    }
    EXPECT_EQ(
        (Calls{"ActiveTexture(" + Str(GL_TEXTURE0 + 3) + ")", "BindBuffer(" + Str(GL_ARRAY_BUFFER) + ", 5)",
               "BindBuffer(" + Str(GL_ELEMENT_ARRAY_BUFFER) + ", 6)", "DepthRangef(0.25, 0.75)", "UseProgram(9)"}),
        mRec.Calls());

    mRec.Clear();
    // Units 0 to 7 are mirrored. A refused unit must leave the mirror on 3, from the passes above,
    // or the next bind would be recorded for the wrong unit.
    EXPECT_FALSE(mStates.SetActiveTexture(8)); // beyond the mirrored units
    EXPECT_EQ(3u, mStates.mActiveTexture);
    EXPECT_TRUE(mRec.Calls().empty());
}

TEST_F(StateCacheTest, ColourWritesGoOffAndOnForAllChannelsAndDefaultsTurnThemOn)
{
    mStates.SetColorWrites(false);
    mStates.SetColorWrites(true);
    EXPECT_EQ((Calls{"ColorMask(0, 0, 0, 0)", "ColorMask(1, 1, 1, 1)"}), mRec.Calls());

    // Leaves the writes off, so that the defaults have something to restore.
    mStates.SetColorWrites(false);
    mRec.Clear();
    mStates.SetDefaults();
    // A copy, so that both iterators in the search below belong to the same vector. The place of
    // ColorMask within the sequence is checked by the defaults test.
    const Calls calls = mRec.Calls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), std::string("ColorMask(1, 1, 1, 1)")));
}

} // namespace
