/*
 * Extends JUCE's MidiKeyboardComponent: mouse presses become notes in the controller's keyboard
 * state, and change messages from that state repaint the keys. paint() hands over to JUCE's
 * painting or runs paintKeys(); both routes reach drawWhiteNote() and drawBlackNote(), which try a
 * key image first and then ask the look-and-feel. That look-and-feel is found by a cast at each
 * use, and the callers cope with a null result. Setters that change the key geometry call
 * resized() to lay the keys out again.
 */
#include "ui/widgets/CustomKeyboard.h"

#include "controller/MainController.h"
#include "controller/services/ControllerServices.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "scripting/components/ScriptImage.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/CustomKeyboardLookAndFeelBase.h"

namespace mivo
{
namespace
{
constexpr int firstAvailableKey = 9;
constexpr int lastAvailableKey = 127;

// The note hooks take whole pixels.
juce::Rectangle<int> pixelsOf(juce::Rectangle<float> area)
{
    // Rounds outwards so no part of the key is lost: a key from x 14.5 to 28.5 becomes 14 to 29,
    // and neighbours may share a pixel column.
    return area.getSmallestIntegerContainer();
}
} // namespace

CustomKeyboard::CustomKeyboard(MainController* controller)
    : MidiKeyboardComponent(controller->getKeyboardState(), horizontalKeyboard),
      mc(controller)
{
    mc->getKeyboardState().addChangeListener(this);
    setColour(whiteNoteColourId, juce::Colours::black);

    // A script may draw the keys; a look-and-feel without the keyboard hooks gets the default drawing.
    ownedLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc);

    if (dynamic_cast<CustomKeyboardLookAndFeelBase*>(ownedLookAndFeel.get()) == nullptr)
        ownedLookAndFeel = std::make_unique<CustomKeyboardLookAndFeel>();

    setLookAndFeel(ownedLookAndFeel.get());
    setOpaque(true);
    MidiKeyboardComponent::setKeyWidth((float) narrowKeyWidth);
    setAvailableRange(firstAvailableKey, lastAvailableKey);
}

CustomKeyboard::~CustomKeyboard()
{
    mc->getKeyboardState().removeChangeListener(this);
    // The component does not own its look-and-feel, so it is detached before the object is
    // destroyed; JUCE asserts in debug builds when one is deleted while still in use.
    setLookAndFeel(nullptr);
    ownedLookAndFeel.reset();
}

CustomKeyboardLookAndFeelBase* CustomKeyboard::getKeyboardLookAndFeel() const
{
    // A cross-cast, because the keyboard hooks are not part of juce::LookAndFeel. It gives null
    // when the look-and-feel in force lacks them.
    return dynamic_cast<CustomKeyboardLookAndFeelBase*>(&getLookAndFeel());
}

void CustomKeyboard::setCustomGraphics(bool shouldUseCustomGraphics)
{
    // Set before loading, because loadKeyImages() clears the flag again when an image fails.
    useCustomGraphics = shouldUseCustomGraphics;

    if (useCustomGraphics)
        loadKeyImages();

    repaint();
}

void CustomKeyboard::loadKeyImages()
{
    // Images come from the project folder unless an expansion is current, whose wildcard then
    // replaces the prefix.
    juce::String prefix = "{PROJECT_FOLDER}";

    if (auto* handler = mc->getExpansionHandlerIfCreated(); handler != nullptr)
        if (auto* e = handler->getCurrentExpansion())
            prefix = e->getWildcard();

    for (int i = 0; i < 12; ++i)
    {
        // The index is the note within the octave, matching the modulo in drawKeyImage(): note 61
        // uses "up_1.png" and "down_1.png".
        for (auto [images, kind] : { std::pair { &upImages, "up_" }, { &downImages, "down_" } })
        {
            const auto entry = ScriptingApi::PoolImages::load(mc, prefix + "keyboard/" + kind + juce::String(i) + ".png");
            auto* image = entry ? entry.getData() : nullptr;

            if (image == nullptr || !image->isValid())
            {
                // One bad image ends the loading. Images stored so far stay in the arrays, but
                // drawKeyImage() ignores them while the flag is false.
                useCustomGraphics = false;
                return;
            }

            (*images)[size_t(i)] = *image;
        }
    }
}

void CustomKeyboard::setKeyRange(int newLowKey, int newHiKey)
{
    lowKey = juce::jlimit(0, 100, newLowKey);
    hiKey = juce::jlimit(10, 128, newHiKey);

    // An inverted range would reach JUCE's keyboard, which requires low <= high.
    hiKey = juce::jmax(hiKey, lowKey);

    // The stored high key may be 128, one above the last MIDI note, so the range given to JUCE is
    // capped separately. For example, (80, 200) stores 80 and 128 but shows 80 to 127, while (60,
    // 40) stores 60 for both.
    const auto low = juce::jmin(lowKey, 127);
    const auto high = juce::jmin(hiKey, 127);

    if (low != getRangeStart() || high != getRangeEnd())
    {
        setAvailableRange(low, high);
        // Pulls the scroll position into the new range: with 48 to 72, a lowest visible key of 36
        // moves to 48.
        MidiKeyboardComponent::setLowestVisibleKey(juce::jlimit(low, high, getLowestVisibleKey()));
        resized();
    }
}

void CustomKeyboard::setKeyWidth(float newKeyWidth)
{
    if (newKeyWidth != MidiKeyboardComponent::getKeyWidth())
    {
        MidiKeyboardComponent::setKeyWidth(newKeyWidth);
        resized();
    }
}

void CustomKeyboard::setBlackKeyRatio(float ratio)
{
    if (ratio != getBlackNoteLengthProportion())
    {
        setBlackNoteLengthProportion(ratio);
        resized();
    }
}

void CustomKeyboard::setMidiChannel(int channel)
{
    const auto c = juce::jlimit(1, 16, channel);

    if (c != MidiKeyboardComponent::getMidiChannel())
    {
        // JUCE releases the keys held by the mouse before it changes the channel.
        MidiKeyboardComponent::setMidiChannel(c);
    }
}

void CustomKeyboard::setVectorGraphics(bool, bool useFlatStyle)
{
    if (auto* laf = getKeyboardLookAndFeel())
        laf->useFlatStyle = useFlatStyle;

    // Colour and opacity change together: an opaque component must cover its whole area, which a
    // transparent fill does not. The transparent colour also makes paint() take JUCE's painting
    // instead of paintKeys().
    setColour(whiteNoteColourId, useFlatStyle ? juce::Colours::transparentBlack : juce::Colours::black);
    setOpaque(!useFlatStyle);
    repaint();
}

bool CustomKeyboard::isFlatStyle() const
{
    auto* laf = getKeyboardLookAndFeel();
    return laf != nullptr && laf->useFlatStyle;
}

juce::String CustomKeyboard::getOctaveLabel(int noteNumber) const
{
    if (!showOctaveNumber || noteNumber % 12 != 0)
        return {};

    // The 3 is the octave given to note 60, so 48 reads "C2" and 0 reads "C-2".
    return juce::MidiMessage::getMidiNoteName(noteNumber, true, true, 3);
}

juce::Rectangle<float> CustomKeyboard::getOctaveLabelArea(juce::Rectangle<float> keyArea)
{
    return keyArea.withTrimmedTop(keyArea.getHeight() * 0.75f);
}

void CustomKeyboard::paint(juce::Graphics& g)
{
    auto* laf = getKeyboardLookAndFeel();

    // With key images, JUCE's painting still calls the drawing overrides below, but the
    // look-and-feel's background is left out.
    if (useCustomGraphics || laf == nullptr)
    {
        MidiKeyboardComponent::paint(g);
        return;
    }

    laf->drawKeyboardBackground(g, this, getWidth(), getHeight());

    const auto background = findColour(whiteNoteColourId);
    auto* scripted = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*>(laf);

    // A script may draw see-through white keys: they need the fill beneath them.
    if (!background.isOpaque() || getOrientation() != horizontalKeyboard
        || (scripted != nullptr && scripted->isHookRegistered("drawWhiteNote")))
    {
        MidiKeyboardComponent::paint(g);
        return;
    }

    // The standard painting fills the whole keyboard in the white-note colour and then covers it
    // with the white keys: only what lies outside them is filled here.
    paintKeys(g, background);
}

void CustomKeyboard::paintKeys(juce::Graphics& g, juce::Colour background)
{
    const auto isWhite = [](int n) { return !juce::MidiMessage::isMidiNoteBlack(n); };
    // Starts empty at the first key's left edge. A default range at 0 would stretch the union to
    // the left border, and a gap before the first key would stay unfilled.
    auto covered = juce::Range<float>::emptyRange(getRectangleForKey(getRangeStart()).getX());

    for (int n = getRangeStart(); n <= getRangeEnd(); ++n)
        if (isWhite(n))
            covered = covered.getUnionWith(getRectangleForKey(n).getHorizontalRange());

    g.setColour(background);
    // Fills the strips left and right of the white keys; the keys themselves are expected to cover
    // the span between. If the keys run from x 0 to 700 in a width of 720, the left strip is empty
    // and the right one is 20 wide.
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, covered.getStart(), (float) getHeight()));
    g.fillRect(juce::Rectangle<float>(covered.getEnd(), 0.0f, (float) getWidth() - covered.getEnd(), (float) getHeight()));

    const auto channels = getMidiChannelsToDisplay();
    const auto& state = mc->getKeyboardState();
    // -1 equals no note number, so no key is drawn as hovered when the mouse is elsewhere.
    const auto over = isMouseOver(true) ? getNoteAndVelocityAtPosition(getMouseXYRelative().toFloat()).note : -1;
    const auto lineColour = findColour(keySeparatorLineColourId);
    const auto textColour = findColour(textLabelColourId);
    const auto blackColour = findColour(blackNoteColourId);

    // White keys go first, since the black keys overlap them and must end up on top.
    for (auto white : { true, false })
        for (int n = getRangeStart(); n <= getRangeEnd(); ++n)
        {
            if (isWhite(n) != white)
                continue;

            const auto down = state.isNoteOnForChannels(channels, n);

            if (white)
                drawWhiteNote(n, g, getRectangleForKey(n), down, n == over, lineColour, textColour);
            else
                drawBlackNote(n, g, getRectangleForKey(n), down, n == over, blackColour);
        }
}

// Returns true when the image was drawn, which tells the callers to skip the look-and-feel.
bool CustomKeyboard::drawKeyImage(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown)
{
    if (!useCustomGraphics)
        return false;

    const auto& image = (isDown ? downImages : upImages)[size_t(midiNoteNumber % 12)];
    // Images are drawn with the opacity of the current colour, which earlier drawing may have left
    // translucent.
    g.setOpacity(1.0f);
    g.drawImage(image, area);
    return true;
}

void CustomKeyboard::drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                   bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (!drawKeyImage(midiNoteNumber, g, area, isDown))
    {
        if (auto* laf = getKeyboardLookAndFeel())
        {
            const auto r = pixelsOf(area);
            laf->drawWhiteNote(&mc->getKeyboardState(), this, midiNoteNumber, g, r.getX(), r.getY(), r.getWidth(),
                               r.getHeight(), isDown, isOver, lineColour, textColour);
        }
    }

    // Drawn after the key so that it lies on top of an image as well as a look-and-feel key.
    if (const auto label = getOctaveLabel(midiNoteNumber); label.isNotEmpty())
    {
        g.setColour(juce::Colour(octaveLabelColour));
        g.setFont(BuiltInTypefaces::sansBold.withHeight(MidiKeyboardComponent::getKeyWidth() / 3.0f));
        g.drawText(label, getOctaveLabelArea(area), juce::Justification::centred, false);
    }
}

void CustomKeyboard::drawBlackNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                   bool isOver, juce::Colour noteFillColour)
{
    if (drawKeyImage(midiNoteNumber, g, area, isDown))
        return;

    if (auto* laf = getKeyboardLookAndFeel())
    {
        const auto r = pixelsOf(area);
        laf->drawBlackNote(&mc->getKeyboardState(), this, midiNoteNumber, g, r.getX(), r.getY(), r.getWidth(),
                           r.getHeight(), isDown, isOver, noteFillColour);
    }
}

void CustomKeyboard::mouseDown(const juce::MouseEvent& e)
{
    if (mouseCallback && mouseCallback(e, true))
        return;

    // Outside toggle mode JUCE handles the press, including the velocity and the note held by the
    // mouse.
    if (!toggleMode)
    {
        MidiKeyboardComponent::mouseDown(e);
        return;
    }

    const auto note = getNoteAndVelocityAtPosition(e.position).note;

    // The note is -1 when the position hits no key.
    if (!juce::isPositiveAndBelow(note, 128))
        return;

    auto& state = mc->getKeyboardState();

    // A press flips the key. mouseDrag() and mouseUp() pass nothing on in this mode, so a note
    // switched on here keeps sounding after the button is released, until a later press.
    if (state.isNoteOnForChannels(getMidiChannelsToDisplay(), note))
        state.noteOff(MidiKeyboardComponent::getMidiChannel(), note, 1.0f);
    else
        state.noteOn(MidiKeyboardComponent::getMidiChannel(), note, 1.0f);
}

void CustomKeyboard::mouseDrag(const juce::MouseEvent& e)
{
    if (!toggleMode)
        MidiKeyboardComponent::mouseDrag(e);
}

void CustomKeyboard::mouseUp(const juce::MouseEvent& e)
{
    if (mouseCallback && mouseCallback(e, false))
        return;

    if (!toggleMode)
        MidiKeyboardComponent::mouseUp(e);
}

void CustomKeyboard::buttonClicked(juce::Button* b)
{
    lowKey += b->getName() == "OctaveUp" ? 12 : -12;
    // Both ends are inclusive, so the range spans 20 keys unless it is clamped: from the initial
    // low key of 12, one "OctaveUp" click gives 24 to 43.
    setAvailableRange(juce::jlimit(0, 127, lowKey), juce::jlimit(0, 127, lowKey + 19));
}
} // namespace mivo
