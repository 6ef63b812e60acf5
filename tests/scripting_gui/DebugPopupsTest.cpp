// The debugger's popups and double clicks: what an entry shows or selects when the interface
// hands it a click on one of its rows.

#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "scripting/interpreter/debug/DebugPopupMaker.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

using mivo::DebugInformation;
using mivo::DebugInformationBase;
using mivo::LambdaValueInformation;

namespace
{
// Builds a single click at the origin with the component as both target and originator. The click
// count stays 1 even for the double click tests, because they call the handler directly and no
// event passes through the desktop.
juce::MouseEvent clickOnRow(juce::Component& c)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), {},
                            juce::Time(), 1, false);
}

/** Installs a viewer factory for one test and counts the values it was given. */
struct ScopedViewerFactory
{
    ScopedViewerFactory()
    {
        // The factory is reached through a static accessor and captures this object, so it must
        // not outlive it; the destructor clears it for that reason. The viewer returned is owned
        // by whoever asked for the popup.
        DebugInformation::getViewerFactory() = [this](const juce::var& v, const juce::String& title, int w, int h)
        {
            shown.add(v);
            auto* viewer = new juce::Component(title);
            viewer->setSize(w, h);
            return viewer;
        };
    }

    ~ScopedViewerFactory() { DebugInformation::getViewerFactory() = nullptr; }

    juce::Array<juce::var> shown;
};
} // namespace

TEST(DebugEntries, APopupOfAnObjectOrArrayValueIsANamedViewerOfItsCopy)
{
    ScopedViewerFactory factory;
    juce::Component parent;
    const auto e = clickOnRow(parent);

    mivo::test::ScriptRun run("var list = [1, 2, 3]; var settings = { gain: 0.5 }; var level = 4;");
    ASSERT_TRUE(run.result.wasOk());

    // The entry evaluates its lambda when it needs the value, so run must outlive it. The raw
    // pointer is reference counted and has to go into a Ptr at once, as the calls below do. That
    // Ptr is a temporary, so the viewer lives on after its entry is gone.
    auto entryFor = [&](const char* name) { return new LambdaValueInformation([&run, name] { return run.get(name); }, name, {}, 7, {}); };

    std::unique_ptr<juce::Component> arrayViewer(DebugInformationBase::Ptr(entryFor("list"))->createPopupComponent(e, &parent));
    ASSERT_NE(arrayViewer, nullptr);
    EXPECT_EQ(arrayViewer->getName(), "Show Array: list");
    // The factory applies the size it is given, so these bounds show that the entry asked for 500
    // by 500.
    EXPECT_EQ(arrayViewer->getBounds(), juce::Rectangle<int>(0, 0, 500, 500));

    std::unique_ptr<juce::Component> objectViewer(DebugInformationBase::Ptr(entryFor("settings"))->createPopupComponent(e, &parent));
    ASSERT_NE(objectViewer, nullptr);
    EXPECT_EQ(objectViewer->getName(), "Show Object: settings");

    // The viewer gets a copy, not the script's own array.
    ASSERT_EQ(factory.shown.size(), 2);
    // Copying a juce::var shares the underlying array, so differing array pointers are what prove
    // a real copy; the JSON check after it proves equal contents.
    EXPECT_NE(factory.shown[0].getArray(), run.get("list").getArray());
    EXPECT_EQ(juce::JSON::toString(factory.shown[0], true), "[1, 2, 3]");

    // Plain numbers and buffers open nothing.
    EXPECT_EQ(DebugInformationBase::Ptr(entryFor("level"))->createPopupComponent(e, &parent), nullptr);
    // The lambda makes a new buffer on each evaluation, so this entry needs nothing from the
    // script.
    DebugInformationBase::Ptr bufferEntry = new LambdaValueInformation([] { return juce::var(new juce::VariantBuffer(4)); }, "b", {}, 7, {});
    EXPECT_EQ(bufferEntry->createPopupComponent(e, &parent), nullptr);
    // Still the two viewers from the list and the settings: for the number and the buffer the
    // factory was not even called.
    EXPECT_EQ(factory.shown.size(), 2);

    // A buffer inside an array is shown as its description.
    juce::var withBuffer(juce::Array<juce::var> { juce::var(new juce::VariantBuffer(2)) });
    // The expected text comes from a second buffer of the same length, 2, as the description is
    // compared and not the object.
    EXPECT_EQ(DebugInformation::createViewerCopy(withBuffer)[0].toString(), juce::VariantBuffer(2).toDebugString());
}

TEST(DebugEntries, AnObjectsPopupComesFromTheMakerRegisteredForItsTypeAndNoneWithoutOne)
{
    // Stands for an object that leaves its popup to whatever was registered for the pair Probe and
    // int. The 3 it passes on comes back in the name "Probe 3", which shows that the argument
    // reaches the maker.
    struct Probe : mivo::DebugableObjectBase
    {
        juce::Identifier getObjectName() const override { return "Probe"; }
        juce::Component* createPopupComponent(const juce::MouseEvent&, juce::Component*) override
        {
            return mivo::DebugPopupMaker<Probe, int>::make(*this, 3);
        }
    } probe;

    juce::Component parent;
    const auto e = clickOnRow(parent);
    // The same entry is asked before, during and after the registration, so the differing results
    // come from the maker alone.
    mivo::DebugableObjectInformation entry(&probe, "probe", DebugInformation::ExternalFunction);
    EXPECT_EQ(entry.createPopupComponent(e, &parent), nullptr) << "nothing registered";

    mivo::DebugPopupMaker<Probe, int>::set([](Probe& p, int n) { return new juce::Component(p.getObjectName() + " " + juce::String(n)); });
    std::unique_ptr<juce::Component> popup(entry.createPopupComponent(e, &parent));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getName(), "Probe 3");
    EXPECT_EQ(probe.currentExpression, entry.getInsertText()) << "the entry's text, to find the object again";
    EXPECT_TRUE(probe.currentExpression.isNotEmpty());

    // The registration is static and would stay in place for later tests. Clearing it also shows
    // that the entry goes back to giving no popup.
    mivo::DebugPopupMaker<Probe, int>::set(nullptr);
    EXPECT_EQ(entry.createPopupComponent(e, &parent), nullptr);
}

TEST(DebugEntries, ADoubleClickSelectsAScriptComponentUnlessItCameFromAProcessorPanel)
{
    struct Knob : mivo::DebugableObjectBase,
                  mivo::EditorSelectableObject
    {
        juce::Identifier getObjectName() const override { return "Knob"; }
        void selectAsOnlyComponent() override { ++selections; }
        int selections = 0;
    } knob;

    // Combines a component with the processor panel interface, so that a search through the
    // parents of a clicked row can come upon it.
    struct ProcessorPanel : juce::Component,
                            mivo::ProcessorConnectedPanel
    {
    };

    mivo::DebugableObjectInformation entry(&knob, "Knob", DebugInformation::ExternalFunction);

    juce::Component table, row;
    table.addAndMakeVisible(row);
    entry.handleDoubleClick(clickOnRow(row), &row);
    EXPECT_EQ(knob.selections, 1);

    ProcessorPanel panel;
    juce::Component panelRow;
    // The row now sits two levels below the panel, row in table in panel, so the check has to go
    // further up than the direct parent. The count stays at the 1 from the first double click.
    panel.addAndMakeVisible(table);
    entry.handleDoubleClick(clickOnRow(row), &row);
    EXPECT_EQ(knob.selections, 1);

    // Objects that are no script component are left alone.
    mivo::test::ScriptRun run("namespace N { const var k = 1; }");
    auto* ns = run.engine.getRootObject()->getRootData().getNamespace("N");
    mivo::DebugableObjectInformation other(ns, "N", DebugInformation::Namespace);
    // This row was never added to the panel, so no processor panel plays a part here; the
    // namespace object itself offers nothing to select.
    other.handleDoubleClick(clickOnRow(panelRow), &panelRow);
    EXPECT_EQ(knob.selections, 1);
}
