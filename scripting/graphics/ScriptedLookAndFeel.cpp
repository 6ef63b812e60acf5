/*
 * Keeps script functions under hook names and lets them stand in for widget drawing. A drawing
 * hook looks up its function, picks the recording that belongs to this hook and widget, runs the
 * function under the render lock, flushes the new recording and replays it into the caller's
 * Graphics. If the lock is busy or the call fails, the earlier recording is replayed. A failure
 * also fills errorMessage, which turns later drawing hooks away. Value hooks take the same lock
 * but wait for it, and the destructor takes it for writing.
 */
#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "controller/MainController.h"
#include "pools/PoolReference.h"
#include "pools/SharedPoolBase.h"
#include "pools/expansion/ExpansionHandler.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/interpreter/nodes/Functions.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
// The class declaration names this type without defining it. Destroying the vector of unique_ptr
// needs the full definition, so the constructor and destructor of ScriptedLookAndFeel have to stay
// below this point.
struct ScriptedLookAndFeel::LoadedImage
{
    ImagePool::EntryPtr image;
    juce::String prettyName;
};

namespace
{
// Decides what may be stored and called as a hook. Numbers, strings and void hold no object and
// are turned away first; that test has to come before typeid(*o), which throws std::bad_typeid for
// a null pointer.
bool isCallable(const juce::var& v)
{
    auto* o = v.getObject();

    if (o == nullptr)
        return false;

    // Hooks are script functions: their exact type is one comparison, the cross-cast a walk
    // of the class graph.
    using Root = MivoJavascriptEngine::RootObject;
    const auto& type = typeid(*o);

    // typeid matches the exact class, so an object of a class derived from one of these two is not
    // recognised here and goes on to the cast below.
    if (type == typeid(Root::FunctionObject) || type == typeid(Root::InlineFunction::Object))
        return true;

    return dynamic_cast<WeakCallbackHolder::CallableObject*>(o) != nullptr;
}

juce::Font defaultFont()
{
    return juce::Font(14.0f);
}
} // namespace

ScriptedLookAndFeel::ScriptedLookAndFeel(ScriptEngineOwner* processor, MainController* mc, bool isGlobalToUse)
    : ConstScriptingObject(processor, 0),
      ControlledObject(mc),
      globalFont(defaultFont()),
      functions(new juce::DynamicObject()),
      isGlobal(isGlobalToUse)
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptedLookAndFeel>());

    // The wrappers get the object as its ApiClass base. The static downcast holds because they are
    // registered by this class for its own objects. Methods without a result answer undefined to
    // the script.
    addFunction2("registerFunction", [](ApiClass* a, juce::var name, juce::var f) {
        static_cast<ScriptedLookAndFeel*>(a)->registerFunction(name, f);
        return juce::var::undefined();
    });
    addFunction2("setGlobalFont", [](ApiClass* a, juce::var name, juce::var size) {
        static_cast<ScriptedLookAndFeel*>(a)->setGlobalFont(name.toString(), (float) (double) size);
        return juce::var::undefined();
    });
    addFunction2("loadImage", [](ApiClass* a, juce::var file, juce::var name) {
        static_cast<ScriptedLookAndFeel*>(a)->loadImage(file.toString(), name.toString());
        return juce::var::undefined();
    });
    addFunction0("unloadAllImages", [](ApiClass* a) {
        static_cast<ScriptedLookAndFeel*>(a)->unloadAllImages();
        return juce::var::undefined();
    });
    addFunction1("isImageLoaded", [](ApiClass* a, juce::var name) {
        return juce::var(static_cast<ScriptedLookAndFeel*>(a)->isImageLoaded(name.toString()));
    });
}

ScriptedLookAndFeel::~ScriptedLookAndFeel()
{
    // No hook may run a function of this object while it goes.
    if (auto* lock = getRenderLock())
    {
        // Waits until running hooks have released their read locks. The branch without a lock
        // clears the same three members, so a member added to one list belongs in the other too.
        ReadWriteSpinLock::ScopedWriteLock sl(*lock);
        functions = juce::var();
        graphicsCache.clear();
        loadedImages.clear();
    }
    else
    {
        functions = juce::var();
        graphicsCache.clear();
        loadedImages.clear();
    }

    // From here on weak references read null, among them those held by the debugger entries made
    // in getChild().
    masterReference.clear();
}

// Null for a null controller, for one without a look-and-feel object, and for one whose object is
// of another class.
ScriptedLookAndFeel* ScriptedLookAndFeel::getGlobal(const MainController* mc)
{
    return mc != nullptr ? dynamic_cast<ScriptedLookAndFeel*>(mc->getCurrentScriptLookAndFeel()) : nullptr;
}

// The processor matters just when a new object is made; an existing global object keeps the
// processor it was created with.
ScriptedLookAndFeel::Ptr ScriptedLookAndFeel::getOrCreateGlobal(ScriptEngineOwner* processor, MainController& mc)
{
    if (auto* existing = getGlobal(&mc))
        return existing;

    // A reference is held before the object is handed to the controller, and the caller receives
    // it, so the object lives at least as long as the returned pointer.
    Ptr created(new ScriptedLookAndFeel(processor, &mc, true));
    mc.setCurrentScriptLookAndFeel(created.get());
    return created;
}

// A rejected value leaves the function already stored under that name in place, so registering
// undefined does not remove a hook. Registering a name again replaces its function but keeps its
// position in the list.
void ScriptedLookAndFeel::registerFunction(const juce::var& functionName, const juce::var& function)
{
    if (!isCallable(function))
        return;

    const auto name = functionName.toString();

    if (name.isEmpty())
        return;

    if (auto* obj = functions.getDynamicObject())
        obj->setProperty(IdentifierTable::get(name), function);
}

void ScriptedLookAndFeel::setGlobalFont(const juce::String& fontName, float fontSize)
{
    if (auto* mc = getMainController())
        globalFont = mc->getFontByName(fontName, fontSize);
    else
        globalFont = juce::Font(fontName, fontSize, juce::Font::plain);
}

void ScriptedLookAndFeel::loadImage(const juce::String& imageFile, const juce::String& prettyName)
{
    auto* mc = getMainController();
    auto* handler = mc != nullptr ? mc->getExpansionHandlerIfCreated() : nullptr;

    if (handler == nullptr)
        return;

    const PoolReference ref(handler->getReferenceContext(), imageFile, SubDirectoryType::Images);

    for (auto& entry : loadedImages)
    {
        if (entry->prettyName != prettyName)
            continue;

        // A pretty name never has two entries: a new file replaces the image in place.
        if (entry->image.getRef().getHashCode() != ref.getHashCode())
            entry->image = handler->loadImageReference(imageFile, 0);

        return;
    }

    auto image = handler->loadImageReference(imageFile, 0);

    // A new entry is added just for an image that could be loaded, so a failed first load leaves
    // isImageLoaded() false for that name.
    if (image)
        loadedImages.push_back(std::make_unique<LoadedImage>(LoadedImage { std::move(image), prettyName }));
}

void ScriptedLookAndFeel::unloadAllImages()
{
    loadedImages.clear();
}

bool ScriptedLookAndFeel::isImageLoaded(const juce::String& prettyName) const
{
    for (auto& entry : loadedImages)
        if (entry->prettyName == prettyName)
            return true;

    return false;
}

juce::Image ScriptedLookAndFeel::findLoadedImage(const juce::String& prettyName) const
{
    for (auto& entry : loadedImages)
    {
        if (entry->prettyName == prettyName)
        {
            if (auto* data = entry->image.getData())
                return *data;

            // The name was found but its entry has no pixel data. As names are unique, searching
            // further could not help, and the caller gets an invalid image just as for an unknown
            // name.
            return {};
        }
    }

    return {};
}

MivoJavascriptEngine* ScriptedLookAndFeel::getEngine() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getScriptEngine() : nullptr;
}

// Returns a copy of the var, which holds its own reference: a function that registers a new one
// under its own hook name stays alive until its call has ended.
juce::var ScriptedLookAndFeel::getFunction(const juce::Identifier& hookName) const
{
    if (auto* obj = functions.getDynamicObject())
    {
        const auto f = obj->getProperty(hookName);

        if (isCallable(f))
            return f;
    }

    return {};
}

bool ScriptedLookAndFeel::isFunctionRegistered(const juce::Identifier& hookName) const
{
    return !getFunction(hookName).isVoid();
}

// Null when there is no controller or its script thread is not a JavascriptThreadPool. The
// destructor and the value hooks then carry on without locking.
ReadWriteSpinLock* ScriptedLookAndFeel::getRenderLock() const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    if (auto* pool = dynamic_cast<JavascriptThreadPool*>(mc->getScriptThread()))
        return &pool->getLookAndFeelRenderLock();

    return nullptr;
}

// One recording per pair of hook and widget: two sliders drawn by the same hook get two entries,
// and one widget drawn by two hooks also gets two, so they do not replay each other's content.
// Calls without a widget share one entry per hook. The returned reference survives growth of the
// vector, because entries point to objects on the heap.
GraphicsObject& ScriptedLookAndFeel::getGraphicsFor(const juce::Identifier& hookName, const void* widget)
{
    // Matched by pointer only: a destroyed widget's entry is never dereferenced.
    for (auto& entry : graphicsCache)
        if (entry.widget == widget && entry.hookName == hookName)
            return *entry.graphics;

    graphicsCache.push_back({ new GraphicsObject(getScriptProcessor(), this), hookName, widget });
    return *graphicsCache.back().graphics;
}

bool ScriptedLookAndFeel::drawWithScriptFunction(juce::Graphics& g, const juce::Identifier& hookName,
                                                 const juce::var& propertyObject,
                                                 const DrawActions::RenderTarget* widget)
{
    if (errorMessage.isNotEmpty())
        return false;

    const auto function = getFunction(hookName);

    if (function.isVoid())
        return false;

    auto& graphics = getGraphicsFor(hookName, widget != nullptr ? widget->getIdentity() : nullptr);

    {
        // Tried once, never waited for: while a script compiles the last recording is shown.
        const ReadWriteSpinLock::ScopedTryRead sl(getRenderLock());

        if (sl.ok())
        {
            if (auto* obj = propertyObject.getDynamicObject(); obj != nullptr && widget != nullptr)
            {
                // Written first and without a test, so a widget property that is also called
                // parentName cannot replace it.
                if (const auto parentName = widget->getParentName())
                    obj->setProperty("parentName", *parentName);

                // Fills gaps without overwriting: if the object has text "Gain" and the widget has
                // text "Vol" and size 3, the function sees "Gain" and 3. JUCE keeps a component's
                // own colour settings among its properties under names starting with jcclr, and
                // these are left out.
                if (auto* properties = widget->getProperties())
                    for (const auto& nv : *properties)
                        if (!nv.name.toString().contains("jcclr") && !obj->hasProperty(nv.name))
                            obj->setProperty(nv.name, nv.value);
            }

            juce::Result result = juce::Result::ok();

            if (auto* engine = getEngine())
            {
                // The first argument adds a reference to an object the cache already holds, so
                // releasing the arguments does not delete the recording.
                juce::var args[2] = { juce::var(&graphics), propertyObject };
                engine->callFunction(function, juce::var::NativeFunctionArgs(juce::var(this), args, 2), &result);
            }
            else
            {
                result = juce::Result::fail("The script engine is gone");
            }

            // The message must not end up empty, because a non-empty errorMessage is what marks
            // the object as broken. Skipping flush() after a failure keeps a half-finished
            // recording from replacing the last good one.
            if (result.failed())
                errorMessage = result.getErrorMessage().isNotEmpty() ? result.getErrorMessage() : juce::String("error");
            else
                graphics.getDrawHandler().flush();
        }
    }

    // Reached after success, failure and a busy lock alike, with the lock already released. All
    // three return true, so the widget's default drawing starts with the call after the failing
    // one.
    DrawActions::Handler::Iterator it(&graphics.getDrawHandler());

    if (widget != nullptr)
    {
        it.render(g, *widget);
    }
    else
    {
        while (auto* action = it.getNextAction())
            action->perform(g);
    }

    return true;
}

juce::var ScriptedLookAndFeel::callValueFunction(const juce::Identifier& hookName, const juce::var& argument)
{
    const auto function = getFunction(hookName);
    auto* engine = getEngine();

    if (function.isVoid() || engine == nullptr)
        return {};

    // Value hooks wait for a compiling script instead of answering a stale value.
    std::unique_ptr<ReadWriteSpinLock::ScopedReadLock> sl;

    // There may be no lock to take, so the guard sits behind a pointer. It is declared outside
    // this if so that it lasts until the function returns and covers the script call.
    if (auto* lock = getRenderLock())
        sl = std::make_unique<ReadWriteSpinLock::ScopedReadLock>(*lock);

    juce::Result result = juce::Result::ok();
    juce::var args[1] = { argument };
    auto rv = engine->callFunction(function, juce::var::NativeFunctionArgs(juce::var(this), args, 1), &result);
    // Void stands for a failed call as well as for a missing function, so the caller needs one
    // test to fall back to its default.
    return result.wasOk() ? rv : juce::var();
}

int ScriptedLookAndFeel::getNumChildren() const
{
    auto* obj = functions.getDynamicObject();
    return obj != nullptr ? obj->getProperties().size() : 0;
}

DebugInformationBase* ScriptedLookAndFeel::getChild(int index)
{
    auto* obj = functions.getDynamicObject();

    // With three functions the valid indices are 0 to 2; -1 and 3 both give null.
    if (obj == nullptr || !juce::isPositiveAndBelow(index, obj->getProperties().size()))
        return nullptr;

    const auto name = obj->getProperties().getName(index);
    juce::WeakReference<ScriptedLookAndFeel> weak(this);

    // The value is fetched on demand: the entry may outlive the object.
    return new LambdaValueInformation(
        [weak, name]() -> juce::var {
            if (auto* l = weak.get())
                if (auto* o = l->functions.getDynamicObject())
                    return o->getProperty(name);

            return {};
        },
        juce::Identifier("%PARENT%." + name.toString()), {}, getTypeNumber(), getLocation());
}

DebugableObjectBase::SourceLocation ScriptedLookAndFeel::getLocation() const
{
    if (auto* obj = functions.getDynamicObject())
        for (const auto& nv : obj->getProperties())
            if (auto* d = dynamic_cast<DebugableObjectBase*>(nv.value.getObject()))
                return d->getLocation();

    return {};
}

// Built on the first call and shared afterwards. registerFunction() does not compare names with
// this list, so a misspelt hook name is stored without complaint but not found when the widget
// looks up the right one.
const juce::StringArray& ScriptedLookAndFeel::getHookNames()
{
    static const juce::StringArray names {
        "drawAlertWindow", "getAlertWindowMarkdownStyleData", "drawAlertWindowIcon", "drawPopupMenuBackground",
        "drawPopupMenuItem", "drawToggleButton", "drawRotarySlider", "drawLinearSlider", "drawDialogButton",
        "drawComboBox", "drawNumberTag", "createPresetBrowserIcons", "drawPresetBrowserBackground",
        "drawPresetBrowserDialog", "drawPresetBrowserColumnBackground", "drawPresetBrowserListItem",
        "drawPresetBrowserSearchBar", "drawPresetBrowserTag", "drawWavetableBackground", "drawWavetablePath",
        "drawTableBackground", "drawTablePath", "drawTablePoint", "drawTableRuler", "drawScrollbar",
        "drawMidiDropper", "drawThumbnailBackground", "drawThumbnailText", "drawThumbnailPath",
        "drawThumbnailRange", "drawThumbnailRuler", "getThumbnailRenderOptions", "drawAhdsrBackground",
        "drawAhdsrBall", "drawAhdsrPath", "drawKeyboardBackground", "drawWhiteNote", "drawBlackNote",
        "drawSliderPackBackground", "drawSliderPackFlashOverlay", "drawSliderPackRightClickLine",
        "drawSliderPackTextPopup", "getIdealPopupMenuItemSize", "drawTableRowBackground", "drawTableCell",
        "drawTableHeaderBackground", "drawTableHeaderColumn", "drawFilterDragHandle", "drawFilterBackground",
        "drawFilterPath", "drawFilterGridLines", "drawAnalyserBackground", "drawAnalyserPath", "drawAnalyserGrid",
        "drawMatrixPeakMeter"
    };

    return names;
}
} // namespace mivo::ScriptingObjects
