#include "tests/scripting/content/ContentTestHarness.h"

#include "tests/common/RealtimeGuard.h"

using mivo::ScriptingApi::Content;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;

namespace
{
/** Everything a component answers about its properties that its type decides. */
struct TypeFace
{
    juce::Array<juce::var> defaults;
    juce::StringArray deactivated;
    juce::var allProperties;

    bool operator==(const TypeFace& o) const
    {
        if (deactivated != o.deactivated || allProperties != o.allProperties || defaults.size() != o.defaults.size())
            return false;

        for (int i = 0; i < defaults.size(); ++i)
            if (! defaults[i].hasSameTypeAs(o.defaults[i]) || defaults[i] != o.defaults[i])
                return false;

        return true;
    }
};

/** The face without the text and the bounds, which each component has of its own. */
TypeFace faceOf(Content::ScriptComponent& c)
{
    TypeFace f;
    f.allProperties = c.getAllProperties();

    for (int i = 0; i < c.getNumIds(); ++i)
    {
        const auto& id = c.getIdFor(i);
        const bool own = i == Content::ScriptComponent::text
                         || (i >= Content::ScriptComponent::x && i <= Content::ScriptComponent::height);
        f.defaults.add(own ? juce::var() : c.getDefaultValueFor(id));

        if (c.isPropertyDeactivated(id))
            f.deactivated.add(id.toString());
    }

    return f;
}

struct TypeCase
{
    const char* adder;
    const char* property;  // one of the type's own properties
    juce::var defaultValue; // what its default reads as
    int width, height;      // the type's default size
};

const TypeCase typeCases[] = {
    { "addKnob", "mode", "Linear", 128, 48 },
    { "addButton", "isMomentary", 0, 128, 28 },
    { "addComboBox", "popupAlignment", "bottom", 128, 32 },
    { "addLabel", "fontName", "Arial", 128, 28 },
    { "addPanel", "borderSize", 2.0, 100, 50 },
    { "addImage", "blendMode", "Normal", 50, 50 },
    { "addFloatingTile", "ContentType", "Empty", 200, 100 },
};
} // namespace

TEST(ComponentTypeDefaults, EveryComponentOfATypeAnswersAsTheFirstWithItsOwnTextAndBounds)
{
    for (const auto& c : typeCases)
    {
        SCOPED_TRACE(c.adder);
        const juce::String adder(c.adder);

        // A fresh interface each round: its first component may be the first of the type in
        // the process, which fills the shared defaults, or a later one that takes them.
        InterfaceController mc;
        TestInterface ui(&mc);
        ASSERT_TRUE(ui.compile("const a = Content." + adder + "(\"First\", 10, 20);\n"
                               "const b = Content." + adder + "(\"Second\", 30, 40);\n")
                        .wasOk());

        auto* first = ui.component("First");
        auto* second = ui.component("Second");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);

        EXPECT_TRUE(faceOf(*first) == faceOf(*second));
        EXPECT_EQ(ui.run("b.get(\"" + juce::String(c.property) + "\")"), c.defaultValue);
        EXPECT_EQ(second->getDefaultValueFor(c.property), c.defaultValue);

        for (auto* name : { "First", "Second" })
        {
            auto* sc = ui.component(name);
            EXPECT_EQ(sc->getDefaultValueFor("text").toString(), name);
            EXPECT_EQ((int) sc->getDefaultValueFor("width"), c.width);
            EXPECT_EQ((int) sc->getDefaultValueFor("height"), c.height);
        }

        // A panel takes its position from its node; the others from the call.
        if (adder != "addPanel")
        {
            EXPECT_EQ((int) second->getDefaultValueFor("x"), 30);
            EXPECT_EQ((int) second->getDefaultValueFor("y"), 40);
            EXPECT_EQ((int) first->getDefaultValueFor("x"), 10);
        }
    }
}

TEST(ComponentTypeDefaults, ALinkChangesTheDeactivatedPropertiesOfItsComponentAlone)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const a = Content.addKnob(\"A\"); const b = Content.addKnob(\"B\");\n"
                           "const c = Content.addKnob(\"C\");\n")
                    .wasOk());

    auto* a = ui.component("A");
    auto* c = ui.component("C");
    const auto before = faceOf(*c);

    ui.run("a.set(\"linkedTo\", \"B\")");
    EXPECT_TRUE(a->isPropertyDeactivated("min"));
    EXPECT_FALSE(c->isPropertyDeactivated("min"));
    EXPECT_TRUE(faceOf(*c) == before);

    // Unlinked, it answers as its type again.
    ui.run("a.set(\"linkedTo\", \"\")");
    EXPECT_FALSE(a->isPropertyDeactivated("min"));
    EXPECT_TRUE(faceOf(*a) == before);
}

TEST(ComponentWidgetMessages, ASendBeforeAnyWidgetListensLeavesItsValueAndAllocatesNothing)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const k = Content.addKnob(\"K\");").wasOk());
    auto* k = ui.component("K");

    mivo::test::RealtimeReport report;

    {
        mivo::test::RealtimeGuard guard;
        k->fadeBroadcaster.sendMessage(juce::sendNotificationAsync, true, 250);
        k->repaintBroadcaster.sendMessage(juce::sendNotificationAsync, true);
        report = guard.report();
    }

    if (mivo::test::RealtimeGuard::isAvailable())
        EXPECT_EQ(report, mivo::test::RealtimeReport {});

    EXPECT_EQ(k->fadeBroadcaster.getNumListeners(), 0);
    EXPECT_EQ(k->fadeBroadcaster.getLastValue(), std::make_tuple(true, 250));

    struct Widget
    {
        std::vector<std::pair<bool, int>> fades;
        JUCE_DECLARE_WEAK_REFERENCEABLE(Widget)
    } widget;

    // A widget that asks for the last value hears the one sent before it came, at once.
    k->fadeBroadcaster.addListener(widget, [](Widget& w, bool v, int ms) { w.fades.push_back({ v, ms }); }, true);
    ASSERT_EQ(widget.fades.size(), 1u);
    EXPECT_EQ(widget.fades[0], std::make_pair(true, 250));

    // Later sends reach it, synchronously when asked to.
    k->fadeBroadcaster.sendMessage(juce::sendNotificationSync, false, 100);
    ASSERT_EQ(widget.fades.size(), 2u);
    EXPECT_EQ(widget.fades[1], std::make_pair(false, 100));
    EXPECT_EQ(k->fadeBroadcaster.getLastValue(), std::make_tuple(false, 100));

    EXPECT_TRUE(k->fadeBroadcaster.removeListener(widget));
    EXPECT_EQ(k->fadeBroadcaster.getNumListeners(), 0);
    EXPECT_TRUE(k->repaintBroadcaster.removeListener(widget));
}
