/*
 * Shows one audio buffer as a waveform with a single editable range, and lets the user load
 * another file into it. The buffer owns the state: its events come in through onComplexDataEvent
 * and are pulled into the thumbnail, the sample area and the loop flag, while a range edited on
 * screen goes back through areaRangeChanged. Drops, the chooser and double-clicks end in
 * restoreFromString on the buffer and leave the thumbnail to the events. The buffer is held
 * weakly, so it is tested for null before use.
 */
#include "ui/widgets/MultiChannelAudioBufferDisplay.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "codec/MlacAudioFormat.h"

namespace mivo
{
namespace
{
// On the message thread f runs before this returns, so callers see its effect at once; from
// another thread it is queued, and dropped if the display has been deleted by then.
void runOnMessageThread(MultiChannelAudioBufferDisplay* d, std::function<void(MultiChannelAudioBufferDisplay&)> f)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        f(*d);
        return;
    }

    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<MultiChannelAudioBufferDisplay>(d), f] {
        if (safe != nullptr)
            f(*safe);
    });
}

juce::Path makeLoopIcon()
{
    // Two arrows chasing each other round a rounded loop.
    juce::Path p;
    p.addRoundedRectangle(4.0f, 4.0f, 50.0f, 30.0f, 12.0f);
    p.setUsingNonZeroWinding(false);
    p.addRoundedRectangle(10.0f, 10.0f, 38.0f, 18.0f, 8.0f);
    p.addTriangle(22.0f, 0.0f, 32.0f, 7.0f, 22.0f, 14.0f);
    p.addTriangle(36.0f, 24.0f, 26.0f, 31.0f, 36.0f, 38.0f);
    return p;
}
} // namespace

MultiChannelAudioBufferDisplay::ChooserFunction& MultiChannelAudioBufferDisplay::chooserHook()
{
    static ChooserFunction f = [](const juce::String& title, const juce::File& start, const juce::String& patterns,
                                  std::function<void(juce::File)> picked) {
        auto chooser = std::make_shared<juce::FileChooser>(title, start, patterns);
        // launchAsync returns at once, so the callback holds the shared pointer that keeps the
        // chooser alive until a file is picked or the dialog is cancelled.
        chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [chooser, picked](const juce::FileChooser& fc) { picked(fc.getResult()); });
    };
    return f;
}

MultiChannelAudioBufferDisplay::MultiChannelAudioBufferDisplay() : loopIcon(makeLoopIcon())
{
    setColour(0, juce::Colour(0xff555555));
    auto* l = new BufferLookAndFeel();
    getThumbnail()->setLookAndFeel(l);
    EditorBase::applyEditorLookAndFeel(l, true);
    setOpaque(true);

    // This first area is the one pullRanges and areaRangeChanged reach as index 0, so it must
    // exist before either runs.
    auto* a = addArea();
    a->setEditable(true);
    addAreaListener(this);
}

MultiChannelAudioBufferDisplay::~MultiChannelAudioBufferDisplay()
{
    masterReference.clear();

    if (buffer != nullptr)
        buffer->removeEventListener(this);

    // EditorBase is destroyed before AudioDisplayComponent, so the thumbnail must let go of a
    // look-and-feel that EditorBase may own.
    getThumbnail()->setLookAndFeel(nullptr);
}

void MultiChannelAudioBufferDisplay::bindDataObject(ComplexDataUIBase* data)
{
    auto* b = dynamic_cast<MultiChannelAudioBuffer*>(data);

    // Null, another data type or the buffer already bound leave the binding as it is.
    if (b == nullptr || b == buffer.get())
        return;

    if (buffer != nullptr)
        buffer->removeEventListener(this);

    buffer = b;
    onContentChanged();
    b->addEventListener(this);
}

void MultiChannelAudioBufferDisplay::applyEditorLookAndFeel(juce::LookAndFeel* l, bool shouldOwn)
{
    getThumbnail()->setLookAndFeel(l);
    EditorBase::applyEditorLookAndFeel(l, shouldOwn);
}

void MultiChannelAudioBufferDisplay::setShowFileName(bool shouldShow)
{
    showFileName = shouldShow;
    repaint();
}

void MultiChannelAudioBufferDisplay::setShowLoop(bool shouldShow)
{
    if (showLoop == shouldShow)
        return;

    // updateLoopFlag computes this flag afresh on content and range changes, so a value set here
    // lasts until the next one.
    showLoop = shouldShow;
    runOnMessageThread(this, [](MultiChannelAudioBufferDisplay& d) { d.repaint(); });
}

juce::String MultiChannelAudioBufferDisplay::getReferenceString() const
{
    if (buffer == nullptr)
        return {};

    auto r = buffer->exportAsText();
    return r == "-1" ? juce::String() : r;
}

juce::String MultiChannelAudioBufferDisplay::getFileNameToShow(const juce::String& reference)
{
    // For "{ABC}Loops/kick.wav" the two cuts give "Loops/kick.wav", then "kick.wav"; a text
    // without the searched character passes through a cut whole.
    return reference.replaceCharacter('\\', '/')
        .fromLastOccurrenceOf("}", false, false)
        .fromLastOccurrenceOf("/", false, false);
}

bool MultiChannelAudioBufferDisplay::isAudioFile(const juce::String& path)
{
    if (! juce::File::isAbsolutePath(path))
        return false;

    const juce::File f(path);

    if (! f.existsAsFile())
        return false;

    // Built on the first call and kept, so later drag queries only search the list; the format
    // manager itself is gone once the extensions are copied.
    static const auto extensions = [] {
        juce::AudioFormatManager m;
        mivo::CheckedFlacAudioFormat::registerBasicFormats(m);
        m.registerFormat(new mlac::MivoLosslessAudioFormat(), false);
        juce::StringArray all;

        for (auto* format : m)
            all.addArray(format->getFileExtensions());

        return all;
    }();

    return f.getFileExtension().isNotEmpty() && extensions.contains(f.getFileExtension(), true);
}

void MultiChannelAudioBufferDisplay::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    using T = ComplexDataUIUpdaterBase::EventType;

    // A redirect reloads the channels as well; a content change refreshes only the loop flag and
    // the ranges.
    if (type == T::ContentRedirect)
        onContentChanged();
    else if (type == T::ContentChange) // a range or loop change of this buffer's own data
        runOnMessageThread(this, [](MultiChannelAudioBufferDisplay& d) {
            d.updateLoopFlag();
            d.pullRanges(nullptr);
        });
    else if (type == T::DisplayPosition && buffer != nullptr)
    {
        // The position is a fraction of the current range: sample 11025 of a 44100-sample range
        // gives 0.25. An empty range is skipped, as it would divide by zero.
        const int length = buffer->getCurrentRange().getLength();

        if (length > 0)
            setPlayPosition((double) (int) value / (double) length);
    }
}

void MultiChannelAudioBufferDisplay::onContentChanged()
{
    runOnMessageThread(this, [](MultiChannelAudioBufferDisplay& d) { d.updateFromBuffer(); });
}

void MultiChannelAudioBufferDisplay::updateFromBuffer()
{
    auto* t = getThumbnail();

    if (buffer != nullptr)
    {
        if (buffer->getSampleRate() > 0.0)
            t->setBuffer(buffer->getChannelData(0, true), buffer->getChannelData(1, true), buffer->getSampleRate());
        else
            t->setBuffer(buffer->getChannelData(0, true), buffer->getChannelData(1, true));
    }
    else
        t->setBuffer(juce::var::undefined(), juce::var::undefined());

    updateLoopFlag();
    pullRanges(nullptr);
}

void MultiChannelAudioBufferDisplay::updateLoopFlag()
{
    // With a current range of 0 to 1000, a loop of 200 to 800 is shown, while one of 0 to 1000
    // marks nothing new and is hidden.
    const bool loopDiffers = buffer != nullptr && buffer->getLoopRange(false) != buffer->getCurrentRange();

    if (loopDiffers != showLoop)
    {
        showLoop = loopDiffers;
        repaint();
    }
}

void MultiChannelAudioBufferDisplay::pullRanges(SampleArea* areaToSkip)
{
    if (auto* a = getArea(0))
    {
        // Copies from buffer to area, the opposite way to areaRangeChanged; without a buffer the
        // area gets an empty range.
        a->setSampleRange(buffer != nullptr ? buffer->getCurrentRange() : juce::Range<int>());
        a->repaint();
    }

    layoutAreas(areaToSkip);
}

double MultiChannelAudioBufferDisplay::getSampleRate() const
{
    return buffer != nullptr ? buffer->getSampleRate() : 0.0;
}

void MultiChannelAudioBufferDisplay::areaRangeChanged(AudioDisplayComponent*, int)
{
    if (buffer != nullptr)
        buffer->setRange(getArea(0)->getSampleRange());
}

bool MultiChannelAudioBufferDisplay::isInterestedInFileDrag(const juce::StringArray& files)
{
    return files.size() == 1 && isAudioFile(files[0]);
}

void MultiChannelAudioBufferDisplay::filesDropped(const juce::StringArray& files, int, int)
{
    if (! files.isEmpty() && buffer != nullptr)
        buffer->restoreFromString(files[0]);
}

bool MultiChannelAudioBufferDisplay::isInterestedInDragSource(const SourceDetails& details)
{
    return isAudioFile(details.description.toString());
}

void MultiChannelAudioBufferDisplay::itemDragEnter(const SourceDetails& details)
{
    dragOver = isInterestedInDragSource(details);
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDragExit(const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDropped(const SourceDetails& details)
{
    // The drag ends here either way; the outline must not stay behind.
    dragOver = false;
    repaint();

    if (buffer != nullptr)
        buffer->restoreFromString(details.description.toString());
}

void MultiChannelAudioBufferDisplay::mouseDown(const juce::MouseEvent& e)
{
    if (! (e.mods.isRightButtonDown() || e.mods.isCommandDown()) || buffer == nullptr || buffer->getProvider() == nullptr)
        return;

    // The chooser answers later, when the display or its buffer may be gone, so both are tested
    // again; a cancelled chooser gives a null file and changes nothing.
    chooserHook()("Load File", buffer->getProvider()->getRootFolder(), filePatterns,
                  [safe = juce::Component::SafePointer<MultiChannelAudioBufferDisplay>(this)](juce::File f) {
                      if (safe != nullptr && safe->buffer != nullptr && f != juce::File())
                          safe->buffer->restoreFromString(f.getFullPathName());
                  });
}

void MultiChannelAudioBufferDisplay::mouseDoubleClick(const juce::MouseEvent&)
{
    if (buffer != nullptr)
        buffer->restoreFromString({});
}

void MultiChannelAudioBufferDisplay::paint(juce::Graphics& g)
{
    lastBackground = findColour(0);
    g.fillAll(lastBackground);

    if (dragOver)
    {
        g.setColour(juce::Colour(0x33ffffff));
        g.drawRect(getLocalBounds(), 2);
    }
}

void MultiChannelAudioBufferDisplay::paintOverChildren(juce::Graphics& g)
{
    auto* t = getThumbnail();
    auto* l = dynamic_cast<MivoAudioThumbnail::LookAndFeelMethods*>(&t->getLookAndFeel());

    if (l == nullptr)
        return;

    const juce::Font f(14.0f);
    const int hintWidth = f.getStringWidth(dropHint);

    // The hint needs 30 pixels more than its text: a 300-pixel text in a 400-pixel display gets a
    // 320-pixel box at x = 40.
    if (hintWidth + 30 < getWidth() && (buffer == nullptr || buffer->getRangeBuffer().getNumSamples() == 0))
    {
        const int w = hintWidth + 20;
        l->drawThumbnailText(g, *t, dropHint, juce::Rectangle<int>((getWidth() - w) / 2, (getHeight() - 20) / 2, w, 20).toFloat());
    }

    AudioDisplayComponent::paintOverChildren(g);

    const auto name = getFileNameToShow(getReferenceString());

    if (showFileName && name.isNotEmpty())
    {
        const int w = f.getStringWidth(name) + 20;
        l->drawThumbnailText(g, *t, name, juce::Rectangle<int>(getWidth() - w - 5, 5, w, 20).toFloat());
    }

    if (! showLoop || buffer == nullptr || buffer->isEmpty())
        return;

    const auto loop = buffer->getLoopRange(false);
    const float total = (float) buffer->getTotalRange().getLength();
    // Positions are scaled against the total range, not the current one: 11025 of 44100 samples in
    // a 400-pixel display lands at x = 100. The jmax calls keep the end line from falling left of
    // the start.
    loopStartX = (float) loop.getStart() * (float) getWidth() / total;
    loopEndX = juce::jmax(loopStartX, (float) juce::jmax(loop.getStart(), loop.getEnd()) * (float) getWidth() / total);

    g.setColour(juce::Colour(0x99ffffff));
    g.fillRect((int) loopStartX, 0, 1, getHeight());
    g.fillRect((int) loopEndX, 0, 1, getHeight());

    juce::Path triangles;
    triangles.addTriangle(loopStartX + 1.0f, 0.0f, loopStartX + 11.0f, 0.0f, loopStartX + 1.0f, 10.0f);
    triangles.addTriangle(loopEndX, 0.0f, loopEndX - 10.0f, 0.0f, loopEndX, 10.0f);
    g.fillPath(triangles);

    // Scaled on a copy, because applyTransform alters the path and loopIcon is needed unscaled for
    // the next paint. With its proportions kept, the 50 by 38 icon becomes about 13 by 10 pixels.
    auto icon = loopIcon;
    icon.applyTransform(icon.getTransformToScaleToFit({ loopStartX + 6.0f, 4.0f, 20.0f, 10.0f }, true));
    g.fillPath(icon);
}
} // namespace mivo
