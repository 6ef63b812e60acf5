#pragma once

#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "ui/widgets/AudioDisplayComponent.h"
#include "ui/widgets/ComplexDataEditorBase.h"

namespace mivo
{
/** The editor of an audio buffer: one sample area for its range, the file name, the loop, and
    files loaded by drag and drop or through a file chooser. */
class MultiChannelAudioBufferDisplay : public AudioDisplayComponent,
                                       public juce::FileDragAndDropTarget,
                                       public juce::DragAndDropTarget,
                                       public ComplexDataUIBase::EditorBase,
                                       public ComplexDataUIUpdaterBase::EventListener,
                                       public AudioDisplayComponent::Listener
{
public:
    struct BufferLookAndFeel : public juce::LookAndFeel_V3, public MivoAudioThumbnail::LookAndFeelMethods
    {
    };

    /** Opens a chooser and calls back with the picked file (a null file when cancelled). */
    using ChooserFunction = std::function<void(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns, std::function<void(juce::File)> picked)>;

    /** Replaces the native asynchronous chooser (tests answer it themselves). */
    static ChooserFunction& chooserHook();

    static constexpr const char* dropHint = "Drop audio file or Right click to open browser";
    static constexpr const char* filePatterns = "*.wav;*.aif;*.aiff;*.WAV;*.AIFF;*.mlac;*.flac;*.MLAC;*.FLAC";

    MultiChannelAudioBufferDisplay();
    ~MultiChannelAudioBufferDisplay() override;

    void bindDataObject(ComplexDataUIBase* data) override;
    void applyEditorLookAndFeel(juce::LookAndFeel* l, bool shouldOwn) override;

    void setShowFileName(bool shouldShow);
    void setShowLoop(bool shouldShow);
    bool isShowingLoop() const noexcept { return showLoop; }

    /** The buffer's reference, empty without a buffer or for "-1". */
    juce::String getReferenceString() const;

    /** The name shown for a reference: what follows the last '}' and the last '/' or '\\'. */
    static juce::String getFileNameToShow(const juce::String& reference);

    /** An absolute path of an existing file whose extension an audio format reads. */
    static bool isAudioFile(const juce::String& path);

    void pullRanges(SampleArea* areaToSkip) override;
    double getSampleRate() const override;
    void areaRangeChanged(AudioDisplayComponent* display, int areaIndex) override;

    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    /** Drags inside the interface (a pool table, a file browser) describe the file as text. */
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    bool isDragOver() const noexcept { return dragOver; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

private:
    void onContentChanged();
    void updateFromBuffer();
    void updateLoopFlag();

    juce::WeakReference<MultiChannelAudioBuffer> buffer;
    bool showLoop = false;
    bool showFileName = true;
    bool dragOver = false;
    juce::Path loopIcon;
    float loopStartX = 0.0f, loopEndX = 0.0f;
    juce::Colour lastBackground{ 0xff555555 };

    JUCE_DECLARE_WEAK_REFERENCEABLE(MultiChannelAudioBufferDisplay)
};
} // namespace mivo
