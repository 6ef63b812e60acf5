/*
 * Connects script shaders to OpenGL. A static initialiser fills the backend of ScriptShader with
 * three functions, through which the engine creates programs, asks whether a context is current
 * and reads the driver's details. A program wraps JUCE's custom shader and holds its ScriptShader
 * weakly. Drawing activates the shader, and the activation callback then copies time, geometry and
 * the script's own uniforms from the ScriptShader into it. Compiling, drawing and reading back all
 * need a current OpenGL context.
 */
#include "scripting/graphics/ScriptShader.h"

#include "toolkit/buffers/VariantBuffer.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cstring>

namespace mivo::ScriptingObjects
{
namespace
{
void setShaderUniforms(const ScriptShader& s, juce::OpenGLShaderProgram& p)
{
    // The global bounds enter the offset as they are, while the area is multiplied by the scale
    // factor first. With bounds at (100, 50), an area at (10, 5) and a scale of 2, uOffset becomes
    // (-120, -60).
    const auto globalBounds = s.getGlobalBounds();
    const auto area = s.getArea();
    const auto scaleFactor = s.getScaleFactor();

    p.setUniform("iTime", (GLfloat) ((juce::Time::getMillisecondCounterHiRes() - s.getStartTime()) * 0.001));
    // pixelPos counts from the top-left corner of the top-level frame buffer: the offset takes it
    // back to the area's own corner, in physical pixels.
    p.setUniform("uOffset", -(globalBounds.getX() + area.getX() * scaleFactor), -(globalBounds.getY() + area.getY() * scaleFactor));
    // The size goes over unscaled, unlike uOffset; uScale is the factor between the two.
    p.setUniform("iResolution", area.getWidth(), area.getHeight(), 1.0f);
    p.setUniform("uScale", scaleFactor);

    for (const auto& nv : s.getUniformData())
    {
        const auto name = nv.name.toString().toRawUTF8();
        // The type of the value picks the uniform call: a scalar double is sent as a float, a
        // scalar integer as an int, and array elements always as floats. A value of any other
        // kind, such as a bool or a string, sets nothing.
        const auto& v = nv.value;

        if (auto* a = v.getArray())
        {
            auto f = [a](int i) { return (GLfloat) (double) a->getUnchecked(i); };

            const bool allNumbers = std::all_of(a->begin(), a->end(), [](const juce::var& e) {
                return e.isDouble() || e.isInt() || e.isInt64();
            });

            // One non-number drops the whole array, so no vector is ever set from partly converted
            // elements.
            if (! allNumbers)
                continue;

            // Only two to four elements map to a vector uniform; an empty array passes the number
            // check but ends in the default case.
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

/** A script shader's code as JUCE's custom shader of an OpenGL graphics context. */
class OpenGLScriptShaderProgram : public ScriptShader::Program
{
public:
    OpenGLScriptShaderProgram(ScriptShader& s, const juce::String& code) : owner(&s), shader(code)
    {
        // The callback captures a copy of the weak reference, so once the ScriptShader is deleted
        // an activation just leaves the uniforms alone.
        auto safeOwner = owner;
        shader.onShaderActivated = [safeOwner](juce::OpenGLShaderProgram& p) {
            if (auto* o = safeOwner.get())
                setShaderUniforms(*o, p);
        };
    }

    juce::String checkCompilation(juce::Graphics& g) override
    {
        const auto r = shader.checkCompilation(g.getInternalContext());

        if (r.wasOk())
            return {};

        // An empty string means success to the caller, so a failure without a message still needs
        // some text.
        return r.getErrorMessage().isNotEmpty() ? r.getErrorMessage() : juce::String("compile failed");
    }

    void fillRect(juce::Graphics& g, juce::Rectangle<int> area) override
    {
        using namespace juce::gl;
        auto* s = owner.get();
        // Without its ScriptShader the program still draws, but leaves the blend state as it finds
        // it.
        const bool blend = s != nullptr && s->blendEnabled;

        // The state is read before anything changes it, so that what is drawn next in this context
        // does not inherit the script's blend factors.
        const bool wasBlending = glIsEnabled(GL_BLEND) == GL_TRUE;
        GLint previousSource = GL_ONE, previousDestination = GL_ZERO;
        glGetIntegerv(GL_BLEND_SRC, &previousSource);
        glGetIntegerv(GL_BLEND_DST, &previousDestination);

        if (blend)
        {
            glEnable(GL_BLEND);
            glBlendFunc((GLenum) s->blendSourceFactor, (GLenum) s->blendDestinationFactor);
        }

        shader.fillRect(g.getInternalContext(), area);

        if (blend)
        {
            if (! wasBlending)
                glDisable(GL_BLEND);

            glBlendFunc((GLenum) previousSource, (GLenum) previousDestination);
        }
    }

    juce::Image readBack(juce::Rectangle<int> glArea) override
    {
        using namespace juce::gl;

        // Rows of the image are four bytes per pixel; another pack alignment would shift the rows
        // of the read and overrun the image.
        GLint previousAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);

        // A software image gives plain memory with four bytes per ARGB pixel, which glReadPixels
        // can fill directly.
        juce::Image image(juce::Image::ARGB, glArea.getWidth(), glArea.getHeight(), true, juce::SoftwareImageType());

        {
            juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
            jassert(data.lineStride == data.pixelStride * data.width);
            glFlush();
            glReadPixels(glArea.getX(), glArea.getY(), glArea.getWidth(), glArea.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE, data.data);

            // OpenGL rows run bottom-up.
            juce::HeapBlock<juce::uint8> row((size_t) data.lineStride);

            // Swapping up to half the height flips the image in place: with 5 rows, 0 and 4 then 1
            // and 3 change places, and row 2 stays.
            for (int i = 0; i < data.height / 2; ++i)
            {
                auto* a = data.getLinePointer(i);
                auto* b = data.getLinePointer(data.height - 1 - i);
                std::memcpy(row.get(), a, (size_t) data.lineStride);
                std::memcpy(a, b, (size_t) data.lineStride);
                std::memcpy(b, row.get(), (size_t) data.lineStride);
            }
        }

        glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
        return image;
    }

private:
    juce::WeakReference<ScriptShader> owner;
    juce::OpenGLGraphicsContextCustomShader shader;
};

juce::var openGLStatistics()
{
    using namespace juce::gl;
    // glGetString returns null on failure, for instance without a current context; that becomes an
    // empty string.
    auto text = [](GLenum e) {
        auto* s = reinterpret_cast<const char*>(glGetString(e));
        return s != nullptr ? juce::String(s) : juce::String();
    };

    auto* o = new juce::DynamicObject();
    // The var takes a counted reference to the object, which keeps it alive while the properties
    // are set.
    juce::var stats(o);
    const auto version = text(GL_VERSION);
    // For "4.6.0 Build 1" the first word is "4.6.0": Major reads "4", and Minor reads "6.0", whose
    // integer value is 6.
    const auto firstWord = version.upToFirstOccurrenceOf(" ", false, false);
    o->setProperty("VersionString", version);
    o->setProperty("Major", firstWord.upToFirstOccurrenceOf(".", false, false).getIntValue());
    o->setProperty("Minor", firstWord.fromFirstOccurrenceOf(".", false, false).getIntValue());
    o->setProperty("Vendor", text(GL_VENDOR));
    o->setProperty("Renderer", text(GL_RENDERER));
    o->setProperty("GLSL Version", juce::String(juce::OpenGLShaderProgram::getLanguageVersion()));
    return stats;
}

// Script shaders keep their code in the engine; compiling and drawing it is OpenGL, reached from here.
[[maybe_unused]] const bool openGLBackendSet = [] {
    auto& b = ScriptShader::getOpenGLBackend();
    b.createProgram = [](ScriptShader& s, const juce::String& code) -> std::unique_ptr<ScriptShader::Program> {
        return std::make_unique<OpenGLScriptShaderProgram>(s, code);
    };
    // The current context belongs to the calling thread, so the answer holds only for the thread
    // that asks.
    b.isRendering = [] { return juce::OpenGLContext::getCurrentContext() != nullptr; };
    b.getStatistics = openGLStatistics;
    return true;
}();
} // namespace
} // namespace mivo::ScriptingObjects
