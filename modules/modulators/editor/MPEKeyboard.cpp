/*
 * Shows a strip of equally wide keys and plays it with mouse or touch contacts, giving each new
 * contact the next channel so that it can bend, slide and press on its own. Mouse handlers change
 * pressedNotes directly and send to the keyboard state. What the state reports back is only queued
 * by the listener callbacks; handleAsyncUpdate later applies it on the message thread, where paint
 * reads the same list. Notes marked isArtificial are the keyboard's own contacts and follow the
 * pointer, the others follow incoming messages.
 */
#include "modules/modulators/editor/MPEKeyboard.h"

#include "controller/MainController.h"

namespace mivo
{
namespace
{
// Limits before narrowing to a byte, since an out-of-range value would wrap. The product is
// truncated: 0.1 gives 25.
juce::uint8 alphaByte(float proportion)
{
    return (juce::uint8) juce::jlimit(0, 255, (int) (proportion * 255.0f));
}

// An opaque colour times 1.1 stays at 255; without the limit, 280 would wrap to 24 and turn nearly
// transparent.
juce::Colour withAlphaTimes(juce::Colour c, float factor)
{
    return c.withAlpha((juce::uint8) juce::jlimit(0, 255, (int) ((float) c.getAlpha() * factor)));
}
} // namespace

// Keeps the drawn background in an image and repaints it only when something in the look changes,
// as every pressed or moving note repaints the whole component.
void MPEKeyboard::DefaultLookAndFeel::drawKeyboardBackground(MPEKeyboard& keyboard, juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto w = keyboard.getWidth(), h = keyboard.getHeight();
    // Everything the cached image depends on. Whatever paintBackground starts to use must be added
    // here, or the old picture stays. lowKey is not needed, because the pattern is drawn by key
    // index.
    const decltype(backgroundLook) look { w, h, juce::roundToInt(scale * 100.0f),
                                          keyboard.getKeyboardColour(bgColour).getARGB(),
                                          keyboard.getKeyboardColour(keyOnColour).getARGB() };

    if (w <= 0 || h <= 0)
        return;

    if (look != backgroundLook || !background.isValid())
    {
        backgroundLook = look;
        // The image has physical pixels while paintBackground works in component units, hence the
        // transform. A 400 by 60 keyboard at scale 2 gets an 800 by 120 image, which is shrunk
        // back into its bounds when drawn and so stays sharp.
        background = juce::Image(juce::Image::ARGB, juce::roundToInt((float) w * scale),
                                 juce::roundToInt((float) h * scale), true);
        juce::Graphics bg(background);
        bg.addTransform(juce::AffineTransform::scale(scale));
        paintBackground(keyboard, bg);
    }

    // Images are drawn with the context's current opacity, so one left over from earlier drawing
    // would fade the background.
    g.setOpacity(1.0f);

    if (background.getWidth() == w && background.getHeight() == h)
        g.drawImageAt(background, 0, 0);
    else
        g.drawImage(background, keyboard.getLocalBounds().toFloat());
}

void MPEKeyboard::DefaultLookAndFeel::paintBackground(MPEKeyboard& keyboard, juce::Graphics& g)
{
    const auto bg = keyboard.getKeyboardColour(bgColour);
    const auto h = (float) keyboard.getHeight();

    g.setGradientFill(juce::ColourGradient(withAlphaTimes(bg, 1.1f), 0.0f, 0.0f, withAlphaTimes(bg, 0.9f), 0.0f, h,
                                           false));
    g.fillAll();

    const auto w = keyboard.getKeyWidth();
    const auto c = w * 0.2f;
    const auto markings = keyboard.getKeyboardColour(keyOnColour);

    for (int i = 0; i < numKeys; ++i)
    {
        const auto x = (float) i * w;

        // i counts from the leftmost key, not from note 0. The pattern matches the notes played
        // only while lowKey is a multiple of 12.
        if (isBlackKey(i))
        {
            g.setColour(markings);
            g.drawLine(x + w / 2.0f, c, x + w / 2.0f, h / 2.0f - 2.0f * c, 4.0f);
        }
        else
        {
            g.setColour(withAlphaTimes(markings, 0.1f));
            // On very narrow or low keys the margins exceed the key, so the size is held at 0
            // instead of turning negative.
            g.fillRoundedRectangle(x + 4.0f, 3.0f, juce::jmax(0.0f, w - 8.0f), juce::jmax(0.0f, h - 6.0f), c);
        }
    }
}

void MPEKeyboard::DefaultLookAndFeel::drawPressedNote(MPEKeyboard& keyboard, const Note& note, juce::Graphics& g,
                                                      juce::Rectangle<float> area)
{
    // Pressure 0 still gives an alpha of 0.1, so a note without pressure stays visible; 127 gives
    // full strength.
    const auto fill = keyboard.getKeyboardColour(waveColour)
                          .withAlpha(alphaByte((float) note.pressureValue / 127.0f * 0.9f + 0.1f));
    const auto r = area.withSizeKeepingCentre(juce::jmax(0.0f, area.getWidth() - 8.0f),
                                              juce::jmax(0.0f, area.getHeight() - 6.0f));
    g.setColour(fill);
    g.fillRoundedRectangle(r, keyboard.getKeyWidth() * 0.2f);

    g.setColour(keyboard.getKeyboardColour(dragColour));
    g.drawLine(juce::Line<int>(note.getStartPoint(), note.getCurrentPoint()).toFloat(), 2.0f);

    g.setColour(juce::Colours::white.withAlpha(alphaByte((float) note.strokeValue / 127.0f)));
    g.drawEllipse(juce::Rectangle<float>(10.0f, 10.0f).withCentre(note.getCurrentPoint().toFloat()), 2.0f);
}

//==============================================================================

MPEKeyboard::MPEKeyboard(MainController* mc) : state(mc->getKeyboardState())
{
    // dlaf is a member and is destroyed before the Component base, which is why the destructor
    // detaches it again.
    setLookAndFeel(&dlaf);
    pressedNotes.ensureStorageAllocated(maxNumNotes);
    state.addListener(this);
    state.addMessageListener(this);

    setColour(bgColour, juce::Colour(0xff000000));
    setColour(keyOnColour, juce::Colour(0x80ffffff));
    setColour(waveColour, juce::Colour(0xffffffff));
    setColour(dragColour, juce::Colour(0xff90ffb1));

    octaveUp.addListener(this);
    octaveDown.addListener(this);
}

MPEKeyboard::~MPEKeyboard()
{
    state.removeMessageListener(this);
    state.removeListener(this);
    setLookAndFeel(nullptr);
}

bool MPEKeyboard::isBlackKey(int keyIndex) noexcept
{
    switch (keyIndex % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

int MPEKeyboard::getSourceIndex(const juce::MouseInputSource& source) noexcept
{
    // Mouse and touch sources each number from 0, so the type is mixed in to keep them apart:
    // touch 3 becomes 1003, mouse 0 stays 0.
    return (int) source.getType() * 1000 + source.getIndex();
}

juce::Rectangle<float> MPEKeyboard::getKeyArea(int keyIndex) const
{
    const auto w = getKeyWidth();
    const auto h = (float) getHeight();
    // Black keys are as wide as white ones and differ only in height, so the key under a pointer
    // follows from x alone.
    return { (float) keyIndex * w, 0.0f, w, isBlackKey(keyIndex) ? h / 2.0f : h };
}

juce::Colour MPEKeyboard::getKeyboardColour(int colourId) const
{
    return findColour(colourId);
}

juce::Point<int> MPEKeyboard::getKeyCentre(int noteNumber) const
{
    // A note below lowKey gives the origin. With keys 40 wide and 100 high, index 1 is black and
    // has its centre at 60, 25.
    const auto d = noteNumber - lowKey;

    if (!juce::isPositiveAndBelow(d, numKeys + 1))
        return {};

    const auto area = getKeyArea(d);
    return { (int) area.getCentreX(), (int) (area.getHeight() / 2.0f) };
}

void MPEKeyboard::paint(juce::Graphics& g)
{
    // A look and feel set from outside need not implement the keyboard's drawing interface; the
    // built-in one then steps in.
    auto* laf = dynamic_cast<MPEKeyboardLookAndFeel*>(&getLookAndFeel());

    if (laf == nullptr)
        laf = &dlaf;

    laf->drawKeyboardBackground(*this, g);

    for (const auto& n : pressedNotes)
    {
        const auto d = n.noteNumber - lowKey;

        if (!juce::isPositiveAndBelow(d, numKeys + 1))
            continue;

        if (const auto area = getKeyArea(d); !area.isEmpty())
            laf->drawPressedNote(*this, n, g, area);
    }
}

void MPEKeyboard::addNote(const Note& n)
{
    // Outside notes whose note-off never comes must not grow the list without end.
    if (pressedNotes.size() < maxNumNotes)
        pressedNotes.add(n);
}

void MPEKeyboard::mouseDown(const juce::MouseEvent& e)
{
    const auto w = getKeyWidth();

    if (w <= 0.0f)
        return;

    // With keys 40 wide, x = 95 is key 2. The height is ignored, so the area below a black key
    // plays that black key too.
    const auto noteNumber = lowKey + (int) ((float) juce::roundToInt(e.position.x) / w);

    // The top keys lie above 127 when the lowest key is 108.
    if (!juce::isPositiveAndBelow(noteNumber, 128) || pressedNotes.size() >= maxNumNotes)
        return;

    Note n;
    // The mark, together with channel and note number, lets applyMessage recognise the echo of the
    // note-on sent below and not list the note twice.
    n.isArtificial = 1;
    n.sourceIndex = getSourceIndex(e.source);
    n.channel = nextChannelIndex;
    n.noteNumber = noteNumber;
    // JUCE reports a pressure strictly between 0 and 1 when the device measures it; 0 and 1
    // themselves count as no reading.
    n.pressureValue = e.pressure > 0.0f && e.pressure < 1.0f ? (int) (e.pressure * 127.0f) : 0;

    const auto d = noteNumber - lowKey;
    n.startX = juce::isPositiveAndBelow(d, numKeys + 1) ? (int) getKeyArea(d).getCentreX() : 0;
    n.startY = juce::roundToInt(e.position.y);
    n.currentX = n.startX;
    n.currentY = n.startY;
    addNote(n);

    state.noteOn(n.channel, n.noteNumber, 1.0f);

    // Pitch wheel, pressure and controllers act on a whole channel, so successive contacts take
    // successive channels and wrap to mpeStart after mpeEnd.
    if (++nextChannelIndex > mpeEnd)
        nextChannelIndex = mpeStart;

    repaint();
}

void MPEKeyboard::mouseDrag(const juce::MouseEvent& e)
{
    const auto w = getKeyWidth();
    const auto h = (float) getHeight();

    for (auto& n : pressedNotes)
    {
        if (n.isArtificial == 0 || n.sourceIndex != getSourceIndex(e.source))
            continue;

        n.currentX = juce::roundToInt(e.position.x);
        n.currentY = juce::roundToInt(e.position.y);

        const auto dx = juce::roundToInt(e.position.x - e.mouseDownPosition.x);
        const auto dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);

        // The bend follows the distance from the press point, not the key centre. 24 keys are 4096
        // steps around the middle of 8192, so with keys 40 wide a drag of 40 to the right gives
        // 8362.
        if (w > 0.0f)
            n.pitchbendValue = juce::jlimit(0, 16383, 8192 + (int) ((float) dx / w / 24.0f * 4096.0f));

        // Upward is positive. A drag over the full height moves the value by 63, from 64 to 127
        // going up or to 1 going down.
        if (h > 0.0f)
            n.slideValue = juce::jlimit(0, 127, 64 + (int) ((float) -dy * 0.5f / h * 127.0f));

        if (e.pressure > 0.0f && e.pressure < 1.0f)
        {
            n.pressureValue = juce::jlimit(0, 127, (int) (e.pressure * 127.0f));
            state.addMessage(juce::MidiMessage::channelPressureChange(n.channel, n.pressureValue));
        }

        state.addMessage(juce::MidiMessage::pitchWheel(n.channel, n.pitchbendValue));
        state.addMessage(juce::MidiMessage::controllerEvent(n.channel, slideController, n.slideValue));
    }

    repaint();
}

void MPEKeyboard::mouseUp(const juce::MouseEvent& e)
{
    bool found = false;

    // Runs backwards because remove shifts the later entries down.
    for (int i = pressedNotes.size(); --i >= 0;)
    {
        const auto n = pressedNotes.getReference(i);

        if (n.isArtificial == 1 && n.sourceIndex == getSourceIndex(e.source))
        {
            state.noteOff(n.channel, n.noteNumber, (float) n.liftValue / 127.0f);
            pressedNotes.remove(i);
            found = true;
        }
    }

    // A release without a contact of its own, for instance after mouseDown turned the press away
    // because the list was full, ends every listed note, outside ones included.
    if (!found)
    {
        for (const auto& n : pressedNotes)
            state.noteOff(n.channel, n.noteNumber, (float) n.liftValue / 127.0f);

        pressedNotes.clearQuick();
    }

    repaint();
}

void MPEKeyboard::buttonClicked(juce::Button* b)
{
    // Whole octaves keep the key pattern in line with the notes; at either end the position stops
    // at the limit.
    if (b == &octaveUp)
        lowKey = juce::jmin(lowKey + 12, highestLowKey);
    else
        lowKey = juce::jmax(lowKey - 12, 0);

    repaint();
}

//==============================================================================

void MPEKeyboard::queue(const juce::MidiMessage& m)
{
    QueuedMessage q;
    // Channel messages are at most three bytes long and fit whole; anything longer is cut.
    q.size = juce::jmin(3, m.getRawDataSize());
    std::copy(m.getRawData(), m.getRawData() + q.size, q.bytes.begin());

    // A message the queue does not accept is dropped, so the caller does not wait.
    if (pendingMessages.push(q))
        triggerAsyncUpdate();
}

void MPEKeyboard::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    // A velocity below about 0.004 rounds to 0, and JUCE treats a note-on with velocity 0 as a
    // note-off.
    const auto v = (juce::uint8) juce::jlimit(0, 127, juce::roundToInt(velocity * 127.0f));
    queue(juce::MidiMessage::noteOn(midiChannel, midiNoteNumber, v));
}

void MPEKeyboard::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    const auto v = (juce::uint8) juce::jlimit(0, 127, juce::roundToInt(velocity * 127.0f));
    queue(juce::MidiMessage::noteOff(midiChannel, midiNoteNumber, v));
}

void MPEKeyboard::handleIncomingMessage(CustomKeyboardState*, const juce::MidiMessage& m)
{
    queue(m);
}

void MPEKeyboard::handleAsyncUpdate()
{
    if (pendingMessages.isEmpty())
        return;

    QueuedMessage q;

    // Several triggers can merge into one callback, so the queue is emptied completely each time,
    // with a single repaint after it.
    while (pendingMessages.pop(q))
        applyMessage(juce::MidiMessage(q.bytes.data(), q.size));

    repaint();
}

// Brings the note list in line with one message from the state. Messages outside the channels
// mpeStart to mpeEnd are ignored.
void MPEKeyboard::applyMessage(const juce::MidiMessage& m)
{
    const auto c = m.getChannel();

    if (c < mpeStart || c > mpeEnd)
        return;

    const auto isOwnNote = [&](const Note& n) {
        return n.isArtificial == 1 && n.channel == c && n.noteNumber == m.getNoteNumber();
    };

    if (m.isNoteOn())
    {
        // Our own contacts come back through the state: they are shown already.
        if (std::any_of(pressedNotes.begin(), pressedNotes.end(), isOwnNote))
            return;

        Note n;
        n.channel = c;
        n.noteNumber = m.getNoteNumber();
        n.strokeValue = m.getVelocity();
        n.liftValue = 0;
        const auto centre = getKeyCentre(n.noteNumber);
        n.startX = n.currentX = centre.x;
        n.startY = n.currentY = centre.y;
        addNote(n);
        return;
    }

    if (m.isNoteOff())
    {
        // Own contacts are matched too, so a note-off from elsewhere can remove a note whose
        // pointer is still down. Duplicates of the same note and channel go together.
        pressedNotes.removeIf([&](const Note& n) { return n.noteNumber == m.getNoteNumber() && n.channel == c; });
        return;
    }

    // Contacts follow the pointer; only notes from outside follow the messages.
    for (auto& n : pressedNotes)
    {
        if (n.channel != c || n.isArtificial == 1)
            continue;

        if (m.isPitchWheel())
        {
            n.pitchbendValue = m.getPitchWheelValue();
            // The reverse of the bend in mouseDrag: 4096 steps move the point 24 key widths,
            // counted from the key's centre.
            n.currentX = n.startX + (int) ((float) (n.pitchbendValue - 8192) / 4096.0f * 24.0f * getKeyWidth());
        }
        else if (m.isChannelPressure())
        {
            n.pressureValue = m.getChannelPressureValue();
        }
        else if (m.isControllerOfType(slideController))
        {
            n.slideValue = m.getControllerValue();
            // 64 is the resting height and 96 reaches the top edge. With startY at 50, a value of
            // 80 puts the point at 25.
            n.currentY = n.startY - (int) ((float) (n.slideValue - 64) / 32.0f * (float) n.startY);
        }
    }
}
} // namespace mivo
