// The control factory: type names to new controls, case-insensitively, the
// first registration of a name winning, and unknown names giving none.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gamedata_fixture.h"
#include "gui/base/CControl.h"
#include "gui/base/ControlFactory.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/CLabelMenu.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/CTextButton.h"
#include "gui/widgets/CTextEntryBox.h"
#include "gui/widgets/CTextLabel.h"
#include "gui/widgets/StockWidgets.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using gui::CControlFactory;
using Name = CControlFactory::HStrNS;

// Each N makes a separate type whose class name carries the number, so a test can tell which
// creator ran from the control it got back.
template <int N> class CKind : public CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override
    {
        // The string is static because the caller receives a bare pointer into it. Each
        // instantiation has its own, so CKind<2> and CKind<7> never share a name.
        static const std::string name = "CKind" + std::to_string(N);
        return name.c_str();
    }
    void RegisterProperties() override { CControl::RegisterProperties(); }
    void Redraw(gui::CCanvas*) override {}
};

// The result is an owning raw pointer, to be taken over by whoever asked for the control; the
// tests wrap it in a unique_ptr.
template <int N> CControl* Make() { return new CKind<N>; }
CControl* MakeNothing() { return nullptr; }

// Reduces a creation to one comparable string. The control is deleted on return, but the class
// name has already been copied into the result. A null control becomes "none", so an unknown name
// and a creator that answers null look the same here.
std::string Created(const CControlFactory& factory, const char* name)
{
    std::unique_ptr<CControl> control(factory.CreateControl(Name(name)));
    return control ? control->GetClassName() : "none";
}

TEST(ControlFactory, AFreshFactoryCreatesNothing)
{
    CControlFactory factory;
    EXPECT_EQ(factory.GetCount(), 0u);
    // The empty name is looked up like the others and must also find nothing.
    for (const char* name : {"label", "button", "entrybox", ""}) EXPECT_EQ(Created(factory, name), "none") << name;
}

TEST(ControlFactory, NamesAreCaseInsensitiveAndTheFirstRegistrationWins)
{
    CControlFactory factory;
    EXPECT_TRUE(factory.RegisterControl(Name("label"), &Make<1>));
    EXPECT_TRUE(factory.RegisterControl(Name("button"), &Make<2>));
    // A repeated name still returns true, so the return value cannot show which creator was kept.
    // The count and the created class names below do.
    EXPECT_TRUE(factory.RegisterControl(Name("BUTTON"), &Make<3>)) << "ignored, not an error";
    EXPECT_TRUE(factory.RegisterControl(Name("button"), &Make<3>));
    EXPECT_TRUE(factory.RegisterControl(Name("dock"), nullptr)) << "a null creator is never stored";
    // Five calls leave two entries, "label" and "button": the two repeats and the null creator add
    // nothing.
    EXPECT_EQ(factory.GetCount(), 2u);
    const struct {
        const char* name;
        const char* created;
    } cases[] = {
        {"label", "CKind1"},  {"Label", "CKind1"}, {"LABEL", "CKind1"}, {"button", "CKind2"},
        {"Button", "CKind2"}, {"dock", "none"},    {"labels", "none"},  {"", "none"},
    };
    // "labels" guards against matching by prefix: it begins with a registered name and must still
    // give "none".
    for (const auto& c : cases) EXPECT_EQ(Created(factory, c.name), c.created) << c.name;
}

TEST(ControlFactory, EveryRegisteredNameIsFoundWhateverTheOrderOfRegistration)
{
    // Names interned in one order and registered in another: the table is
    // sorted by interned item, not by the order of the calls.
    const Name names[] = {Name("zeta"), Name("alpha"), Name("mid"), Name("beta"), Name("omega")};
    CControlFactory factory;
    // Each creator's number is the name's index plus one, so names[3], "beta", gets Make<4>. A
    // lookup that landed on a neighbouring entry would show up as the wrong number.
    EXPECT_TRUE(factory.RegisterControl(names[3], &Make<4>));
    EXPECT_TRUE(factory.RegisterControl(names[0], &Make<1>));
    EXPECT_TRUE(factory.RegisterControl(names[4], &Make<5>));
    EXPECT_TRUE(factory.RegisterControl(names[1], &Make<2>));
    EXPECT_TRUE(factory.RegisterControl(names[2], &Make<3>));
    EXPECT_EQ(Created(factory, "ZETA"), "CKind1");
    EXPECT_EQ(Created(factory, "alpha"), "CKind2");
    EXPECT_EQ(Created(factory, "Mid"), "CKind3");
    EXPECT_EQ(Created(factory, "beta"), "CKind4");
    EXPECT_EQ(Created(factory, "omega"), "CKind5");
    EXPECT_EQ(Created(factory, "gamma"), "none");
}

// A bound creator is handed the pointer it was registered with on every
// call; it shares the name table with the plain creators.
CControl* MakeCounted(void* user)
{
    // The pointer comes back untyped, so it must be the address of an int, and that int must
    // outlive every creation made through the factory.
    ++*static_cast<int*>(user);
    return new CKind<7>;
}

TEST(ControlFactory, ABoundCreatorGetsItsPointerOnEveryCall)
{
    CControlFactory factory;
    int made = 0, other = 0;
    EXPECT_TRUE(factory.RegisterControl(Name("counted"), &MakeCounted, &made));
    EXPECT_TRUE(factory.RegisterControl(Name("COUNTED"), &MakeCounted, &other)); // the first stays
    // A plain creator cannot replace a bound one of the same name either, since both kinds share
    // the table. That is why four registrations end in a count of 2.
    EXPECT_TRUE(factory.RegisterControl(Name("counted"), &Make<1>));
    EXPECT_TRUE(factory.RegisterControl(Name("plain"), &Make<2>));
    EXPECT_EQ(Created(factory, "Counted"), "CKind7");
    EXPECT_EQ(Created(factory, "counted"), "CKind7");
    // One increment for each of the two creations above. Registering alone does not run the
    // creator, and "other" stays at 0 because its registration was dropped.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Created(factory, "plain"), "CKind2");
    EXPECT_EQ(factory.GetCount(), 2u);
}

TEST(ControlFactory, ACreatorThatAnswersNullCreatesNothing)
{
    CControlFactory factory;
    EXPECT_TRUE(factory.RegisterControl(Name("picture"), &MakeNothing));
    // IsRegistered separates this case from an unknown name: the entry exists although creating
    // from it gives null.
    EXPECT_TRUE(factory.IsRegistered(Name("Picture")));
    EXPECT_EQ(factory.CreateControl(Name("picture")), nullptr);
}

TEST(ControlFactory, InitRegistersTheSixStockWidgetsAndTheGameRegistersBeside)
{
    CControlFactory factory;
    EXPECT_TRUE(gui::RegisterStockWidgets(factory));
    EXPECT_EQ(factory.GetCount(), 6u);
    // A button reports the label's class name: told apart by its type.
    const struct {
        const char* name;
        CControl* (*creator)();
        // A plain function pointer is enough because the lambdas below capture nothing. Given a
        // null control, dynamic_cast yields null, so a failed creation fails the check instead of
        // crashing.
        bool (*is)(const CControl*);
    } cases[] = {
        {"picture", &gui::CreatePicture,
         [](const CControl* c) { return dynamic_cast<const gui::CPicture*>(c) != nullptr; }},
        {"Label", &gui::CreateTextLabel,
         [](const CControl* c) {
             // A cast to CTextLabel also accepts any type derived from it, so the button type has
             // to be ruled out explicitly.
             return dynamic_cast<const gui::CTextLabel*>(c) && !dynamic_cast<const gui::CTextButton*>(c);
         }},
        {"labelmenu", &gui::CreateLabelMenu,
         [](const CControl* c) { return dynamic_cast<const gui::CLabelMenu*>(c) != nullptr; }},
        {"DOCK", &gui::CreateDock, [](const CControl* c) { return dynamic_cast<const gui::CDock*>(c) != nullptr; }},
        {"button", &gui::CreateTextButton,
         [](const CControl* c) { return dynamic_cast<const gui::CTextButton*>(c) != nullptr; }},
        {"entrybox", &gui::CreateEntryBox,
         [](const CControl* c) { return dynamic_cast<const gui::CTextEntryBox*>(c) != nullptr; }},
    };
    // Registering a stock name again keeps the stock widget; a game's own
    // kind is found beside them.
    EXPECT_TRUE(factory.RegisterControl(Name("button"), &Make<1>));
    EXPECT_TRUE(factory.RegisterControl(Name("scoreboard"), &Make<2>));
    for (const auto& c : cases) {
        std::unique_ptr<CControl> byName(factory.CreateControl(Name(c.name)));
        std::unique_ptr<CControl> direct(c.creator());
        // The control made by name and the one made directly must both pass the same type test.
        // Had Make<1> replaced the stock button, the first would be a CKind<1> and fail the cast.
        EXPECT_TRUE(c.is(byName.get())) << c.name;
        EXPECT_TRUE(c.is(direct.get())) << c.name;
    }
    EXPECT_EQ(Created(factory, "scoreboard"), "CKind2");
}

TEST(ControlFactory, TheBaseControlIsCreatedFromALayoutEntryThroughTheFactory)
{
    CControlFactory factory;
    EXPECT_TRUE(factory.RegisterControl(Name("Kind"), &Make<7>));
    CTextDoc doc("{ .type 'KIND' .x 3 .width 40 }");
    // Only the document node and the factory are supplied. Create looks the type up in the
    // factory, where 'KIND' matches the registered "Kind", and the test takes ownership of the
    // result.
    std::unique_ptr<CControl> control(CControl::Create(doc.Root(), nullptr, nullptr, nullptr, nullptr, &factory));
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->GetClassName(), "CKind7");
    EXPECT_EQ(control->GetPosition().x, 3.0f) << "initialised from the entry";
    EXPECT_EQ(control->GetSize().x, 40.0f);

    CTextDoc unknown("{ .type 'sprocket' }");
    // An unknown type gives null. The result is compared directly, without an owner, because no
    // control is expected.
    EXPECT_EQ(CControl::Create(unknown.Root(), nullptr, nullptr, nullptr, nullptr, &factory), nullptr);
    // The same entry that worked above gives null without a factory, so the failure comes from the
    // missing factory and not from the document.
    EXPECT_EQ(CControl::Create(doc.Root(), nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

} // namespace
} // namespace qor::guitest
