#include "scripting/graphics/ScriptShader.h"

#include "scripting/graphics/CompressedText.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <algorithm>

namespace mivo::ScriptingObjects
{
std::atomic<bool> ScriptShader::screenshotRenderingActive { false };

namespace
{
juce::String withGlslExtension(const juce::String& fileName)
{
    return fileName.endsWith(".glsl") ? fileName : fileName + ".glsl";
}

juce::var shaderDone()
{
    return juce::var::undefined();
}

ScriptShader& shaderOf(ApiClass* a)
{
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

void ScriptShader::FileParser::parse(ScriptEngineOwner* owner, const juce::String& fileName, juce::StringArray& stack)
{
    const auto name = withGlslExtension(fileName);

    // A file that includes itself, directly or through others, would recurse until the stack ends.
    if (stack.contains(name) || stack.size() >= maxDepth)
    {
        result = juce::Result::fail("#include cycle: " + name);
        return;
    }

    const auto text = owner != nullptr ? owner->getEmbeddedScriptContent(name) : juce::String();

    if (! text.contains("#include"))
    {
        lines = juce::StringArray::fromLines(text);
        return;
    }

    stack.add(name);

    for (const auto& line : juce::StringArray::fromLines(text))
    {
        if (! line.startsWith("#include"))
        {
            lines.add(line);
            continue;
        }

        const auto included = line.fromFirstOccurrenceOf("#include", false, false).trim().unquoted();
        FileParser child(owner, included, stack);

        if (child.result.failed())
        {
            result = child.result;
            break;
        }

        lines.addArray(child.lines);
    }

    stack.removeString(name);
}

//==============================================================================
ScriptShader::ScriptShader(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 11)
{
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
    masterReference.clear();
    shader.reset();
}

juce::String ScriptShader::getPrelude()
{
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
    return CompressedText::encode(rawCode);
}

void ScriptShader::setPreprocessor(const juce::String& name, const juce::var& value)
{
    const juce::ScopedLock sl(renderLock);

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

    compiledCode = definitions + getPrelude() + rawCode;

    shader = std::make_unique<juce::OpenGLGraphicsContextCustomShader>(compiledCode);
    dirty = true;
    startTime = juce::Time::getMillisecondCounterHiRes();

    juce::WeakReference<ScriptShader> safeThis(this);
    shader->onShaderActivated = [safeThis](juce::OpenGLShaderProgram& p) {
        if (auto* s = safeThis.get())
            s->setUniforms(p);
    };
}

void ScriptShader::setRenderGeometry(juce::Rectangle<float> global, float scale, juce::Rectangle<float> a)
{
    globalBounds = global;
    scaleFactor = scale;
    area = a;
}

void ScriptShader::setUniforms(juce::OpenGLShaderProgram& p)
{
    p.setUniform("iTime", (GLfloat) ((juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001));
    // pixelPos counts from the top-left corner of the top-level frame buffer: the offset takes it
    // back to the area's own corner, in physical pixels.
    p.setUniform("uOffset", -(globalBounds.getX() + area.getX() * scaleFactor), -(globalBounds.getY() + area.getY() * scaleFactor));
    p.setUniform("iResolution", area.getWidth(), area.getHeight(), 1.0f);
    p.setUniform("uScale", scaleFactor);

    for (const auto& nv : uniformData)
    {
        const auto name = nv.name.toString().toRawUTF8();
        const auto& v = nv.value;

        if (auto* a = v.getArray())
        {
            auto f = [a](int i) { return (GLfloat) (double) a->getUnchecked(i); };

            const bool allNumbers = std::all_of(a->begin(), a->end(), [](const juce::var& e) {
                return e.isDouble() || e.isInt() || e.isInt64();
            });

            if (! allNumbers)
                continue;

            switch (a->size())
            {
                case 2: p.setUniform(name, f(0), f(1)); break;
                case 3: p.setUniform(name, f(0), f(1), f(2)); break;
                case 4: p.setUniform(name, f(0), f(1), f(2), f(3)); break;
                default: break;
            }
        }
        else if (v.isDouble())
            p.setUniform(name, (GLfloat) (double) v);
        else if (v.isInt() || v.isInt64())
            p.setUniform(name, (GLint) (int) v);
        else if (auto* b = dynamic_cast<juce::VariantBuffer*>(v.getObject()))
        {
            if (b->getSize() > 0)
                p.setUniform(name, b->getReadPointer(), (GLsizei) b->getSize());
        }
    }
}

void ScriptShader::collectStatistics()
{
    auto* o = new juce::DynamicObject();
    juce::var stats(o);

    if (juce::OpenGLContext::getCurrentContext() != nullptr)
    {
        using namespace juce::gl;
        auto text = [](GLenum e) {
            auto* s = reinterpret_cast<const char*>(glGetString(e));
            return s != nullptr ? juce::String(s) : juce::String();
        };

        const auto version = text(GL_VERSION);
        const auto firstWord = version.upToFirstOccurrenceOf(" ", false, false);
        o->setProperty("VersionString", version);
        o->setProperty("Major", firstWord.upToFirstOccurrenceOf(".", false, false).getIntValue());
        o->setProperty("Minor", firstWord.fromFirstOccurrenceOf(".", false, false).getIntValue());
        o->setProperty("Vendor", text(GL_VENDOR));
        o->setProperty("Renderer", text(GL_RENDERER));
        o->setProperty("GLSL Version", juce::String(juce::OpenGLShaderProgram::getLanguageVersion()));
    }
    else
    {
        o->setProperty("VersionString", "0.0");
        o->setProperty("Major", 0);
        o->setProperty("Minor", 0);
        o->setProperty("Vendor", "Inactive");
        o->setProperty("Renderer", "Inactive");
        o->setProperty("GLSL Version", "0.0.0");
    }

    openGLStats = stats;
}

void ScriptShader::compileIfDirty(juce::Graphics& g)
{
    if (! dirty || shader == nullptr)
        return;

    collectStatistics();

    // JUCE answers a failure without text on a software context: only an OpenGL render compiles.
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
        return;

    const auto r = shader->checkCompilation(g.getInternalContext());
    compileResult = r.wasOk() ? juce::String() : r.getErrorMessage();

    if (r.failed() && compileResult.isEmpty())
        compileResult = "compile failed";

    dirty = false;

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
    using namespace juce::gl;
    auto* s = shader.get();
    auto* h = handler.get();

    if (s == nullptr)
        return;

    const juce::ScopedLock sl(s->renderLock);

    if (s->getCustomShader() == nullptr)
        return;

    const float scale = h != nullptr ? h->getScaleFactor() : 1.0f;

    if (ScriptingObjects::ScriptShader::screenshotRenderingActive.load() && s->screenshotImage.isValid())
    {
        if (! g.getClipBounds().isEmpty())
            g.drawImageTransformed(s->screenshotImage,
                                   juce::AffineTransform(1.0f / scale, 0.0f, (float) area.getX(), 0.0f, 1.0f / scale, (float) area.getY()));
        return;
    }

    // Outside an OpenGL render the program neither compiles nor draws.
    const bool inOpenGL = juce::OpenGLContext::getCurrentContext() != nullptr;
    s->compileIfDirty(g);

    if (inOpenGL && s->getCompileResult().isEmpty())
    {
        s->setRenderGeometry(h != nullptr ? h->getGlobalBounds().toFloat() : juce::Rectangle<float>(), scale, area.toFloat());

        const bool wasBlending = glIsEnabled(GL_BLEND) == GL_TRUE;
        GLint previousSource = GL_ONE, previousDestination = GL_ZERO;
        glGetIntegerv(GL_BLEND_SRC, &previousSource);
        glGetIntegerv(GL_BLEND_DST, &previousDestination);

        if (s->blendEnabled)
        {
            glEnable(GL_BLEND);
            glBlendFunc((GLenum) s->blendSourceFactor, (GLenum) s->blendDestinationFactor);
        }

        s->getCustomShader()->fillRect(g.getInternalContext(), area);

        if (s->blendEnabled)
        {
            if (! wasBlending)
                glDisable(GL_BLEND);

            glBlendFunc((GLenum) previousSource, (GLenum) previousDestination);
        }

        if (s->enableCache || s->screenshotPending.load())
            readBack(h != nullptr ? h->getFlippedArea(area) : area);
    }

    if (s->screenshotPending.load())
    {
        if (cachedFrame.isValid())
            s->screenshotImage = cachedFrame;

        s->screenshotPending = false;
    }
    else
    {
        s->screenshotImage = {};
    }
}

void addShader::readBack(juce::Rectangle<int> glArea)
{
    using namespace juce::gl;

    if (glArea.isEmpty())
        return;

    // Rows of the image are four bytes per pixel; another pack alignment would shift the rows
    // of the read and overrun the image.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    juce::Image image(juce::Image::ARGB, glArea.getWidth(), glArea.getHeight(), true, juce::SoftwareImageType());

    {
        juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        jassert(data.lineStride == data.pixelStride * data.width);
        glFlush();
        glReadPixels(glArea.getX(), glArea.getY(), glArea.getWidth(), glArea.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE, data.data);

        // OpenGL rows run bottom-up.
        juce::HeapBlock<juce::uint8> row((size_t) data.lineStride);

        for (int i = 0; i < data.height / 2; ++i)
        {
            auto* a = data.getLinePointer(i);
            auto* b = data.getLinePointer(data.height - 1 - i);
            memcpy(row.get(), a, (size_t) data.lineStride);
            memcpy(a, b, (size_t) data.lineStride);
            memcpy(b, row.get(), (size_t) data.lineStride);
        }
    }

    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    cachedFrame = image;
}
} // namespace mivo::ScriptedDrawActions
