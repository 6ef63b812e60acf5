#pragma once

#include "controller/ControlledObject.h"
#include "scripting/graphics/GraphicsObject.h"

namespace mivo
{
class MainController;
class ReadWriteSpinLock;
} // namespace mivo

namespace mivo::ScriptingObjects
{
/** The script's look-and-feel object ("ScriptLookAndFeel"): script functions registered under
    hook names ("drawRotarySlider", ...) replace the drawing of the widgets that paint through
    its look-and-feel classes (Laf, LocalLaf: the interface's scripting/view/ScriptedLookAndFeelLaf.h).
    A hook hands its function a recording graphics object and a property object describing the
    widget, then replays what the function recorded; without a usable function the widget draws
    its default.

    Once a drawing function has failed the object stays broken (every drawing hook falls back
    to its default) until the script makes a new object. */
class ScriptedLookAndFeel : public ConstScriptingObject,
                            public ControlledObject,
                            public GraphicsParent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedLookAndFeel>;

    /** The look-and-feel that draws with the controller's global object. */
    class Laf;

    /** The look-and-feel that draws with one object, held weakly. */
    class LocalLaf;

    /** processor owns the script functions (its engine runs them); mc may be null (no global
        object, no render lock, default fonts). */
    ScriptedLookAndFeel(ScriptEngineOwner* processor, MainController* mc, bool isGlobal = false);
    ~ScriptedLookAndFeel() override;

    /** The controller's global object, made (and installed at the controller) when there is none. */
    static Ptr getOrCreateGlobal(ScriptEngineOwner* processor, MainController& mc);

    /** The controller's current global object, or null. */
    static ScriptedLookAndFeel* getGlobal(const MainController* mc);

    juce::Identifier getObjectName() const override { return "ScriptLookAndFeel"; }
    bool objectExists() const override { return true; }

    /** The object a script value holds, or null. */
    static ScriptedLookAndFeel* fromVar(const juce::var& value)
    {
        return dynamic_cast<ScriptedLookAndFeel*>(value.getObject());
    }

    // The script API, in registration order.

    /** Stores a callable script function under the hook name; any other value is ignored. */
    void registerFunction(const juce::var& functionName, const juce::var& function);
    void setGlobalFont(const juce::String& fontName, float fontSize);
    void loadImage(const juce::String& imageFile, const juce::String& prettyName);
    void unloadAllImages();
    bool isImageLoaded(const juce::String& prettyName) const;

    // What the hooks use.

    /** Whether a callable function is registered under the name. */
    bool isFunctionRegistered(const juce::Identifier& hookName) const;

    /** Calls the hook's function with this widget's graphics object and the property object
        (given the widget's parent name and properties it lacks), then replays its last
        successful recording into g for the widget. False (nothing done) while the object is
        broken or no function is registered; the caller then draws its default. Without a
        widget the recording is replayed straight into g. */
    bool drawWithScriptFunction(juce::Graphics& g, const juce::Identifier& hookName, const juce::var& propertyObject,
                                const DrawActions::RenderTarget* widget);

    /** Calls a value hook with one argument; void when none is registered or the call fails.
        Does not touch the error latch. */
    juce::var callValueFunction(const juce::Identifier& hookName, const juce::var& argument);

    /** The hook names in their documented order. */
    static const juce::StringArray& getHookNames();

    /** The image loaded under that pretty name, an invalid image when there is none. */
    juce::Image findLoadedImage(const juce::String& prettyName) const;

    const juce::Font& getGlobalFont() const noexcept { return globalFont; }
    bool isGlobalObject() const noexcept { return isGlobal; }

    /** Empty while no drawing function has failed. */
    const juce::String& getErrorMessage() const noexcept { return errorMessage; }

    /** The script processor's engine, null when it is gone. */
    MivoJavascriptEngine* getEngine() const;

    // Debugger view: one child per registered function, in registration order.
    int getNumChildren() const override;
    DebugInformationBase* getChild(int index) override;

    /** Where the first registered function that knows its location is defined. */
    SourceLocation getLocation() const override;

    // GraphicsParent
    bool hasLoadedImages() const override { return true; }
    juce::Image getLoadedImage(const juce::String& prettyName) const override { return findLoadedImage(prettyName); }

private:
    struct CacheEntry
    {
        GraphicsObject::Ptr graphics;
        juce::Identifier hookName;
        const void* widget = nullptr;
    };

    struct LoadedImage;

    GraphicsObject& getGraphicsFor(const juce::Identifier& hookName, const void* widget);
    juce::var getFunction(const juce::Identifier& hookName) const;
    ReadWriteSpinLock* getRenderLock() const;

    juce::Font globalFont;
    std::vector<CacheEntry> graphicsCache;
    juce::var functions;
    const bool isGlobal;
    std::vector<std::unique_ptr<LoadedImage>> loadedImages;
    juce::String errorMessage;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptedLookAndFeel)
};
} // namespace mivo::ScriptingObjects
