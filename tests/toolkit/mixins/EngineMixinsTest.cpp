/*
 * Covers the small base classes and helpers that listeners and data holders build on. Data objects
 * are created by index and told apart by their dynamic type. The listener classes are used with
 * their default behaviour or with a minimal subclass, and the object with default properties goes
 * through an import and an export.
 */
#include "toolkit/complex_data/FilterDataObject.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/mixins/ExternalDataHolder.h"

#include <gtest/gtest.h>

namespace mivo
{
TEST(ExternalDataHolder, CreateDefaultDataObjectMakesTheFiveTypes)
{
    auto t = snex::createDefaultDataObject(0);
    // This has to be an ASSERT: the next line casts without a check and reads through the pointer.
    ASSERT_NE(dynamic_cast<SampleLookupTable*>(t.get()), nullptr);
    EXPECT_FLOAT_EQ(static_cast<SampleLookupTable*>(t.get())->lookupReadData()[511], 1.0f);

    EXPECT_NE(dynamic_cast<SliderPackData*>(snex::createDefaultDataObject(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<MultiChannelAudioBuffer*>(snex::createDefaultDataObject(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<FilterDataObject*>(snex::createDefaultDataObject(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<SimpleRingBuffer*>(snex::ExternalDataHolder::createDefaultObject(snex::ExternalDataHolder::DataType::DisplayBuffer).get()), nullptr);

    // Indices on both sides of the accepted range give a null pointer, not some default object.
    for (int bad : { -1, 5, 100 })
        EXPECT_EQ(snex::createDefaultDataObject(bad), nullptr) << bad;
}

TEST(EngineMixins, TempoListenerDefaultsIgnoreEverything)
{
    TempoListener l;
    l.tempoChanged(90.0);
    l.onTransportChange(true, 4.0);
    l.onResync(2.0);
    l.onBeatChange(3, true);
    l.onGridChange(1, 128, true);
    l.onSignatureChange(3, 4);

    // Zero and negative tempos are replaced by 120, while 93.5 comes back unchanged.
    EXPECT_EQ(TempoListener::getCurrentTempo(0.0), 120.0);
    EXPECT_EQ(TempoListener::getCurrentTempo(-5.0), 120.0);
    EXPECT_EQ(TempoListener::getCurrentTempo(93.5), 93.5);

    juce::WeakReference<TempoListener> ref;
    {
        TempoListener temp;
        // The reference outlives temp, whose destruction has to clear it; otherwise the last check
        // would see a dangling address.
        ref = &temp;
        EXPECT_NE(ref.get(), nullptr);
    }
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(EngineMixins, UserPresetListenerLoadsTheGivenTreeByDefault)
{
    struct L : public UserPresetListener
    {
        void presetChanged(const juce::File&) override {}
        void presetListUpdated() override {}
    };

    L l;
    juce::ValueTree tree("Preset");
    tree.setProperty("Version", "1.0", nullptr);
    const auto loaded = l.prePresetLoad(tree, {});
    // ValueTree's == asks whether both refer to the same underlying node, so an equal copy would
    // fail here.
    EXPECT_EQ(loaded, tree);
    EXPECT_TRUE(l.saveCustomValue("x").isVoid());
}

TEST(EngineMixins, SampleMapListenerRegistration)
{
    struct L : public SampleMapListener
    {
        void sampleMapChanged(const juce::String& r) override { last = r; }
        juce::String last;
    };

    SampleMapListenerList list;
    L a, b, never;
    list.addListener(&a);
    list.addListener(&b);
    // Adding a listener again changes nothing: a stays in the list once, at its first position.
    list.addListener(&a);
    EXPECT_EQ(list.getListeners(), (juce::Array<SampleMapListener*>{ &a, &b }));

    // Removing a listener that was not added leaves the list as it is.
    list.removeListener(&never);
    EXPECT_EQ(list.getListeners().size(), 2);

    list.call([](SampleMapListener& l) { l.sampleMapChanged("{PROJECT_FOLDER}Map"); });
    EXPECT_EQ(b.last, "{PROJECT_FOLDER}Map");

    list.removeListener(&a);
    EXPECT_EQ(list.getListeners(), (juce::Array<SampleMapListener*>{ &b }));
}

TEST(EngineMixins, DefaultPropertiesAndPresetBrowserColours)
{
    ObjectWithDefaultProperties o;
    // Indices follow the order of these calls: "Width" is 0 and "Title" is 1.
    o.setDefaultValue("Width", 200);
    o.setDefaultValue("Title", "Tile");
    EXPECT_EQ(o.getNumProperties(), 2);
    EXPECT_EQ(o.getPropertyId(1), juce::Identifier("Title"));
    // An index past the end gives a null identifier, and for the value an undefined var, instead
    // of failing.
    EXPECT_EQ(o.getPropertyId(5), juce::Identifier());
    EXPECT_TRUE(o.getDefaultValue(2).isUndefined());

    juce::DynamicObject::Ptr state = new juce::DynamicObject();
    state->setProperty("Width", 350);
    // The import sets the current value of "Width" to 350 and leaves its default at 200, as the
    // last check shows. "Title" was not imported, so it still equals its default and is left out
    // of the export.
    o.importProperties(juce::var(state.get()));
    const auto exported = o.exportProperties();
    EXPECT_EQ((int) exported["Width"], 350);
    EXPECT_FALSE(exported.hasProperty("Title")) << "a property at its default is not stored";
    EXPECT_EQ((int) o.getDefaultValue(0), 200);
}
} // namespace mivo
