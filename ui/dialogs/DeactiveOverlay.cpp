/*
 * Covers the parent with a blurred, darkened snapshot, a text and buttons while an overlay state
 * is active. States come from the broadcaster or the sample folder choice and pass through
 * setState, which shows the overlay or starts the timer that hides it, then updates label and
 * layout. resized posts an async update, which takes the snapshot when originalImage is empty;
 * paint only draws what is ready. Emptying originalImage therefore requests a new snapshot, while
 * processedImage stays on screen until it is replaced.
 */
#include "ui/dialogs/DeactiveOverlay.h"

namespace mivo
{
namespace
{
// A cheap box blur, enough for a background that only has to look out of focus.
void boxBlur(juce::Image& image, int radius)
{
    if (radius <= 0 || ! image.isValid())
        return;

    juce::Image copy = image.createCopy();
    const int w = image.getWidth(), h = image.getHeight();
    const juce::Image::BitmapData src(copy, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(image, juce::Image::BitmapData::writeOnly);

    for (int pass = 0; pass < 2; ++pass)
    {
        const bool horizontal = pass == 0;
        const auto& from = horizontal ? src : dst;

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                float r = 0, g = 0, b = 0;
                int n = 0;

                // Positions past the edge repeat the border pixel, so n is the same everywhere:
                // radius 6 gives 13 samples, and at x = 0 seven of them read column 0.
                for (int k = -radius; k <= radius; ++k)
                {
                    const int sx = horizontal ? juce::jlimit(0, w - 1, x + k) : x;
                    const int sy = horizontal ? y : juce::jlimit(0, h - 1, y + k);
                    const auto c = from.getPixelColour(sx, sy);
                    r += c.getFloatRed();
                    g += c.getFloatGreen();
                    b += c.getFloatBlue();
                    ++n;
                }

                dst.setPixelColour(x, y, juce::Colour::fromFloatRGBA(r / float(n), g / float(n), b / float(n), 1.0f));
            }
        }
    }
}
} // namespace

DeactiveOverlay::DeactiveOverlay(OverlayMessageBroadcaster& b, Hooks h) : broadcaster(b), hooks(std::move(h))
{
    descriptionLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    descriptionLabel.setJustificationType(juce::Justification::centredTop);
    addAndMakeVisible(descriptionLabel);

    for (auto* button : { &installSamplesButton, &chooseSampleFolderButton, &ignoreButton })
    {
        addChildComponent(button);
        button->addListener(this);
    }

    setVisible(false);
    // Comes last, so the children are set up before a message can reach setState. The broadcaster
    // is held by reference and must outlive the overlay.
    broadcaster.addOverlayListener(this);
}

DeactiveOverlay::~DeactiveOverlay()
{
    // Listening ends first, so no later message can restart the timer or post another update.
    broadcaster.removeOverlayListener(this);
    stopTimer();
    cancelPendingUpdate();
}

void DeactiveOverlay::overlayMessageSent(int newState, const juce::String& message)
{
    // The text is stored before setState, which refreshes the label from the state. For states
    // that carry no message the text is dropped.
    if (DeactiveOverlayState::carriesMessage(newState))
        state.setCustomMessage(message);

    setState(newState, true);
}

void DeactiveOverlay::setState(int newState, bool shouldBeActive)
{
    // Only the change between no state and some state shows or hides the overlay; adding a second
    // state just updates label and layout.
    const bool wasShown = state.hasAnyState();
    state.setState(newState, shouldBeActive);
    const bool isShown = state.hasAnyState();

    if (! wasShown && isShown)
    {
        // A hide may still be pending from a state cleared a moment ago; its tick would hide the
        // overlay although a state is active again.
        stopTimer();
        fadeCounter = fadeSteps;
        setVisible(true);
    }
    else if (wasShown && ! isShown)
    {
        // Starting from 1, the first tick brings the counter to 0 and hides the overlay.
        fadeCounter = 1;
        startTimer(fadeIntervalMs);
    }

    refreshLabel();
    // Runs after setVisible(true), because resized posts the update that takes the snapshot only
    // while the overlay is visible.
    resized();
}

void DeactiveOverlay::refreshBackground()
{
    // The old copy stays drawn until the new one is taken.
    originalImage = {};

    // A hidden overlay needs no update now: with originalImage empty, the next show takes a fresh
    // snapshot.
    if (isVisible())
        triggerAsyncUpdate();
}

void DeactiveOverlay::refreshLabel()
{
    descriptionLabel.setText(state.getLabelText(), juce::dontSendNotification);
}

void DeactiveOverlay::sampleFolderChosen(const juce::File& folder)
{
    if (hooks.setSampleLocation)
        hooks.setSampleLocation(folder);

    // The location is read back through the hook, so the checks below judge what is really in use,
    // not the folder picked. Without that hook the picked folder counts.
    const auto location = hooks.getSampleLocation ? hooks.getSampleLocation() : folder;

    if (! location.isDirectory())
    {
        setState(DeactiveOverlayState::SampleFolderMissing, true);
        return;
    }

    const bool samplesFound = hooks.checkAllSampleReferences ? hooks.checkAllSampleReferences() : true;

    if (samplesFound && hooks.showMessageBox)
        hooks.showMessageBox("Sample Folder changed",
                             "The sample folder was relocated, but you might need to open a new instance of this plugin before it can be used.");

    // Both states follow the same result: found samples clear the two, missing samples set the
    // two. When they were the only active states, the hide starts with the second call.
    setState(DeactiveOverlayState::SampleFolderMissing, ! samplesFound);
    setState(DeactiveOverlayState::SampleArchiveNotInstalled, ! samplesFound);
}

void DeactiveOverlay::buttonClicked(juce::Button* b)
{
    if (b == &installSamplesButton)
    {
        if (hooks.showSampleInstaller)
            hooks.showSampleInstaller(*this);
    }
    else if (b == &chooseSampleFolderButton)
    {
        if (! state.isActive(DeactiveOverlayState::SampleArchiveNotInstalled))
        {
            chooseSampleFolder();
            return;
        }

        // Samples that were never installed most likely need the installer, not a folder.
        juce::Component::SafePointer<DeactiveOverlay> safeThis(this);
        // The answer may arrive after the overlay is gone, hence the SafePointer. True leads to
        // the folder chooser, false to the installer; with no askOkCancel hook the answer is true
        // at once.
        const auto answer = [safeThis](bool installed) {
            if (safeThis == nullptr)
                return;

            if (installed)
                safeThis->chooseSampleFolder();
            else if (safeThis->hooks.showSampleInstaller)
                safeThis->hooks.showSampleInstaller(*safeThis);
        };

        if (hooks.askOkCancel)
            hooks.askOkCancel("Have you installed the samples yet",
                              "Use this only if you have previously installed and extracted all samples from the .mr1 file.\n"
                              "If you don't have installed them yet, press cancel to open the sample install dialogue instead",
                              answer);
        else
            answer(true);
    }
    else if (b == &ignoreButton)
    {
        // ignoreClicked changes the state without passing through setState, so the hide, label and
        // layout steps are repeated here.
        const auto before = state.hasAnyState();
        state.ignoreClicked(hooks.acceptMissingSamples);

        if (before && ! state.hasAnyState())
        {
            fadeCounter = 1;
            startTimer(fadeIntervalMs);
        }

        refreshLabel();
        resized();
    }
}

void DeactiveOverlay::chooseSampleFolder()
{
    const auto start = hooks.getSampleLocation ? hooks.getSampleLocation() : juce::File();
    // Kept in a member because the chooser must live until its callback runs; a further call
    // replaces, and so destroys, the earlier one.
    chooser = std::make_unique<juce::FileChooser>("Select Sample Location", start, "*.*");
    juce::Component::SafePointer<DeactiveOverlay> safeThis(this);

    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                         [safeThis](const juce::FileChooser& fc) {
                             if (safeThis == nullptr || fc.getResult() == juce::File())
                                 return; // cancelled

                             safeThis->sampleFolderChosen(fc.getResult());
                         });
}

void DeactiveOverlay::resized()
{
    if (getParentComponent() != nullptr && isVisible())
        triggerAsyncUpdate();

    // The previous layout is passed in as the starting point for the new one.
    layout = state.computeLayout(getWidth(), getHeight(), layout);

    if (state.hasAnyState())
        descriptionLabel.setBounds(layout.label);

    const auto apply = [](juce::Button& b, const DeactiveOverlayState::ButtonLayout& l) {
        b.setVisible(l.visible);
        // Empty bounds leave the button where it was; only its visibility changes.
        if (! l.bounds.isEmpty())
            b.setBounds(l.bounds);
    };

    apply(installSamplesButton, layout.installSamples);
    apply(chooseSampleFolderButton, layout.chooseSampleFolder);
    apply(ignoreButton, layout.ignore);
    ignoreButton.setButtonText(layout.ignoreText);
}

void DeactiveOverlay::timerCallback()
{
    if (--fadeCounter > 0)
    {
        triggerAsyncUpdate();
        return;
    }

    fadeCounter = 0;
    stopTimer();
    setVisible(false);
    // Dropped so that the next show takes a snapshot of the parent as it looks then.
    originalImage = {};
}

void DeactiveOverlay::handleAsyncUpdate()
{
    // A refresh that arrives after the fade hid the overlay must not bring it back.
    if (! isVisible())
        return;

    auto* parent = getParentComponent();

    // A parent without a size leaves originalImage empty, so a later update tries again.
    if (! originalImage.isValid() && parent != nullptr && parent->getWidth() > 0 && parent->getHeight() > 0)
    {
        // The overlay hides itself while the parent is drawn, otherwise the snapshot would contain
        // the overlay too.
        setVisible(false);
        originalImage = parent->createComponentSnapshot(parent->getLocalBounds(), true, 1.0f);
        setVisible(true);
        processedImage = originalImage.createCopy();
        boxBlur(processedImage, 6);
    }

    repaint();
}

void DeactiveOverlay::paint(juce::Graphics& g)
{
    // The image shows the parent from its top left corner, so it lines up only if the overlay sits
    // at 0, 0 in the parent.
    if (processedImage.isValid())
        g.drawImageAt(processedImage, 0, 0);

    // The darkness follows fadeCounter: 1 gives an alpha of 0.066, 10 gives 0.66, and from 16 on
    // the limit holds it at 1.
    g.fillAll(juce::Colours::black.withAlpha(juce::jlimit(0.0f, 1.0f, float(fadeCounter) * 0.066f)));
}
} // namespace mivo
