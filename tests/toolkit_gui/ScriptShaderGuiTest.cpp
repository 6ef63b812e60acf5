/*
 * Runs fragment shaders through recorded draw actions on a real OpenGL context and checks the
 * pixels, the GL state and the compile results they leave. A ShaderRecording records and publishes
 * the action on the test thread; GLJobWindow then runs a job on its render thread that replays the
 * list into a frame buffer and copies the result to an image. The test waits in run before it
 * reads that image or anything the job captured, and that order is what keeps the two threads
 * apart.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "ui/DrawActionTestHelpers.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::GraphicsObject;
using mivo::ScriptingObjects::ScriptShader;

namespace
{
/** A window with an OpenGL context that runs one job inside its render call, with a frame
    buffer of the given size as the target of a JUCE OpenGL graphics context. */
struct GLJobWindow : juce::Component, juce::OpenGLRenderer
{
    using Job = std::function<void(juce::OpenGLContext&, juce::Graphics&)>;

    // The renderer and both switches are set before attachTo, which starts the rendering. With
    // component painting and continuous repainting off, a job normally gets its frame from the
    // triggerRepaint in run.
    GLJobWindow()
    {
        setSize(64, 64);
        context.setRenderer(this);
        context.setComponentPaintingEnabled(false);
        context.setContinuousRepainting(false);
        addToDesktop(0);
        setVisible(true);
        context.attachTo(*this);
    }

    // Detaching here stops the rendering before the job, the lock and the image are destroyed;
    // they are declared after the context and so would go before it, while a frame could still be
    // using them.
    ~GLJobWindow() override { context.detach(); }

    /** False when no OpenGL render happened in time (no display or no driver). */
    bool run(int w, int h, Job j)
    {
        {
            // The render thread may run a frame of its own at any time: it reads the job under the lock.
            const juce::ScopedLock sl(jobLock);
            width = w;
            height = h;
            job = std::move(j);
            finished = false;
        }

        // Triggered after the lock is released, so the frame it asks for can take the lock at
        // once.
        context.triggerRepaint();
        return pumpUntil([this] { return finished.load(); }, 10000);
    }

    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}

    void renderOpenGL() override
    {
        // Held for the whole frame, so a new job can't replace the one that is running, and the
        // size always belongs to the job it came with.
        const juce::ScopedLock sl(jobLock);

        // Frames that the context starts by itself find no pending job and leave the last target
        // untouched.
        if (! job || finished)
            return;

        juce::OpenGLFrameBuffer frameBuffer;

        if (frameBuffer.initialise(context, width, height))
        {
            // The clear leaves transparent black, which is why the tests can take an alpha of 0 as
            // proof that a pixel was not drawn.
            frameBuffer.makeCurrentAndClear();

            {
                // The inner scope ends the graphics context before the pixels are read: its
                // destructor flushes drawing that JUCE has batched but not yet sent to OpenGL.
                auto glContext = juce::createOpenGLGraphicsContext(context, frameBuffer);
                juce::Graphics g(*glContext);
                job(context, g);
            }

            frameBuffer.makeCurrentRenderingTarget();
            juce::Image bottomUp(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            {
                juce::Image::BitmapData data(bottomUp, juce::Image::BitmapData::writeOnly);
                // The cast fits because a software ARGB image stores four-byte PixelARGB values,
                // and rows of whole four-byte pixels need no padding.
                frameBuffer.readPixels(reinterpret_cast<juce::PixelARGB*>(data.data), { 0, 0, width, height });
            }
            frameBuffer.releaseAsRenderingTarget();

            // OpenGL rows run bottom-up: the target is the frame buffer as the context drew it.
            target = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            juce::Graphics flipped(target);
            // The flip maps y to height - y, so in a target 32 rows high the first row read, the
            // bottom one, lands in row 31.
            flipped.drawImageTransformed(bottomUp, juce::AffineTransform::verticalFlip((float) height));
        }

        job = nullptr;
        // Set last, because the test reads target without the lock as soon as it sees this flag.
        finished = true;
    }

    juce::OpenGLContext context;
    juce::CriticalSection jobLock;
    Job job;
    int width = 0, height = 0;
    std::atomic<bool> finished { false };
    juce::Image target;
};

/** The handler's published list performed on g, with the frame buffer as the top level. */
void replay(DrawActions::Handler& handler, juce::Graphics& g, int w, int h)
{
    handler.setRenderBounds({ 0, 0, w, h }, { 0, 0, w, h }, 1.0f);
    DrawActions::Handler::Iterator it(&handler);

    // Actions are performed in the order the iterator hands them out, and nullptr ends the list.
    // The handler must have been flushed before, as ShaderRecording does, or there is no published
    // list to walk.
    while (auto* a = it.getNextAction())
        a->perform(g);
}

const juce::String glRedShader = "void main()\n{\n    fragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}";

/** A graphics object that recorded one shader over the area. */
struct ShaderRecording
{
    // setUp runs before the shader is applied, so its settings are in place when the action is
    // recorded. No OpenGL context is current on this thread; the GLSL reaches the driver when the
    // action is performed in a render call. The area is given as x, y, width and height.
    ShaderRecording(const juce::String& code, juce::Array<juce::var> area, std::function<void(ScriptShader&)> setUp = {})
    {
        shader->compileRawCode(code);

        if (setUp)
            setUp(*shader);

        g->applyShader(juce::var(shader.get()), juce::var(area));
        g->getDrawHandler().flush();
    }

    GraphicsObject::Ptr g = new GraphicsObject(nullptr, nullptr);
    ScriptShader::Ptr shader = new ScriptShader(nullptr);
};

// Compares exactly, alpha included, so it suits flat colours without antialiased edges. An empty
// area returns true, so callers have to pass one that has pixels.
bool allPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) != c)
                return false;

    return true;
}

// Red where fragCoord lies in the upper half of the area, blue below: fragCoord counts rows
// from the bottom of the area, as OpenGL does.
const juce::String glUpperHalfShader = "void main()\n{\n"
                                       "    fragColor = fragCoord.y > iResolution.y * 0.5 ? vec4(1.0, 0.0, 0.0, 1.0)\n"
                                       "                                                 : vec4(0.0, 0.0, 1.0, 1.0);\n}";

// The calls come while a recording is replayed on the render thread; the tests read results after
// run has returned. An empty string stands for a successful compile.
struct CompileLog : ScriptShader::CompileListener
{
    void shaderCompiled(ScriptShader&, const juce::String& result) override { results.add(result); }
    juce::StringArray results;
};
} // namespace

TEST(ScriptShaderGui, ARedFragmentShaderFillsItsAreaAndReportsStatistics)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;
    ShaderRecording r(glRedShader, { 8, 8, 16, 16 });
    auto& g = r.g;
    auto& shader = r.shader;

    if (! window.run(32, 32, [&](juce::OpenGLContext&, juce::Graphics& gc) { replay(g->getDrawHandler(), gc, 32, 32); }))
        FAIL() << "no OpenGL render under this display";

    EXPECT_EQ(shader->getCompileResult(), juce::String());
    EXPECT_FALSE(shader->isDirty());
    EXPECT_TRUE(allPixels(window.target, { 8, 8, 16, 16 }, juce::Colours::red));
    // The area covers columns and rows 8 to 23, so 7 is the last column before it and 24 the first
    // one after it. Alpha 0 there shows that the shader did not spill over its sides.
    EXPECT_EQ(window.target.getPixelAt(7, 8).getAlpha(), 0);
    EXPECT_EQ(window.target.getPixelAt(24, 23).getAlpha(), 0);

    const auto stats = shader->getOpenGLStatistics();
    ASSERT_NE(stats.getDynamicObject(), nullptr);
    // The exact count makes the test fail on an added key too, which the loop over the names would
    // not notice.
    EXPECT_EQ(stats.getDynamicObject()->getProperties().size(), 6);

    for (auto* key : { "VersionString", "Major", "Minor", "Vendor", "Renderer", "GLSL Version" })
        EXPECT_TRUE(stats.hasProperty(key)) << key;

    EXPECT_GE((int) stats["Major"], 2);
    EXPECT_NE(stats["Vendor"].toString(), "Inactive");
}

TEST(ScriptShaderGui, AGlslErrorIsTheCompileResultAndDrawsNothing)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;
    ShaderRecording r("void main() { this is no glsl; }", { 0, 0, 16, 16 });
    auto& g = r.g;
    auto& shader = r.shader;

    if (! window.run(16, 16, [&](juce::OpenGLContext&, juce::Graphics& gc) { replay(g->getDrawHandler(), gc, 16, 16); }))
        FAIL() << "no OpenGL render under this display";

    EXPECT_TRUE(shader->getCompileResult().isNotEmpty());
    // An empty result would mean success and this word would mean that no compile was tried, so
    // what remains is the error text.
    EXPECT_NE(shader->getCompileResult(), "uncompiled");
    EXPECT_TRUE(allPixels(window.target, { 0, 0, 16, 16 }, juce::Colour(0x00000000)));
}

TEST(ScriptShaderGui, TheReadBackKeepsRowsWhateverThePackAlignment)
{
    using namespace juce::gl;
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;
    // Five pixels of four bytes: rows of 20 bytes, which a pack alignment of 8 would pad to 24.
    ShaderRecording r(glRedShader, { 2, 1, 5, 3 }, [](ScriptShader& s) { s.setEnableCachedBuffer(true); });
    auto& g = r.g;

    GLint alignmentAfter = 0;
    const bool rendered = window.run(16, 16, [&](juce::OpenGLContext&, juce::Graphics& gc) {
        // Set inside the job because pack alignment is state of the current context, and the
        // replay is what reads the pixels back. The value is queried straight after the replay,
        // before it returns to 4, OpenGL's default, for the window's own read-back.
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        replay(g->getDrawHandler(), gc, 16, 16);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignmentAfter);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    });

    if (! rendered)
        FAIL() << "no OpenGL render under this display";

    EXPECT_EQ(alignmentAfter, 8);

    // The list is still published after the render, so a new iterator reaches the same action
    // object, now with the frame it cached.
    DrawActions::Handler::Iterator it(&g->getDrawHandler());
    auto* a = dynamic_cast<ScriptedDrawActions::addShader*>(it.getNextAction());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->cachedFrame.getBounds(), juce::Rectangle<int>(0, 0, 5, 3));
    // If padded rows were taken as tight ones, the second row would be looked for at byte 20 but
    // start at byte 24, and the colours would be shifted by one pixel per row.
    EXPECT_TRUE(allPixels(a->cachedFrame, { 0, 0, 5, 3 }, juce::Colours::red));
}

TEST(ScriptShaderGui, BlendingIsOffAgainAfterAShaderThatEnabledIt)
{
    using namespace juce::gl;
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;
    ShaderRecording r(glRedShader, { 0, 0, 8, 8 }, [](ScriptShader& s) { s.setBlendFunc(true, GL_ONE, GL_ONE); });
    auto& g = r.g;
    auto& shader = r.shader;

    // Starts as the opposite of the expected value, so the check can't pass without the query
    // having run.
    GLboolean blendAfter = GL_TRUE;
    GLint sourceAfter = 0, destinationAfter = 0;
    const bool rendered = window.run(8, 8, [&](juce::OpenGLContext&, juce::Graphics& gc) {
        glDisable(GL_BLEND);
        // This pair differs both from the shader's GL_ONE, GL_ONE and from OpenGL's default of
        // GL_ONE, GL_ZERO. A replay that left its own functions behind or reset them to the
        // defaults would be caught, where the default pair would hide the second case.
        glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
        replay(g->getDrawHandler(), gc, 8, 8);
        blendAfter = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC, &sourceAfter);
        glGetIntegerv(GL_BLEND_DST, &destinationAfter);
    });

    if (! rendered)
        FAIL() << "no OpenGL render under this display";

    EXPECT_EQ(shader->getCompileResult(), juce::String());
    EXPECT_EQ(blendAfter, GL_FALSE);
    EXPECT_EQ(sourceAfter, (GLint) GL_SRC_ALPHA);
    EXPECT_EQ(destinationAfter, (GLint) GL_ZERO);
}

// A panel away from the top-left corner of its window, at physical scales 1 and 2: the shader's
// coordinates and the read-back must both find the panel's area in the window's frame buffer.
TEST(ScriptShaderGui, AnUpperHalfShaderFillsTheUpperHalfOfAnOffsetPanel)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;

    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE(scale);
        const juce::Rectangle<int> area(2, 4, 12, 8);
        ShaderRecording r(glUpperHalfShader, { area.getX(), area.getY(), area.getWidth(), area.getHeight() },
                          [](ScriptShader& s) { s.setEnableCachedBuffer(true); });

        // Neither component is put on the desktop: they supply the geometry from which the render
        // target works out where the panel lies in its top level.
        juce::Component topLevel, panel;
        topLevel.setSize(32, 24);
        panel.setBounds(5, 3, 20, 16);
        topLevel.addAndMakeVisible(panel);

        const bool rendered = window.run(32 * scale, 24 * scale, [&](juce::OpenGLContext&, juce::Graphics& gc) {
            // The scale goes in before the origin so that the panel's position is scaled as well:
            // at scale 2 the offset 5, 3 becomes 10, 6 in the frame buffer.
            gc.addTransform(juce::AffineTransform::scale((float) scale));
            gc.setOrigin(panel.getPosition());
            DrawActions::Handler::Iterator(&r.g->getDrawHandler()).render(gc, DrawActions::ComponentRenderTarget(panel));
        });

        if (! rendered)
            FAIL() << "no OpenGL render under this display";

        ASSERT_EQ(r.shader->getCompileResult(), juce::String());
        // The area 2, 4, 12, 8 moved by the panel's 5, 3 is 7, 7, 12, 8 in the window; at scale 2
        // that is 14, 14, 24, 16. The upper half is then 14, 14, 24, 8 and the lower half 14, 22,
        // 24, 8.
        const auto inWindow = (area + panel.getPosition()) * scale;
        const auto upper = inWindow.withHeight(inWindow.getHeight() / 2);
        const auto lower = inWindow.withTrimmedTop(inWindow.getHeight() / 2);
        EXPECT_TRUE(allPixels(window.target, upper, juce::Colours::red));
        EXPECT_TRUE(allPixels(window.target, lower, juce::Colours::blue));
        // One pixel each just left of, below and right of the area, to catch a shader drawn at the
        // wrong offset or size.
        EXPECT_EQ(window.target.getPixelAt(inWindow.getX() - 1, inWindow.getY()).getAlpha(), 0);
        EXPECT_EQ(window.target.getPixelAt(inWindow.getX(), inWindow.getBottom()).getAlpha(), 0);
        EXPECT_EQ(window.target.getPixelAt(inWindow.getRight(), inWindow.getBottom() - 1).getAlpha(), 0);

        // The cached frame holds exactly the area, top row first.
        DrawActions::Handler::Iterator it(&r.g->getDrawHandler());
        auto* a = dynamic_cast<ScriptedDrawActions::addShader*>(it.getNextAction());
        ASSERT_NE(a, nullptr);
        // The cache is in physical pixels: 12 by 8 at scale 1 and 24 by 16 at scale 2. The halves
        // checked next are moved to its origin, so the lower one starts at row 8 at scale 2.
        ASSERT_EQ(a->cachedFrame.getBounds(), inWindow.withZeroOrigin());
        EXPECT_TRUE(allPixels(a->cachedFrame, upper.withPosition(0, 0), juce::Colours::red));
        EXPECT_TRUE(allPixels(a->cachedFrame, lower - inWindow.getPosition(), juce::Colours::blue));
    }
}

TEST(ScriptShaderGui, CompileListenersHearEachCompileOnce)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;
    ShaderRecording r(glRedShader, { 0, 0, 8, 8 });
    CompileLog log;
    r.shader->addCompileListener(&log);

    const auto render = [&] {
        return window.run(8, 8, [&](juce::OpenGLContext&, juce::Graphics& gc) { replay(r.g->getDrawHandler(), gc, 8, 8); });
    };

    // The second render replays the same code, which must not bring a second call to the listener.
    if (! render() || ! render())
        FAIL() << "no OpenGL render under this display";

    // This array holds one empty string and is not an empty list: one compile was reported and it
    // succeeded.
    EXPECT_EQ(log.results, juce::StringArray(juce::String()));

    // The recorded action refers to this shader object, so new code takes effect at the next
    // replay without recording again.
    r.shader->compileRawCode("void main() { not glsl }");
    ASSERT_TRUE(render());
    ASSERT_TRUE(render());
    ASSERT_EQ(log.results.size(), 2);
    EXPECT_TRUE(log.results[1].isNotEmpty());
    EXPECT_EQ(log.results[1], r.shader->getCompileResult());

    // The log is destroyed before the recording that owns the shader, so it has to be taken off
    // the shader first. The compile that follows shows that a removed listener hears nothing: the
    // count stays at 2.
    r.shader->removeCompileListener(&log);
    r.shader->compileRawCode(glRedShader);
    ASSERT_TRUE(render());
    EXPECT_EQ(log.results.size(), 2);
}

TEST(ScriptShaderGui, UniformDataReachesTheProgramByKind)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;
    const juce::String code = "uniform vec4 colour;\nuniform float level;\nuniform int on;\n"
                              "void main()\n{\n    fragColor = on == 1 ? colour * level : vec4(0.0, 0.0, 1.0, 1.0);\n}";

    struct Case
    {
        const char* name;
        juce::var colour;
        juce::var level;
        juce::var on;
        juce::Colour expected;
    };

    // The type inside the var decides how a value is sent: 1.0 goes as a float and 1 as an int. In
    // the first case the colour 0, 1, 0, 1 times level 1.0 gives opaque green, which JUCE calls
    // lime. In the last two cases on is still 1, so the product is taken, and one factor left at
    // zero makes the pixel fully transparent.
    const Case cases[] = {
        { "vec4, float and int", juce::Array<juce::var> { 0, 1, 0, 1 }, 1.0, 1, juce::Colours::lime },
        { "an int switches the other branch", juce::Array<juce::var> { 0, 1, 0, 1 }, 1.0, 0, juce::Colours::blue },
        // Five numbers are no vector: colour stays unset, which GLSL starts at zero.
        { "an array of five numbers is not sent", juce::Array<juce::var> { 0, 1, 0, 1, 1 }, 1.0, 1, juce::Colour(0x00000000) },
        // A boolean is no number kind a uniform takes: level stays zero.
        { "a boolean is not sent", juce::Array<juce::var> { 0, 1, 0, 1 }, true, 1, juce::Colour(0x00000000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);

        // JUCE keeps one program per code text in the context, uniforms included: each case
        // gets a program of its own.
        ShaderRecording r(code + "\n// " + c.name, { 0, 0, 8, 8 }, [&c](ScriptShader& s) {
            s.setUniformData("colour", c.colour);
            s.setUniformData("level", c.level);
            s.setUniformData("on", c.on);
        });

        if (! window.run(8, 8, [&](juce::OpenGLContext&, juce::Graphics& gc) { replay(r.g->getDrawHandler(), gc, 8, 8); }))
            FAIL() << "no OpenGL render under this display";

        ASSERT_EQ(r.shader->getCompileResult(), juce::String());
        // One pixel is enough, because the shader gives the same colour over the whole area.
        EXPECT_EQ(window.target.getPixelAt(4, 4), c.expected) << window.target.getPixelAt(4, 4).toString();
    }
}

TEST(ScriptShaderGui, WithoutItsBlendFunctionTheBlendStateStaysAsItWas)
{
    using namespace juce::gl;
    MIVO_SKIP_WITHOUT_DISPLAY();
    GLJobWindow window;
    ShaderRecording r(glRedShader, { 0, 0, 8, 8 });

    GLboolean blendAfter = GL_FALSE;
    GLint sourceAfter = 0, destinationAfter = 0;
    const bool rendered = window.run(8, 8, [&](juce::OpenGLContext&, juce::Graphics& gc) {
        // This first replay gets the compile done before the blend state is set, so the second
        // one, whose effect is measured, runs with a program that is already there.
        replay(r.g->getDrawHandler(), gc, 8, 8);
        glEnable(GL_BLEND);
        // Neither factor is an OpenGL default, so a replay that reset the functions instead of
        // leaving them alone would show up in the checks.
        glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        replay(r.g->getDrawHandler(), gc, 8, 8);
        blendAfter = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC, &sourceAfter);
        glGetIntegerv(GL_BLEND_DST, &destinationAfter);
    });

    if (! rendered)
        FAIL() << "no OpenGL render under this display";

    EXPECT_EQ(blendAfter, GL_TRUE);
    EXPECT_EQ(sourceAfter, (GLint) GL_DST_COLOR);
    EXPECT_EQ(destinationAfter, (GLint) GL_ONE_MINUS_SRC_ALPHA);
}
