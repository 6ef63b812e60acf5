#pragma once

#include "modules/midi/MidiPlayerBaseType.h"
#include "pools/PoolReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
/** The drop area of a MIDI player: a MIDI file dropped from the desktop or a MIDI pool item
    dragged from the engine's views is loaded into the player; a right click chooses a file; a
    left drag exports the current track as a temporary MIDI file to an outside target. */
class MidiFileDragAndDropper : public juce::Component,
                               public MidiPlayerBaseType,
                               public juce::FileDragAndDropTarget,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Fills the context in the area's background colour, outlines the area 3 pixels thick
            while hovered and draws the text centred. */
        virtual void drawMidiDropper(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                     MidiFileDragAndDropper& dropper);
    };

    static juce::Identifier getStaticId();

    static constexpr const char* emptyText = "Drop MIDI file here";
    static constexpr const char* loadedText = "Drop MIDI file or Drag to external target";
    static constexpr int preferredHeight = 40;
    /** How long the file of a drag still running when the area goes stays behind it. */
    static constexpr int tempFileLifetimeMs = 2000;

    explicit MidiFileDragAndDropper(MidiPlayer* player);
    ~MidiFileDragAndDropper() override;

    int getPreferredHeight() const override { return preferredHeight; }
    juce::String getText() const { return active ? loadedText : emptyText; }
    MivoMidiSequence::Ptr getCurrentSequence() const { return currentSequence; }

    /** True for one path whose extension contains "mid" (case-sensitive). */
    static bool isMidiFilePath(const juce::StringArray& files);

    void sequenceLoaded(MivoMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray&, int, int) override;
    void fileDragExit(const juce::StringArray&) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails& details) override;

    /** Loads the file into the player as a drop does. */
    void loadFile(const juce::File& f);

    /** The current track of the current sequence as a new temporary MIDI file (invalid without a
        sequence or when it cannot be written). */
    juce::File createTrackFile() const;

    /** The file the last outgoing drag offered. A drop target may read it some time after the
        drag ended, so it stays until the next drag starts or the area goes. */
    const juce::File& getLastDraggedFile() const noexcept { return lastDraggedFile; }

    /** A file or an item of the engine's drag-and-drop is over the area. */
    bool hover = false;

    /** The area holds a sequence (and offers it to drag out). */
    bool active = false;

    /** The sequence is being dragged to an outside target. */
    bool externalDrag = false;

protected:
    /** Hands the file to the system's drag; the completion runs when the drag ends. False when
        no drag could start. */
    virtual bool startExternalDrag(const juce::File& f, std::function<void()> completion);

private:
    void setHover(bool shouldHover);
    void loadReference(const PoolReference& ref);
    void dragOutFinished();

    MivoMidiSequence::Ptr currentSequence;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastDraggedFile;
};
} // namespace mivo
