/*
 * Checks how buttons, sliders and the image component get their pictures from the controller's
 * image pool. The controller comes first: its temporary folder holds a red 8 x 4 PNG, and the
 * TestInterface takes its address. A script then names the file by full path, and the test
 * inspects the C++ component behind the script object. The last test calls PoolImages::load
 * directly, with no script in between.
 */
#include "tests/scripting/components/ImagePoolRig.h"

#include "scripting/components/ScriptImage.h"
#include "toolkit/graphics/ImageEffects.h"

using mivo::ScriptingApi::Content;
using mivo::test::TestInterface;

using mivo::test::ImagePoolController;

// Button and slider go through the same steps, so both are held to the same rules: a loaded strip
// is reachable, is listed as an option, and is dropped when the skin is chosen or the reference
// fails to load.
TEST(PoolImages, FilmstripsOfButtonsAndSlidersComeFromTheImagePool)
{
    ImagePoolController mc;
    TestInterface ui(&mc);
    const auto stripReference = mc.stripReference();
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\", 0, 0);\n"
                           "const k = Content.addKnob(\"K\", 0, 0);\n"
                           "b.set(\"filmstripImage\", \"" + stripReference + "\");\n"
                           "k.set(\"filmstripImage\", \"" + stripReference + "\");\n")
                    .wasOk());

    auto* b = ui.component<Content::ScriptButton>("B");
    auto* k = ui.component<Content::ScriptSlider>("K");

    for (auto* strip : { &b->getFilmstrip(), &k->getFilmstrip() })
    {
        // Stops the test before getData() is dereferenced on an empty entry.
        ASSERT_TRUE((bool) *strip);
        EXPECT_EQ(strip->getData()->getWidth(), 8);
        EXPECT_EQ(strip->getData()->getPixelAt(0, 0), juce::Colours::red);
    }

    // The loaded image is offered in the option lists after the two fixed entries.
    for (auto* c : { (Content::ScriptComponent*) b, (Content::ScriptComponent*) k })
    {
        const auto options = c->getOptionsFor("filmstripImage");
        // Two fixed entries plus at least the pooled strip make three; the assertion also guards
        // the indexed reads below.
        ASSERT_GE(options.size(), 3);
        EXPECT_EQ(options[0], "Load new File");
        EXPECT_EQ(options[1], "Use default skin");
        EXPECT_TRUE(options.contains(stripReference));
    }

    // The default skin clears the image; the button stores "", the slider the skin's name.
    ui.run("b.set(\"filmstripImage\", \"Use default skin\")");
    ui.run("k.set(\"filmstripImage\", \"\")");
    EXPECT_FALSE((bool) b->getFilmstrip());
    EXPECT_FALSE((bool) k->getFilmstrip());
    EXPECT_EQ(b->getScriptObjectProperty(Content::ScriptButton::filmstripImage).toString(), "Use default skin");
    EXPECT_EQ(k->getScriptObjectProperty(Content::ScriptSlider::filmstripImage).toString(), "Use default skin");

    // A reference the pool cannot load leaves no image and keeps the text.
    ui.run("k.set(\"filmstripImage\", \"" + mc.stripReference().replace("strip", "missing") + "\")");
    EXPECT_FALSE((bool) k->getFilmstrip());
    // A failed load shows only in the empty filmstrip. The property still reads back the path that
    // was asked for.
    EXPECT_EQ(k->getScriptObjectProperty(Content::ScriptSlider::filmstripImage).toString(), mc.stripReference().replace("strip", "missing"));
}

TEST(PoolImages, AStoredFilmstripIsLoadedWhenTheComponentIsMade)
{
    ImagePoolController mc;
    TestInterface ui(&mc);
    const auto stripReference = mc.stripReference();
    ASSERT_TRUE(ui.compile("const b = Content.addButton(\"B\", 0, 0);\n"
                           "b.set(\"filmstripImage\", \"" + stripReference + "\");\n")
                    .wasOk());

    // Makes the components anew from their stored properties, so the strip has to be loaded from
    // the saved reference and not by a set call. The component is looked up afterwards because a
    // pointer taken earlier would belong to the previous set.
    ui.content().rebuildComponentsFromPropertyTree();
    auto* b = ui.component<Content::ScriptButton>("B");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE((bool) b->getFilmstrip());
    EXPECT_EQ(b->getFilmstrip().getData()->getHeight(), 4);
}

TEST(PoolImages, ScriptImageLoadsReleasesAndNamesItsBlendMode)
{
    ImagePoolController mc;
    TestInterface ui(&mc);
    const auto stripReference = mc.stripReference();
    ASSERT_TRUE(ui.compile("const i = Content.addImage(\"I\", 0, 0);\n"
                           "i.setImageFile(\"" + stripReference + "\", true);\n")
                    .wasOk());

    auto* image = ui.component<Content::ScriptImage>("I");
    ASSERT_TRUE(image->hasImage());
    EXPECT_EQ(image->getPoolImage().getWidth(), 8);
    // The reference passed to setImageFile is also stored as the "fileName" property.
    EXPECT_EQ(image->getPropertyValueTree()["fileName"].toString(), stripReference);

    const auto options = image->getOptionsFor("fileName");
    EXPECT_EQ(options[0], "Load new File");
    EXPECT_TRUE(options.contains(stripReference));
    EXPECT_EQ(image->getOptionsFor("blendMode").size(), 25);

    struct Case
    {
        // The name is matched with its case: "Multiply" gives index 3, while "multiply" gives -1.
        const char* mode;
        int index;
    };

    // A blended copy of the picture's size; a name outside the list composites nothing.
    const Case cases[] = { { "Multiply", 3 }, { "multiply", -1 }, { "Add", 5 }, { "Normal", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ui.run(juce::String("i.set(\"blendMode\", \"") + c.mode + "\")");
        EXPECT_EQ(image->getBlendModeIndex(), c.index);
        // The property keeps the text as it was set, even when the name has no index.
        EXPECT_EQ(image->getScriptObjectProperty(Content::ScriptImage::BlendMode).toString(), c.mode);

        const auto painted = image->getImage();
        EXPECT_EQ(painted.getBounds(), juce::Rectangle<int>(0, 0, 8, 4));
        const auto pixel = painted.getPixelAt(0, 0);

        // Three outcomes: an unknown mode gives a transparent image of the picture's size, index 0
        // gives the picture's own pixels, and the other indices give a composite that is computed
        // here for comparison.
        if (c.index == -1)
            EXPECT_EQ(pixel.getAlpha(), 0);
        else if (c.index == 0)
            EXPECT_EQ(pixel, juce::Colours::red);
        else
        {
            // The picture composited onto a transparent copy of its size at full alpha.
            juce::Image expected(juce::Image::ARGB, 8, 4, true);
            mivo::ImageEffects::blendImages(expected, image->getPoolImage(), c.index, 1.0f, {});
            EXPECT_EQ(pixel, expected.getPixelAt(0, 0));
        }
    }

    // The blended copy is made again from the picture, not from the earlier blend.
    ui.run("i.set(\"blendMode\", \"Add\")");
    const auto added = image->getImage().getPixelAt(3, 2);
    ui.run("i.set(\"blendMode\", \"Add\")");
    EXPECT_EQ(image->getImage().getPixelAt(3, 2), added);
    ui.run("i.set(\"blendMode\", \"Normal\")");

    ui.run("i.setAlpha(0.5)");
    EXPECT_DOUBLE_EQ((double) image->getPropertyValueTree()["alpha"], 0.5);

    ui.run("i.set(\"popupMenuItems\", \"Copy\\n\\nPaste\")");
    // The text splits into three lines, "Copy", an empty one and "Paste"; the empty line makes no
    // menu item, so two remain.
    EXPECT_EQ(image->getPopupMenuItemList(), juce::StringArray({ "Copy", "Paste" }));

    // Releasing the picture keeps an earlier blend for the modes other than "Normal".
    ui.run("i.set(\"blendMode\", \"Add\")");
    // A juce::Image shares its pixel data when copied, so this keeps the blended pixels alive and
    // lets the check after the release compare identity, not just colours.
    const auto blended = image->getImage();
    ui.run("i.setImageFile(\"\", false)");
    EXPECT_FALSE(image->hasImage());
    EXPECT_FALSE(image->getPropertyValueTree().hasProperty("fileName"));
    EXPECT_EQ(image->getImage().getPixelData(), blended.getPixelData());
    ui.run("i.set(\"blendMode\", \"Normal\")");
    // "Normal" returns the picture itself and not a blended copy, so once the picture is released
    // there is nothing valid to return.
    EXPECT_FALSE(image->getImage().isValid());
}

TEST(PoolImages, LoadingWithTheHashGivesWhatLoadAndTheHashGiveApart)
{
    ImagePoolController mc;
    // Unlike the strip, this file is not loaded by the controller's constructor, so the first load
    // below has to fetch it.
    const auto other = mc.addImage("other.png", juce::Image(juce::Image::ARGB, 3, 5, true));

    struct Case
    {
        juce::String reference;
        bool loads;
    };

    const Case cases[] = { { mc.stripReference(), true }, { other, true }, { mc.stripReference().replace("strip", "missing"), false },
                           { "{PROJECT_FOLDER}missing.png", false }, { "", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        const auto apart = mivo::ScriptingApi::PoolImages::load(&mc, c.reference);
        // Starts at a value other than 0, so a load that left the hash unwritten would show up in
        // the comparisons below.
        juce::int64 hash = -1;
        const auto together = mivo::ScriptingApi::PoolImages::load(&mc, c.reference, hash);

        EXPECT_EQ(hash, mivo::ScriptingApi::PoolImages::getReferenceHash(&mc, c.reference));
        // The hash depends on the reference and not on the outcome: the path of a missing file has
        // a nonzero hash although no image is loaded.
        EXPECT_EQ(hash != 0, c.reference.isNotEmpty());
        // Compares pointers: both overloads have to hand out the same pooled object, or both null
        // for a reference that does not load.
        EXPECT_EQ(together.getData(), apart.getData());
        EXPECT_EQ(together.getData() != nullptr, c.loads);
    }

    // Without a controller there is neither an image nor a hash.
    juce::int64 hash = -1;
    // The reference is one that loads with a controller, so the null result comes from the missing
    // controller alone.
    EXPECT_EQ(mivo::ScriptingApi::PoolImages::load(nullptr, mc.stripReference(), hash).getData(), nullptr);
    EXPECT_EQ(hash, 0);
}
