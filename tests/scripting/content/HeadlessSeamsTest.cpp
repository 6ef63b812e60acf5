/*
 * Checks that scripted content still compiles and answers when no graphical interface has
 * registered its services. Each test empties the registrations it concerns with a scoped guard,
 * compiles a small script in a TestInterface and compares what comes back with fixed resting
 * values. The registrations are state shared beyond the test, so the guard puts the saved ones
 * back on leaving. Guards stand before the controller and the interface, so both are built and
 * destroyed while nothing is registered.
 */
#include "scripting/content/ContentTestHarness.h"

#include "common/TestHelpers.h"
#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptViewport.h"
#include "scripting/content/ContentServices.h"
#include "scripting/graphics/CompressedText.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptShader.h"

#include <atomic>

using namespace mivo;
using namespace mivo::test;
using ScriptingApi::Content;
using ScriptingApi::ContentServices;

namespace
{
/** Takes away what the interface registered for the scope: the engine runs as it would alone. */
template <typename T>
struct ScopedUnregistered
{
    // The copy is taken in the initialiser list, before the body overwrites the registration;
    // clearing first would save an empty value and lose the real one for later tests.
    explicit ScopedUnregistered(T& registeredToUse) : registered(registeredToUse), saved(registeredToUse)
    {
        registered = T();
    }

    ~ScopedUnregistered() { registered = saved; }

    // Held by reference, so the registration must outlive the guard; the tests pass what the
    // static getters return.
    T& registered;
    const T saved;
};

// Its own call goes to the end of the message queue, so once that has run, the calls posted
// earlier have run too. On a failure the ASSERT leaves just this helper, and the calling test goes
// on.
void pumpPostedCalls()
{
    std::atomic<bool> after { false };
    juce::MessageManager::callAsync([&after] { after = true; });
    ASSERT_TRUE(pumpUntil([&after] { return after.load(); }));
}
} // namespace

TEST(HeadlessSeams, WithoutTheInterfaceTheDesktopGivesItsRestingAnswers)
{
    const ScopedUnregistered<ContentServices::DesktopQueries> unset(ContentServices::getDesktopQueries());
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("Content.makeFrontInterface(600, 400);").wasOk());

    EXPECT_EQ((int) ui.run("Content.isMouseDown()"), 0);
    EXPECT_FALSE((bool) ui.run("Content.isCtrlDown()"));
    EXPECT_EQ(ui.run("Content.getComponentUnderMouse()").toString(), "");
    EXPECT_EQ(ui.run("Content.getCurrentTooltip()").toString(), "");

    // Both values of the flag must give four zeros, an empty rectangle, rather than an undefined
    // value or a shorter array.
    for (const char* call : { "Content.getScreenBounds(true)", "Content.getScreenBounds(false)" })
        EXPECT_EQ(ui.run(call), juce::var(juce::Array<juce::var> { 0, 0, 0, 0 })) << call;
}

TEST(HeadlessSeams, WithoutTheInterfaceDrawingObjectsKeepTheirStateAndDrawNothing)
{
    using namespace ScriptingObjects;
    const ScopedUnregistered<SVGObject::DrawingCreator> noSvg(SVGObject::getDrawingCreator());
    const ScopedUnregistered<DrawActions::MarkdownAction::LayoutCreator> noLayout(
        DrawActions::MarkdownAction::getLayoutCreator());
    const ScopedUnregistered<ScriptShader::OpenGLBackend> noOpenGL(ScriptShader::getOpenGLBackend());

    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("Content.makeFrontInterface(600, 400);\n"
                           "var md = Content.createMarkdownRenderer();\n"
                           "md.setText(\"# Title\");\n"
                           "var shader = Content.createShader(\"\");\n"
                           "shader.fromBase64(\"" + CompressedText::encode("void main() {}") + "\");\n")
                    .wasOk());

    // A document that draws once the interface is there.
    const auto data = CompressedText::encode(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\"/></svg>");
    auto* svg = SVGObject::fromVar(ui.run("Content.createSVG(\"" + data + "\")"));
    ASSERT_NE(svg, nullptr);
    // Looking before the queue has run would pass even if a drawing were still on its way.
    pumpPostedCalls();
    EXPECT_FALSE(svg->hasDrawing());

    // The text is parsed and kept, but nothing measures it.
    auto* md = MarkdownObject::fromVar(ui.global("md"));
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->getAction()->getParser().getCurrentText(), "# Title");
    // The height for a 200 wide area comes back as 0, since there is no layout to measure the text
    // with.
    EXPECT_EQ((double) ui.run("md.setTextBounds([0, 0, 200, 100])"), 0.0);
    EXPECT_TRUE(ui.run("md.getStyleData()").isObject());

    // The code is kept for an interface to compile; there is no program and nothing draws.
    auto* shader = ScriptShader::fromVar(ui.global("shader"));
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->getRawCode().contains("void main() {}"));
    EXPECT_EQ(shader->getProgram(), nullptr);

    // An image in memory gives the shader a Graphics to be called with, so no window is needed.
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g(image);
        shader->compileIfDirty(g);
    }
    // The statistics remain an object with a Vendor entry even without a backend, so looking up
    // the name still works.
    EXPECT_EQ(shader->getOpenGLStatistics()["Vendor"].toString(), "Inactive");
    // The code was handed over and compileIfDirty was called, yet the result stays at its initial
    // text: no attempt counts as a failed compile.
    EXPECT_EQ(shader->getCompileResult(), "uncompiled");
}

TEST(HeadlessSeams, WithoutTheInterfaceWidgetsOfferNoTableTileTypesOrFileDrag)
{
    const ScopedUnregistered<ScriptTableModel::Creator> noTable(ScriptTableModel::getCreator());
    const ScopedUnregistered<Content::ScriptFloatingTile::ContentTypeLister> noTypes(
        Content::ScriptFloatingTile::getContentTypeLister());
    const ScopedUnregistered<Content::ScriptPanel::ExternalFileDragger> noDrag(
        Content::ScriptPanel::getExternalFileDragger());

    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const V = Content.addViewport(\"V\", 0, 0);\n"
                           "V.setTableMode({});\n"
                           "V.setTableRowData([{\"a\": 1}, {\"a\": 2}]);\n"
                           "const F = Content.addFloatingTile(\"F\", 0, 0);\n"
                           "const P = Content.addPanel(\"P\", 0, 0);\n")
                    .wasOk());

    EXPECT_EQ(ui.component<Content::ScriptedViewport>("V")->getTableModel(), nullptr);
    // Two rows were set, but asking for row 1 gives 0: with no table model to ask, the answer is a
    // fixed 0 and not the index passed in.
    EXPECT_EQ((int) ui.run("V.getOriginalRowIndex(1)"), 0);
    EXPECT_TRUE(ui.component("F")->getOptionsFor("ContentType").isEmpty());
    // False tells the script that no drag began.
    EXPECT_FALSE((bool) ui.run("P.startExternalFileDrag(\"/tmp/a.wav\", false, 0)"));
}
