/*
 * Builds the plug-in window around one processor: a scaled holder carries the root tile with the
 * scripted interface, then the cover, the overlays and the debug bar above it. The constructor
 * creates these children, reports the state of the samples, sizes the window at scale 1 and only
 * then applies the first scale. From there a timer polls until the interface is finished or the
 * wait runs out, and lifts the cover. Every change of scale goes through setGlobalScaleFactor,
 * which sizes the window from the stored base size, while resized() divides by the same factor to
 * lay the children out in unscaled coordinates.
 */
#include "frontend/editor/FrontendProcessorEditor.h"

#include "controller/files/FrontendHandler.h"
#include "controller/ScopedTryEngineLock.h"
#include "ui/dialogs/DebugLoggerComponent.h"
#include "ui/dialogs/DeactiveOverlay.h"
#include "frontend/FrontendProcessor.h"
#include "modules/core/ProcessorHelpers.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/maps/SampleMap.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/view/ScriptContentComponent.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/SampleDataImporter.h"

namespace mivo
{
namespace
{
// The hooks capture the processor by reference, so whoever holds them must not outlive it.
// showSampleInstaller is not set here; the constructor adds it before it hands the hooks to the
// overlay.
DeactiveOverlay::Hooks createOverlayHooks(FrontendProcessor& p)
{
    DeactiveOverlay::Hooks h;
    h.getSampleLocation = [] { return FrontendHandler::getSampleLocation(); };
    h.setSampleLocation = [](const juce::File& f) { FrontendHandler::setSampleLocation(f); };
    h.checkAllSampleReferences = [&p] { return SampleMap::checkAllSampleReferences(p); };
    h.acceptMissingSamples = [&p] { p.getProjectHandler().setSamplesFound(true); };
    h.showMessageBox = [&p](const juce::String& title, const juce::String& text) { showMessageBox(title, text, 0, &p); };
    h.askOkCancel = [&p](const juce::String& title, const juce::String& text, std::function<void(bool)> onAnswer) {
        showOkCancelBox(title, text, 2, std::move(onAnswer), &p);
    };
    return h;
}

/** The product ships samples of its own (an archive to install) when its own pool holds sample
    maps; a product whose maps all come with its expansions has nothing to install. */
bool productHasOwnSampleMaps(FrontendProcessor& p)
{
    auto* pools = p.getProductPoolCollection();
    auto* maps = pools != nullptr ? pools->getSampleMapPool() : nullptr;

    // A missing pool counts as no maps of its own, so the installer message is not sent.
    if (maps == nullptr)
        return false;

    // Embedded references settle the answer at once; the file list is asked only when there are
    // none.
    if (auto* provider = maps->getDataProvider(); provider != nullptr && ! provider->getEmbeddedReferences().isEmpty())
        return true;

    auto* handler = maps->getFileHandler();
    return handler != nullptr && ! handler->getFileList(FileHandlerBase::SampleMaps).isEmpty();
}
} // namespace

bool FrontendProcessorEditor::isSampleLinkMissing()
{
    // Read without resolving: resolving the sample folder writes a missing link file.
    return ! FileHandlerBase::getLinkFile(FrontendHandler::getAppDataDirectory()).existsAsFile();
}

void FrontendProcessorEditor::sendSampleStateMessages(FrontendProcessor& p, bool linkMissing)
{
    auto* sampler = ProcessorHelpers::getFirstProcessorWithType<ModulatorSampler>(p.getMainSynthChain());

    if (sampler == nullptr)
        return;

    // A host restores its state before it opens the editor: a map that state asked for and that
    // is not installed is told again.
    if (const auto missing = sampler->getMissingSampleMapMessage(); missing.isNotEmpty())
        p.sendOverlayMessage(DeactiveOverlayState::ErrorMessage, missing);

    if (linkMissing && productHasOwnSampleMaps(p))
        p.sendOverlayMessage(DeactiveOverlayState::SampleArchiveNotInstalled, {});

    if (auto* handler = dynamic_cast<FrontendHandler*>(&p.getProjectHandler()); handler != nullptr && ! handler->areSamplesFound())
        p.sendOverlayMessage(DeactiveOverlayState::SampleFolderMissing, {});
}

// The order of the steps matters. Children added later lie above earlier ones, so the cover hides
// the tile but not the overlays. All of them exist before setSize, so the resized() it triggers
// can lay them out.
FrontendProcessorEditor::FrontendProcessorEditor(FrontendProcessor& p)
    : juce::AudioProcessorEditor(&p),
      processor(p)
{
    setModalShadow(juce::Colours::black, 20);

    useOpenGL = p.isOpenGLEnabled();

    if (useOpenGL)
        setOpenGLEnabled(this);

    if (auto* settings = p.getGlobalSettingManager())
        settings->addScaleFactorListener(this);

    p.noteEditorOpened();

    // The default look and feel is shared by the whole process, so the destructor has to take this
    // one back before the member goes.
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);

    addAndMakeVisible(holder);

    // Taken before the interface is built: a tile that shows the sample folder writes the link.
    const auto linkMissing = isSampleLinkMissing();

    rootTile = std::make_unique<FloatingTile>(&p, nullptr, juce::var());
    holder.addAndMakeVisible(*rootTile);
    rootTile->setNewContent("InterfacePanel");
    holder.addAndMakeVisible(interfaceCover);
    openedAt = juce::Time::getMillisecondCounter();

    if (p.isUsingDefaultOverlay())
    {
        auto hooks = createOverlayHooks(p);
        hooks.showSampleInstaller = [&p](juce::Component& overlay) { SampleDataImporter::show(p, overlay); };
        deactiveOverlay = std::make_unique<DeactiveOverlay>(p, std::move(hooks));
        holder.addAndMakeVisible(*deactiveOverlay);
    }

    sendSampleStateMessages(p, linkMissing);

    // Runs after the messages above were sent, so that a state they set already counts when the
    // overlay is shown or hidden.
    if (deactiveOverlay != nullptr)
        deactiveOverlay->setVisible(deactiveOverlay->getState().hasAnyState());

    progressOverlay = std::make_unique<ThreadWithQuasiModalProgressWindow::Overlay>();
    holder.addChildComponent(*progressOverlay);
    progressOverlay->setDialog(nullptr);
    // The processor's holder gets a plain pointer; the editor keeps ownership of the overlay.
    p.getProgressWindowHolder().setOverlay(progressOverlay.get());

    auto& logger = p.getDebugLogger();
    debugBar = std::make_unique<DebugLoggerComponent>(&logger);
    holder.addChildComponent(*debugBar);
    debugBar->setVisible(logger.isLogging());

    const auto interfaceSize = p.getInterfaceSize();

    if (interfaceSize.x > 0 && interfaceSize.y > 0)
        setSize(interfaceSize.x, interfaceSize.y);

    // Taken while the scale is still 1. Later scales multiply these values and not the current
    // size, so repeated zooming does not add up rounding.
    baseWidth = getWidth();
    baseHeight = getHeight();

    float settingScale = 1.0f;

    if (auto* settings = p.getGlobalSettingManager())
        settingScale = settings->getGlobalScaleFactor();

    double displayScale = 1.0;
    int usableHeight = 0;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        displayScale = display->scale;
        usableHeight = display->userArea.getHeight();
    }

    // Not forced: a chosen scale of 1 equals the initial scaleFactor and returns early, leaving
    // the size and layout set above.
    setGlobalScaleFactor(chooseInitialScale(displayScale, usableHeight, getHeight(), settingScale), false);

    if (! isInterfaceFinished())
        startTimer(20);
    else
        interfaceCover.setVisible(false);
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    detachOpenGL();

    processor.noteEditorClosed();

    if (auto* settings = processor.getGlobalSettingManager())
        settings->removeScaleFactorListener(this);

    holder.removeChildComponent(rootTile.get());
    rootTile.reset();
    deactiveOverlay.reset();
    progressOverlay.reset();
    debugBar.reset();

    // Another editor opened since may have installed its own look and feel, which must then stay
    // in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

float FrontendProcessorEditor::chooseInitialScale(double displayScale, int usableHeight, int editorHeight,
                                                  float settingScale)
{
    // With a usable height of 1080, an interface 1045 high leaves 35 and gets 0.85, whatever the
    // setting says; one 1040 high leaves 40 and gets the setting. A height of 0, as when no
    // primary display was found, also falls through to the setting.
    if (displayScale == 1.0 && usableHeight >= 1 && usableHeight - editorHeight <= 39)
        return 0.85f;

    return settingScale;
}

void FrontendProcessorEditor::setGlobalScaleFactor(float newScale, bool forceUpdate)
{
    // Written as a negated comparison so that NaN is turned away too, which newScale <= 0.2f would
    // let through.
    if (! (newScale > 0.2f))
        return;

    if (newScale == scaleFactor && ! forceUpdate)
        return;

    scaleFactor = newScale;
    holder.setTransform(juce::AffineTransform::scale(newScale));

    // A base of 1000 by 600 at 1.5 gives a window of 1500 by 900; resized() divides that back to
    // 1000 by 600 for the holder, whose transform enlarges it again. Fractions are cut off, not
    // rounded.
    const int w = (int) ((float) baseWidth * newScale);
    const int h = (int) ((float) baseHeight * newScale);

    setSize(w, h);
    resized(); // the holder's layout depends on the scale even when the size stays
}

namespace
{
ScriptContentComponent* findContentView(juce::Component& c)
{
    // Searches depth first, the component itself before its children, and returns the first match.
    if (auto* view = dynamic_cast<ScriptContentComponent*>(&c))
        return view;

    for (auto* child : c.getChildren())
        if (auto* view = findContentView(*child))
            return view;

    return nullptr;
}
} // namespace

bool FrontendProcessorEditor::isInterfaceFinished() const
{
    auto* ui = processor.getInterfaceContentProcessor();

    // Without an interface script the tile shows what it has at once.
    if (ui == nullptr)
        return true;

    auto* content = ui->getScriptingContent();
    auto* panel = rootTile != nullptr ? rootTile->getCurrentContent() : nullptr;
    auto* view = panel != nullptr ? findContentView(*panel) : nullptr;

    // A view that has never been rebuilt has no widgets to show yet, so it counts as unfinished
    // just like one in the middle of a rebuild.
    if (content == nullptr || view == nullptr || view->getNumRebuilds() == 0 || view->isRebuilding())
        return false;

    // The script builds and changes its components under the lock: a busy script asks again later.
    ScopedTryEngineLockIfAny scriptLock(&processor, LockHelpers::ScriptLock);

    if (scriptLock.wasRefused())
        return false;

    // Runs with the script lock held until the function returns. Panels that are hidden, have no
    // paint routine or show a fixed image never hold the cover up; one visible panel still waiting
    // for its drawing does.
    for (int i = 0; i < content->getNumComponents(); ++i)
        if (auto* p = dynamic_cast<ScriptingApi::Content::ScriptPanel*>(content->getComponent(i)))
            if (p->isEffectivelyVisible(true) && p->hasPaintRoutine() && ! p->isShowingFixedImage() && ! p->hasCurrentPaint())
                return false;

    return true;
}

void FrontendProcessorEditor::timerCallback()
{
    // The unsigned difference stays right when the millisecond counter wraps: opened at 4294967000
    // and read at 200, it gives 496.
    if (! isInterfaceFinished() && juce::Time::getMillisecondCounter() - openedAt < (juce::uint32) interfaceWaitMilliseconds)
        return;

    stopTimer();
    interfaceCover.setVisible(false);

    // An overlay shown while the cover was up holds a copy of the cover behind its message.
    if (deactiveOverlay != nullptr)
        deactiveOverlay->refreshBackground();
}

void FrontendProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void FrontendProcessorEditor::resized()
{
    // The holder's bounds are set before its transform applies, so they need the unscaled size.
    const int w = (int) ((float) getWidth() / scaleFactor);
    const int h = (int) ((float) getHeight() / scaleFactor);

    holder.setBounds(0, 0, w, h);

    if (rootTile != nullptr)
        rootTile->setBounds(0, 0, w, h);

    interfaceCover.setBounds(0, 0, w, h);

    // Stays null when the processor does not use the default overlay.
    if (deactiveOverlay != nullptr)
        deactiveOverlay->setBounds(0, 0, w, h);

    if (progressOverlay != nullptr)
        progressOverlay->setBounds(0, 0, w, h);

    // Measured in unscaled coordinates, so the bar zooms with the interface: at a height of 600 it
    // covers 510 to 600.
    if (debugBar != nullptr)
        debugBar->setBounds(0, h - debugBarHeight, w, debugBarHeight);
}
} // namespace mivo
