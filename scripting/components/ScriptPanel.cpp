/*
 * Runs a panel that a script draws and controls. A repaint request enters through repaint(), which
 * picks a route by the calling thread; schedulePaint() then queues a job that ends in
 * runPaintRoutine(), where the script's drawing is recorded and flushed to the views. setImage()
 * replaces that route with one fixed picture. The timer, cursor and graphics objects are made on
 * first use and published through atomics, because several threads may ask for them. Child panels
 * live in their parent's list and are reached through it when script links are dropped.
 */
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/DefaultComponentSize.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/text/TextBytes.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/files/GlobalSettingManager.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/components/PanelComplexDataUndoEvent.h"
#include "scripting/components/ScriptImage.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "scripting/components/UndoableControlEvent.h"
#include "toolkit/ClassCastCache.h"

#include <cstring>

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

// Defined before the panel's destructor: deleting it through the bare declaration would skip
// its destructor and leave its JUCE timer running on a freed object.
struct Content::ScriptPanel::PanelTimer : public SuspendableTimer
{
    explicit PanelTimer(ScriptPanel& p) : panel(p) {}

    // The callback reaches the panel: no call may start once the timer goes.
    ~PanelTimer() override { closeTimer(); }

    void timerCallback() override { panel.timerCallback(); }

    // A plain reference is enough, as the panel deletes its timer in its own destructor.
    ScriptPanel& panel;
};

// Hands changes of the sample preload state to the script's loading callback. It exists while a
// callable loading callback is set: setLoadingCallback() creates it, and a non-callable value,
// dropScriptLinks() or the destructor removes it.
struct Content::ScriptPanel::PreloadForwarder : public MainController::SampleManager::PreloadListener
{
    PreloadForwarder(ScriptPanel& p, MainController::SampleManager& sm) : PreloadListener(sm), panel(p) {}

    void preloadStateChanged(bool isPreloading) override
    {
        // The function can be null while this listener exists: it is created before the first
        // holder is assigned, and teardown resets the holder before the listener.
        if (panel.loadingFunction != nullptr && panel.loadingFunction->isArmed())
        {
            var arg(isPreloading);
            panel.loadingFunction->call(&arg, 1);
        }
    }

    ScriptPanel& panel;
};

Content::ScriptPanel::ScriptPanel(ProcessorWithScriptingContent* p, Content* c, const Identifier& name)
    : ScriptComponent(p, c, name, 1, &sharedTablesOf<ScriptPanel>(), &typeDefaultsOf<ScriptPanel>())
{
    initPanel();
}

// A child takes content and processor from its parent and has an empty name. It starts unattached,
// so isListedOrAttached() keeps it from painting until addChildPanel() has announced it.
Content::ScriptPanel::ScriptPanel(ScriptPanel* parentPanel)
    : ScriptComponent(parentPanel->getParentContent()->getProcessorWithContent(), parentPanel->getParentContent(), {}, 1,
                      &sharedTablesOf<ScriptPanel>(), &typeDefaultsOf<ScriptPanel>()),
      parentRef(parentPanel),
      attached(false)
{
    initPanel();
}

Content::ScriptPanel::~ScriptPanel()
{
    // The children go with this panel and must not notify it while it is half destroyed; nor
    // may the scripting thread repaint it.
    stopQueuedRepaints();
    // From here on weak references to this panel give null, so a paint job still in the queue ends
    // without touching it.
    masterReference.clear();

    // The reference is empty for a top-level panel and after removeFromParent(), which has already
    // told the parent, so the removal is not announced twice.
    if (auto* p = parentRef.get())
        p->sendSubComponentChange(this, false);

    // The pointer is taken out before the timer is deleted, so other calls see no timer rather
    // than a dying one. The timer goes before the callback holder because a tick reads that
    // holder.
    delete timer.exchange(nullptr, std::memory_order_acq_rel);

    {
        // The local is declared before the lock and therefore destroyed after it. The old holder's
        // destructor then runs with the spin lock already released, and a thread waiting in
        // getTimerFunction() is not held up by it.
        std::shared_ptr<WeakCallbackHolder> dropped;
        const juce::SpinLock::ScopedLockType sl(timerFunctionLock);
        std::swap(dropped, timerFunction);
    }

    mouseFunction.reset();
    loadingFunction.reset();
    preloadForwarder.reset();
    paintRoutine = var::undefined();
    panelImages.clear();
    childPanels.clear();
    currentAnimation.reset();
    // The raw pointer is cleared before the owning reference, so no reader can load a pointer to
    // an object that has just been released.
    graphics.store(nullptr);
    graphicsObject = nullptr;
    delete cursor.exchange(nullptr);
}

Content::ScriptPanel::Cursor& Content::ScriptPanel::getCursor()
{
    auto* c = cursor.load(std::memory_order_acquire);

    if (c == nullptr)
    {
        auto fresh = std::make_unique<Cursor>();

        // Two threads may both get here with a new cursor. The loser's exchange fails and writes
        // the winner's pointer into c, and its own object is deleted with the unique_ptr, so both
        // return the same cursor.
        if (cursor.compare_exchange_strong(c, fresh.get(), std::memory_order_acq_rel))
            c = fresh.release();
    }

    return *c;
}

Content::ScriptPanel::MouseCursorInfo Content::ScriptPanel::getCursorState() const
{
    // Reading the state does not create a cursor: a panel whose script never set one reports the
    // default state.
    if (auto* c = cursor.load(std::memory_order_acquire))
        return c->state;

    return {};
}

ScriptingObjects::GraphicsObject& Content::ScriptPanel::getGraphics()
{
    // Once the object exists, this check answers without the lock, which matters because painting
    // asks for it on each run.
    if (auto* g = graphics.load(std::memory_order_acquire))
        return *g;

    const std::lock_guard<std::mutex> sl(graphicsLock);

    // Another thread may have made the object while this one waited for the lock; without the
    // second check it would be replaced under a reader.
    if (auto* g = graphics.load(std::memory_order_acquire))
        return *g;

    graphicsObject = new ScriptingObjects::GraphicsObject(getScriptProcessor(), this);
    // Stored with release order after construction, so a thread that loads the pointer without the
    // lock sees a finished object. graphicsObject keeps the ownership.
    graphics.store(graphicsObject.get(), std::memory_order_release);
    return *graphicsObject;
}

void Content::ScriptPanel::initPanel()
{
    // Made here so that a repaint asked from the audio thread only copies it.
    repaintTarget = this;

    // The panel's own weak-reference block too: JUCE makes it on first use without a lock, and
    // the message and scripting threads both take references to a panel they share.
    masterReference.getSharedPointer(this);

    if (! usesTypeDefaults())
    {
        addPropertyIds(MIVO_STATIC_ID_LIST("borderSize", "borderRadius", "opaque", "allowDragging", "allowCallbacks", "popupMenuItems",
                         "popupOnRightClick", "popupMenuAlign", "selectedPopupIndex", "stepSize", "enableMidiLearn",
                         "holdIsRightClick", "isPopupPanel", "bufferToImage"));

        static const DefaultTable defaults { { borderSize, 2.0 },
                                             { borderRadius, 6.0 },
                                             { opaque, false },
                                             { allowDragging, 0 },
                                             { allowCallbacks, "No Callbacks" },
                                             { popupMenuItems, "" },
                                             { popupOnRightClick, true },
                                             { popupMenuAlign, false },
                                             { selectedPopupIndex, -1 },
                                             { stepSize, 0.0 },
                                             { enableMidiLearn, false },
                                             { holdIsRightClick, true },
                                             { isPopupPanel, false },
                                             { bufferToImage, false },
                                             { ScriptComponent::saveInPreset, false },
                                             { ScriptComponent::isPluginParameter, false },
                                             { ScriptComponent::textColour, (juce::int64) 0x23FFFFFF },
                                             { ScriptComponent::itemColour, (juce::int64) 0x30000000 },
                                             { ScriptComponent::itemColour2, (juce::int64) 0x30000000 } };
        setDefaultValues(defaults);

        deactivateTypeProperties();
        // Published after the defaults and the deactivations, so panels that reuse the set start
        // from its finished state.
        publishTypeDefaults(typeDefaultsOf<ScriptPanel>());
    }

    setDefaultPosition(4, 5, DefaultComponentSize<ScriptPanel>::width, DefaultComponentSize<ScriptPanel>::height);
    writePositionIntoTree();

    // The script's "data" is this panel's own object, not a copy. What a script stores there is
    // what the debug entry of the same name shows.
    addConstant("data", var(dataObject.get()));
    registerPanelFunctions();
    // This has to follow the registrations, so that the published tables contain the constant and
    // the functions.
    publishTables(sharedTablesOf<ScriptPanel>());
}

void Content::ScriptPanel::registerPanelFunctions()
{
    addFunction0("repaint", [](ApiClass* a) -> var { componentOf<ScriptPanel>(a)->repaint(); return var::undefined(); });
    // Goes the same way as "repaint"; there is no synchronous path behind this name.
    addFunction0("repaintImmediately", [](ApiClass* a) -> var { componentOf<ScriptPanel>(a)->repaint(); return var::undefined(); });
    addFunction1("setPaintRoutine", [](ApiClass* a, var f) -> var { componentOf<ScriptPanel>(a)->setPaintRoutine(f); return var::undefined(); });
    addFunction3("setImage", [](ApiClass* a, var name, var x, var y) -> var {
        componentOf<ScriptPanel>(a)->setImage(name.toString(), (int) x, (int) y);
        return var::undefined();
    });
    addFunction1("setMouseCallback", [](ApiClass* a, var f) -> var { componentOf<ScriptPanel>(a)->setMouseCallback(f); return var::undefined(); });
    addFunction1("setLoadingCallback", [](ApiClass* a, var f) -> var { componentOf<ScriptPanel>(a)->setLoadingCallback(f); return var::undefined(); });
    addFunction3("setFileDropCallback", [](ApiClass* a, var level, var pattern, var f) -> var {
        componentOf<ScriptPanel>(a)->setFileDropCallback(level.toString(), pattern.toString(), f);
        return var::undefined();
    });
    addFunction2("loadImage", [](ApiClass* a, var ref, var name) -> var {
        componentOf<ScriptPanel>(a)->loadImage(ref.toString(), name.toString());
        return var::undefined();
    });
    addFunction0("unloadAllImages", [](ApiClass* a) -> var { componentOf<ScriptPanel>(a)->unloadAllImages(); return var::undefined(); });
    addFunction1("isImageLoaded", [](ApiClass* a, var name) -> var { return componentOf<ScriptPanel>(a)->isImageLoaded(name.toString()); });
    addFunction3("setValueWithUndo", [](ApiClass* a, var oldValue, var newValue, var name) -> var {
        componentOf<ScriptPanel>(a)->setValueWithUndo(oldValue, newValue, name.toString());
        return var::undefined();
    });
    addFunction3("setMouseCursor", [](ApiClass* a, var icon, var colour, var hitPoint) -> var {
        componentOf<ScriptPanel>(a)->setMouseCursor(icon, colour, hitPoint);
        return var::undefined();
    });
    addFunction0("getAnimationData", [](ApiClass* a) -> var { return componentOf<ScriptPanel>(a)->getAnimationData(); });
    addFunction1("setAnimation", [](ApiClass* a, var data) -> var { componentOf<ScriptPanel>(a)->setAnimation(data.toString()); return var::undefined(); });
    addFunction1("setAnimationFrame", [](ApiClass* a, var frame) -> var { componentOf<ScriptPanel>(a)->setAnimationFrame((int) frame); return var::undefined(); });
    addFunction3("startExternalFileDrag", [](ApiClass* a, var files, var flag, var f) -> var {
        juce::ignoreUnused((bool) flag);
        return componentOf<ScriptPanel>(a)->startExternalFileDrag(files, f);
    });
    addFunction1("startInternalDrag", [](ApiClass* a, var data) -> var { return componentOf<ScriptPanel>(a)->startInternalDrag(data); });

    addFunction1("setTimerCallback", [](ApiClass* a, var f) -> var { componentOf<ScriptPanel>(a)->setTimerCallback(f); return var::undefined(); });
    addFunction1("startTimer", [](ApiClass* a, var ms) -> var { componentOf<ScriptPanel>(a)->startScriptTimer((int) ms); return var::undefined(); });
    addFunction0("stopTimer", [](ApiClass* a) -> var { componentOf<ScriptPanel>(a)->stopTimer(); return var::undefined(); });
    addFunction1("setDraggingBounds", [](ApiClass* a, var area) -> var { componentOf<ScriptPanel>(a)->setDraggingBounds(area); return var::undefined(); });
    addFunction2("setPopupData", [](ApiClass* a, var data, var position) -> var {
        componentOf<ScriptPanel>(a)->setPopupData(data, position);
        return var::undefined();
    });
    addFunction1("showAsPopup", [](ApiClass* a, var closeOthers) -> var { componentOf<ScriptPanel>(a)->showAsPopup((bool) closeOthers); return var::undefined(); });
    addFunction0("closeAsPopup", [](ApiClass* a) -> var { componentOf<ScriptPanel>(a)->closeAsPopup(); return var::undefined(); });
    addFunction1("setIsModalPopup", [](ApiClass* a, var m) -> var { componentOf<ScriptPanel>(a)->setIsModalPopup((bool) m); return var::undefined(); });
    addFunction0("isVisibleAsPopup", [](ApiClass* a) -> var { return componentOf<ScriptPanel>(a)->isShownAsPopup(); });
    addFunction0("addChildPanel", [](ApiClass* a) -> var { return var(componentOf<ScriptPanel>(a)->addChildPanel()); });
    addFunction0("removeFromParent", [](ApiClass* a) -> var { return componentOf<ScriptPanel>(a)->removeFromParent(); });
    addFunction0("getChildPanelList", [](ApiClass* a) -> var {
        juce::Array<var> list;

        for (int i = 0; i < componentOf<ScriptPanel>(a)->getNumChildPanels(); ++i)
            list.add(var(componentOf<ScriptPanel>(a)->getChildPanel(i)));

        return list;
    });
    // A script gets undefined for a top-level panel, and also for a child that was removed or
    // whose parent is gone.
    addFunction0("getParentPanel", [](ApiClass* a) -> var {
        if (auto* p = componentOf<ScriptPanel>(a)->getParentPanel())
            return var(p);

        return var::undefined();
    });
}

juce::StringArray Content::ScriptPanel::getCallbackLevelNames()
{
    return { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover", "Clicks, Hover & Dragging", "All Callbacks" };
}

juce::StringArray Content::ScriptPanel::getFileCallbackLevelNames()
{
    return { "No Callbacks", "Drop Only", "Drop & Hover", "All Callbacks" };
}

juce::StringArray Content::ScriptPanel::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(allowCallbacks))
        return getCallbackLevelNames();

    return ScriptComponent::getOptionsFor(id);
}

void Content::ScriptPanel::restoreDefaultValue()
{
    setValue((double) ScriptValueHelpers::sanitizeFloat((double) getScriptObjectProperty(ScriptComponent::defaultValue)));
    repaint();
}

void Content::ScriptPanel::applyPropertyChange(const Identifier& id, const var& value, bool notify)
{
    // The base class goes first, since the size below is read back from the properties rather than
    // from the passed value. The animation needs both dimensions even when one of them changed.
    ScriptComponent::applyPropertyChange(id, value, notify);

    if (currentAnimation != nullptr && (id == getIdFor(ScriptComponent::width) || id == getIdFor(ScriptComponent::height)))
        currentAnimation->setSize((int) getScriptObjectProperty(ScriptComponent::width), (int) getScriptObjectProperty(ScriptComponent::height));
}

void Content::ScriptPanel::sendRepaintMessage()
{
    ScriptComponent::sendRepaintMessage();
    repaint();
}

//==============================================================================
void Content::ScriptPanel::buildDebugEntries() const
{
    // The entries are built once and then reused, so indices stay stable while a debugger walks
    // through them. A "data" object that was empty at that moment stays out of the list until the
    // list is cleared, as dropScriptLinks() does.
    if (! debugEntries.isEmpty())
        return;

    // An entry can outlive the panel, so it looks the panel up at each read and yields an empty
    // value once it is gone. The inner lambda copies this reference; the outer one may capture it
    // by reference because it runs only inside this method.
    juce::WeakReference<ScriptComponent> weakThis(const_cast<ScriptPanel*>(this));

    auto valueEntry = [&weakThis](const char* name, std::function<var(const ScriptPanel&)> value) {
        return new LambdaValueInformation(
            [weakThis, value]() -> var {
                if (auto* p = dynamic_cast<ScriptPanel*>(weakThis.get()))
                    return value(*p);

                return {};
            },
            Identifier(juce::String("%PARENT%.") + name), {}, DebugInformation::Constant, {});
    };

    if (dataObject->getProperties().size() > 0)
        debugEntries.add(valueEntry("data", [](const ScriptPanel& p) { return var(p.dataObject.get()); }));

    if (! childPanels.isEmpty())
        debugEntries.add(valueEntry("childPanels", [](const ScriptPanel& p) {
            juce::Array<var> list;

            for (auto* c : p.childPanels)
                list.add(var(c));

            return var(list);
        }));

    if (! paintRoutine.isVoid() && ! paintRoutine.isUndefined())
        debugEntries.add(valueEntry("paintRoutine", [](const ScriptPanel& p) { return p.paintRoutine; }));

    // A callback that was not set still gets a placeholder, so the last four entries are present
    // in the same order for any panel.
    auto holderEntry = [](const auto& h, const char* name) -> DebugInformationBase::Ptr {
        if (h != nullptr)
            return h->createDebugObject(name);

        return new DebugInformation(DebugInformation::Constant);
    };

    debugEntries.add(holderEntry(getTimerFunction(), "timerCallback"));
    debugEntries.add(holderEntry(mouseFunction, "mouseCallback"));
    debugEntries.add(holderEntry(loadingFunction, "loadingCallback"));
    debugEntries.add(holderEntry(fileDropFunction, "fileCallback"));
}

int Content::ScriptPanel::getNumChildren() const
{
    buildDebugEntries();
    return debugEntries.size();
}

DebugInformationBase* Content::ScriptPanel::getChild(int index)
{
    buildDebugEntries();
    // An index outside the list gives null. The list keeps the ownership of the entry.
    return debugEntries[index].get();
}

// Tells whether the panel still belongs to the interface. Children are in no component list and
// are recognised by their flag; other panels are searched for in the content's list. Painting,
// mouse events and file drops all ask here, so a panel that has left the content stops reacting to
// them.
bool Content::ScriptPanel::isListedOrAttached() const
{
    if (attached)
        return true;

    auto* c = getParentContent();

    for (int i = 0; i < c->getNumComponents(); ++i)
        if (c->getComponent(i) == this)
            return true;

    return false;
}

void Content::ScriptPanel::repaint()
{
    auto* mc = getController();

    if (mc == nullptr)
        return;

    using KSH = MainController::KillStateHandler;

    // The thread decides who does the work. Threads that may allocate and queue jobs go through
    // schedulePaint(); the others leave the prepared repaintTarget with the scripting thread pool.
    switch (mc->getKillStateHandler().getCurrentThreadType())
    {
        case KSH::MessageThread:
        case KSH::SampleLoadingThread:
        case KSH::JavascriptThread:
        {
            // Callbacks of one restore that repaint the same panel paint it once, after them.
            auto* owner = getParentContent()->getProcessorWithContent();

            // A true result means the running batch has taken the panel over and will paint it, so
            // a job queued here would paint it a second time.
            if (owner == nullptr || ! owner->deferPaintToCallbackBatch(this))
                schedulePaint();

            break;
        }

        case KSH::UnknownThread:
            // A panel no view has asked to draw and that never painted has nothing to show: the
            // first view paints it when it is made. A host that makes the instance off JUCE's
            // message thread then starts no scripting thread for onInit's repaints.
            if (graphics.load(std::memory_order_acquire) == nullptr)
                break;

            JavascriptThreadPool::getFor(*mc).deferRepaint(repaintTarget);
            break;

        // This branch includes the audio thread, where schedulePaint() would have to build a job
        // with its captured weak reference.
        default:
            JavascriptThreadPool::getFor(*mc).deferRepaint(repaintTarget);
            break;
    }
}

void Content::ScriptPanel::schedulePaint()
{
    // A fixed image is already recorded, and without a callable routine there is nothing to run,
    // so no job is queued in either case.
    if (fixedImageMode || ! hasPaintRoutine())
        return;

    auto* owner = getScriptProcessor();

    if (owner == nullptr)
        return;

    // The panel can be deleted between queuing and running, so the job holds a weak reference and
    // counts as successful when the panel is gone.
    juce::WeakReference<ScriptPanel> weakThis(this);

    owner->addCallbackJob(false, [weakThis](ScriptEngineOwner*) {
        auto* p = weakThis.get();

        if (p == nullptr)
            return juce::Result::ok();

        // Visibility is checked when the job runs, not when it was queued: a panel hidden in
        // between is skipped, and one shown in between is painted. A script error is turned into a
        // failed result for the engine that runs the job.
        const auto error = p->runPaintRoutine(false);
        return error.isEmpty() ? juce::Result::ok() : juce::Result::fail(error);
    });
}

// Makes the request come from the scripting thread whatever thread calls it. From there it is
// forwarded directly; from elsewhere a first job makes the hop and repaint() may then queue the
// actual paint as a second one.
void Content::ScriptPanel::repaintFromScriptingThread()
{
    auto* mc = getController();

    if (mc != nullptr && mc->getKillStateHandler().getCurrentThreadType() == MainController::KillStateHandler::JavascriptThread)
    {
        repaint();
        return;
    }

    if (auto* owner = getScriptProcessor())
    {
        juce::WeakReference<ScriptPanel> weakThis(this);

        owner->addCallbackJob(false, [weakThis](ScriptEngineOwner*) {
            if (auto* p = weakThis.get())
                p->repaint();

            return juce::Result::ok();
        });
    }
}

bool Content::ScriptPanel::hasPaintRoutine() const
{
    // As WeakCallbackHolder::isCallable, the cast remembered per class: every paint asks.
    return castRemembered<WeakCallbackHolder::CallableObject>(paintRoutine.getObject()) != nullptr;
}

void Content::ScriptPanel::setPaintRoutine(const var& paintFunction)
{
    paintRoutine = paintFunction;

    // While components may still be created, the routine is just stored. Afterwards a new routine
    // is painted at once, and the listeners learn that the view has to replay drawings instead of
    // its earlier look.
    if (hasPaintRoutine() && ! getParentContent()->isCreationAllowed())
    {
        repaint();
        notifyAnimationListeners(true);
    }
}

double Content::ScriptPanel::canvasScale() const
{
    // Combines the high-resolution setting with the global scale and stops at 2. With high
    // resolution and a global factor of 1.5 the product 3.0 becomes 2.0; without high resolution a
    // factor of 1.25 stays 1.25.
    double scale = getParentContent()->useHighResolution ? 2.0 : 1.0;

    if (auto* mc = getController())
        if (auto* gsm = mc->getGlobalSettingManager())
            scale *= (double) (float) gsm->getGlobalScaleFactor();

    return juce::jmin(2.0, scale);
}

juce::Rectangle<int> Content::ScriptPanel::canvasBounds() const
{
    const auto scale = canvasScale();
    // Fractions are cut off: a width of 101 at a scale of 1.25 gives 126 pixels, not 126.25.
    return { 0, 0, (int) ((double) getScriptObjectProperty(ScriptComponent::width) * scale),
             (int) ((double) getScriptObjectProperty(ScriptComponent::height) * scale) };
}

juce::Point<int> Content::ScriptPanel::getPaintedSize() const
{
    return { (int) getScriptObjectProperty(ScriptComponent::width), (int) getScriptObjectProperty(ScriptComponent::height) };
}

namespace
{
juce::int64 packCanvas(juce::Rectangle<int> area)
{
    // Packs the size into one number so that a single atomic can hold it: 200 by 100 becomes 200 *
    // 2^32 + 100 = 858993459300. The height passes through an unsigned type because a negative one
    // would otherwise spread its sign bits over the width.
    return ((juce::int64) area.getWidth() << 32) | (juce::int64) (juce::uint32) area.getHeight();
}
} // namespace

bool Content::ScriptPanel::hasCurrentPaint() const
{
    const auto painted = currentPaintCanvas.load(std::memory_order_acquire);
    // Zero stands for "no finished paint" and needs its own test, since an empty canvas also packs
    // to zero. A panel resized or rescaled since its last paint no longer matches and counts as
    // outdated.
    return painted != 0 && painted == packCanvas(canvasBounds());
}

// Runs the script's paint routine once and returns its error message. An empty string means that
// no error occurred, not that something was drawn: the early exits return it as well. They leave
// currentPaintCanvas at zero, so hasCurrentPaint() is false after a skipped run.
juce::String Content::ScriptPanel::runPaintRoutine(bool force)
{
    // Until this run goes to its end the recorded drawing may be behind.
    currentPaintCanvas.store(0, std::memory_order_release);

    if (! isListedOrAttached())
        return {};

    auto* owner = getScriptProcessor();
    auto* engine = owner != nullptr ? owner->getScriptEngine() : nullptr;

    if (! getParentContent()->isInitialised() || engine == nullptr)
        return {};

    // force lifts just the visibility test; the panel still has to belong to the content, have an
    // area and a callable routine.
    if (! force && ! isEffectivelyVisible(true))
        return {};

    // Measured before the routine runs and stored after it. If the routine resizes its own panel,
    // canvasBounds() no longer equals the stored size and the drawing is known to be outdated.
    const auto area = canvasBounds();

    if (area.getWidth() <= 0 || area.getHeight() <= 0 || ! hasPaintRoutine())
        return {};

    auto r = juce::Result::ok();
    // The var holds a counted reference, so the graphics object stays alive for the whole call.
    var g(&getGraphics());
    // The arguments keep a reference to their this-object: it must live as long as they do.
    const var thisObject(this);
    const juce::var::NativeFunctionArgs args(thisObject, &g, 1);

    // A routine that never returns would hold the thread that paints every panel; while the
    // script compiles, the compilation's own limit holds.
    const ExecutionGuard::ScopedDeadline deadline(engine->compiling ? 0.0 : paintTimeLimitSeconds);
    engine->callFunction(paintRoutine, args, &r);

    // What was recorded up to an error is still shown.
    getGraphics().getDrawHandler().flush();

    // Returning before the store keeps the canvas at zero, so a partial drawing is shown but does
    // not pass for a current one.
    if (r.failed())
        return r.getErrorMessage();

    currentPaintCanvas.store(packCanvas(area), std::memory_order_release);
    return {};
}

void Content::ScriptPanel::flushDrawActions()
{
    // Nothing is created for a flush: without a graphics object there are no recorded actions to
    // hand over.
    if (auto* g = graphics.load(std::memory_order_acquire))
        g->getDrawHandler().flush();
}

//==============================================================================
std::unique_ptr<WeakCallbackHolder> Content::ScriptPanel::makeHolder(const var& function, int numArgs, bool highPriority)
{
    // Common setup for the mouse, loading and file drop callbacks, with the panel as the script's
    // "this". The function is not checked here, so a holder may exist without something to call;
    // the places that deliver events therefore test isArmed() as well as null.
    auto h = std::make_unique<WeakCallbackHolder>(getScriptProcessor(), this, function, numArgs);
    h->setThisObject(this);
    h->keepCallableAlive();
    h->highPriority = highPriority;
    return h;
}

void Content::ScriptPanel::setMouseCallback(const var& function)
{
    mouseFunction = makeHolder(function, 1, true);
}

void Content::ScriptPanel::setLoadingCallback(const var& function)
{
    auto* mc = getController();

    if (WeakCallbackHolder::isCallable(function) && mc != nullptr)
    {
        // A replaced callback keeps the existing listener, so the panel is not registered twice
        // and does not get each change twice.
        if (preloadForwarder == nullptr)
            preloadForwarder = std::make_unique<PreloadForwarder>(*this, mc->getSampleManager());

        loadingFunction = makeHolder(function, 1, true);
    }
    else
    {
        // Without a callable function the listener goes first, which ends the notifications before
        // the holder is swapped for an empty one.
        preloadForwarder.reset();
        loadingFunction = makeHolder(var(), 1, true);
    }
}

void Content::ScriptPanel::setFileDropCallback(const juce::String& level, const juce::String& pattern, const var& function)
{
    fileDropMode = level;
    fileDropPattern = pattern;
    fileDropFunction = makeHolder(function, 1, true);
}

void Content::ScriptPanel::deliverMouseEvent(const var& eventObject)
{
    // Events that come before the content is initialised, or after the panel has left it, are
    // dropped and not delivered later.
    if (isListedOrAttached() && getParentContent()->isInitialised() && mouseFunction != nullptr && mouseFunction->isArmed())
    {
        var arg(eventObject);
        mouseFunction->call(&arg, 1);
    }
}

void Content::ScriptPanel::deliverFileDrop(const var& dropObject)
{
    if (isListedOrAttached() && getParentContent()->isInitialised() && fileDropFunction != nullptr && fileDropFunction->isArmed())
    {
        var arg(dropObject);
        fileDropFunction->call(&arg, 1);
    }
}

//==============================================================================
void Content::ScriptPanel::loadImage(const juce::String& reference, const juce::String& prettyName)
{
    auto* mc = getController();

    // Images are keyed by their pretty name. Asking for a known name with the same reference
    // compares two hashes and loads nothing; with another reference the entry is refilled in
    // place. The list therefore holds a name once, which the lookups below rely on when they stop
    // at the first match.
    for (auto& entry : panelImages)
    {
        if (SameTextBytes()(entry.prettyName, prettyName))
        {
            const auto hash = PoolImages::getReferenceHash(mc, reference);

            if (entry.referenceHash != hash)
            {
                entry.image = PoolImages::load(mc, reference);
                entry.referenceHash = hash;
            }

            return;
        }
    }

    juce::int64 hash = 0;
    auto handle = PoolImages::load(mc, reference, hash);

    // A failed first load is logged and adds no entry, so isImageLoaded() stays false and a later
    // call with this name tries again.
    if (handle.getData() == nullptr)
    {
        getParentContent()->logError("Image " + reference + " not found. ");
        return;
    }

    // Room for a few at once: a panel that loads one image mostly loads several.
    if (panelImages.empty())
        panelImages.reserve(4);

    panelImages.push_back({ std::move(handle), prettyName, hash });
}

void Content::ScriptPanel::unloadAllImages()
{
    panelImages.clear();
}

bool Content::ScriptPanel::isImageLoaded(const juce::String& prettyName) const
{
    for (const auto& entry : panelImages)
        if (SameTextBytes()(entry.prettyName, prettyName))
            return true;

    return false;
}

juce::Image Content::ScriptPanel::findPanelImage(const juce::String& prettyName) const
{
    for (const auto& entry : panelImages)
    {
        if (SameTextBytes()(entry.prettyName, prettyName))
        {
            // An entry whose handle has no picture gives an invalid image, the same answer as for
            // an unknown name.
            if (auto* picture = entry.image.getData())
                return *picture;

            return {};
        }
    }

    return {};
}

// Selects one frame of a film strip. The frame has the panel's aspect ratio and spans the full
// width of a vertical strip or the full height of a horizontal one; the nonzero offset, in image
// pixels, says where it starts. With both offsets at zero the vertical case applies.
juce::Rectangle<int> Content::ScriptPanel::getFixedImageClip(juce::Rectangle<int> imageBounds, int panelWidth, int panelHeight,
                                                             int xOffset, int yOffset)
{
    const int iw = imageBounds.getWidth();
    const int ih = imageBounds.getHeight();

    // A panel without area has no aspect ratio to cut by.
    if (panelWidth <= 0 || panelHeight <= 0)
        return {};

    const double ratio = (double) panelHeight / (double) panelWidth;

    if (xOffset == 0)
    {
        // For an image 100 wide and 220 high and a panel of 50 by 25, the ratio is 0.5 and the
        // frame is 50 high. A y offset of 200 would run past the end, so it becomes 220 - 50 =
        // 170. The limit keeps an extreme ratio within the range of int before the conversion.
        const int h = (int) juce::jlimit(0.0, (double) std::numeric_limits<int>::max(), (double) iw * ratio);
        return { 0, juce::jmin(yOffset, ih - h), iw, h };
    }

    if (yOffset == 0)
    {
        // A horizontal strip: frames of the panel's aspect ratio side by side, the offset
        // selects the frame's left edge like the y offset does for vertical strips.
        const int w = (int) juce::jlimit(0.0, (double) std::numeric_limits<int>::max(), (double) ih / ratio);
        // For a strip 480 wide and 60 high and the same ratio of 0.5, a frame is 120 wide. An x
        // offset of 240 selects the third frame, and one of 400 is pulled back to 360.
        return { juce::jmin(xOffset, iw - w), 0, w, ih };
    }

    // Two nonzero offsets select no frame; the empty area makes setImage() record an empty
    // picture.
    return { 0, yOffset, 0, 0 };
}

void Content::ScriptPanel::setImage(const juce::String& prettyName, int xOffset, int yOffset)
{
    // The routine is dropped and the fixed mode set before anything is recorded, so a repaint
    // asked for from now on does not draw over the image.
    paintRoutine = var::undefined();
    fixedImageMode = true;

    // The error is logged without leaving the method: the empty clip then clears what the panel
    // showed before.
    if (xOffset != 0 && yOffset != 0)
        getParentContent()->logError("Can't offset both dimensions. Either x or y must be 0");

    const auto img = findPanelImage(prettyName);
    const int w = (int) getScriptObjectProperty(ScriptComponent::width);
    const int h = (int) getScriptObjectProperty(ScriptComponent::height);
    // An unknown name is treated as an image without size. The validity test on the next step
    // keeps an invalid image from being clipped.
    const auto clip = getFixedImageClip(img.isValid() ? img.getBounds() : juce::Rectangle<int>(), w, h, xOffset, yOffset);
    const auto clipped = (img.isValid() && ! clip.isEmpty()) ? img.getClippedImage(clip) : juce::Image();

    auto& handler = getGraphics().getDrawHandler();
    // Actions left from an unfinished paint are removed first, so the flush hands over the image
    // alone. It is placed into the panel's unscaled area, whatever size the clip has.
    handler.clearPendingActions();
    handler.addDrawAction(new ScriptedDrawActions::drawImageWithin(clipped, juce::Rectangle<int>(0, 0, w, h).toFloat()));
    handler.flush();

    // The on-screen panel switches from its default look to replaying the image.
    notifyAnimationListeners(true);
}

const juce::StringArray& Content::ScriptPanel::getCursorNames()
{
    // The position in this list is the cursor's number in JUCE's StandardCursorType enum, and
    // setMouseCursor() passes that index on: "WaitCursor" is 3. The entries must keep the enum's
    // order.
    static const juce::StringArray names { "ParentCursor", "NoCursor", "NormalCursor", "WaitCursor", "IBeamCursor",
                                           "CrosshairCursor", "CopyingCursor", "PointingHandCursor", "DraggingHandCursor",
                                           "LeftRightResizeCursor", "UpDownResizeCursor", "UpDownLeftRightResizeCursor",
                                           "TopEdgeResizeCursor", "BottomEdgeResizeCursor", "LeftEdgeResizeCursor",
                                           "RightEdgeResizeCursor", "TopLeftCornerResizeCursor", "TopRightCornerResizeCursor",
                                           "BottomLeftCornerResizeCursor", "BottomRightCornerResizeCursor" };
    return names;
}

void Content::ScriptPanel::setMouseCursor(const var& pathIcon, const var& colour, const var& hitPoint)
{
    auto* mc = getController();
    auto& cursorBroadcaster = getCursor().broadcaster;
    auto& cursorState = getCursor().state;

    // The broadcaster is connected to the interface updater on the first call that finds one;
    // later calls see that it is connected and leave it alone.
    if (mc != nullptr && mc->getPooledUIUpdater() != nullptr && ! cursorBroadcaster.hasLockFreeUpdater())
        cursorBroadcaster.enableLockFreeUpdate(mc->getPooledUIUpdater());

    if (auto* path = dynamic_cast<ScriptingObjects::PathObject*>(pathIcon.getObject()))
    {
        cursorState.path = path->path;
        cursorState.colour = juce::Colour(ContentHelpers::colourFromVar(colour));

        // The hit point is relative to the icon's size. Rectangle::contains() excludes the right
        // and bottom edges, so [0.5, 0.5] passes and [1, 0.5] is reported. A reported point is
        // still stored, as are the path and the colour set above.
        if (hitPoint.isArray() && hitPoint.size() == 2)
        {
            cursorState.hitPoint = { (float) (double) hitPoint[0], (float) (double) hitPoint[1] };

            if (! juce::Rectangle<float>(0.0f, 0.0f, 1.0f, 1.0f).contains(cursorState.hitPoint))
                getParentContent()->logError("hitPoint must be within [0, 0, 1, 1] area");
        }
        else
            getParentContent()->logError("hitPoint must be a [x, y] array");
    }
    else if (pathIcon.isString())
    {
        const auto index = getCursorNames().indexOf(pathIcon.toString());

        if (index >= 0)
            cursorState = MouseCursorInfo(index);
        else
            getParentContent()->logError("Unknown Cursor name. Use the JUCE enum as string");
    }
    else
        getParentContent()->logError("pathIcon is not a path");

    // Sent after an error as well, with the state as it then is. Delivery is asynchronous, so
    // listeners do not run inside the script's call.
    cursorBroadcaster.sendMessage(juce::sendNotificationAsync, cursorState);
}

//==============================================================================
void Content::ScriptPanel::setAnimation(const juce::String& animationData)
{
    // An empty text removes the animation instead of loading one.
    if (animationData.isNotEmpty())
    {
        RLottieManager* manager = nullptr;

        if (auto* mc = getController())
            manager = mc->getRLottieManager().get();

        currentAnimation = std::make_unique<RLottieAnimation>(manager, animationData);

        if (currentAnimation->getScaleFactor() != 2.0f)
        {
            currentAnimation->setScaleFactor(2.0f);
            currentAnimation->setSize(currentAnimation->getSize().x, currentAnimation->getSize().y);
        }

        // Whatever size the animation had, the panel's own size is the final one;
        // applyPropertyChange() keeps it that way when the panel is resized later.
        currentAnimation->setSize((int) getScriptObjectProperty(ScriptComponent::width), (int) getScriptObjectProperty(ScriptComponent::height));
    }
    else
        currentAnimation.reset();

    if (currentAnimation != nullptr)
    {
        // Selecting the first frame also fills the info object and flushes the drawing, so
        // listeners called below find a complete state.
        setAnimationFrame(0);
    }

    // Listeners are told about a removal too, so that a view can stop showing the old animation.
    notifyAnimationListeners(false);
}

void Content::ScriptPanel::setAnimationFrame(int frame)
{
    if (currentAnimation == nullptr)
        return;

    currentAnimation->setFrame(frame);
    // The info object is refreshed after the frame is set, so "currentFrame" reports the frame the
    // animation really took. No paint routine is started here; actions already recorded are
    // flushed.
    refreshAnimationInfo();
    flushDrawActions();
}

void Content::ScriptPanel::refreshAnimationInfo()
{
    auto* obj = animationInfo.getDynamicObject();

    // The object is made once and then updated in place, so a script that kept the result of
    // getAnimationData() sees later frames in it.
    if (obj == nullptr)
    {
        obj = new juce::DynamicObject();
        animationInfo = var(obj);
    }

    const auto* a = currentAnimation.get();
    // Without an animation the same keys are present with false and zeros, so a script can read
    // them without checking.
    obj->setProperty("active", a != nullptr && a->isActive());
    obj->setProperty("currentFrame", a != nullptr ? a->getCurrentFrame() : 0);
    obj->setProperty("numFrames", a != nullptr ? a->getNumFrames() : 0);
    obj->setProperty("frameRate", a != nullptr ? var(a->getFrameRate()) : var(0));
}

juce::var Content::ScriptPanel::getAnimationData()
{
    refreshAnimationInfo();
    return animationInfo;
}

juce::WeakReference<RLottieAnimation> Content::ScriptPanel::getAnimation() const
{
    return currentAnimation.get();
}

bool Content::ScriptPanel::isAnimationActive() const
{
    return currentAnimation != nullptr && currentAnimation->isActive();
}

void Content::ScriptPanel::addAnimationListener(AnimationListener* l)
{
    animationWatchers.addIfNotAlreadyThere(l);
}

void Content::ScriptPanel::removeAnimationListener(AnimationListener* l)
{
    animationWatchers.removeAllInstancesOf(l);
}

void Content::ScriptPanel::notifyAnimationListeners(bool paintRoutineChange)
{
    // The loop goes by index and reads the size again at each step, because a listener may change
    // the list from its callback. Listeners that no longer exist give null and are passed over.
    for (int i = 0; i < animationWatchers.size(); ++i)
    {
        if (auto* l = animationWatchers[i].get())
        {
            if (paintRoutineChange)
                l->paintRoutineChanged();
            else
                l->animationChanged();
        }
    }
}

bool Content::ScriptPanel::startExternalFileDrag(const var& files, const var& finishFunction)
{
    juce::StringArray paths;

    // Accepts path strings and script file objects and leaves out other values without an error:
    // ["a.wav", 5] gives the single path "a.wav".
    auto addPath = [&paths](const var& v) {
        if (v.isString())
            paths.add(v.toString());
        else if (auto* f = ScriptingObjects::ScriptFile::fromVar(v))
            paths.add(f->getValueText());
    };

    if (auto* a = files.getArray())
        for (const auto& v : *a)
            addPath(v);
    else
        addPath(files);

    auto& drag = getExternalFileDragger();

    // False tells the script that no drag will start, either because no usable path was given or
    // because no dragger has been registered.
    if (paths.isEmpty() || ! drag)
        return false;

    std::function<void()> whenDone;

    if (WeakCallbackHolder::isCallable(finishFunction))
    {
        juce::WeakReference<ScriptPanel> weakThis(this);
        auto* owner = getScriptProcessor();
        juce::WeakReference<ScriptEngineOwner> weakOwner(owner);
        // This copy keeps the script function alive until the drag is over, which can be long
        // after the call that started it.
        var f(finishFunction);

        whenDone = [weakThis, weakOwner, f]() {
            auto* p = weakThis.get();

            // The panel or the script engine's owner may be gone by the end of the drag; the
            // finish function needs both, so it is not called then.
            if (p == nullptr || weakOwner.get() == nullptr)
                return;

            WeakCallbackHolder holder(weakOwner.get(), p, f, 0);
            holder.setThisObject(p);
            holder.callSync(nullptr, 0);
        };
    }

    // The drag belongs to the message thread whatever thread the script runs on.
    juce::MessageManager::callAsync([drag, paths, whenDone]() { drag(paths, whenDone); });

    // True means that the drag was handed to the message thread, not that it has begun or that
    // files were dropped.
    return true;
}

Content::ScriptPanel::ExternalFileDragger& Content::ScriptPanel::getExternalFileDragger()
{
    static ExternalFileDragger dragger;
    return dragger;
}

bool Content::ScriptPanel::startInternalDrag(const var& dragData)
{
    getParentContent()->sendDragAction(RebuildListener::StartDrag, this, dragData);
    return true;
}

void Content::ScriptPanel::setValueWithUndo(const var& oldValue, const var& newValue, const juce::String& actionName)
{
    juce::ignoreUnused(actionName);
    auto* c = getParentContent();
    const int index = c->getComponentIndex(getName());
    auto* p = c->getProcessorWithContent();

    std::unique_ptr<juce::UndoableAction> event;

    // The plain control event stores two floats, which would lose an object or an array. One such
    // value on either side is enough to choose the other event: going from 0 to [1, 2] uses it,
    // going from 0.25 to 0.75 does not.
    if (oldValue.isObject() || oldValue.isArray() || newValue.isObject() || newValue.isArray())
        event = std::make_unique<PanelComplexDataUndoEvent>(this, oldValue, newValue, index);
    else
        event = std::make_unique<UndoableControlEvent>(p != nullptr ? p->getContentProcessor() : nullptr, index,
                                                       (float) (double) oldValue, (float) (double) newValue);

    // The undo manager takes ownership of the event and performs it at once, so the new value is
    // set by this call. Without a controller the event is performed once and then deleted, and
    // there is no undo step.
    if (auto* mc = getController())
        mc->getControlUndoManager()->perform(event.release());
    else
        event->perform();
}

void Content::ScriptPanel::deactivateTypeProperties()
{
    ScriptComponent::deactivateTypeProperties();
    deactivate(MIVO_STATIC_ID("linkedTo"));
}

bool Content::ScriptPanel::isEffectivelyVisible(bool checkParents) const
{
    if (! ScriptComponent::isEffectivelyVisible(checkParents))
        return false;

    // A popup panel counts as visible only between showAsPopup() and closeAsPopup(), so its queued
    // paints are skipped while it is closed.
    return (bool) getScriptObjectProperty(isPopupPanel) ? popupShown : true;
}

void Content::ScriptPanel::dropScriptLinks()
{
    // The entries can hold on to script functions through their callback information, so they are
    // cleared along with the other links.
    debugEntries.clear();
    ScriptComponent::dropScriptLinks();

    // Stopped before its function goes: a tick that runs now keeps the holder it took.
    stopTimer();

    {
        // Declared ahead of the lock for the same reason as in the destructor: the holder is
        // released after the lock.
        std::shared_ptr<WeakCallbackHolder> dropped;
        const juce::SpinLock::ScopedLockType sl(timerFunctionLock);
        std::swap(dropped, timerFunction);
    }

    mouseFunction.reset();
    loadingFunction.reset();
    preloadForwarder.reset();
    paintRoutine = var::undefined();

    // Child panels are in no component list: the content reaches them only through here.
    for (auto* child : childPanels)
        child->dropScriptLinks();
}

//==============================================================================
void Content::ScriptPanel::setTimerCallback(const var& function)
{
    // The holder is fully set up before it is swapped in, so a tick on another thread sees either
    // the old or the finished new one. After the swap f holds the old callback, which is released
    // once the lock is gone.
    auto f = std::make_shared<WeakCallbackHolder>(getScriptProcessor(), this, function, 0);
    f->setThisObject(this);
    f->keepCallableAlive();

    const juce::SpinLock::ScopedLockType sl(timerFunctionLock);
    std::swap(f, timerFunction);
}

// Returns a shared copy taken under the lock. A tick that is calling the function keeps it alive
// even if the script replaces the callback meanwhile.
std::shared_ptr<WeakCallbackHolder> Content::ScriptPanel::getTimerFunction() const
{
    const juce::SpinLock::ScopedLockType sl(timerFunctionLock);
    return timerFunction;
}

void Content::ScriptPanel::startScriptTimer(int milliseconds)
{
    // Zero and negative intervals stop the timer: startTimer(0) from a script has the effect of
    // stopTimer().
    if (milliseconds <= 0)
        stopTimer();
    else
        startTimer(milliseconds);
}

void Content::ScriptPanel::startTimer(int milliseconds)
{
    auto* t = timer.load(std::memory_order_acquire);

    if (t == nullptr)
    {
        auto fresh = std::make_unique<PanelTimer>(*this);
        // The suspension is applied before other threads can see the timer, so a timer made while
        // the panel is suspended does not begin by ticking.
        fresh->setSuspended(timersSuspended.load(std::memory_order_acquire));

        PanelTimer* expected = nullptr;

        // Two threads may start the timer at the same time. One exchange succeeds and gives its
        // timer to the panel; the other thread deletes its own and starts the published one, so a
        // panel has a single timer.
        if (timer.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        {
            t = fresh.release();
            // A suspension that changed while the timer was made.
            t->setSuspended(timersSuspended.load(std::memory_order_acquire));
        }
        else
        {
            t = expected;
        }
    }

    t->startTimer(milliseconds);
}

void Content::ScriptPanel::stopTimer()
{
    if (auto* t = timer.load(std::memory_order_acquire))
        t->stopTimer();
}

void Content::ScriptPanel::setSuspended(bool shouldBeSuspended)
{
    // The flag is kept even when there is no timer yet, because startTimer() reads it when it
    // makes one.
    timersSuspended.store(shouldBeSuspended, std::memory_order_release);

    if (auto* t = timer.load(std::memory_order_acquire))
        t->setSuspended(shouldBeSuspended);
}

int Content::ScriptPanel::getRequestedInterval() const noexcept
{
    auto* t = timer.load(std::memory_order_acquire);
    // Without a timer this gives -1, whereas getTimerInterval() gives 0, so callers have to test
    // for different values.
    return t != nullptr ? t->getRequestedInterval() : -1;
}

bool Content::ScriptPanel::isTimerRunning() const noexcept
{
    auto* t = timer.load(std::memory_order_acquire);
    return t != nullptr && t->isTimerRunning();
}

int Content::ScriptPanel::getTimerInterval() const noexcept
{
    auto* t = timer.load(std::memory_order_acquire);
    return t != nullptr ? t->getTimerInterval() : 0;
}

void Content::ScriptPanel::timerCallback()
{
    // A tick can arrive when the processor or its controller is no longer there, and the script
    // must not be called then.
    auto* p = getParentContent()->getProcessorWithContent();

    if (p == nullptr || p->getContentController() == nullptr)
        return;

    if (auto f = getTimerFunction(); f != nullptr && f->isArmed())
        f->call(nullptr, 0);
}

//==============================================================================
void Content::ScriptPanel::showAsPopup(bool closeOtherPopups)
{
    // The flag is set before the content hears of the popup, so the panel already counts as
    // visible to code that reacts to it.
    popupShown = true;
    getParentContent()->addPanelPopup(this, closeOtherPopups);
    sendValueChangeMessage();
}

void Content::ScriptPanel::closeAsPopup()
{
    popupShown = false;
    sendValueChangeMessage();
}

void Content::ScriptPanel::setPopupData(const var& data, const var& position)
{
    // The data is stored before the position is parsed, so it stays in place when the position is
    // rejected. In that case the area is emptied and the message is thrown as a string to the
    // calling script.
    popupDataValue = data;

    auto r = juce::Result::ok();
    popupArea = ScriptValueHelpers::varToIntRectangle(position, &r);

    if (r.failed())
    {
        popupArea = {};
        throw r.getErrorMessage();
    }
}

juce::Rectangle<int> Content::ScriptPanel::getDragArea() const
{
    // An area that is not an array means that no limits were set, and the result is the empty
    // rectangle.
    return dragArea.isArray() ? ScriptValueHelpers::varToIntRectangle(dragArea) : juce::Rectangle<int>();
}

juce::StringArray Content::ScriptPanel::splitMenuItems(const juce::String& text)
{
    juce::StringArray items;
    items.addTokens(text, "\n", "");
    // Blank lines produce no menu item, and lines of nothing but spaces count as blank: "Load\n
    // \nSave\n" gives "Load" and "Save".
    items.removeEmptyStrings(true);
    return items;
}

juce::StringArray Content::ScriptPanel::splitPopupMenuItems() const
{
    return splitMenuItems(getScriptObjectProperty(popupMenuItems).toString());
}

//==============================================================================
Content::ScriptPanel* Content::ScriptPanel::addChildPanel()
{
    // The list takes ownership of the child. The flag is set after the message, so a paint that is
    // run while listeners react to the new child still ends early.
    auto* child = childPanels.add(new ScriptPanel(this));
    sendSubComponentChange(child, true);
    child->attached = true;
    return child;
}

bool Content::ScriptPanel::removeFromParent()
{
    auto* p = parentRef.get();

    // False for a top-level panel and for a second call on the same child, as the first one clears
    // the parent reference.
    if (p == nullptr || ! p->childPanels.contains(this))
        return false;

    // The parent's list may hold the last reference.
    Ptr keepAlive(this);
    // The parent announces the removal while the child is still in its list. Clearing the
    // reference afterwards keeps the destructor from announcing it again.
    p->sendSubComponentChange(this, false);
    p->childPanels.removeObject(this);
    parentRef = nullptr;
    return true;
}
} // namespace mivo::ScriptingApi
