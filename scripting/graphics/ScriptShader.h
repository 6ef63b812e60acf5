#pragma once

#include "scripting/content/ScreenshotListener.h"
#include "scripting/interpreter/core/ScriptingObject.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mivo::ScriptingObjects
{
/** A GLSL fragment shader that a panel's paint routine draws into an area with applyShader.
    The script side only stores code, definitions, uniforms and flags; the shader compiles
    and runs on the message thread when a panel is replayed inside an OpenGL context, and on
    any other context it draws nothing. The OpenGL calls are the interface's (OpenGLBackend). */
class ScriptShader : public ConstScriptingObject,
                     public ScreenshotListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptShader>;

    /** Resolves a .glsl file of the embedded scripts with its "#include" lines. An include
        cycle or nesting beyond maxDepth stops the walk with an error naming the file. */
    class FileParser
    {
    public:
        static constexpr int maxDepth = 16;

        FileParser(ScriptEngineOwner* owner, const juce::String& fileName);

        juce::StringArray getLines() const { return lines; }
        const juce::Result& getResult() const noexcept { return result; }

    private:
        FileParser(ScriptEngineOwner* owner, const juce::String& fileName, juce::StringArray& stack);

        void parse(ScriptEngineOwner* owner, const juce::String& fileName, juce::StringArray& stack);

        juce::StringArray lines;
        juce::Result result = juce::Result::ok();
    };

    /** Told after every compile attempt, on the message thread inside the OpenGL render. */
    class CompileListener
    {
    public:
        virtual ~CompileListener() = default;

        /** result is empty after a successful compile, else the compiler's text. */
        virtual void shaderCompiled(ScriptShader& shader, const juce::String& result) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(CompileListener)
    };

    /** The compiled form of the code, on the message thread inside an OpenGL render. */
    class Program
    {
    public:
        virtual ~Program() = default;

        /** Compiles against g's context: empty when it compiled, else the compiler's text. */
        virtual juce::String checkCompilation(juce::Graphics& g) = 0;

        /** Fills the area with the program, blending as the shader asks. */
        virtual void fillRect(juce::Graphics& g, juce::Rectangle<int> area) = 0;

        /** The pixels of glArea (bottom-up OpenGL coordinates) as an ARGB image, top row first. */
        virtual juce::Image readBack(juce::Rectangle<int> glArea) = 0;
    };

    /** The OpenGL side, which the interface library registers. Unset (the engine alone) no code
        compiles and shaders draw nothing. */
    struct OpenGLBackend
    {
        /** The program of the compiled code, drawing with the shader's uniforms. */
        std::function<std::unique_ptr<Program>(ScriptShader& shader, const juce::String& compiledCode)> createProgram;

        /** True inside an OpenGL render. */
        std::function<bool()> isRendering;

        /** The statistics of the current OpenGL context. */
        std::function<juce::var()> getStatistics;
    };

    static OpenGLBackend& getOpenGLBackend();

    explicit ScriptShader(ScriptEngineOwner* owner);
    ~ScriptShader() override;

    juce::Identifier getObjectName() const override { return "ScriptShader"; }
    bool objectExists() const override { return true; }

    static ScriptShader* fromVar(const juce::var& v) { return dynamic_cast<ScriptShader*>(v.getObject()); }

    /** The text put between the definitions and the raw code. */
    static juce::String getPrelude();

    void setFragmentShader(const juce::String& shaderFile);
    void setUniformData(const juce::Identifier& id, const juce::var& data);
    void setBlendFunc(bool enabled, int sourceFactor, int destinationFactor);
    void fromBase64(const juce::String& b64);
    juce::String toBase64() const;
    juce::var getOpenGLStatistics() const { return openGLStats; }
    void setEnableCachedBuffer(bool shouldEnableBuffer) { enableCache = shouldEnableBuffer; }
    void setPreprocessor(const juce::String& name, const juce::var& value);

    /** Definitions, prelude and raw code; a new program waits for the next OpenGL render. */
    void compileRawCode(const juce::String& code);

    const juce::String& getRawCode() const noexcept { return rawCode; }
    const juce::String& getCompiledCode() const noexcept { return compiledCode; }
    const juce::String& getCompileResult() const noexcept { return compileResult; }
    bool isDirty() const noexcept { return dirty; }

    //==============================================================================
    // Replay, on the message thread inside the OpenGL render.

    /** Null before any code and after a broken include chain (and in the engine alone). */
    Program* getProgram() const { return shader.get(); }

    /** True inside an OpenGL render. */
    static bool isRenderingOpenGL();

    /** Collects the statistics and compiles the program against g; only with a current
        OpenGL context, else nothing changes. */
    void compileIfDirty(juce::Graphics& g);

    /** What a program sets its uniforms from. */
    const juce::NamedValueSet& getUniformData() const noexcept { return uniformData; }
    double getStartTime() const noexcept { return startTime; }
    juce::Rectangle<float> getGlobalBounds() const noexcept { return globalBounds; }
    juce::Rectangle<float> getArea() const noexcept { return area; }
    float getScaleFactor() const noexcept { return scaleFactor; }

    void addCompileListener(CompileListener* listener);
    void removeCompileListener(CompileListener* listener);

    void setRenderGeometry(juce::Rectangle<float> globalBounds, float scale, juce::Rectangle<float> area);

    bool blendEnabled = false;
    int blendSourceFactor = 770;
    int blendDestinationFactor = 771;
    bool enableCache = false;
    std::atomic<bool> screenshotPending { false };
    juce::Image screenshotImage;

    /** Held by the replay and by every script call that changes the code or the uniforms, so
        that the scripting thread never replaces the program the message thread draws with. */
    juce::CriticalSection renderLock;

    /** Set around software screenshots of the interface: records draw their cached frame. */
    static std::atomic<bool> screenshotRenderingActive;

    //==============================================================================
    void prepareScreenshot() override;
    int waitForScreenshot() override;

private:
    void collectStatistics();

    juce::String shaderName;
    juce::String rawCode;
    juce::String compiledCode;
    juce::NamedValueSet preprocessors;
    juce::NamedValueSet uniformData;
    std::unique_ptr<Program> shader;
    bool dirty = false;
    juce::String compileResult = "uncompiled";
    double startTime = 0.0;
    juce::Rectangle<float> globalBounds, area;
    float scaleFactor = 1.0f;
    juce::var openGLStats = juce::var::undefined();
    juce::Array<juce::WeakReference<CompileListener>> compileListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptShader)
};
} // namespace mivo::ScriptingObjects
