// The on-screen keyboard drawn by a script's look-and-feel.

#include "toolkit_gui/GuiTestSupport.h"
#include "ui/script_graphics/ScriptedLookAndFeelTestRig.h"
#include "ui/widgets/CustomKeyboard.h"

#include <gtest/gtest.h>

using namespace mivo;

TEST(ScriptedKeyboard, SeeThroughScriptedWhiteKeysKeepTheFillBeneath)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    test::LafRig rig;
    rig.run("laf.registerFunction(\"drawWhiteNote\", function(g, obj) {});");

    CustomKeyboard keyboard(&rig.mc);
    keyboard.setLookAndFeel(rig.laf.get());
    keyboard.setBounds(0, 0, 560, 72);

    juce::Image image(juce::Image::ARGB, 560, 72, true);
    {
        juce::Graphics g(image);
        keyboard.paint(g);
    }

    // The script drew nothing: the white-note colour shows where the key would be.
    const auto c = keyboard.getRectangleForKey(62).getCentre().translated(0.0f, 20.0f).toInt();
    EXPECT_EQ(image.getPixelAt(c.x, c.y).getARGB(), 0xff000000u);
    keyboard.setLookAndFeel(nullptr);
}
