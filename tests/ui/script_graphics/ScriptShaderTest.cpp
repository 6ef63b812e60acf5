/*
 * Follows shader code from file lookup through includes and preprocessor lines to the record that
 * applyShader leaves in a draw handler. ShaderRig exposes one graphics object and one shader to a
 * script engine, with an in-memory map standing for the embedded files. The tests render without
 * an OpenGL context, so they check source text, result strings and records, and expect a replayed
 * shader to draw nothing.
 */
#include <gtest/gtest.h>

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/interpreter/data/RootData.h"
#include "ui/DrawActionTestHelpers.h"

#include <map>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::GraphicsObject;
using mivo::ScriptingObjects::ScriptShader;

namespace
{
/** An owner whose embedded scripts are the given files. */
struct ShaderFiles : ScriptEngineOwner
{
    juce::String getEmbeddedScriptContent(const juce::String& name) const override
    {
        // Keys carry the .glsl extension, and an unknown name gives an empty string.
        const auto it = files.find(name);
        return it != files.end() ? it->second : juce::String();
    }

    std::map<juce::String, juce::String> files;
};

/** `g` and `shader` in one engine. */
struct ShaderRig
{
    ShaderRig()
    {
        g = new GraphicsObject(nullptr, nullptr);
        shader = new ScriptShader(&files);
        engine.registerApiClass(g.get());
        engine.registerApiClass(shader.get());
        engine.setRootProperty("g", juce::var(g.get()));
        engine.setRootProperty("shader", juce::var(shader.get()));
    }

    juce::var eval(const juce::String& code)
    {
        juce::var result;
        // The code becomes the right-hand side of an assignment, so it has to be a single
        // expression. Its value is then read back from the root property "result".
        EXPECT_TRUE(engine.execute("var result = " + code + ";", true, "onInit").wasOk()) << code;
        return engine.getRootObject()->getProperty("result");
    }

    // Declared before the shader, which holds a pointer to it, so the files outlive the rig's own
    // reference to the shader.
    ShaderFiles files;
    GraphicsObject::Ptr g;
    ScriptShader::Ptr shader;
    MivoJavascriptEngine engine;
};

const juce::String redShader = "void main()\n{\n    fragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}";
} // namespace

TEST(ScriptShader, ANewShaderIsUncompiledWithoutStatistics)
{
    ShaderRig rig;
    EXPECT_EQ(rig.shader->getCompileResult(), "uncompiled");
    // No replay has gathered statistics yet, so the script sees undefined and not an object with
    // empty fields.
    EXPECT_TRUE(rig.eval("shader.getOpenGLStatistics()").isUndefined());
    // Scripts see the standard OpenGL enum values: 0x0302 is 770 and 0x0308 is 776.
    EXPECT_EQ((int) rig.eval("shader.GL_SRC_ALPHA"), 770);
    EXPECT_EQ((int) rig.eval("shader.GL_SRC_ALPHA_SATURATE"), 776);
}

TEST(ScriptShader, PreprocessorLinesComeBeforeThePrelude)
{
    ShaderRig rig;
    // The file has to be in the map before setFragmentShader is called, since that call leads to
    // the lookup.
    rig.files.files["wave.glsl"] = redShader;
    rig.eval("shader.setFragmentShader(\"wave\")");
    EXPECT_TRUE(rig.shader->isDirty());
    EXPECT_EQ(rig.shader->getCompiledCode(), ScriptShader::getPrelude() + redShader);
    EXPECT_TRUE(ScriptShader::getPrelude().startsWith("uniform float uScale;uniform float iTime;uniform vec2 iMouse;"));

    rig.eval("shader.setPreprocessor(\"NUM\", 4)");
    // The define goes in front of the prelude too, not just in front of the shader's own code.
    EXPECT_EQ(rig.shader->getCompiledCode(), "#define NUM 4\n" + ScriptShader::getPrelude() + redShader);

    // An empty name removes the definitions set so far, which brings back the earlier text
    // exactly.
    rig.eval("shader.setPreprocessor(\"\", 0)");
    EXPECT_EQ(rig.shader->getCompiledCode(), ScriptShader::getPrelude() + redShader);
}

TEST(ScriptShader, FileNamesWithAndWithoutExtensionReadTheSameFile)
{
    ShaderRig rig;
    rig.files.files["wave.glsl"] = redShader;
    rig.shader->setFragmentShader("wave.glsl");
    const auto withExtension = rig.shader->getRawCode();
    rig.shader->setFragmentShader("wave");
    EXPECT_EQ(rig.shader->getRawCode(), withExtension);
    EXPECT_EQ(withExtension, redShader);
}

TEST(ScriptShader, IncludesAreReplacedByTheLinesOfTheirFile)
{
    ShaderRig rig;
    rig.files.files["colour.glsl"] = "vec4 red() { return vec4(1.0, 0.0, 0.0, 1.0); }";
    rig.files.files["main.glsl"] = "#include \"colour.glsl\"\nvoid main() { fragColor = red(); }";
    rig.shader->setFragmentShader("main");
    // Only the include line is swapped for the file's text; the line break after it stays, so main
    // still starts on its own line.
    EXPECT_EQ(rig.shader->getRawCode(), "vec4 red() { return vec4(1.0, 0.0, 0.0, 1.0); }\nvoid main() { fragColor = red(); }");
}

TEST(ScriptShader, AnIncludeCycleStopsWithAResultNamingTheFileAndDrawsNothing)
{
    struct Case
    {
        std::map<juce::String, juce::String> files;
        juce::String result;
    };

    // The second case runs self, a, b and back to a. The result names the file that is entered
    // twice, a.glsl, and not the starting file. It also shows the full name although the first
    // include wrote just "a".
    const Case cases[] = {
        { { { "self.glsl", "#include \"self.glsl\"\nvoid main() {}" } }, "#include cycle: self.glsl" },
        { { { "self.glsl", "#include \"a\"" }, { "a.glsl", "#include \"b.glsl\"" }, { "b.glsl", "#include \"a.glsl\"" } },
          "#include cycle: a.glsl" },
    };

    for (const auto& c : cases)
    {
        ShaderRig rig;
        rig.files.files = c.files;
        rig.shader->setFragmentShader("self");
        EXPECT_EQ(rig.shader->getCompileResult(), c.result);
        EXPECT_EQ(rig.shader->getProgram(), nullptr);

        // The call still returns true, because it tests for a shader object and not for code that
        // works; the failure shows only as an empty render.
        EXPECT_TRUE((bool) rig.eval("g.applyShader(shader, [0, 0, 20, 20])"));
        rig.g->getDrawHandler().flush();
        EXPECT_TRUE(sameImages(renderHandler(rig.g->getDrawHandler(), 20, 20), juce::Image(juce::Image::ARGB, 20, 20, true)));
    }
}

TEST(ScriptShader, Base64RoundTripsTheRawCode)
{
    ShaderRig rig;
    rig.shader->compileRawCode(redShader);
    const auto text = rig.eval("shader.toBase64()").toString();

    // No owner is needed here: the encoded text holds the raw code itself, so no file is looked
    // up.
    ScriptShader::Ptr other = new ScriptShader(nullptr);
    other->fromBase64(text);
    EXPECT_EQ(other->getRawCode(), redShader);

    // Text that is no base-64 zstd frame changes nothing.
    other->fromBase64("nonsense");
    EXPECT_EQ(other->getRawCode(), redShader);
}

TEST(ScriptShader, ApplyShaderRecordsOnlyForAShaderObject)
{
    ShaderRig rig;
    EXPECT_FALSE((bool) rig.eval("g.applyShader(5, [0, 0, 10, 10])"));
    // Each of the four numbers is rounded by itself: 0.5 becomes 0, 1.5 becomes 2, 10.5 becomes 10
    // and 10 stays.
    EXPECT_TRUE((bool) rig.eval("g.applyShader(shader, [0.5, 1.5, 10.5, 10])"));
    rig.g->getDrawHandler().flush();

    DrawActions::Handler::Iterator it(&rig.g->getDrawHandler());
    auto* a = dynamic_cast<ScriptedDrawActions::addShader*>(it.getNextAction());
    ASSERT_NE(a, nullptr);
    // Nearest integers, ties to even.
    EXPECT_EQ(a->area, juce::Rectangle<int>(0, 2, 10, 10));
    // A single record in the list also proves that the refused call with 5 left nothing behind.
    EXPECT_EQ(it.getNextAction(), nullptr);
}

TEST(ScriptShader, WithoutOpenGLTheReplayDrawsNothingAndReportsInactiveStatistics)
{
    ShaderRig rig;
    rig.shader->compileRawCode(redShader);
    // Both calls record into the same handler and are flushed together, so the black fill lies
    // beneath the shader and would be hidden if the shader drew.
    rig.eval("g.fillAll(0xFF000000)");
    rig.eval("g.applyShader(shader, [0, 0, 20, 20])");
    rig.g->getDrawHandler().flush();

    const auto image = renderHandler(rig.g->getDrawHandler(), 20, 20);
    EXPECT_EQ(pixelAt(image, 10, 10), (Rgba { 0, 0, 0, 255 }));
    EXPECT_EQ(rig.shader->getCompileResult(), "uncompiled");

    // After a replay the statistics are an object even without a context, with placeholder texts
    // and zero version numbers, unlike the undefined value of a new shader.
    const auto stats = rig.eval("shader.getOpenGLStatistics()");
    EXPECT_EQ(stats["VersionString"].toString(), "0.0");
    EXPECT_EQ((int) stats["Major"], 0);
    EXPECT_EQ((int) stats["Minor"], 0);
    EXPECT_EQ(stats["Vendor"].toString(), "Inactive");
    EXPECT_EQ(stats["Renderer"].toString(), "Inactive");
    EXPECT_EQ(stats["GLSL Version"].toString(), "0.0.0");
}

TEST(ScriptShader, ADeletedShaderLeavesItsRecordsDrawingNothing)
{
    ShaderRig rig;
    // This shader is kept out of the engine on purpose: a root property would hold a reference and
    // keep it alive after the pointer is cleared.
    ScriptShader::Ptr unregistered = new ScriptShader(nullptr);
    unregistered->compileRawCode(redShader);
    EXPECT_TRUE(rig.g->applyShader(juce::var(unregistered.get()), juce::var(juce::Array<juce::var> { 0, 0, 20, 20 })));
    rig.g->getDrawHandler().flush();
    // Drops the last reference. The record must therefore refer to the shader weakly, and the
    // replay has to cope with a null pointer.
    unregistered = nullptr;

    DrawActions::Handler::Iterator it(&rig.g->getDrawHandler());
    auto* a = dynamic_cast<ScriptedDrawActions::addShader*>(it.getNextAction());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shader.get(), nullptr);
    EXPECT_TRUE(sameImages(renderHandler(rig.g->getDrawHandler(), 20, 20), juce::Image(juce::Image::ARGB, 20, 20, true)));
}

TEST(ScriptShader, AScreenshotWaitWithoutTheCachedBufferReturnsAtOnce)
{
    ShaderRig rig;
    rig.shader->compileRawCode(redShader);
    rig.shader->prepareScreenshot();
    // Without the cached buffer no screenshot becomes pending, so the wait below has nothing to
    // wait for and returns 0.
    EXPECT_FALSE(rig.shader->screenshotPending.load());
    EXPECT_EQ(rig.shader->waitForScreenshot(), 0);
}
