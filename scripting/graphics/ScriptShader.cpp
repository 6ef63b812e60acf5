/*
 * Turns a script's GLSL into a program and replays it into a panel's area. Script calls gather
 * code from an embedded file or a base-64 text, and compileRawCode joins it with the definitions
 * and the prelude, asks the registered backend for a program and marks it dirty. The addShader
 * action later compiles that program at its first replay inside an OpenGL render, then fills the
 * area with it. Script calls that replace the code and the replay share renderLock, so a program
 * is not swapped while it draws. For screenshots the replay reads its pixels back into an image,
 * which a software render then draws instead of the program.
 */
#include "scripting/graphics/ScriptShader.h"

#include "scripting/graphics/CompressedText.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"


namespace mivo::ScriptingObjects
{
std::atomic<bool> ScriptShader::screenshotRenderingActive { false };

ScriptShader::OpenGLBackend& ScriptShader::getOpenGLBackend()
{
    // Returned by reference, so whoever registers the backend fills in this one instance. Its
    // functions start out empty, which is why callers test each one before calling it.
    static OpenGLBackend backend;
    return backend;
}

bool ScriptShader::isRenderingOpenGL()
{
    auto& rendering = getOpenGLBackend().isRendering;
    return rendering && rendering();
}

namespace
{
juce::String withGlslExtension(const juce::String& fileName)
{
    // The test is case-sensitive: "blur" becomes "blur.glsl" and "blur.glsl" stays. Parsing
    // compares names in this form, so both spellings count as the same file in the cycle check.
    return fileName.endsWith(".glsl") ? fileName : fileName + ".glsl";
}

juce::var shaderDone()
{
    return juce::var::undefined();
}

ScriptShader& shaderOf(ApiClass* a)
{
    // The cast is unchecked. It holds because these functions are registered only by
    // ScriptShader's own constructor.
    return *static_cast<ScriptShader*>(a);
}
} // namespace

//==============================================================================
ScriptShader::FileParser::FileParser(ScriptEngineOwner* owner, const juce::String& fileName)
{
    juce::StringArray stack;
    parse(owner, fileName, stack);
}

ScriptShader::FileParser::FileParser(ScriptEngineOwner* owner, const juce::String& fileName, juce::StringArray& stack)
{
    parse(owner, fileName, stack);
}

// Inlines includes depth first: each include line is replaced by the lines of a child parser that
// shares the stack. The stack holds just the files open on the current path, so two siblings may
// include the same file and each gets its text. With maxDepth 16, a file reached below 16 open
// files fails.
void ScriptShader::FileParser::parse(ScriptEngineOwner* owner, const juce::String& fileName, juce::StringArray& stack)
{
    const auto name = withGlslExtension(fileName);

    // A file that includes itself, directly or through others, would recurse until the stack ends.
    if (stack.contains(name) || stack.size() >= maxDepth)
    {
        result = juce::Result::fail("#include cycle: " + name);
        return;
    }

    // Without an owner the text is empty, which parses as a success with no code.
    const auto text = owner != nullptr ? owner->getEmbeddedScriptContent(name) : juce::String();

    if (! text.contains("#include"))
    {
        lines = juce::StringArray::fromLines(text);
        return;
    }

    stack.add(name);

    for (const auto& line : juce::StringArray::fromLines(text))
    {
        // An include must start its line; an indented one is copied through as ordinary text.
        if (! line.startsWith("#include"))
        {
            lines.add(line);
            continue;
        }

        // For example, #include "common" yields common, which the child parser looks up as
        // common.glsl.
        const auto included = line.fromFirstOccurrenceOf("#include", false, false).trim().unquoted();
        FileParser child(owner, included, stack);

        if (child.result.failed())
        {
            result = child.result;
            break;
        }

        lines.addArray(child.lines);
    }

    // Also reached after a failed child, so the shared stack is again what the caller passed in.
    stack.removeString(name);
}

//==============================================================================
ScriptShader::ScriptShader(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 11)
{
    // These are OpenGL's own enum values, so a script's choice can be stored as a plain int. The
    // default factors 770 and 771 are source alpha and one minus source alpha.
    addConstant("GL_ZERO", 0);
    addConstant("GL_ONE", 1);
    addConstant("GL_SRC_COLOR", 768);
    addConstant("GL_ONE_MINUS_SRC_COLOR", 769);
    addConstant("GL_DST_COLOR", 774);
    addConstant("GL_ONE_MINUS_DST_COLOR", 775);
    addConstant("GL_SRC_ALPHA", 770);
    addConstant("GL_ONE_MINUS_SRC_ALPHA", 771);
    addConstant("GL_DST_ALPHA", 772);
    addConstant("GL_ONE_MINUS_DST_ALPHA", 773);
    addConstant("GL_SRC_ALPHA_SATURATE", 776);

    using V = juce::var;
    addFunction1("setFragmentShader", [](ApiClass* a, V f) { shaderOf(a).setFragmentShader(f.toString()); return shaderDone(); });
    addFunction2("setUniformData", [](ApiClass* a, V id, V d) {
        const auto name = id.toString();
        // JUCE asserts when an Identifier is built from an empty string, so an empty name becomes
        // the null identifier.
        shaderOf(a).setUniformData(name.isEmpty() ? juce::Identifier() : juce::Identifier(name), d);
        return shaderDone();
    });
    addFunction3("setBlendFunc", [](ApiClass* a, V e, V s, V d) {
        shaderOf(a).setBlendFunc((bool) e, (int) s, (int) d);
        return shaderDone();
    });
    addFunction1("fromBase64", [](ApiClass* a, V b) { shaderOf(a).fromBase64(b.toString()); return shaderDone(); });
    addFunction0("toBase64", [](ApiClass* a) { return V(shaderOf(a).toBase64()); });
    addFunction0("getOpenGLStatistics", [](ApiClass* a) { return shaderOf(a).getOpenGLStatistics(); });
    addFunction1("setEnableCachedBuffer", [](ApiClass* a, V b) { shaderOf(a).setEnableCachedBuffer((bool) b); return shaderDone(); });
    addFunction2("setPreprocessor", [](ApiClass* a, V n, V v) { shaderOf(a).setPreprocessor(n.toString(), v); return shaderDone(); });
}

ScriptShader::~ScriptShader()
{
    // Weak references are cleared first, so a recorded draw action finds null rather than an
    // object whose program is going away.
    masterReference.clear();
    shader.reset();
}

juce::String ScriptShader::getPrelude()
{
    // The pieces join into one line up to the newline before the first #define, since a directive
    // needs its own line. _gl_fc flips y to count from the bottom: with pixelPos (100, 40), no
    // offset, uScale 2 and a resolution height of 200, p is (50, 20) and then (50, 180).
    return juce::String("uniform float uScale;")
           + "uniform float iTime;"
           + "uniform vec2 iMouse;"
           + "uniform vec2 uOffset;"
           + "uniform vec3 iResolution;"
           + "vec2 _gl_fc()"
           + "{"
           + "vec2 p = vec2(pixelPos.x + uOffset.x,"
           + "\tpixelPos.y + uOffset.y) / uScale;"
           + "p.y = iResolution.y - p.y;"
           + "return p;"
           + "}"
           + "\n#define fragCoord _gl_fc()\n"
           + "#define fragColor gl_FragColor\n";
}

void ScriptShader::setFragmentShader(const juce::String& shaderFile)
{
    FileParser parser(getScriptProcessor(), shaderFile);
    // Taken after parsing, so file lookup does not hold up a replay. compileRawCode locks again,
    // which works because juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl(renderLock);
    shaderName = shaderFile;

    if (parser.getResult().failed())
    {
        // Nothing is compiled from a broken include chain: the shader draws nothing.
        shader.reset();
        dirty = false;
        compileResult = parser.getResult().getErrorMessage();
        return;
    }

    compileRawCode(parser.getLines().joinIntoString("\n"));
}

void ScriptShader::setUniformData(const juce::Identifier& id, const juce::var& data)
{
    const juce::ScopedLock sl(renderLock);
    uniformData.set(id, data);
}

void ScriptShader::setBlendFunc(bool enabled, int sourceFactor, int destinationFactor)
{
    blendEnabled = enabled;
    blendSourceFactor = sourceFactor;
    blendDestinationFactor = destinationFactor;
}

void ScriptShader::fromBase64(const juce::String& b64)
{
    const auto code = CompressedText::decode(b64);

    // Text that is no base-64 zstd frame changes nothing.
    if (code.isNotEmpty())
        compileRawCode(code);
}

juce::String ScriptShader::toBase64() const
{
    // Encodes the code without definitions and prelude; loading it back adds them once.
    return CompressedText::encode(rawCode);
}

void ScriptShader::setPreprocessor(const juce::String& name, const juce::var& value)
{
    const juce::ScopedLock sl(renderLock);

    // An empty name removes all definitions, and the value is ignored.
    if (name.isEmpty())
        preprocessors.clear();
    else
        preprocessors.set(juce::Identifier(name), value);

    compileRawCode(rawCode);
}

void ScriptShader::compileRawCode(const juce::String& code)
{
    const juce::ScopedLock sl(renderLock);
    rawCode = code;

    juce::String definitions;

    for (const auto& nv : preprocessors)
        definitions << "#define " << nv.name.toString() << " " << nv.value.toString() << "\n";

    // Definitions come first, so they apply to the prelude too. A name SIZE with value 4 puts
    // "#define SIZE 4" at the top.
    compiledCode = definitions + getPrelude() + rawCode;

    auto& create = getOpenGLBackend().createProgram;
    shader = create ? create(*this, compiledCode) : nullptr;
    // Set even without a program. The actual compile has to wait for a context, and the start time
    // restarts with each new code.
    dirty = true;
    startTime = juce::Time::getMillisecondCounterHiRes();
}

void ScriptShader::setRenderGeometry(juce::Rectangle<float> global, float scale, juce::Rectangle<float> a)
{
    globalBounds = global;
    scaleFactor = scale;
    area = a;
}

void ScriptShader::collectStatistics()
{
    if (auto& statistics = getOpenGLBackend().getStatistics; statistics && isRenderingOpenGL())
    {
        openGLStats = statistics();
        return;
    }

    auto* o = new juce::DynamicObject();
    juce::var stats(o);
    o->setProperty("VersionString", "0.0");
    o->setProperty("Major", 0);
    o->setProperty("Minor", 0);
    o->setProperty("Vendor", "Inactive");
    o->setProperty("Renderer", "Inactive");
    o->setProperty("GLSL Version", "0.0.0");
    openGLStats = stats;
}

void ScriptShader::compileIfDirty(juce::Graphics& g)
{
    if (! dirty)
        return;

    collectStatistics();

    // JUCE answers a failure without text on a software context: only an OpenGL render compiles.
    // Without the OpenGL side there is no program at all.
    if (shader == nullptr || ! isRenderingOpenGL())
        return;

    compileResult = shader->checkCompilation(g);

    // Cleared after a failure as well, so broken code is compiled once and not again on each
    // paint.
    dirty = false;

    // Listeners may add or remove themselves during the callback, which would change the array
    // being walked.
    const auto copy = compileListeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->shaderCompiled(*this, compileResult);
}

void ScriptShader::addCompileListener(CompileListener* l)
{
    const juce::ScopedLock sl(renderLock);

    if (l != nullptr && ! compileListeners.contains(l))
        compileListeners.add(l);
}

void ScriptShader::removeCompileListener(CompileListener* l)
{
    const juce::ScopedLock sl(renderLock);

    // Walks backwards so that a removal does not shift entries still to be visited, and drops
    // expired listeners on the way.
    for (int i = compileListeners.size(); --i >= 0;)
        if (compileListeners.getReference(i).get() == l || compileListeners.getReference(i).get() == nullptr)
            compileListeners.remove(i);
}

void ScriptShader::prepareScreenshot()
{
    screenshotPending = compileResult.isEmpty() && enableCache;
}

int ScriptShader::waitForScreenshot()
{
    int waited = 0;

    // Sleeps in steps of 200 ms until a replay clears the flag. The test still passes at 2000, so
    // the longest wait is 11 steps, or 2200 ms.
    while (screenshotPending.load() && waited <= 2000)
    {
        juce::Thread::sleep(200);
        waited += 200;
    }

    return waited;
}
} // namespace mivo::ScriptingObjects

//==============================================================================
namespace mivo::ScriptedDrawActions
{
addShader::addShader(DrawActions::Handler* h, ScriptingObjects::ScriptShader* s, juce::Rectangle<int> a)
    : handler(h), shader(s), area(a)
{
}

void addShader::perform(juce::Graphics& g)
{
    auto* s = shader.get();
    auto* h = handler.get();

    if (s == nullptr)
        return;

    const juce::ScopedLock sl(s->renderLock);

    auto* program = s->getProgram();

    if (program == nullptr)
        return;

    const float scale = h != nullptr ? h->getScaleFactor() : 1.0f;

    if (ScriptingObjects::ScriptShader::screenshotRenderingActive.load() && s->screenshotImage.isValid())
    {
        // The stored frame is in physical pixels, so it is shrunk by the scale and moved to the
        // area: at scale 2, 400 pixels cover 200 units.
        if (! g.getClipBounds().isEmpty())
            g.drawImageTransformed(s->screenshotImage,
                                   juce::AffineTransform(1.0f / scale, 0.0f, (float) area.getX(), 0.0f, 1.0f / scale, (float) area.getY()));
        return;
    }

    // Outside an OpenGL render the program neither compiles nor draws.
    const bool inOpenGL = ScriptingObjects::ScriptShader::isRenderingOpenGL();
    s->compileIfDirty(g);

    if (inOpenGL && s->getCompileResult().isEmpty())
    {
        // Set before the fill, because the program takes its uniforms from this geometry.
        s->setRenderGeometry(h != nullptr ? h->getGlobalBounds().toFloat() : juce::Rectangle<float>(), scale, area.toFloat());

        program->fillRect(g, area);

        if (s->enableCache || s->screenshotPending.load())
            readBack(h != nullptr ? h->getFlippedArea(area) : area);
    }

    if (s->screenshotPending.load())
    {
        if (cachedFrame.isValid())
            s->screenshotImage = cachedFrame;

        // Cleared even when no frame could be read, so that waitForScreenshot stops waiting.
        s->screenshotPending = false;
    }
    else
    {
        // An ordinary replay drops the screenshot, so a later one cannot show an outdated frame.
        s->screenshotImage = {};
    }
}

void addShader::readBack(juce::Rectangle<int> glArea)
{
    // An empty area keeps the frame read before.
    if (glArea.isEmpty())
        return;

    if (auto* s = shader.get())
        if (auto* program = s->getProgram())
            cachedFrame = program->readBack(glArea);
}
} // namespace mivo::ScriptedDrawActions
