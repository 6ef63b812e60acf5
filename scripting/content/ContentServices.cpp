/*
 * Provides the script-facing services of an interface content: visual guides, screenshots, text
 * input, desktop queries, delayed calls and the creation of graphics objects. registerFunctions()
 * installs script methods that find the services through the object they are called on, with
 * Content::getServices() creating them on first use. Screenshots and guide changes reach the views
 * through a shared list of listeners, whose dead entries are removed before use. Desktop state and
 * custom text inputs come from process-wide hooks, with neutral results or a built-in request
 * where no hook is set.
 */
#include "scripting/content/ContentServices.h"

#include "modules/core/Processor.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"
#include "toolkit/SafePaths.h"
#include "toolkit/debug/DebugInformation.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
juce::uint32 ContentHelpers::colourFromVar(const juce::var& value)
{
    // The mask undoes sign extension: a colour stored as the negative int -1 gives 0xFFFFFFFF.
    if (value.isInt() || value.isInt64())
        return static_cast<juce::uint32>(static_cast<juce::int64>(value) & 0xFFFFFFFF);

    if (! value.isString())
        return 0;

    const auto text = value.toString();

    if (text.startsWith("0x"))
    {
        // Read from the first character on: the "0" adds nothing and the "x" sets all bits,
        // so a text of fewer than eight digits keeps set bits in front of them.
        juce::uint64 result = 0;

        for (auto c : text)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue(c);
            // Each character moves the earlier ones up by four bits, and only the low 32 bits
            // count in the end. "0x12" therefore gives 0xFFFFFF12, while eight digits after the
            // "x" push all its set bits out.
            result = (result << 4) | (digit >= 0 ? (juce::uint64) digit : ~(juce::uint64) 0);
        }

        return static_cast<juce::uint32>(result & 0xFFFFFFFF);
    }

    // "4278190080" gives 0xFF000000. Text that does not begin with a number, such as "red", gives
    // 0.
    return static_cast<juce::uint32>(text.getLargeIntValue() & 0xFFFFFFFF);
}

namespace ScriptingApi
{
using juce::var;

ContentServices& Content::getServices()
{
    // Created here so that the content's own unit needs nothing of this class.
    if (services == nullptr)
        services = std::make_shared<ContentServices>(*this);

    return *services;
}

namespace
{
// Null when the function was called on something other than a Content; the registered functions
// then return an empty value without running.
ContentServices* servicesOf(const var::NativeFunctionArgs& a)
{
    auto* c = dynamic_cast<Content*>(a.thisObject.getObject());
    return c != nullptr ? &c->getServices() : nullptr;
}

// Scripts may pass fewer arguments than a function reads. The missing ones become undefined, which
// reads as 0 or false when converted to a number or a flag.
var argAt(const var::NativeFunctionArgs& a, int i)
{
    return i < a.numArguments ? a.arguments[i] : var::undefined();
}
} // namespace

//==============================================================================
ContentServices::TextInputData::TextInputData(ScriptEngineOwner* owner, const var& p, const var& f)
    : TextInputDataBase(p.getProperty("parentComponent", "").toString()),
      properties(p),
      callback(owner, nullptr, f, 2)
{
    // The answer comes long after the script's call has returned, when the script may hold no
    // other reference to the function.
    callback.keepCallableAlive();
}

void ContentServices::TextInputData::finish(bool ok, const juce::String& text)
{
    if (done)
        return;

    // Set before the call, so that a finish() reached from within the callback does nothing and
    // the script gets one answer per request.
    done = true;
    var args[2] = { ok, text };
    callback.call(args, 2);
}

//==============================================================================
ContentServices::ContentServices(Content& parent) : content(parent) {}

ContentServices::~ContentServices() = default;

void ContentServices::registerFunctions(juce::DynamicObject& c)
{
    using Args = const var::NativeFunctionArgs&;

    // Each function runs f on the services of the content it is called on.
    auto on = [](Args a, const std::function<var(ContentServices&)>& f) {
        auto* s = servicesOf(a);
        return s != nullptr ? f(*s) : var();
    };

    // The helper is captured by value because the methods outlive this function. The arguments can
    // be captured by reference, as the inner function runs before the method returns.
    c.setMethod(MIVO_STATIC_ID("addVisualGuide"), [on](Args a) { return on(a, [&a](auto& s) { s.addVisualGuide(argAt(a, 0), argAt(a, 1)); return var(); }); });
    c.setMethod(MIVO_STATIC_ID("createScreenshot"), [on](Args a) {
        return on(a, [&a](auto& s) {
            s.createScreenshot(s.screenshotAreaFromVar(argAt(a, 0)), s.directoryFromVar(argAt(a, 1)), argAt(a, 2).toString());
            return var();
        });
    });
    c.setMethod(MIVO_STATIC_ID("showModalTextInput"), [on](Args a) { return on(a, [&a](auto& s) { s.showModalTextInput(argAt(a, 0), argAt(a, 1)); return var(); }); });
    // This and the next three ask static functions, so they work without a content behind the
    // object they are called on.
    c.setMethod(MIVO_STATIC_ID("isMouseDown"), [](Args) -> var { return isMouseDown(); });
    c.setMethod(MIVO_STATIC_ID("getComponentUnderMouse"), [](Args) -> var { return getComponentUnderMouse(); });
    c.setMethod(MIVO_STATIC_ID("getCurrentTooltip"), [](Args) -> var { return getCurrentTooltip(); });
    c.setMethod(MIVO_STATIC_ID("getScreenBounds"), [](Args a) -> var { return getScreenBounds((bool) argAt(a, 0)); });
    c.setMethod(MIVO_STATIC_ID("callAfterDelay"), [on](Args a) {
        return on(a, [&a](auto& s) {
            // The third argument is taken as the "this" object only when exactly three were
            // passed. The pointer leads into the caller's arguments and is valid during this call
            // only.
            s.callAfterDelay((int) argAt(a, 0), argAt(a, 1), a.numArguments == 3 ? &a.arguments[2] : nullptr);
            return var();
        });
    });
    c.setMethod(MIVO_STATIC_ID("createPath"), [on](Args a) { return on(a, [](auto& s) { return s.createPath(); }); });
    c.setMethod(MIVO_STATIC_ID("createShader"), [on](Args a) { return on(a, [&a](auto& s) { return s.createShader(argAt(a, 0).toString()); }); });
    c.setMethod(MIVO_STATIC_ID("createMarkdownRenderer"), [on](Args a) { return on(a, [](auto& s) { return s.createMarkdownRenderer(); }); });
    c.setMethod(MIVO_STATIC_ID("createSVG"), [on](Args a) { return on(a, [&a](auto& s) { return s.createSVG(argAt(a, 0).toString()); }); });
    c.setMethod(MIVO_STATIC_ID("createLocalLookAndFeel"), [on](Args a) { return on(a, [](auto& s) { return s.createLocalLookAndFeel(); }); });
}

//==============================================================================
template <typename F>
void ContentServices::forEachScreenshotListener(F&& f)
{
    // The list does not keep its listeners alive. Dead ones are dropped here, and the loop checks
    // again because a call to one listener may end the life of another.
    screenshotListeners.removeIf([](const auto& l) { return l.get() == nullptr; });

    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            f(*listener);
}

void ContentServices::addVisualGuide(const var& guide, const var& colour)
{
    // An array adds a guide, and anything else removes all of them. The listeners are told in both
    // cases.
    if (auto* a = guide.getArray())
    {
        VisualGuide g;
        g.colour = juce::Colour(ContentHelpers::colourFromVar(colour));

        if (a->size() == 4)
        {
            g.kind = VisualGuide::Rectangle;
            g.area = ScriptValueHelpers::varToRectangle(guide);
        }
        else if (a->size() == 2)
        {
            const auto x = ScriptValueHelpers::getNumberAt(guide, 0);
            const auto y = ScriptValueHelpers::getNumberAt(guide, 1);

            // [0, 40] gives a line across the content at y = 40, and [30, 0] one down the content
            // at x = 30. [0, 0] counts as horizontal because x is tested first. The content's size
            // is read now, so a later resize leaves the line's length as it is.
            if (x == 0.0f)
            {
                g.kind = VisualGuide::HorizontalLine;
                g.area = { 0.0f, y, (float) content.getContentWidth(), 1.0f };
            }
            else if (y == 0.0f)
            {
                g.kind = VisualGuide::VerticalLine;
                g.area = { x, 0.0f, 1.0f, (float) content.getContentHeight() };
            }
        }

        // Other shapes are kept as empty guides of no kind, which views do not draw.
        guides.add(g);
    }
    else
    {
        guides.clear();
    }

    forEachScreenshotListener([](ScreenshotListener& l) { l.visualGuidesChanged(); });
}

// Tells no listener, unlike addVisualGuide() with a value that is no array.
void ContentServices::clearVisualGuides()
{
    guides.clear();
}

void ContentServices::addScreenshotListener(ScreenshotListener* l)
{
    screenshotListeners.addIfNotAlreadyThere(l);
}

void ContentServices::removeScreenshotListener(ScreenshotListener* l)
{
    screenshotListeners.removeAllInstancesOf(l);
}

juce::Rectangle<float> ContentServices::screenshotAreaFromVar(const var& area) const
{
    // A component is captured at its global position, so one nested in a panel gets the area it
    // covers in the whole content and not its offset within the parent.
    if (auto* sc = dynamic_cast<Content::ScriptComponent*>(area.getObject()))
        return { (float) sc->getGlobalPositionX(), (float) sc->getGlobalPositionY(),
                 (float) sc->getScriptObjectProperty(Content::ScriptComponent::width),
                 (float) sc->getScriptObjectProperty(Content::ScriptComponent::height) };

    return ScriptValueHelpers::varToRectangle(area);
}

void ContentServices::createScreenshot(juce::Rectangle<float> area, const juce::File& directory, const juce::String& name)
{
    // Dead entries go first, so that the test for an empty list counts living listeners and no
    // folder is created when nobody could write the image.
    screenshotListeners.removeIf([](const auto& l) { return l.get() == nullptr; });

    if (screenshotListeners.isEmpty() || directory == juce::File())
        return;

    // An existing file passes this test as well; it then becomes the target itself and the name is
    // not used.
    if (! directory.exists() && ! directory.createDirectory())
        return;

    // The dots of the name are its own: "Kit 1.0" is written as "Kit 1.0.png".
    const auto target = directory.isDirectory() ? SafePaths::withExtensionAdded(directory.getChildFile(name), ".png") : directory;

    // Three separate passes: every listener has prepared before the first wait, and all waits are
    // over before the first image is made. Merging them would let one listener capture while
    // others are still unprepared.
    forEachScreenshotListener([](ScreenshotListener& l) { l.prepareScreenshot(); });
    forEachScreenshotListener([](ScreenshotListener& l) { l.waitForScreenshot(); });
    forEachScreenshotListener([&](ScreenshotListener& l) { l.makeScreenshot(target, area); });
}

namespace
{
ContentServices::TextInputCreator& textInputCreator()
{
    // Being local to the function, it is constructed on first use, so a creator can be set even
    // while other static objects are still being initialised.
    static ContentServices::TextInputCreator creator;
    return creator;
}
} // namespace

void ContentServices::setTextInputCreator(TextInputCreator creator)
{
    textInputCreator() = std::move(creator);
}

void ContentServices::showModalTextInput(const var& properties, const var& callback)
{
    auto* owner = content.getScriptProcessor();
    Content::TextInputDataBase::Ptr request;

    if (auto& create = textInputCreator())
        request = create(owner, properties, callback);

    // Reached when no creator is set and also when the creator returns null, so a creator can
    // decline a request and leave it to the built-in kind.
    if (request == nullptr)
        request = new TextInputData(owner, properties, callback);

    // Sent asynchronously: the script's call returns before any input is shown, and the result
    // arrives through the request's callback.
    textInputBroadcaster.sendMessage(juce::sendNotificationAsync, request);
}

//==============================================================================
ContentServices::DesktopQueries& ContentServices::getDesktopQueries()
{
    static DesktopQueries queries;
    return queries;
}

int ContentServices::isMouseDown()
{
    auto& ask = getDesktopQueries().mouseDown;
    return ask ? ask() : 0;
}

juce::String ContentServices::getComponentUnderMouse()
{
    auto& ask = getDesktopQueries().componentUnderMouse;
    return ask ? ask() : juce::String();
}

juce::String ContentServices::getCurrentTooltip()
{
    auto& ask = getDesktopQueries().currentTooltip;
    return ask ? ask() : juce::String();
}

bool ContentServices::isCtrlDown()
{
    auto& ask = getDesktopQueries().ctrlDown;
    return ask && ask();
}

var ContentServices::getScreenBounds(bool totalArea)
{
    // The script gets [x, y, width, height], which is [0, 0, 0, 0] when no query is set or the
    // query has no area to give.
    auto& ask = getDesktopQueries().screenArea;
    const auto area = ask ? ask(totalArea) : std::nullopt;
    const auto r = area.value_or(juce::Rectangle<int>());
    return juce::Array<var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

void ContentServices::callAfterDelay(int milliseconds, const var& function, const var* thisObject)
{
    WeakCallbackHolder holder(content.getScriptProcessor(), nullptr, function, 0);
    holder.keepCallableAlive();

    // Any other kind of "this" object is ignored, and the function is still called.
    if (thisObject != nullptr && dynamic_cast<DebugableObjectBase*>(thisObject->getObject()) != nullptr)
        holder.setThisObjectRefCounted(*thisObject);

    // The holder is copied into the timer's function because the local one is gone when the delay
    // ends. Negative delays count as 0, and even then the function runs later from the message
    // loop, not within this call.
    juce::Timer::callAfterDelay(juce::jmax(0, milliseconds), [holder]() mutable { holder.call(nullptr, 0); });
}

//==============================================================================
var ContentServices::createPath() const
{
    return var(new ScriptingObjects::PathObject(content.getScriptProcessor()));
}

var ContentServices::createShader(const juce::String& fileName)
{
    auto* shader = new ScriptingObjects::ScriptShader(content.getScriptProcessor());
    // The shader gets its owning reference before it is passed on, so that a temporary reference
    // taken while it is registered or loaded cannot delete it on release.
    var result(shader);
    // Registered as a screenshot listener, so the prepare, wait and make passes of
    // createScreenshot() reach the shader too. The list does not own it: the script's reference
    // decides how long it lives.
    addScreenshotListener(shader);

    if (fileName.isNotEmpty())
        shader->setFragmentShader(fileName);

    return result;
}

var ContentServices::createMarkdownRenderer() const
{
    return var(new ScriptingObjects::MarkdownObject(content.getScriptProcessor()));
}

var ContentServices::createLocalLookAndFeel() const
{
    // The controller of the content's processor, without asking the script owner what it is.
    auto* p = content.getProcessorWithContent();
    // A content without a processor passes a null controller.
    return var(new ScriptingObjects::ScriptedLookAndFeel(content.getScriptProcessor(), p != nullptr ? p->getContentController() : nullptr, false));
}

var ContentServices::createSVG(const juce::String& base64Data) const
{
    return var(new ScriptingObjects::SVGObject(content.getScriptProcessor(), base64Data));
}
} // namespace ScriptingApi
} // namespace mivo
