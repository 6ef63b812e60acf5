#pragma once

#include "scripting/content/ScreenshotListener.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

namespace mivo::ScriptingApi
{
/** The interface-wide services of the content besides its components: visual guides,
    screenshots, the modal text-input request, desktop queries, delayed calls and the
    factories of the drawing objects. Created on first use and owned by the content. */
class ContentServices
{
public:
    /** A design guide drawn over the interface. */
    struct VisualGuide
    {
        enum Kind { HorizontalLine = 0, VerticalLine = 1, Rectangle = 2, Unknown = 3 };

        juce::Rectangle<float> area;
        juce::Colour colour;
        int kind = Unknown;
    };

    /** A script's request for a modal text input: the properties and the callback. The view
        shows it; without an editor (the default kind, for headless hosts) showing does nothing. */
    class TextInputData : public Content::TextInputDataBase
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<TextInputData>;

        TextInputData(ScriptEngineOwner* owner, const juce::var& properties, const juce::var& callback);

        const juce::var& getProperties() const noexcept { return properties; }

        void show(juce::Component* host) override { juce::ignoreUnused(host); }

        /** Calls the script back once with (ok, text) on the scripting thread; later answers are ignored. */
        void finish(bool ok, const juce::String& text);

    protected:
        juce::var properties;
        WeakCallbackHolder callback;
    };

    /** Makes the request a script's "showModalTextInput" hands to the views; the view layer
        registers the kind that shows an editor. */
    using TextInputCreator = std::function<Content::TextInputDataBase::Ptr(ScriptEngineOwner* owner,
                                                                           const juce::var& properties,
                                                                           const juce::var& callback)>;
    static void setTextInputCreator(TextInputCreator creator);

    explicit ContentServices(Content& parent);
    ~ContentServices();

    /** Adds the services' script functions to the content object. */
    static void registerFunctions(juce::DynamicObject& content);

    //==============================================================================
    void addVisualGuide(const juce::var& guide, const juce::var& colour);
    void clearVisualGuides();
    const juce::Array<VisualGuide>& getVisualGuides() const noexcept { return guides; }

    void addScreenshotListener(ScreenshotListener* l);
    void removeScreenshotListener(ScreenshotListener* l);

    /** Prepares, waits for and then asks every listener for a screenshot of the area into
        name.png in the folder, which is created when missing. Nothing without listeners or
        with an invalid folder. */
    void createScreenshot(juce::Rectangle<float> area, const juce::File& directory, const juce::String& name);

    /** Script side: the area is a component or a rectangle. The folder must come as a file
        object; scripts have none yet, so this converter answers an invalid file. */
    juce::Rectangle<float> screenshotAreaFromVar(const juce::var& area) const;
    std::function<juce::File(const juce::var&)> directoryFromVar = [](const juce::var&) { return juce::File(); };

    void showModalTextInput(const juce::var& properties, const juce::var& callback);

    /** Views listen here; a request reaches them on the message thread. */
    LambdaBroadcaster<Content::TextInputDataBase::Ptr> textInputBroadcaster;

    //==============================================================================
    /** What scripts ask of the desktop: the interface library registers the answers. Unset
        (the engine alone) no button or key is down, nothing is under the mouse, no tooltip
        shows and the screen is 0 x 0. */
    struct DesktopQueries
    {
        /** As isMouseDown answers. */
        std::function<int()> mouseDown;
        std::function<juce::String()> componentUnderMouse;
        std::function<juce::String()> currentTooltip;
        std::function<bool()> ctrlDown;

        /** The primary display's whole or user area, nothing without a display. */
        std::function<std::optional<juce::Rectangle<int>>(bool totalArea)> screenArea;
    };

    static DesktopQueries& getDesktopQueries();

    /** 1 left button down, 2 right button down (without the left), else 0. */
    static int isMouseDown();
    static juce::String getComponentUnderMouse();
    static juce::String getCurrentTooltip();
    static bool isCtrlDown();
    static juce::var getScreenBounds(bool totalArea);

    /** Calls the function once on the scripting thread after the delay. */
    void callAfterDelay(int milliseconds, const juce::var& function, const juce::var* thisObject);

    //==============================================================================
    juce::var createPath() const;
    juce::var createShader(const juce::String& fileName);
    juce::var createMarkdownRenderer() const;
    juce::var createSVG(const juce::String& base64Data) const;

    /** A scripted look-and-feel for components of this interface only, never the global one. */
    juce::var createLocalLookAndFeel() const;

private:
    template <typename F>
    void forEachScreenshotListener(F&& f);

    Content& content;
    juce::Array<VisualGuide> guides;
    juce::Array<juce::WeakReference<ScreenshotListener>> screenshotListeners;
};
} // namespace mivo::ScriptingApi
