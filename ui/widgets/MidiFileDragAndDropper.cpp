/*
 * Moves MIDI files into and out of a player through one drop area. Desktop files, pool items and
 * the file chooser end in the same loading step, which hands the player a pool reference. In the
 * other direction a left press writes the current track to a temporary file and offers it to the
 * system's drag. The player's sequence notifications decide whether the area is active. The
 * temporary file outlives its drag, so its deletion is spread over the next drag, the destructor
 * and the drag's completion.
 */
#include "ui/widgets/MidiFileDragAndDropper.h"

#include "controller/MainController.h"
#include "controller/files/FileHandlerBase.h"
#include "controller/services/ControllerServices.h"
#include "pools/PoolBase.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
void MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper(juce::Graphics& g, juce::Rectangle<float> area,
                                                                 const juce::String& text,
                                                                 MidiFileDragAndDropper& dropper)
{
    g.fillAll(dropper.findColour(ComponentColourIds::componentBackgroundColourId));

    if (dropper.hover)
    {
        g.setColour(dropper.findColour(ComponentColourIds::componentOutlineColourId));
        g.drawRect(area, 3.0f);
    }

    g.setColour(dropper.findColour(ComponentColourIds::componentTextColourId));
    g.setFont(dropper.getFont());
    g.drawText(text, area, juce::Justification::centred, true);
}

juce::Identifier MidiFileDragAndDropper::getStaticId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Drag 'n Drop");
    return id;
}

MidiFileDragAndDropper::MidiFileDragAndDropper(MidiPlayer* p) : MidiPlayerBaseType(p)
{
    setColour(ComponentColourIds::componentBackgroundColourId, juce::Colour(0x11000000));
    setColour(ComponentColourIds::componentOutlineColourId, juce::Colours::white);
    setColour(ComponentColourIds::componentTextColourId, juce::Colours::white);

    // Takes over a sequence the player already holds, so the area starts out active without
    // waiting for a notification.
    if (p != nullptr)
        sequenceLoaded(p->getCurrentSequence());
}

MidiFileDragAndDropper::~MidiFileDragAndDropper()
{
    // Listening ends first, while the members that sequenceLoaded writes to still exist. The
    // delayed deletion below works on a copy of the file object, as the member is gone by then.
    stopListening();

    // A drag still running gets its file a little longer.
    if (externalDrag)
        new DelayedFunctionCaller([f = lastDraggedFile] { f.deleteFile(); }, tempFileLifetimeMs);
    else
        lastDraggedFile.deleteFile();
}

bool MidiFileDragAndDropper::isMidiFilePath(const juce::StringArray& files)
{
    // The player takes one file at a time, so a drag of several is refused as a whole.
    if (files.size() != 1)
        return false;

    // The extension starts at the last dot of the file name, never inside a folder name.
    const auto& path = files[0];
    const int dot = path.lastIndexOfChar('.');
    // Both kinds of slash count as separators. In "/a.mid/song" the last dot is at 2 and the last
    // separator at 6, so the path has no extension and is refused.
    const int separator = juce::jmax(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));

    if (dot < 0 || dot < separator)
        return false;

    // This accepts ".mid" and ".midi" but not ".MID".
    return path.substring(dot).contains("mid");
}

// Keeps the sequence, the active flag and the cursor in step; a null sequence puts the area back
// into its empty state.
void MidiFileDragAndDropper::sequenceLoaded(MivoMidiSequence::Ptr newSequence)
{
    currentSequence = newSequence;
    active = currentSequence != nullptr;
    setMouseCursor(active ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MidiFileDragAndDropper::sequencesCleared()
{
    sequenceLoaded(nullptr);
}

void MidiFileDragAndDropper::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    auto* p = getPlayer();

    // The script's drawing is reached through the player's controller; without one the default.
    if (auto* mc = p != nullptr ? p->getMainController() : nullptr)
    {
        auto& laf = mc->getOrCreateWidgetLookAndFeel(
            [mc] { return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc); });

        // A look-and-feel without these methods falls through to the default drawing below.
        if (auto* methods = dynamic_cast<LookAndFeelMethods*>(&laf))
        {
            methods->drawMidiDropper(g, area, getText(), *this);
            return;
        }
    }

    LookAndFeelMethods defaultMethods;
    defaultMethods.drawMidiDropper(g, area, getText(), *this);
}

void MidiFileDragAndDropper::setHover(bool shouldHover)
{
    hover = shouldHover;
    repaint();
}

void MidiFileDragAndDropper::loadReference(const PoolReference& ref)
{
    if (auto* p = getPlayer())
        p->loadMidiFile(ref);

    // A drop need not be followed by an exit callback, so the highlight is cleared here, even
    // without a player.
    setHover(false);
}

void MidiFileDragAndDropper::loadFile(const juce::File& f)
{
    auto* p = getPlayer();
    auto* pool = p != nullptr ? p->getMidiFilePool() : nullptr;

    // Without a pool the path cannot become a reference, yet the highlight from the drag still has
    // to go.
    if (pool == nullptr)
    {
        setHover(false);
        return;
    }

    loadReference(pool->createReference(f.getFullPathName(), SubDirectoryType::MidiFiles));
}

bool MidiFileDragAndDropper::isInterestedInFileDrag(const juce::StringArray& files)
{
    return isMidiFilePath(files);
}

void MidiFileDragAndDropper::fileDragEnter(const juce::StringArray&, int, int)
{
    setHover(true);
}

void MidiFileDragAndDropper::fileDragExit(const juce::StringArray&)
{
    setHover(false);
}

void MidiFileDragAndDropper::filesDropped(const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return setHover(false);

    loadFile(juce::File(files[0]));
}

bool MidiFileDragAndDropper::isInterestedInDragSource(const SourceDetails& details)
{
    // The drag's description is read as a pool reference. Both tests must pass, so items of other
    // pools do not highlight the area.
    const PoolReference ref(details.description);
    return ref.getFileType() == SubDirectoryType::MidiFiles && ref.isValid();
}

void MidiFileDragAndDropper::itemDragEnter(const SourceDetails&)
{
    setHover(true);
}

void MidiFileDragAndDropper::itemDragExit(const SourceDetails&)
{
    setHover(false);
}

void MidiFileDragAndDropper::itemDropped(const SourceDetails& details)
{
    const PoolReference ref(details.description);

    if (! ref.isValid())
        return setHover(false);

    // A reference from the engine's views names its pool by kind; the player resolves it.
    loadReference(ref);
}

juce::File MidiFileDragAndDropper::createTrackFile() const
{
    auto* p = getPlayer();

    if (p == nullptr || currentSequence == nullptr)
        return {};

    // Only a copy is cut down: the player's sequence stays whole.
    auto copy = currentSequence->clone();
    // The attribute counts tracks from 1 and the sequence from 0, so a value of 2 selects index 1.
    // The track has to be set before the trimming, which drops the inactive ones.
    copy->setCurrentTrackIndex((int) p->getAttribute(MidiPlayer::CurrentTrack) - 1);
    copy->trimInactiveTracks();
    return copy->writeToTempFile();
}

void MidiFileDragAndDropper::mouseDown(const juce::MouseEvent& e)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        juce::File start;

        if (auto* pool = p->getMidiFilePool(); pool != nullptr && pool->getFileHandler() != nullptr)
            start = pool->getFileHandler()->getSubDirectory(FileHandlerBase::MidiFiles);

        // The chooser is a member because it must stay alive after this method returns, until the
        // asynchronous dialog is done.
        chooser = std::make_unique<juce::FileChooser>("Open MIDI File", start, "*.mid");
        juce::Component::SafePointer<MidiFileDragAndDropper> safe(this);

        chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe](const juce::FileChooser& fc) {
                                 // The area may be deleted while the dialog is open, and a
                                 // cancelled dialog gives an empty file; both cases load nothing.
                                 if (auto* d = safe.getComponent(); d != nullptr && fc.getResult() != juce::File())
                                     d->loadFile(fc.getResult());
                             });
        return;
    }

    // A second drag must not start while one is running, since it would delete the file that the
    // first still offers.
    if (currentSequence == nullptr || externalDrag)
        return;

    const auto file = createTrackFile();

    if (file == juce::File())
        return;

    // The previous file is deleted only now that a new one exists, so a failed export leaves it in
    // place.
    lastDraggedFile.deleteFile();
    lastDraggedFile = file;
    // Set before the drag starts: if the completion ran before the call returned, setting the flag
    // afterwards would leave it stuck at true and block later drags.
    externalDrag = true;
    repaint();

    juce::Component::SafePointer<MidiFileDragAndDropper> safe(this);

    // The completion can outlive the area, so it holds a safe pointer and its own copy of the
    // file. With the area gone, it deletes the file itself after the delay.
    const bool started = startExternalDrag(file, [safe, file]() {
        if (auto* d = safe.getComponent())
            d->dragOutFinished();
        else
            new DelayedFunctionCaller([file] { file.deleteFile(); }, tempFileLifetimeMs);
    });

    // A drag that did not start is ended here, or the flag would keep blocking.
    if (! started)
        dragOutFinished();
}

bool MidiFileDragAndDropper::startExternalDrag(const juce::File& f, std::function<void()> completion)
{
    // The false argument tells the system that the target may not move the file, only copy it.
    return performExternalDragDropOfFiles({ f.getFullPathName() }, false, this, std::move(completion));
}

void MidiFileDragAndDropper::dragOutFinished()
{
    externalDrag = false;
    repaint();
}
} // namespace mivo
