/*
 * Checks two validation rules for plugin parameters against controls held in memory: their ids
 * must be defined and unique, and a control that changes another one must be marked as meta. The
 * validator sees the controls only through an index-based interface, so the fake can imitate a
 * control callback inside setValue. The id check also relies on a list that the caller passes from
 * one call to the next.
 */
#include <gtest/gtest.h>

#include "controller/automation/PluginParameterValidation.h"

#include <vector>

using namespace mivo;

namespace
{
/** Controls as plain values; "Master" changes "Other" from its callback. */
struct FakeComponents : public PluginParameterValidation::Components
{
    struct C
    {
        juce::String name;
        PluginParameterValidation::Kind kind;
        juce::NamedValueSet props;
        float value = 0.0f;
    };

    int getNumComponents() const override { return items.size(); }
    juce::String getName(int i) const override { return items[(size_t) i].name; }
    PluginParameterValidation::Kind getKind(int i) const override { return items[(size_t) i].kind; }
    // A property that was never set comes back as a void var.
    juce::var getProperty(int i, const juce::Identifier& id) const override { return items[(size_t) i].props[id]; }
    float getValue(int i) const override { return items[(size_t) i].value; }
    void setValue(int i, float v) override
    {
        items[(size_t) i].value = v;

        // The other value is written directly, so no further callback runs. Index 1 must exist, so
        // a test using "Master" needs a second control.
        if (items[(size_t) i].name == "Master")
            items[1].value = v * 2.0f;
    }

    void add(const juce::String& name, PluginParameterValidation::Kind k, const juce::String& id, bool meta = false,
             double max = 1.0)
    {
        // Each control starts as a saved plugin parameter with value 0 and a minimum of 0, so a
        // test only varies what its rule depends on.
        C c { name, k, {}, 0.0f };
        c.props.set("saveInPreset", true);
        c.props.set("isPluginParameter", true);
        c.props.set("pluginParameterName", id);
        c.props.set("isMetaParameter", meta);
        c.props.set("min", 0.0);
        c.props.set("max", max);
        items.push_back(c);
    }

    std::vector<C> items;
};
} // namespace

TEST(PluginParameterValidation, IdsMustBeDefinedAndUnique)
{
    FakeComponents c;
    c.add("Knob1", PluginParameterValidation::Kind::Slider, "Volume");
    c.add("Knob2", PluginParameterValidation::Kind::Slider, "Volume");
    c.add("Knob3", PluginParameterValidation::Kind::Slider, "");

    // Accepted ids collect in this list. Knob1 has to be checked first, otherwise Knob2's "Volume"
    // would not count as a duplicate.
    juce::StringArray ids;
    EXPECT_TRUE(PluginParameterValidation::checkPluginParameterId(c, ids, 0).wasOk());
    EXPECT_EQ(PluginParameterValidation::checkPluginParameterId(c, ids, 1).getErrorMessage(),
              "Knob2 has a duplicate plugin parameter ID");
    EXPECT_EQ(PluginParameterValidation::checkPluginParameterId(c, ids, 2).getErrorMessage(),
              "Knob3 has undefined pluginParameterName property but is defined as plugin parameter");
}

TEST(PluginParameterValidation, MetaCheckFindsHiddenChangesAndRestoresTheTestedControl)
{
    FakeComponents c;
    c.add("Master", PluginParameterValidation::Kind::Slider, "m", false, 10.0);
    c.add("Other", PluginParameterValidation::Kind::Slider, "o");
    c.add("Combo", PluginParameterValidation::Kind::ComboBox, "c", false, 1.0);
    // A start value of 3 inside the range 0 to 10 makes it visible whether the check puts the
    // control back after moving it.
    c.items[0].value = 3.0f;
    c.items[2].value = 0.0f;

    auto r = PluginParameterValidation::checkMetaParameter(c, 0, 0);
    EXPECT_EQ(r.getErrorMessage(), "Master changed Other without being marked as meta parameter");
    EXPECT_EQ(c.items[0].value, 3.0f) << "the tested control gets its value back";

    // Moving Combo changes nothing else, so it passes without the meta mark.
    EXPECT_TRUE(PluginParameterValidation::checkMetaParameter(c, 2, 0).wasOk());
    EXPECT_EQ(c.items[2].value, 0.0f);

    // Master still changes Other, but marked as meta it is allowed to, and the same check
    // succeeds.
    c.items[0].props.set("isMetaParameter", true);
    EXPECT_TRUE(PluginParameterValidation::checkMetaParameter(c, 0, 0).wasOk());
}
