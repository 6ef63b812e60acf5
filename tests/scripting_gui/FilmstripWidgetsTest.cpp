// Knobs and buttons of an interface script drawn from a filmstrip of the product's image pool:
// the frame each value shows, read back from a snapshot of the content view.

#include "common/TestHelpers.h"
#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"
#include "scripting/processor/ScriptProcessorRig.h"
#include "scripting/view/ScriptContentComponent.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/widgets/MvSlider.h"
#include "ui/widgets/MvToggleButton.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr int frameSize = 20;

// Gives the pools a project root without a full project: the root is the folder passed in.
struct ProjectFolder : public FileHandlerBase
{
    explicit ProjectFolder(const juce::File& r) : FileHandlerBase(nullptr), root(r) {}
    juce::File getRootFolder() const override { return root; }
    juce::File root;
};

/** A strip of square frames, frame i filled with grey level 20 * (i + 1). */
juce::String writeStrip(const juce::File& file, int numFrames)
{
    juce::Image image(juce::Image::ARGB, frameSize, frameSize * numFrames, true);
    {
        juce::Graphics g(image);

        for (int i = 0; i < numFrames; ++i)
        {
            // Frame 0 gets 20 and frame 9 gets 200. Twelve frames reach 240; a thirteenth would
            // need 260, which does not fit into eight bits. Level 0 is left out so that an empty
            // black area cannot pass for a frame.
            const auto level = (juce::uint8) (20 * (i + 1));
            g.setColour(juce::Colour(level, level, level));
            g.fillRect(0, i * frameSize, frameSize, frameSize);
        }
    }

    file.getParentDirectory().createDirectory();
    // A juce::FileOutputStream continues at the end of an existing file, so the path should be a
    // new one, as it is in the temporary folder. The stream closes on return, which makes the
    // picture complete before the caller uses the path.
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file.getFullPathName();
}

/** A root controller whose product pools serve the images of a temporary project folder. */
struct PoolController : public RootController
{
    PoolController()
    {
        // Both strips have to be on disk before the script is compiled, since the script names
        // them by the full paths kept here.
        knobStrip = writeStrip(temp.folder.getChildFile("Images/knob.png"), 10);
        buttonStrip = writeStrip(temp.folder.getChildFile("Images/button.png"), 2);
        handler.checkSubDirectories();
    }

    PoolCollection* getProductPoolCollection() override { return &pools; }

    // The order of these members matters: the handler is built from the folder and the pools from
    // the handler, and they are destroyed the other way round.
    ScopedTempFolder temp;
    ProjectFolder handler { temp.folder };
    PoolCollection pools { this, &handler };
    juce::String knobStrip, buttonStrip;
};

struct FilmstripViewRig : public ScriptRigOf<PoolController>
{
    FilmstripViewRig()
    {
        // The knob is told that its strip has 10 frames, while the button gets no count for its
        // strip of two, off above on.
        const juce::String init = "const var K = Content.addKnob(\"K\", 10, 10);\n"
                                  "K.set(\"width\", 40);\nK.set(\"height\", 40);\n"
                                  "K.set(\"filmstripImage\", \"" + mc.knobStrip + "\");\n"
                                  "K.set(\"numStrips\", 10);\n"
                                  "const var B = Content.addButton(\"B\", 100, 10);\n"
                                  "B.set(\"filmstripImage\", \"" + mc.buttonStrip + "\");\n";
        const auto r = compile(scriptText(init));
        EXPECT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

        view = std::make_unique<ScriptContentComponent>(processor);
        view->setBounds(0, 0, 300, 100);
        pumpMessages(20);
    }

    // The view was built on the base's processor and has to go before it.
    ~FilmstripViewRig() { view.reset(); }

    ScriptingApi::Content::ScriptComponent* component(const juce::String& name) const
    {
        return processor->getScriptingContent()->getComponentWithName(name);
    }

    juce::Component* widget(const juce::String& name) const { return view->getWidgetForScriptComponent(component(name)); }

    /** The frame the view shows at a point; -1 for anything that is no frame colour. */
    int frameAt(juce::Point<int> p) const
    {
        // Draws the whole view anew on each call, so the result is what the widgets show at that
        // moment.
        const auto c = view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f).getPixelAt(p.x, p.y);

        if (c.getRed() != c.getGreen() || c.getRed() % 20 != 0 || c.getRed() == 0)
            return -1;

        // Reverses the grey level of writeStrip: 100 / 20 - 1 gives frame 4.
        return c.getRed() / 20 - 1;
    }

    std::unique_ptr<ScriptContentComponent> view;
};
} // namespace

TEST(FilmstripWidgets, AKnobShowsTheFrameOfItsValue)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FilmstripViewRig rig;
    auto* knob = dynamic_cast<MvSlider*>(rig.widget("K"));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(knob->getFilmstripLookAndFeel(), nullptr);
    // Owning a filmstrip look is not enough; it must be the one the knob draws with.
    EXPECT_EQ(&knob->getLookAndFeel(), static_cast<juce::LookAndFeel*>(knob->getFilmstripLookAndFeel()));
    EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::NoTextBox);

    struct Case
    {
        double value;
        int frame;
    };

    // Ten frames over 0..1: index = truncate(9 * value).
    for (auto c : { Case { 0.0, 0 }, Case { 1.0, 9 }, Case { 0.5, 4 }, Case { 0.34, 3 } })
    {
        // The value travels to the widget through the dispatcher. A snapshot taken before the knob
        // reports it could still show the previous frame. For 0.34 the index is 9 * 0.34 = 3.06,
        // cut to 3, and for 0.5 it is 4.5, cut to 4.
        rig.component("K")->setValue(c.value);
        ASSERT_TRUE(pumpUntil([&] { return std::abs(knob->getValue() - c.value) < 1e-9; })) << c.value;
        // The point lies inside the knob, which covers 10 to 50 both ways. Each frame is one flat
        // grey, so drawing it at double size does not change the colour read.
        EXPECT_EQ(rig.frameAt({ 20, 20 }), c.frame) << c.value;
    }

    // The same strip, count and scale again build no new look-and-feel.
    auto* laf = knob->getFilmstripLookAndFeel();
    rig.component("K")->set("numStrips", 10);
    // An unchanged pointer means something only after the request has been handled, so the queue
    // is emptied first and messages run a little longer.
    pumpUntil([&] { return rig.processor->getScriptingContent()->getUpdateDispatcher().getNumQueuedRequests() == 0; });
    pumpMessages(20);
    EXPECT_EQ(knob->getFilmstripLookAndFeel(), laf);
}

TEST(FilmstripWidgets, AButtonShowsItsOffAndOnFrames)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FilmstripViewRig rig;
    auto* button = dynamic_cast<MvToggleButton*>(rig.widget("B"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->getFilmstripLookAndFeel(), nullptr);

    // On comes first: starting with off could pass on a button that never received a value.
    for (auto [value, frame] : { std::pair { 1, 1 }, { 0, 0 } })
    {
        rig.component("B")->setValue(value);
        // The value is copied into a capture of its own because C++17 does not let a lambda
        // capture a structured binding by name.
        ASSERT_TRUE(pumpUntil([&, v = value] { return button->getToggleState() == (v == 1); }));
        EXPECT_EQ(rig.frameAt({ 110, 20 }), frame) << value;
    }
}
