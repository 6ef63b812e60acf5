#pragma once

#include "ui/widgets/MvPropertyPanelLookAndFeel.h"
#include "ui/widgets/RLottieComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
/** The development panel for Lottie animations: loads an animation from the clipboard, shows
    its JSON for editing, scrubs and plays it, and turns the JSON into the compact stored text that script
    panels take.

    It reads whatever the clipboard holds: every text goes through the animation's checked
    decoding. rlottie is loaded when the first panel is made; when it cannot be, or the manager
    failed, the panel shows why instead of its controls. Message thread only.
*/
class RLottieDevComponent : public juce::Component,
                            public juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 50;

    explicit RLottieDevComponent(RLottieManager* manager);
    ~RLottieDevComponent() override;

    /** What "Load" shows for a clipboard text: the decoded JSON, pretty-printed (the decoded
        text as it is when it is no JSON document; empty when it exceeds the limits). */
    static juce::String toEditorText(const juce::String& animationText);

    /** What "Compress" writes for the editor's text: the JSON on one line as base-64 of a zstd
        frame; empty when the text is no JSON document. */
    static juce::String toStoredText(const juce::String& editorText);

    /** "Load": the clipboard's text into the editor and the animation view. */
    void loadFromClipboard();

    /** Shows the text (JSON or its stored form) in the editor and the animation view. */
    void loadText(const juce::String& animationText);

    /** "Apply changes": the editor's text, as edited, into the animation view from its first frame. */
    void applyChanges();

    /** "Compress": the editor's JSON becomes its stored form (nothing changes for no JSON). */
    void compress();

    /** Why the panel shows no controls (the manager's failure, or rlottie missing); empty when it works. */
    juce::String getFailureText() const;

    juce::String getEditorText() const { return document.getAllContent(); }
    juce::CodeDocument& getDocument() noexcept { return document; }
    RLottieComponent& getAnimationView() noexcept { return animationView; }
    juce::Button& getPlayButton() noexcept { return playButton; }
    juce::Button& getLoadButton() noexcept { return loadButton; }
    juce::Button& getCompressButton() noexcept { return compressButton; }
    juce::Button& getApplyButton() noexcept { return applyButton; }
    juce::Slider& getTimeline() noexcept { return timeline; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    bool failed() const { return getFailureText().isNotEmpty(); }
    void playStateChanged();
    void timelineMoved();

    juce::WeakReference<RLottieManager> manager;
    juce::String libraryFailure;
    MvPropertyPanelLookAndFeel laf;
    RLottieComponent animationView;
    juce::CodeDocument document;
    juce::CodeEditorComponent editor { document, nullptr };
    juce::TextButton loadButton { "Load" };
    juce::TextButton applyButton { "Apply changes" };
    juce::Slider timeline { "Timeline" };
    juce::ToggleButton playButton { "Play" };
    juce::TextButton compressButton { "Compress" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RLottieDevComponent)
};
} // namespace mivo
