// The product's editor as a user sees it, in the test host: the main page and the effect slots
// laid out without overlaps and with texts that fit, one indicator per knob with its arc on the
// ring, at 100 % and at 75 %; the first start with banks installed; the slots' knobs; the save icon.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "product_gui/HostRecord.h"
#include "tools/TinyKit.h"

#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/SyntheticKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
using namespace mivo;
using namespace mivo::expansion;
using mivo::test::HostRecord;

/** Beside the tiny kit, a bank whose maps are written in an order that is not their names'. */
struct LookBanks
{
    void install(const juce::File& scratch)
    {
        tiny.install(scratch);

        juce::Array<juce::File> kits;
        SyntheticKit::Options options;
        options.numInstruments = 1;

        for (const auto* name : mapsInWrittenOrder)
        {
            kits.add(scratch.getChildFile("kits").getChildFile(name));
            ASSERT_TRUE(SyntheticKit::write(kits.getLast(), name, options));
        }

        KitExpansion::Report report;
        const auto r = KitExpansion::build(kits, root(), bankName, report);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        ASSERT_EQ(report.mapNames.size(), kits.size());
    }

    ~LookBanks() { root().deleteRecursively(); }

    static juce::File root() { return test::pluginExpansionsFolder().getChildFile("Mixed"); }

    /** Sorted before "Tiny Drums": the first bank. */
    static constexpr const char* bankName = "Mixed Kits";
    static constexpr const char* mapsInWrittenOrder[] = { "Kit Echo", "Kit Alpha", "Kit Foxtrot", "Kit Charlie", "Kit Bravo", "Kit Delta" };

    test::InstalledTinyKit tiny;
};

const juce::StringArray effects { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" };

/** The steps that choose the effect of a slot with clicks. */
juce::StringArray chooseEffect(int slot, const juce::String& effect)
{
    const auto selector = "Slot" + juce::String(slot) + "Selector";
    return { "probe click " + selector, "until 5000 menu " + effect + " !~ error:",
             "until 3000 effect " + juce::String(slot) + " = " + effect, "wait 300" };
}

juce::String knobId(int slot, int knob) { return "Slot" + juce::String(slot) + "Knob" + juce::String(knob); }

juce::Rectangle<float> rectangleOf(const juce::var& v)
{
    return { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
}

juce::String describe(juce::Rectangle<float> r) { return "[" + r.toString() + "]"; }

/** Half a pixel of rounding either way. */
bool holds(juce::Rectangle<float> outer, juce::Rectangle<float> inner) { return outer.expanded(0.5f).contains(inner); }

/** Two areas that share more than an edge while neither holds the other. */
bool runInto(juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    const auto common = a.getIntersection(b);
    return common.getWidth() > 0.5f && common.getHeight() > 0.5f && ! holds(a, b) && ! holds(b, a);
}

/** What the editor probe's inspection finds out of place: widgets that run into each other,
    images that leave their panel or run into a widget, texts that need more room than they
    have or than their widget has. */
juce::StringArray layoutFaults(const juce::var& inspection)
{
    juce::StringArray faults;
    const auto* widgets = inspection["widgets"].getArray();
    const auto* images = inspection["images"].getArray();
    const auto* texts = inspection["texts"].getArray();

    if (widgets == nullptr || images == nullptr || texts == nullptr || widgets->isEmpty())
        return { "no inspection: " + juce::JSON::toString(inspection, true).substring(0, 200) };

    std::map<juce::String, juce::Rectangle<float>> bounds;

    for (const auto& w : *widgets)
        bounds[w["id"].toString()] = rectangleOf(w["bounds"]);

    for (int i = 0; i < widgets->size(); ++i)
        for (int j = i + 1; j < widgets->size(); ++j)
        {
            const auto a = rectangleOf(widgets->getReference(i)["bounds"]);
            const auto b = rectangleOf(widgets->getReference(j)["bounds"]);

            if (runInto(a, b))
                faults.add(widgets->getReference(i)["id"].toString() + " " + describe(a) + " runs into "
                           + widgets->getReference(j)["id"].toString() + " " + describe(b));
        }

    for (const auto& image : *images)
    {
        const auto owner = image["owner"].toString();
        const auto area = rectangleOf(image["area"]);

        if (! holds(bounds[owner], area))
            faults.add("an image of " + owner + " at " + describe(area) + " leaves it");

        for (const auto& [id, b] : bounds)
            if (runInto(area, b))
                faults.add("an image of " + owner + " at " + describe(area) + " runs into " + id + " " + describe(b));
    }

    for (const auto& t : *texts)
    {
        const auto owner = t["owner"].toString();
        const auto placed = rectangleOf(t["placed"]);
        const auto area = rectangleOf(t["area"]);
        const auto what = "\"" + t["text"].toString() + "\" of " + owner + " takes " + describe(placed);

        if (! holds(area, placed))
            faults.add(what + ", more than its area " + describe(area));
        else if (! holds(bounds[owner], placed))
            faults.add(what + ", outside its widget " + describe(bounds[owner]));
    }

    return faults;
}

struct Pixel
{
    explicit Pixel(juce::Colour c) : r(c.getRed()), g(c.getGreen()), b(c.getBlue()) {}

    int brightness() const { return (r + g + b) / 3; }
    int saturation() const { return std::max({ r, g, b }) - std::min({ r, g, b }); }
    int distance(const Pixel& o) const { return std::max({ std::abs(r - o.r), std::abs(g - o.g), std::abs(b - o.b) }); }

    int r, g, b;
};

/** The per-channel median of the pixels. */
Pixel medianOf(std::vector<Pixel> pixels)
{
    Pixel m(juce::Colours::black);

    for (int Pixel::*channel : { &Pixel::r, &Pixel::g, &Pixel::b })
    {
        std::vector<int> v;

        for (const auto& p : pixels)
            v.push_back(p.*channel);

        std::nth_element(v.begin(), v.begin() + (long) v.size() / 2, v.end());
        m.*channel = v.empty() ? 0 : v[v.size() / 2];
    }

    return m;
}

/** A knob's travel, in radians clockwise from twelve o'clock. */
constexpr float knobStart = -2.4f;
constexpr float knobRange = 4.8f;

/** What a knob shows besides one value arc along its ring. The face is the square at the top of
    the knob above its 14-pixel label; the ring runs along its edge. Inside the inner half of the
    face nothing may show (a second indicator would), and every coloured pixel of the face belongs
    to one arc on the ring, from the start of the travel to the knob's position. */
juce::StringArray knobFaults(const juce::Image& shot, float scale, const juce::String& id, juce::Rectangle<float> bounds, float proportion)
{
    juce::StringArray faults;
    const auto b = bounds * scale;
    const float side = std::min(b.getWidth(), b.getHeight() - 14.0f * scale);
    const float radius = side * 0.5f;
    const juce::Point<float> centre(b.getCentreX(), b.getY() + radius);

    std::vector<Pixel> inner;
    std::vector<float> radii, angles;

    for (int y = (int) b.getY(); y < (int) (b.getY() + side); ++y)
        for (int x = (int) b.getX(); x < (int) b.getRight(); ++x)
        {
            const Pixel p(shot.getPixelAt(x, y));
            const juce::Point<float> offset((float) x + 0.5f - centre.x, (float) y + 0.5f - centre.y);
            const float r = offset.getDistanceFromOrigin();

            if (r < radius * 0.5f)
                inner.push_back(p);
            else if (p.saturation() > 50 && std::max({ p.r, p.g, p.b }) > 90)
            {
                radii.push_back(r);
                angles.push_back(std::atan2(offset.x, -offset.y));
            }
        }

    const auto face = medianOf(inner);
    const auto marked = std::count_if(inner.begin(), inner.end(), [&](const Pixel& p) { return p.distance(face) > 12; });

    if (marked > 0)
        faults.add(id + ": " + juce::String(marked) + " pixels inside the ring show something besides the face");

    if (proportion < 0.02f)
    {
        if (radii.size() > 4)
            faults.add(id + " at its start shows " + juce::String(radii.size()) + " arc pixels");

        return faults;
    }

    if (radii.empty())
        return { id + " at " + juce::String(proportion) + " shows no arc" };

    const auto [lowest, highest] = std::minmax_element(radii.begin(), radii.end());
    const auto [first, last] = std::minmax_element(angles.begin(), angles.end());
    const float end = knobStart + knobRange * proportion;

    if (*lowest < radius * 0.6f || *highest > radius + 1.5f || *highest - *lowest > radius * 0.3f)
        faults.add(id + ": the arc runs from " + juce::String(*lowest, 1) + " to " + juce::String(*highest, 1)
                   + " pixels from the centre, the ring is " + juce::String(radius, 1));

    if (std::abs(*first - knobStart) > 0.2f || std::abs(*last - end) > 0.2f)
        faults.add(id + ": the arc spans " + juce::String(*first, 2) + " to " + juce::String(*last, 2) + " rad, the value is at "
                   + juce::String(end, 2));

    return faults;
}

/** What a fader shows besides its track down the middle and its handle: the rest of its area
    above the label is the panel behind it. */
juce::StringArray faderFaults(const juce::Image& shot, float scale, const juce::String& id, juce::Rectangle<float> bounds)
{
    const auto b = (bounds * scale).toNearestInt().withTrimmedBottom(juce::roundToInt(12.0f * scale));
    const int column = juce::roundToInt(4.0f * scale) + 1;
    std::vector<bool> handleRows((size_t) b.getHeight(), false);

    // The handle spans the fader's width: rows mostly light, and their outline two pixels around.
    for (int y = 0; y < b.getHeight(); ++y)
    {
        int light = 0;

        for (int x = b.getX(); x < b.getRight(); ++x)
            light += Pixel(shot.getPixelAt(x, b.getY() + y)).brightness() > 120 ? 1 : 0;

        if (light * 2 > b.getWidth())
            for (int d = -3; d <= 3; ++d)
                if (y + d >= 0 && y + d < b.getHeight())
                    handleRows[(size_t) (y + d)] = true;
    }

    std::vector<Pixel> rest;

    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = b.getX(); x < b.getRight(); ++x)
            if (! handleRows[(size_t) y] && std::abs(x - b.getCentreX()) > column)
                rest.push_back(Pixel(shot.getPixelAt(x, b.getY() + y)));

    const auto panel = medianOf(rest);
    const auto marked = std::count_if(rest.begin(), rest.end(), [&](const Pixel& p) { return p.distance(panel) > 14; });

    if (marked > 0)
        return { id + ": " + juce::String(marked) + " pixels beside the track and handle show something" };

    return {};
}

/** The save button's symbol: a floppy disk, its top right corner cut off and its label a hole,
    where a filled square reads as "stop". */
juce::StringArray saveIconFaults(const juce::Image& shot, float scale, juce::Rectangle<float> bounds)
{
    const auto b = (bounds * scale).toNearestInt().reduced(juce::roundToInt(4.0f * scale));
    int button = 255, symbol = 0;

    for (int y = b.getY(); y < b.getBottom(); ++y)
        for (int x = b.getX(); x < b.getRight(); ++x)
        {
            button = std::min(button, Pixel(shot.getPixelAt(x, y)).brightness());
            symbol = std::max(symbol, Pixel(shot.getPixelAt(x, y)).brightness());
        }

    // The button's face is the darker half; the symbol the lighter.
    const int threshold = (button + symbol) / 2;
    auto inSymbol = [&](int x, int y) { return Pixel(shot.getPixelAt(x, y)).brightness() > threshold; };
    juce::Rectangle<int> box;

    for (int y = b.getY(); y < b.getBottom(); ++y)
        for (int x = b.getX(); x < b.getRight(); ++x)
            if (inSymbol(x, y))
                box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({ x, y, 1, 1 });

    if (box.getWidth() < 6 || symbol - button < 40)
        return { "the save button shows no symbol" };

    juce::StringArray faults;
    const auto at = [&](float fx, float fy) {
        return inSymbol(box.getX() + juce::roundToInt(fx * (float) (box.getWidth() - 1)),
                        box.getY() + juce::roundToInt(fy * (float) (box.getHeight() - 1)));
    };

    if (! at(0.0f, 0.0f) || ! at(0.0f, 1.0f) || ! at(1.0f, 1.0f))
        faults.add("the save symbol is no body with three full corners");

    if (at(1.0f, 0.0f))
        faults.add("the save symbol's top right corner is not cut off");

    if (at(0.5f, 0.7f) || ! at(0.5f, 0.98f) || ! at(0.04f, 0.7f))
        faults.add("the save symbol has no label cut out of its lower half");

    return faults;
}

class ProductEditorLook : public ::testing::Test
{
protected:
    void SetUp() override { banks.install(temp.folder); }

    /** The host with the editor open runs the steps (and the options); its record. */
    HostRecord run(juce::StringArray steps, const juce::StringArray& options = { "--seconds", "0.5" })
    {
        return test::runEditorSteps(temp.folder, std::move(steps), options);
    }

    test::ScopedTempFolder temp;
    LookBanks banks;
};
} // namespace

TEST_F(ProductEditorLook, TheMainPageAndTheSlotsAreLaidOutCleanlyAtFullAndThreeQuarterZoom)
{
    // Every effect in a slot, some knobs away from their defaults.
    juce::StringArray steps;

    for (int slot = 1; slot <= 9; ++slot)
        steps.addArray(chooseEffect(slot, effects[slot - 1]));

    steps.addArray({ "probe drag Slot1Knob1 0 -40", "probe drag Slot5Knob4 0 30", "probe drag Slot9Knob2 0 -25",
                     "probe drag SampleStartKnob 0 -30", "probe drag MasterGainFader 0 -40", "wait 300" });

    juce::StringArray sliders { "SampleStartKnob", "SampleEndKnob" };

    for (int slot = 1; slot <= 9; ++slot)
        for (int knob = 1; knob <= 5; ++knob)
            sliders.add(knobId(slot, knob));

    // The knobs an effect does not use are not on screen: asked, they answer so.
    for (const auto& s : sliders)
        steps.add("query proportion " + s);

    const float zooms[] = { 1.0f, 0.75f };

    for (const auto zoom : zooms)
    {
        const auto shot = temp.folder.getChildFile("main-" + juce::String(zoom) + ".png");
        steps.addArray({ "probe zoom " + juce::String(zoom), "wait 500", "probe size", "probe inspect",
                         "probe screenshot " + shot.getFullPathName() });
    }

    const auto record = run(steps);

    for (int i = 0; i < 2; ++i)
    {
        const auto zoom = zooms[i];
        SCOPED_TRACE("zoom " + juce::String(zoom));
        EXPECT_EQ(record.reply("size", i), juce::String(juce::roundToInt(1000 * zoom)) + " " + juce::String(juce::roundToInt(680 * zoom)));

        const auto inspection = juce::JSON::parse(record.reply("inspect", i));
        EXPECT_EQ(layoutFaults(inspection).joinIntoString("\n"), "");

        const auto shot = juce::ImageFileFormat::loadFrom(temp.folder.getChildFile("main-" + juce::String(zoom) + ".png"));
        ASSERT_TRUE(shot.isValid()) << record.text();
        const float scale = (float) shot.getWidth() / 1000.0f;
        EXPECT_NEAR(scale, zoom, 0.01f);

        juce::StringArray faults;
        int numKnobs = 0, numFaders = 0;

        for (const auto& w : *inspection["widgets"].getArray())
        {
            const auto id = w["id"].toString();
            const auto bounds = rectangleOf(w["bounds"]);

            if (sliders.contains(id))
            {
                faults.addArray(knobFaults(shot, scale, id, bounds, record.reply("proportion " + id).getFloatValue()));
                ++numKnobs;
            }
            else if (id.endsWith("Fader"))
            {
                faults.addArray(faderFaults(shot, scale, id, bounds));
                ++numFaders;
            }
            else if (id == "PresetSave")
                faults.addArray(saveIconFaults(shot, scale, bounds));
        }

        EXPECT_EQ(faults.joinIntoString("\n"), "");
        // The gate's on/off parameter is a switch, which the slot draws in the knob's place.
        EXPECT_EQ(numKnobs, 2 + 4 + 3 + 2 + 2 + 4 + 1 + 1 + 1 + 3) << "the range knobs and every effect's parameters but the unused";
        EXPECT_EQ(numFaders, 2);
    }
}

TEST_F(ProductEditorLook, TheSlotsShowOnlyTheEffectsRealParametersAndTheirKnobsReachThem)
{
    struct Case
    {
        const char* effect;
        juce::StringArray knobs;
        int turned; // the knob turned, from 1
        int attribute; // the parameter it turns
    };

    const Case cases[] = { { "Chorus", { "Mix", "Depth", "Feedback", "Rate" }, 4, 4 },
                           { "Tone", { "Tone" }, 1, 0 },
                           { "Gate", { "Time", "Release" }, 2, 3 },
                           { "Reverb", { "Mix", "Damping", "Width", "Size" }, 4, 3 } };

    juce::StringArray steps;

    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto& c = cases[slot - 1];
        steps.addArray(chooseEffect(slot, c.effect));

        for (int knob = 1; knob <= 5; ++knob)
            steps.addArray({ "probe get " + knobId(slot, knob) + " visible", "probe get " + knobId(slot, knob) + " text" });

        // A knob turns the parameter it names, and only that one.
        const auto module = "HardcodedMasterFX" + juce::String(slot);
        const auto turned = knobId(slot, c.turned);
        steps.addArray({ "probe attribute " + module + " " + juce::String(c.attribute), "probe attribute " + module + " 1",
                         "probe drag " + turned + " 0 -20", "wait 100", "probe attribute " + module + " " + juce::String(c.attribute),
                         "probe attribute " + module + " 1", "probe value " + turned });
    }

    const auto state = temp.folder.getChildFile("state.bin");
    steps.add("save-state " + state.getFullPathName());
    const auto record = run(steps);

    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto& c = cases[slot - 1];
        SCOPED_TRACE(c.effect);
        juce::StringArray shown;

        for (int knob = 1; knob <= 5; ++knob)
            if (record.reply("get " + knobId(slot, knob) + " visible") == "1")
                shown.add(record.reply("get " + knobId(slot, knob) + " text"));

        EXPECT_EQ(shown.joinIntoString(", "), c.knobs.joinIntoString(", "));

        const auto module = "attribute HardcodedMasterFX" + juce::String(slot);
        const auto target = module + " " + juce::String(c.attribute);
        const auto before = record.reply(target, 0).getDoubleValue();
        const auto after = record.reply(target, 1).getDoubleValue();
        EXPECT_GT(after, before) << "the drag turned the knob's own parameter up";
        EXPECT_NEAR(record.reply("value " + knobId(slot, c.turned)).getDoubleValue(), after, 1e-6);

        if (c.attribute != 1)
            EXPECT_EQ(record.reply(module + " 1", 1), record.reply(module + " 1", 0)) << "the parameter beside it stays";
    }

    // A second instance from the state shows the turned knobs at their parameters' values.
    juce::StringArray probes;

    for (int slot = 1; slot <= 4; ++slot)
        probes.addArray({ "probe value " + knobId(slot, cases[slot - 1].turned),
                          "probe attribute HardcodedMasterFX" + juce::String(slot) + " " + juce::String(cases[slot - 1].attribute) });

    auto restoredSteps = juce::StringArray { "until 5000 effect 4 = Reverb", "wait 300" };
    restoredSteps.addArray(probes);
    const auto restored = run(restoredSteps, { "--seconds", "0.5", "--load-state", state.getFullPathName() });

    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto& c = cases[slot - 1];
        const auto value = restored.reply("value " + knobId(slot, c.turned)).getDoubleValue();
        EXPECT_NEAR(value, restored.reply("attribute HardcodedMasterFX" + juce::String(slot) + " " + juce::String(c.attribute)).getDoubleValue(), 1e-6)
            << c.effect;
        EXPECT_NEAR(value, record.reply("value " + knobId(slot, c.turned)).getDoubleValue(), 1e-6) << c.effect;
    }
}

TEST_F(ProductEditorLook, OnTheFirstStartTheFirstBankIsOpenWithItsMapsByNameAndTheFirstChoicePlays)
{
    juce::StringArray sorted(LookBanks::mapsInWrittenOrder, (int) std::size(LookBanks::mapsInWrittenOrder));
    sorted.sortNatural();
    const auto first = juce::String("{EXP::") + LookBanks::bankName + "}" + sorted[0];

    const auto record = run({ "wait 300", "probe expansion", "probe get SampleMapSelector items",
                              "probe click SampleMapSelector", "until 5000 menu " + sorted[0] + " !~ error:", "until 15000 map ~ " + first,
                              "until 5000 map != " + first + " 0" });

    EXPECT_EQ(record.reply("expansion"), LookBanks::bankName);
    EXPECT_EQ(record.reply("get SampleMapSelector items"), sorted.joinIntoString("\\n"));
}

TEST_F(ProductEditorLook, TheLoopsStateIconIsPartOfItsButton)
{
    // The icon is the display's image beside the waveform that shows the loop's state.
    const auto first = run({ "wait 300", "probe inspect" });
    const auto inspection = juce::JSON::parse(first.reply("inspect"));
    juce::Rectangle<float> display, button, icon;

    for (const auto& w : *inspection["widgets"].getArray())
    {
        if (w["id"] == "MapDisplay")
            display = rectangleOf(w["bounds"]);
        else if (w["id"] == "LoopButton")
            button = rectangleOf(w["bounds"]);
    }

    for (const auto& image : *inspection["images"].getArray())
        if (image["owner"] == "MapDisplay" && rectangleOf(image["area"]).getWidth() < 40)
            if (const auto area = rectangleOf(image["area"]); area.getBottom() > button.getY() && area.getY() < button.getBottom())
                icon = area;

    ASSERT_FALSE(display.isEmpty());
    ASSERT_FALSE(icon.isEmpty()) << "the display draws the loop's icon in the button's row";
    EXPECT_TRUE(holds(button, icon)) << "icon " << describe(icon) << ", button " << describe(button);

    // A click on the icon's middle turns the loop on.
    const auto at = (icon.getCentre() - display.getPosition()) / juce::Point<float>(display.getWidth(), display.getHeight());
    const auto second = run({ "wait 300", "probe value LoopButton", "probe click MapDisplay " + juce::String(at.x, 4) + " " + juce::String(at.y, 4),
                              "wait 200", "probe value LoopButton" });
    EXPECT_EQ(second.reply("value LoopButton", 0).getIntValue(), 0);
    EXPECT_EQ(second.reply("value LoopButton", 1).getIntValue(), 1);
}

TEST_F(ProductEditorLook, ASlotShowsTheIconOfItsEffectOnceChosenAndInAnInstanceRestoredFromAState)
{
    // Some slots get an effect, one of them a second one; the others stay empty.
    const std::map<int, juce::String> chosen { { 1, "Chorus" }, { 4, "Reverb" }, { 8, "Width" } };
    juce::StringArray steps { "wait 300", "probe inspect" };
    steps.addArray(chooseEffect(4, "Delay"));

    for (const auto& [slot, effect] : chosen)
        steps.addArray(chooseEffect(slot, effect));

    const auto state = temp.folder.getChildFile("state.bin");
    steps.addArray({ "probe inspect", "save-state " + state.getFullPathName() });
    const auto record = run(steps);
    const auto restored = run({ "until 5000 effect 8 = Width", "wait 300", "probe inspect" },
                              { "--seconds", "0.5", "--load-state", state.getFullPathName() });

    // The icon is the slot panel's one image of 64 x 64 pixels.
    const auto iconsOf = [](const juce::String& inspectionText) {
        std::map<int, int> icons;
        const auto inspection = juce::JSON::parse(inspectionText);

        if (const auto* images = inspection["images"].getArray())
            for (const auto& image : *images)
                for (int slot = 1; slot <= 9; ++slot)
                    if (image["owner"] == "Slot" + juce::String(slot) + "Panel" && rectangleOf(image["area"]).getWidth() == 64.0f
                        && rectangleOf(image["area"]).getHeight() == 64.0f)
                        ++icons[slot];

        return icons;
    };

    EXPECT_TRUE(iconsOf(record.reply("inspect", 0)).empty()) << "no slot has an effect yet";

    for (const auto& inspection : { record.reply("inspect", 1), restored.reply("inspect") })
    {
        const auto icons = iconsOf(inspection);

        for (int slot = 1; slot <= 9; ++slot)
            EXPECT_EQ(icons.count(slot) > 0 ? icons.at(slot) : 0, chosen.count(slot)) << "slot " << slot;
    }
}

namespace
{
/** Where the slot panel draws a switch: its one image of 28 x 28 pixels, in the view. */
juce::Rectangle<float> switchOf(const juce::var& inspection, const juce::String& panel)
{
    if (const auto* images = inspection["images"].getArray())
        for (const auto& image : *images)
            if (image["owner"] == panel && rectangleOf(image["area"]).getWidth() == 28.0f && rectangleOf(image["area"]).getHeight() == 28.0f)
                return rectangleOf(image["area"]);

    return {};
}

juce::Rectangle<float> boundsOf(const juce::var& inspection, const juce::String& id)
{
    if (const auto* widgets = inspection["widgets"].getArray())
        for (const auto& w : *widgets)
            if (w["id"] == id)
                return rectangleOf(w["bounds"]);

    return {};
}

/** The host's text of a parameter in its reply to "param NAME": "TEXT (value ...". */
juce::String hostText(const juce::String& reply) { return reply.upToLastOccurrenceOf(" (value", false, false); }
} // namespace

TEST_F(ProductEditorLook, ASwitchReadsAndActsAsASwitchAFrequencyReadsInHertzAndTheSampleRangeInPercent)
{
    auto steps = chooseEffect(1, "Gate");
    steps.addArray(chooseEffect(2, "Filter"));
    steps.addArray({ "probe inspect", "probe get Slot1Knob3 visible", "probe attribute HardcodedMasterFX1 4", "param Slot 1 Active",
                     "probe value-text Slot2Knob1", "probe value-text Slot2Knob2", "param Slot 2 HighPass", "param Slot 2 LowPass",
                     "probe value-text SampleStartKnob", "probe value-text SampleEndKnob", "param Sample Start", "param Sample End" });
    const auto first = run(steps);
    const auto inspection = juce::JSON::parse(first.reply("inspect"));

    // The gate's "Active" is no knob that reads "1" but a switch in its place, on as the gate starts.
    EXPECT_EQ(first.reply("get Slot1Knob3 visible"), "0");
    EXPECT_EQ(first.reply("attribute HardcodedMasterFX1 4").getDoubleValue(), 1.0);
    EXPECT_EQ(hostText(first.reply("param Slot 1 Active")), "On");
    const auto panel = boundsOf(inspection, "Slot1Panel");
    const auto area = switchOf(inspection, "Slot1Panel");
    ASSERT_FALSE(area.isEmpty()) << first.reply("inspect");
    ASSERT_TRUE(panel.contains(area));

    bool named = false;

    for (const auto& t : *inspection["texts"].getArray())
        named = named || (t["owner"] == "Slot1Panel" && t["text"] == "Active" && rectangleOf(t["area"]).getCentreX() == area.getCentreX());

    EXPECT_TRUE(named) << "the switch is named under it";

    // The high-pass reads in Hz beside the low-pass, on the knob and in the host; so do both ends
    // of the sample range, in percent.
    EXPECT_EQ(first.reply("value-text Slot2Knob1"), "20.0 Hz");
    EXPECT_EQ(first.reply("value-text Slot2Knob2"), "20.0 kHz");
    EXPECT_EQ(hostText(first.reply("param Slot 2 HighPass")), "20.0 Hz");
    EXPECT_EQ(hostText(first.reply("param Slot 2 LowPass")), "20.0 kHz");
    EXPECT_EQ(first.reply("value-text SampleStartKnob"), "0%");
    EXPECT_EQ(first.reply("value-text SampleEndKnob"), "100%");
    EXPECT_EQ(hostText(first.reply("param Sample Start")) + first.reply("param Sample Start").fromLastOccurrenceOf("label ", false, false), "0%)");
    EXPECT_EQ(hostText(first.reply("param Sample End")) + first.reply("param Sample End").fromLastOccurrenceOf("label ", false, false), "100%)");

    // A click on the switch turns the gate off and a second one on again, as the host reads it;
    // a turned high-pass reads the frequency its value maps to, in the editor and in the host.
    const auto at = (area.getCentre() - panel.getPosition()) / juce::Point<float>(panel.getWidth(), panel.getHeight());
    const auto click = "probe click Slot1Panel " + juce::String(at.x, 4) + " " + juce::String(at.y, 4);
    auto second = chooseEffect(1, "Gate");
    second.addArray(chooseEffect(2, "Filter"));
    second.addArray({ click, "wait 300", "probe attribute HardcodedMasterFX1 4", "param Slot 1 Active", click, "wait 300",
                      "probe attribute HardcodedMasterFX1 4", "param Slot 1 Active", "probe drag Slot2Knob1 0 -30", "wait 300",
                      "probe value-text Slot2Knob1", "probe attribute HardcodedMasterFX2 0", "param Slot 2 HighPass" });
    const auto turned = run(second);

    EXPECT_EQ(turned.reply("attribute HardcodedMasterFX1 4", 0).getDoubleValue(), 0.0);
    EXPECT_EQ(hostText(turned.reply("param Slot 1 Active", 0)), "Off");
    EXPECT_EQ(turned.reply("attribute HardcodedMasterFX1 4", 1).getDoubleValue(), 1.0);
    EXPECT_EQ(hostText(turned.reply("param Slot 1 Active", 1)), "On");

    const auto v = turned.reply("attribute HardcodedMasterFX2 0").getDoubleValue();
    EXPECT_GT(v, 0.0) << "the drag turned the high-pass up";
    const auto hertz = 20.0 + 19980.0 * std::pow(v, 1.0 / 0.323803);
    const auto shown = turned.reply("value-text Slot2Knob1");
    EXPECT_TRUE(shown.endsWith(" Hz") || shown.endsWith(" kHz")) << shown;
    EXPECT_NEAR(shown.getDoubleValue() * (shown.endsWith(" kHz") ? 1000.0 : 1.0), hertz, hertz * 0.02 + 0.5) << shown << " for " << v;
    EXPECT_EQ(hostText(turned.reply("param Slot 2 HighPass")), shown);
}

TEST_F(ProductEditorLook, TheValuePopupOfAHeldControlCoversNoText)
{
    // Each control is dragged and drawn at once, while its popup shows, and again once the popup
    // has gone: every text of the interface but the control's own looks the same in both.
    auto steps = chooseEffect(1, "Gate");
    steps.addArray(chooseEffect(2, "Filter"));
    steps.addArray(chooseEffect(4, "Delay"));
    steps.add("probe inspect");

    const juce::StringArray held { "Slot1Knob2", "Slot2Knob1", "Slot4Knob1", "SampleStartKnob", "SampleEndKnob", "MasterGainFader", "MasterWidthFader" };

    for (const auto& id : held)
        steps.addArray({ "probe drag " + id + " 0 -12", "probe screenshot " + temp.folder.getChildFile(id + "-held.png").getFullPathName(),
                         "wait 800", "probe screenshot " + temp.folder.getChildFile(id + "-after.png").getFullPathName() });

    const auto record = run(steps);
    const auto inspection = juce::JSON::parse(record.reply("inspect"));
    ASSERT_NE(inspection["texts"].getArray(), nullptr) << record.text();

    for (const auto& id : held)
    {
        SCOPED_TRACE(id);
        const auto during = juce::ImageFileFormat::loadFrom(temp.folder.getChildFile(id + "-held.png"));
        const auto after = juce::ImageFileFormat::loadFrom(temp.folder.getChildFile(id + "-after.png"));
        ASSERT_TRUE(during.isValid() && after.isValid()) << record.text();
        const float scale = (float) during.getWidth() / 1000.0f;
        juce::StringArray covered;

        for (const auto& t : *inspection["texts"].getArray())
        {
            if (t["owner"] == id)
                continue;

            const auto area = (rectangleOf(t["placed"]) * scale).getSmallestIntegerContainer().getIntersection(during.getBounds());
            int differing = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    differing += Pixel(during.getPixelAt(x, y)).distance(Pixel(after.getPixelAt(x, y))) > 24 ? 1 : 0;

            if (differing > 0)
                covered.add("\"" + t["text"].toString() + "\" of " + t["owner"].toString() + " (" + juce::String(differing) + " pixels)");
        }

        EXPECT_EQ(covered.joinIntoString(", "), "");
    }
}
