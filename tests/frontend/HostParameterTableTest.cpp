// Everything a host reads of the interface's parameters, one line per parameter, against a table
// kept beside the tests: ids, names at the lengths hosts ask for, order, ranges, defaults, steps,
// labels and the texts of values. A change to how the parameters are made must leave it as it is.
// MIVO_WRITE_HOST_PARAMETER_TABLES=1 writes the tables anew (only after a wanted change).

#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/InterfaceProduct.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <cstdio>
#include <cstdlib>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Nine significant digits are enough to tell any two floats apart, while simple numbers stay
// short: 0.5 prints as 0.5, but 0.1f, widened to double, prints as 0.100000001.
juce::String number(double v)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", v);
    return text;
}

// Puts all that is read of one parameter on one line. The order and spelling of the fields are
// part of the stored tables, so changing them here changes every line there.
juce::String describe(int index, juce::AudioProcessorParameter& p)
{
    juce::StringArray fields;
    fields.add(juce::String(index));

    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(&p))
        fields.add(withId->getParameterID() + " v" + juce::String(withId->getVersionHint()));

    for (int length : { 1024, 128, 8, 1 })
        fields.add("name" + juce::String(length) + "=" + p.getName(length));

    fields.add("label=" + p.getLabel());
    fields.add("steps=" + juce::String(p.getNumSteps()));
    // Each flag has a fixed place, with a dash when it is off: a discrete parameter that can be
    // automated, and nothing else, reads d--a-.
    fields.add(juce::String("flags=") + (p.isDiscrete() ? "d" : "-") + (p.isBoolean() ? "b" : "-") + (p.isMetaParameter() ? "m" : "-")
               + (p.isAutomatable() ? "a" : "-") + (p.isOrientationInverted() ? "i" : "-"));
    fields.add("category=" + juce::String((int) p.getCategory()));

    if (auto* s = dynamic_cast<ScriptedControlAudioParameter*>(&p))
    {
        const auto r = s->getRange();
        fields.add("range=" + number(r.start) + ".." + number(r.end) + "/" + number(r.interval) + "^" + number(r.skew));
    }

    fields.add("default=" + number(p.getDefaultValue()));
    fields.add("value=" + number(p.getValue()));
    fields.add("current=" + p.getCurrentValueAsText());

    for (float v : { 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f })
    {
        // Goes from value to text and back, so rounding to a step or to the printed digits shows
        // as a last number that differs from the first.
        const auto text = p.getText(v, 1024);
        fields.add(number(v) + "->" + text + "->" + number(p.getValueForText(text)));
    }

    fields.add("short=" + p.getText(0.33f, 4));
    fields.add("values=" + p.getAllValueStrings().joinIntoString("|"));
    return fields.joinIntoString(" ; ");
}

// Parameters not made from script controls are left out, but the index written is the one in the
// host's list, so a shift caused by them would still show.
juce::String tableOf(juce::AudioProcessor& plugin)
{
    juce::StringArray lines;

    for (auto* p : plugin.getParameters())
        if (dynamic_cast<ScriptedControlAudioParameter*>(p) != nullptr)
            lines.add(describe(p->getParameterIndex(), *p));

    return lines.joinIntoString("\n") + "\n";
}

// Returns void because the ASSERT macros need it. With the variable set, whatever its value, the
// table is written first and then compared with itself.
void expectTable(juce::AudioProcessor& plugin, const char* fileName)
{
    const auto file = juce::File(MIVO_TEST_DATA_DIR).getChildFile("host-parameters").getChildFile(fileName);
    const auto table = tableOf(plugin);

    if (std::getenv("MIVO_WRITE_HOST_PARAMETER_TABLES") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(table));
    }

    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    const auto expected = file.loadFileAsString();
    // Both texts are split the same way, so line endings changed by a checkout do not count as a
    // difference.
    juce::StringArray expectedLines, lines;
    expectedLines.addLines(expected);
    lines.addLines(table);
    // The sizes must match before the loop, which uses one index for both lists; an added or lost
    // parameter is reported here.
    ASSERT_EQ(lines.size(), expectedLines.size());

    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].toStdString(), expectedLines[i].toStdString()) << "parameter line " << i;
}

// Ten controls, of which Hidden is not a plugin parameter, so nine reach the host. Tuned has a
// default of 440 but a value of 2500, which keeps those two fields apart, and the items of Mode
// contain an empty line on purpose. In this raw string each \n reaches the script as written.
const juce::String everyKindScript = R"(
Content.makeFrontInterface(600, 300);
const var Hidden = Content.addKnob("Hidden", 0, 0);
const var Plain = Content.addKnob("Plain", 0, 0);
Plain.set("isPluginParameter", true);
const var Named = Content.addKnob("Named", 0, 0);
Named.set("isPluginParameter", true);
Named.set("pluginParameterName", "A Rather Long Knob Name");
const var Tuned = Content.addKnob("Tuned", 0, 0);
Tuned.set("min", 20);
Tuned.set("max", 20000);
Tuned.set("stepSize", 1);
Tuned.set("middlePosition", 1000);
Tuned.set("suffix", " Hz");
Tuned.set("defaultValue", 440);
Tuned.set("isPluginParameter", true);
Tuned.setValue(2500);
const var Meta = Content.addKnob("Meta", 0, 0);
Meta.set("min", -24);
Meta.set("max", 24);
Meta.set("stepSize", 0.5);
Meta.set("isMetaParameter", true);
Meta.set("isPluginParameter", true);
const var Power = Content.addButton("Power", 0, 0);
Power.set("isPluginParameter", true);
Power.setValue(1);
const var Choice = Content.addButton("Choice", 0, 0);
Choice.set("radioGroup", 2);
Choice.set("pluginParameterName", "Radio Choice");
Choice.set("isPluginParameter", true);
const var Mode = Content.addComboBox("Mode", 0, 0);
Mode.set("items", "Saw\nSquare\n\nNoise");
Mode.set("isPluginParameter", true);
Mode.setValue(2);
const var Unnamed = Content.addComboBox("Unnamed", 0, 0);
Unnamed.set("pluginParameterName", "Empty Box");
Unnamed.set("isPluginParameter", true);
const var Pad = Content.addPanel("Pad", 0, 0);
Pad.set("max", 7);
Pad.set("stepSize", 1);
Pad.set("isPluginParameter", true);
)";
} // namespace

TEST(HostParameterTable, EveryKindOfControlReadsAsTheTableHasIt)
{
    const InterfaceProduct product(everyKindScript);
    const auto plugin = product.create();
    // Checked first, so that an error in the script shows as such and not as a puzzling difference
    // in the table.
    ASSERT_TRUE(InterfaceProduct::interfaceOf(*plugin)->wasLastCompileOk());
    ASSERT_EQ(plugin->getParameters().size(), 9);
    expectTable(*plugin, "every-kind.txt");
}

TEST(HostParameterTable, TheProductsParametersReadAsTheTableHasIt)
{
    const std::unique_ptr<FrontendProcessor> plugin(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(plugin, nullptr);
    // Keeps a product that came up with few or no parameters from being compared, or from being
    // written out as the new table.
    ASSERT_GT(plugin->getParameters().size(), 50);
    expectTable(*plugin, "product.txt");
}
