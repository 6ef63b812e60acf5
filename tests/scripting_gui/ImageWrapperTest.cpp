/*
 * These tests set properties on a scripted image and check what its widget holds or what the view
 * draws. The rig puts a 40 x 40 image at (20, 30) and gives it a picture twice as high, so the
 * colour at a point tells which part is shown. Property changes reach the widget with a delay, so
 * checks wait for the expected state before comparing. The last test sends mouse events straight
 * to the widget and counts what a listener receives.
 */
#include "scripting_gui/ContentViewRig.h"

#include "scripting/components/ScriptImage.h"
#include "scripting/view/ImageWrapper.h"
#include "ui/widgets/ImageComponentWithMouseCallback.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** 40 x 80: red on top, blue below. */
juce::Image twoBands()
{
    juce::Image image(juce::Image::ARGB, 40, 80, true);
    image.clear({ 0, 0, 40, 40 }, juce::Colours::red);
    image.clear({ 0, 40, 40, 40 }, juce::Colours::blue);
    return image;
}

// Only the top 40 of the picture's 80 rows fit the component, so it starts out all red and shows
// blue only when shifted or scaled.
struct ImageRig : public ContentViewRig
{
    ImageRig()
        : ContentViewRig("const var I = Content.addImage(\"I\", 20, 30);\nI.set(\"width\", 40);\nI.set(\"height\", 40);")
    {
        reference = scripts.mc.addImage("bands.png", twoBands());
        component("I")->set("fileName", reference);
        // A height of 80 identifies the bands; the placeholder for a missing picture would be 40
        // high here.
        waitFor([this] { return widget().getImage().getHeight() == 80; });
    }

    // Hides the base's lookup by name, hence the qualified call. The widget is looked up afresh
    // each time, so no pointer is kept between steps.
    ImageComponentWithMouseCallback& widget() const { return *dynamic_cast<ImageComponentWithMouseCallback*>(ContentViewRig::widget("I")); }

    /** The view's pixel inside the image widget. */
    juce::Colour at(int x, int y) const { return snapshot().getPixelAt(20 + x, 30 + y); }

    juce::String reference;
};
} // namespace

TEST(ImageWrapper, APoolPictureIsDrawnWithAlphaOffsetAndScale)
{
    ImageRig rig;
    auto* sc = rig.component("I");
    const auto background = juce::Colour(0xff252525);

    ASSERT_EQ(rig.widget().getImage().getWidth(), 40);
    EXPECT_EQ(rig.at(5, 5), juce::Colours::red);
    EXPECT_EQ(rig.at(5, 35), juce::Colours::red);

    struct Case
    {
        const char* property;
        juce::var value;
        juce::Point<int> where;
        juce::Colour expected;
    };

    // The cases run in order on one widget and build on each other, so each property returns to
    // its neutral value before the next one is tried. With offset 20, row 25 shows picture row 45,
    // which is blue.
    const Case cases[] = {
        { "offset", 40, { 5, 5 }, juce::Colours::blue },
        { "offset", 20, { 5, 25 }, juce::Colours::blue },
        { "offset", 0, { 5, 35 }, juce::Colours::red },
        // Half size: 20 wide, the blue band from row 20 on; right of it the background.
        { "scale", 0.5, { 5, 25 }, juce::Colours::blue },
        { "scale", 0.5, { 30, 5 }, background },
        { "scale", 1.0, { 30, 5 }, juce::Colours::red },
        { "alpha", 0.5, { 5, 5 }, background.interpolatedWith(juce::Colours::red, 0.5f) },
        { "alpha", 1.0, { 5, 5 }, juce::Colours::red },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.property) + " = " + c.value.toString());
        sc->set(c.property, c.value);
        // The comparison allows a small difference, which the half-transparent mix needs because
        // of rounding.
        EXPECT_TRUE(rig.waitFor([&] { return closeTo(rig.at(c.where.x, c.where.y), c.expected); }))
            << rig.at(c.where.x, c.where.y).toString();
    }

    sc->set("scale", 0.0);
    // The scale was 1.0 before, so anything below 0.5 means the change has arrived; the exact
    // check then shows that 0 is raised to 0.1.
    ASSERT_TRUE(rig.waitFor([&] { return rig.widget().getScale() < 0.5; }));
    EXPECT_DOUBLE_EQ(rig.widget().getScale(), 0.1);
}

TEST(ImageWrapper, TheBlendModeReachesTheWidget)
{
    ImageRig rig;
    auto* image = dynamic_cast<ScriptingApi::Content::ScriptImage*>(rig.component("I"));
    // Taken before the change, so the wait below can tell when a differently blended picture has
    // arrived.
    const auto normal = rig.widget().getImage().getPixelAt(5, 5);

    image->set("blendMode", "Difference");
    ASSERT_TRUE(rig.waitFor([&] { return rig.widget().getImage().getPixelAt(5, 5) != normal; }));
    // The widget must show the very pixel the script component computed, whatever colour the blend
    // gives.
    EXPECT_EQ(rig.widget().getImage().getPixelAt(5, 5), image->getImage().getPixelAt(5, 5));
}

TEST(ImageWrapper, AnUnknownReferenceDrawsTheMissingPlaceholder)
{
    ImageRig rig;
    rig.component("I")->set("fileName", "{PROJECT_FOLDER}nothing.png");
    // The bands are 80 high, so 40 means that the placeholder, made to the component's size, has
    // replaced them.
    ASSERT_TRUE(rig.waitFor([&] { return rig.widget().getImage().getHeight() == 40; }));

    const auto placeholder = createMissingImagePlaceholder(40, 40);
    EXPECT_EQ(rig.widget().getImage().getWidth(), 40);
    EXPECT_EQ(rig.at(3, 3), juce::Colour(0xff808080));
    EXPECT_EQ(rig.at(0, 0), placeholder.getPixelAt(0, 0));
    EXPECT_NE(placeholder.getPixelAt(0, 0), juce::Colour(0xff808080)) << "framed";

    // The text sits in the middle: some pixel there is not the fill.
    bool marked = false;

    // Scans the middle row, leaving out five pixels at each side so that the frame cannot count as
    // text.
    for (int x = 5; x < 35; ++x)
        marked = marked || placeholder.getPixelAt(x, 20) != juce::Colour(0xff808080);

    EXPECT_TRUE(marked);
}

TEST(ImageWrapper, CallbackAndMenuPropertiesReachTheWidget)
{
    ImageRig rig;
    auto* sc = rig.component("I");

    struct Case
    {
        const char* property;
        juce::var value;
        // Gets the widget anew on each poll, and decides whether the property has arrived.
        std::function<bool(ImageComponentWithMouseCallback&)> holds;
    };

    // The unknown level comes after "All Callbacks", so reaching 0 is a real change from 5 and not
    // just the starting value.
    const Case cases[] = {
        { "allowCallbacks", "Clicks Only", [](auto& w) { return w.getCallbackLevel() == 2; } },
        { "allowCallbacks", "All Callbacks", [](auto& w) { return w.getCallbackLevel() == 5; } },
        { "allowCallbacks", "Nonsense", [](auto& w) { return w.getCallbackLevel() == 0; } },
        { "popupMenuItems", "One\nTwo", [](auto& w) { return w.getPopupMenuItems() == juce::StringArray { "One", "Two" }; } },
        { "popupOnRightClick", false, [](auto& w) { return ! w.isUsingRightClickForPopup(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.property) + " = " + c.value.toString());
        sc->set(c.property, c.value);
        EXPECT_TRUE(rig.waitFor([&] { return c.holds(rig.widget()); }));
    }

    // Both start as the opposite of what is expected, so the checks pass only if the call writes
    // them.
    bool self = false, children = true;
    rig.widget().getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_FALSE(children);
}

TEST(ImageWrapper, ClicksBecomeEventObjectsByTheImagesCallbackLevel)
{
    struct Recorder : public MouseCallbackComponent::Listener
    {
        void mouseCallback(const juce::var& e) override { events.add(e); }
        void fileDropCallback(const juce::var&) override {}
        juce::Array<juce::var> events;
    };

    struct Case
    {
        const char* level;
        int events;
    };

    // The wrapper listens first and keeps nothing: a script image has no mouse callback.
    for (auto c : { Case { "No Callbacks", 0 }, Case { "Clicks Only", 2 }, Case { "All Callbacks", 2 } })
    {
        SCOPED_TRACE(c.level);
        // A new rig for each level, so no callback level or listener carries over.
        ImageRig rig;
        rig.component("I")->set("allowCallbacks", c.level);
        // The expected number is the name's position in the panel's list of levels; a name not
        // found gives -1, which is raised to 0.
        ASSERT_TRUE(rig.waitFor([&] { return rig.widget().getCallbackLevel() == juce::jmax(0, ScriptingApi::Content::ScriptPanel::getCallbackLevelNames().indexOf(c.level)); }));

        Recorder r;
        auto& w = rig.widget();
        w.addMouseCallbackListener(&r);
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e(source, { 12.0f, 7.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &w, &w, now, { 12.0f, 7.0f }, now, 1, false);
        // Press and release give one event each, which makes two. "All Callbacks" gives no more,
        // as the mouse neither moves nor enters.
        w.mouseDown(e);
        w.mouseUp(e.withNewPosition(juce::Point<float>(12.0f, 7.0f)));
        // Lets events that are still queued arrive before they are counted.
        pumpMessages(5);
        // The recorder is destroyed before the rig, so it must be removed first, and before the
        // assertion below, which leaves the test when it fails.
        w.removeMouseCallbackListener(&r);

        ASSERT_EQ(r.events.size(), c.events);

        if (c.events > 0)
        {
            // The first event comes from the press and carries its position within the widget, not
            // within the view.
            EXPECT_TRUE((bool) r.events[0]["clicked"]);
            EXPECT_EQ((int) r.events[0]["x"], 12);
            EXPECT_EQ((int) r.events[0]["y"], 7);
        }
    }
}
