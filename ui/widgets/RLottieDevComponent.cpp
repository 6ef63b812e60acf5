/*
 * Connects a JSON editor, a timeline slider and an animation view into one panel. Text reaches the
 * view through loadText or applyChanges, and compress rewrites only the editor. During playback
 * two timers run: the view's own advances the frames, and the panel's moves the slider after them.
 * Slider updates made by code are sent without notification, because a notified change counts as a
 * user's scrub and stops playback.
 */
#include "ui/widgets/RLottieDevComponent.h"

#include "scripting/graphics/CompressedText.h"
#include "toolkit/LibraryStubs.h"
#include "toolkit/text/CheckedText.h"

namespace mivo
{
namespace
{
const char* const notInitialisedText = "This Manager is not initialised. Call init() before using it";
}

// Members are initialised in declaration order, so the attempt to load the library comes before
// the animation view is constructed.
RLottieDevComponent::RLottieDevComponent(RLottieManager* m)
    : manager(m), libraryFailure(LibraryStubs::load(mivo_stubs_rlottie)), animationView(m)
{
    setLookAndFeel(&laf);

    editor.setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colour(0xff333333));
    timeline.setSliderStyle(juce::Slider::LinearBar);
    timeline.setRange(0.0, 1.0, 0.001);
    timeline.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    timeline.setColour(juce::Slider::thumbColourId, juce::Colour(0xff888888));

    loadButton.onClick = [this] { loadFromClipboard(); };
    applyButton.onClick = [this] { applyChanges(); };
    compressButton.onClick = [this] { compress(); };
    playButton.onClick = [this] { playStateChanged(); };
    timeline.onValueChange = [this] { timelineMoved(); };

    // Visibility is decided once, here, whereas paint asks for the failure again each time.
    const bool hidden = failed();

    for (juce::Component* c : { (juce::Component*) &animationView, (juce::Component*) &editor, (juce::Component*) &loadButton,
                                (juce::Component*) &applyButton, (juce::Component*) &timeline, (juce::Component*) &playButton,
                                (juce::Component*) &compressButton })
    {
        addChildComponent(c);
        c->setVisible(! hidden);
    }

    setSize(800, 600);
}

RLottieDevComponent::~RLottieDevComponent()
{
    stopTimer();
    // The look-and-feel is a member and is destroyed before the Component base, so it has to be
    // detached first.
    setLookAndFeel(nullptr);
}

juce::String RLottieDevComponent::toEditorText(const juce::String& animationText)
{
    const auto json = RLottieAnimation::decodeAnimationData(animationText);
    juce::var parsed;

    // Text that does not parse is handed back unformatted, so the user still sees what was loaded.
    if (json.isEmpty() || CheckedText::parseJson(json, parsed).failed())
        return json;

    return juce::JSON::toString(parsed, false, 15);
}

juce::String RLottieDevComponent::toStoredText(const juce::String& editorText)
{
    juce::var parsed;

    // Only a document: text that parses as a plain value is no animation.
    if (CheckedText::parseJson(editorText, parsed).failed() || ! parsed.isObject())
        return {};

    return CompressedText::encode(juce::JSON::toString(parsed, true, 15));
}

// A missing manager is checked first because the next step reads from it; the manager's own error
// then takes precedence over the library's.
juce::String RLottieDevComponent::getFailureText() const
{
    auto* m = manager.get();

    if (m == nullptr)
        return notInitialisedText;

    return m->getErrorText().isNotEmpty() ? m->getErrorText() : libraryFailure;
}

void RLottieDevComponent::loadFromClipboard()
{
    loadText(juce::SystemClipboard::getTextFromClipboard());
}

void RLottieDevComponent::loadText(const juce::String& animationText)
{
    const auto shown = toEditorText(animationText);
    document.replaceAllContent(shown);

    // The view decodes once more; the shown text is already the JSON.
    animationView.loadAnimation(shown);
    repaint();
}

void RLottieDevComponent::applyChanges()
{
    // The edited text, as it stands (JSON or its stored form), from the first frame.
    animationView.loadAnimation(document.getAllContent());
    // loadAnimation has gone back to frame 0, and the slider follows silently so that playback
    // goes on.
    timeline.setValue(0.0, juce::dontSendNotification);

    if (playButton.getToggleState())
        animationView.play();

    repaint();
}

void RLottieDevComponent::compress()
{
    const auto stored = toStoredText(document.getAllContent());

    // A second press leaves the editor alone, since the stored form is no JSON object and gives an
    // empty result.
    if (stored.isNotEmpty())
        document.replaceAllContent(stored);
}

// Brings both timers, the slider and the button caption in line with the toggle state. It reads
// that state rather than changing it, so callers set the toggle first.
void RLottieDevComponent::playStateChanged()
{
    const bool playing = playButton.getToggleState();
    timeline.setEnabled(! playing);

    if (playing)
    {
        startTimer(repaintIntervalMs);
        animationView.play();
        playButton.setButtonText("Stop");
    }
    else
    {
        stopTimer();
        animationView.stop();
        playButton.setButtonText("Play");
    }
}

void RLottieDevComponent::timelineMoved()
{
    // Switched silently, so the explicit call below is what applies the stop before the new frame
    // is set.
    playButton.setToggleState(false, juce::dontSendNotification);
    playStateChanged();

    if (animationView.getAnimation() != nullptr)
        animationView.setFrameNormalised(timeline.getValue());
}

void RLottieDevComponent::timerCallback()
{
    timeline.setValue(animationView.getCurrentFrameNormalised(), juce::dontSendNotification);
}

void RLottieDevComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff555555));

    if (failed())
    {
        g.setColour(juce::Colours::white);
        g.drawText(getFailureText(), getLocalBounds(), juce::Justification::centred, true);
    }
}

// Shares out the space from the outside in, each part limited to what is left, so sizes cannot go
// negative in a small panel. At 800 by 600 the editor takes the lower 200 pixels, the button row
// is 28 high at y 372, and the view gets the 372 above it. In that row, 600 pixels remain beside
// the two left buttons; less 80 each for the right ones and 10 for gaps, the timeline is 430 wide
// from x 205.
void RLottieDevComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int rest = h - h / 3;
    const int r = juce::jmin(rest, 28);
    const int y = rest - r;
    const int l = juce::jmin(w, 100);
    const int a = juce::jmin(w - l, 100);
    const int c = w - l - a;
    const int d = juce::jmin(c, 80);
    const int e = juce::jmin(c - d, 80);
    const int m = juce::jmin(w, 5);

    editor.setBounds(0, rest, w, h / 3);
    loadButton.setBounds(0, y, l, r);
    applyButton.setBounds(l, y, a, r);
    compressButton.setBounds(w - d, y, d, r);
    playButton.setBounds(w - d - e, y, e, r);
    timeline.setBounds(l + a + 5, y + 2, juce::jmax(0, c - d - e - 10), juce::jmax(0, r - 4));
    animationView.setBounds(m, 0, w - m, y);
}
} // namespace mivo
