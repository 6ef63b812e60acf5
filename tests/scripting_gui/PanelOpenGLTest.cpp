#include "scripting_gui/ScriptCalls.h"

#include "scripting/graphics/ScriptShader.h"
#include "scripting/view/PanelWrapper.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "ui/widgets/BorderPanel.h"
#include "ui/widgets/MvSlider.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptCreatedComponentWrappers::PanelWrapper;
using mivo::ScriptingObjects::ScriptShader;

namespace
{
// A panel that fills itself blue and runs a shader over its left half.
const juce::String shaderPanelScript = R"(
const var P = Content.addPanel("P", 10, 20);
P.set("width", 100);
P.set("height", 50);
var sh = Content.createShader("");
P.setPaintRoutine(function(g)
{
    g.fillAll(0xff0000ff);
    g.applyShader(sh, [0, 0, 50, 50]);
});
)";

const juce::String redShader = "void main()\n{\n    fragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}";

BorderPanel* borderPanelOf(ContentViewRig& rig, const juce::String& name)
{
    auto* w = dynamic_cast<PanelWrapper*>(rig.wrapper(name));
    return w != nullptr ? w->getBorderPanel() : nullptr;
}

ScriptShader* shaderOf(ContentViewRig& rig)
{
    return dynamic_cast<ScriptShader*>(rig.scripts.get("sh").getObject());
}

/** A top-level window that renders through the engine's shared OpenGL context, holding the
    rig's tile in place of the desktop. */
struct OpenGLWindow : public juce::Component,
                      public TopLevelWindowWithOptionalOpenGL
{
    explicit OpenGLWindow(ContentViewRig& r) : rig(r)
    {
        setBounds(40, 40, ContentViewRig::windowWidth, ContentViewRig::windowHeight);
        rig.tile->removeFromDesktop();
        addAndMakeVisible(*rig.tile);
        rig.tile->setTopLeftPosition(0, 0);
        addToDesktop(0);
        setVisible(true);
        setOpenGLEnabled(this);
    }

    ~OpenGLWindow() override
    {
        setOpenGLEnabled(nullptr);
        removeChildComponent(rig.tile.get());
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    ContentViewRig& rig;
};
} // namespace

TEST(PanelOpenGL, WithoutAContextThePanelPaintsInSoftwareAndTheShaderDrawsNothing)
{
    ContentViewRig rig(shaderPanelScript);
    auto* bp = borderPanelOf(rig, "P");
    ASSERT_NE(bp, nullptr);
    auto* shader = shaderOf(rig);
    ASSERT_NE(shader, nullptr);
    shader->compileRawCode(redShader);
    runScript(rig, "P.repaint();");

    ASSERT_TRUE(rig.waitFor([&] { return rig.snapshot().getPixelAt(70, 45) == juce::Colour(0xff0000ff); }));

    // The shader's half shows the panel's own fill: no program ran, none was compiled.
    const auto image = rig.snapshot();
    EXPECT_EQ(image.getPixelAt(30, 45), juce::Colour(0xff0000ff));
    EXPECT_TRUE(shader->isDirty());
    EXPECT_EQ(shader->getOpenGLStatistics()["Vendor"].toString(), "Inactive");

    // No window with OpenGL above the panel: asking for the registration changes nothing, and
    // the panel's own OpenGL calls are harmless.
    EXPECT_EQ(findTopLevelWindowWithOptionalOpenGL(bp), nullptr);
    registerOpenGLRenderer(bp);
    bp->newOpenGLContextCreated();
    bp->renderOpenGL();
    bp->openGLContextClosing();

    // A rebuild deletes the unregistered panel without waiting for any context.
    juce::Component::SafePointer<BorderPanel> old(bp);
    rig.compile(shaderPanelScript);
    EXPECT_TRUE(rig.waitFor([&] { return old == nullptr && borderPanelOf(rig, "P") != nullptr; }));
}

TEST(PanelOpenGL, InAnOpenGLWindowThePanelIsReplayedThroughTheContextAndLeavesTheHolderWhenDeleted)
{
    ContentViewRig rig(shaderPanelScript);
    auto* shader = shaderOf(rig);
    ASSERT_NE(shader, nullptr);
    shader->compileRawCode(redShader);

    OpenGLWindow window(rig);
    auto* holder = window.getContextHolder();
    ASSERT_NE(holder, nullptr);

    auto* bp = borderPanelOf(rig, "P");
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(findTopLevelWindowWithOptionalOpenGL(bp), &window);

    // The context paints the components: the panel's replay compiles the shader there.
    runScript(rig, "P.repaint();");

    // The replay runs on the context's thread, under the shader's render lock.
    const auto compiled = [shader] {
        const juce::ScopedLock sl(shader->renderLock);
        return ! shader->isDirty();
    };

    if (! rig.waitFor(compiled, 10000))
        FAIL() << "no OpenGL render under this display";

    {
        const juce::ScopedLock sl(shader->renderLock);
        EXPECT_EQ(shader->getCompileResult(), juce::String());
        EXPECT_NE(shader->getOpenGLStatistics()["Vendor"].toString(), "Inactive");
    }

    // As a client of the holder the panel runs while it is visible in the window.
    registerOpenGLRenderer(bp);
    registerOpenGLRenderer(bp);
    EXPECT_EQ(holder->getNumClients(), 1);
    EXPECT_TRUE(rig.waitFor([&] { return holder->isClientRunning(bp); }, 5000));

    rig.component("P")->set("visible", false);
    EXPECT_TRUE(rig.waitFor([&] { return ! holder->isClientRunning(bp); }, 5000));
    EXPECT_EQ(holder->getNumClients(), 1);

    // A rebuild deletes the panel, which leaves the holder on its way out.
    juce::Component::SafePointer<BorderPanel> old(bp);
    rig.compile(shaderPanelScript);
    EXPECT_TRUE(rig.waitFor([&] { return old == nullptr && borderPanelOf(rig, "P") != nullptr; }));
    EXPECT_EQ(holder->getNumClients(), 0);
}

TEST(PanelOpenGL, AKnobTakesTheModulationDataOfItsComponentWhenBuiltAndWhenItChanges)
{
    ContentViewRig rig("const var K = Content.addKnob(\"K\", 0, 0);\nconst var L = Content.addKnob(\"L\", 150, 0);");
    auto* k = dynamic_cast<MvSlider*>(rig.widget("K"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getModulationMenuData(), nullptr);

    ModulationPopupData::Ptr first = new ModulationPopupData();
    first->targetId = "Cutoff";
    rig.component("K")->setModulationPopupData(first);
    EXPECT_TRUE(rig.waitFor([&] { return k->getModulationMenuData() == first.get(); }));
    EXPECT_EQ(dynamic_cast<MvSlider*>(rig.widget("L"))->getModulationMenuData(), nullptr);

    ModulationPopupData::Ptr second = new ModulationPopupData();
    rig.component("K")->setModulationPopupData(second);
    EXPECT_TRUE(rig.waitFor([&] { return k->getModulationMenuData() == second.get(); }));

    rig.component("K")->setModulationPopupData(nullptr);
    EXPECT_TRUE(rig.waitFor([&] { return k->getModulationMenuData() == nullptr; }));

    // A widget built later (after a rebuild of the view) starts with the component's data.
    rig.component("K")->setModulationPopupData(first);
    rig.view.reset();
    rig.view = std::make_unique<ScriptContentComponent>(rig.scripts.processor);
    rig.tile->addAndMakeVisible(*rig.view);
    rig.view->setBounds(0, 0, ContentViewRig::windowWidth, ContentViewRig::windowHeight);
    auto* rebuilt = dynamic_cast<MvSlider*>(rig.widget("K"));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getModulationMenuData(), first.get());
}
