/*
 * Shows the values of a SliderPackData as a row of vertical bars and edits them with the mouse.
 * The pack handles the mouse itself and sets the bars; a bar changed that way calls
 * sliderValueChanged, which writes to the data. Changes from the data travel the other way and
 * reach the bars without notification, so the two directions do not feed each other. Rebuilds
 * after a change in the number of values and the fading flashes share one timer. The data pointer
 * can be null, so methods fetch and check it before use.
 */
#include "ui/widgets/SliderPack.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include "toolkit/FloatSanitizers.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/ComponentWeakPointer.h"

#include <cmath>
#include <limits>

namespace mivo
{
void SliderPack::LookAndFeelMethods::drawSliderPackBackground(juce::Graphics& g, SliderPack& pack)
{
    const auto bg = pack.findColour(juce::Slider::backgroundColourId);
    g.setGradientFill(juce::ColourGradient(bg, 0.0f, 0.0f, withBrightnessTimes(bg, 0.8f), 0.0f, (float) pack.getHeight(), false));
    g.fillRect(g.getClipBounds());
    g.setColour(pack.findColour(juce::Slider::textBoxOutlineColourId));
    g.drawRect(pack.getLocalBounds(), 1);
}

void SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay(juce::Graphics& g, SliderPack&, int,
                                                                juce::Rectangle<int> sliderBounds, float intensity)
{
    g.setColour(juce::Colours::white.withAlpha(juce::jlimit(0.0f, 1.0f, intensity)));
    g.fillRect(sliderBounds);
}

void SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine(juce::Graphics& g, SliderPack&,
                                                                  juce::Line<float> lineToDraw)
{
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.drawLine(lineToDraw, 1.0f);

    for (auto p : { lineToDraw.getStart(), lineToDraw.getEnd() })
    {
        const auto r = juce::Rectangle<float>(4.0f, 4.0f).withCentre(p);
        g.setColour(juce::Colours::white.withAlpha(0.2f));
        g.fillRoundedRectangle(r, 2.0f);
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.drawRoundedRectangle(r, 2.0f, 1.0f);
    }
}

void SliderPack::LookAndFeelMethods::drawSliderPackTextPopup(juce::Graphics& g, SliderPack& pack,
                                                             const juce::String& textToDraw)
{
    const auto f = PlatformFonts::getCodeFont(14.0f);
    const auto w = (int) std::ceil(f.getStringWidthFloat(textToDraw));
    const auto box = juce::Rectangle<int>(pack.getWidth() - w, 0, w, 18);

    g.setColour(juce::Colours::white.withAlpha(0.3f));
    g.fillRect(box);
    g.setColour(juce::Colours::white.withAlpha(0.4f));
    g.drawRect(box, 1);
    g.setColour(juce::Colours::black);
    g.setFont(f);
    g.drawText(textToDraw, box, juce::Justification::centredRight, true);
}

//==============================================================================
juce::Font SliderPack::SliderLookAndFeel::getLabelFont(juce::Label&)
{
    return BuiltInTypefaces::sansRegular.withHeight(13.0f);
}

juce::Range<float> SliderPack::SliderLookAndFeel::getVerticalBar(const juce::Slider& slider, int height)
{
    const auto h = (double) height;
    const auto start = slider.getMinimum();
    const auto length = slider.getMaximum() - start;

    if (isBipolar(slider))
    {
        // Positive values rise from the middle, negative ones hang below it.
        const auto e = (-slider.getValue() - start) / length;
        // e is the place of the mirrored value from the top. For -1 to 1 and a height of 100, a
        // value of 0.5 gives e 0.25 and a bar from 25 to 50, while -0.5 gives 0.75 and a bar from
        // 50 to 75.
        const auto top = h * juce::jmin(e, 0.5);
        return juce::Range<float>::withStartAndLength((float) top, (float) (h * std::abs(0.5 - e)));
    }

    auto p = length != 0.0 ? juce::jlimit(0.0, 1.0, (slider.getValue() - start) / length) : 0.0;

    if (slider.getSkewFactor() != 1.0)
        p = std::pow(p, slider.getSkewFactor());

    // The skewed fraction is measured from the bottom: 0.25 with a skew of 0.5 becomes 0.5, so a
    // height of 100 gives a bar from 50 to 100.
    const auto barHeight = p * h;
    return juce::Range<float>::withStartAndLength((float) (h - barHeight), (float) barHeight);
}

void SliderPack::SliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                                     juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The bars cover the whole slider, over the border JUCE leaves around bar styles.
    const auto width = slider.getWidth();
    const auto height = slider.getHeight();
    const auto enabled = slider.isEnabled();

    if (style != juce::Slider::LinearBarVertical)
    {
        g.fillAll(juce::Colour(0xfb333333));
        const auto alpha = enabled ? 0.8f : 0.4f;
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff888888).withAlpha(alpha), 0.0f, 0.0f,
                                               juce::Colour(0xff666666).withAlpha(alpha), 0.0f, (float) height, false));
        g.fillRect(getHorizontalBar(slider, width, height));
        return;
    }

    auto* bar = dynamic_cast<const BarSlider*>(&slider);
    auto colour = [&](int id) { return bar != nullptr ? bar->getBarColour(id) : slider.findColour(id); };

    g.fillAll(colour(juce::Slider::backgroundColourId));

    const auto range = getVerticalBar(slider, height);
    const auto thumb = colour(juce::Slider::thumbColourId);
    const auto top = thumb.withMultipliedAlpha(enabled ? 1.0f : 0.4f);
    const auto bottom = withBrightnessTimes(thumb, 0.9f).withMultipliedAlpha(enabled ? 1.0f : 0.3f);
    // The extra pixel pushes the right line of the outline past the slider's edge, where it is
    // clipped, and the bottom line too for a bar that reaches the bottom. It also leaves one
    // visible row for a bipolar bar at zero.
    const auto area = juce::Rectangle<float>(0.0f, range.getStart(), (float) width + 1.0f, range.getLength() + 1.0f);

    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, (float) height, false));
    g.fillRect(area);

    if (width > 4)
    {
        g.setColour(colour(juce::Slider::trackColourId));
        g.drawRect(area, 1.0f);
    }
}

//==============================================================================
SliderPack::BarSlider::BarSlider(const juce::String& name) : juce::Slider(name)
{
    updateColours();
}

void SliderPack::BarSlider::paint(juce::Graphics& g)
{
    if (! isBar())
    {
        juce::Slider::paint(g);
        return;
    }

    // What juce::Slider draws for a bar, with the slider bounds its look-and-feel lays out.
    auto& lf = getLookAndFeel();
    const auto r = lf.getSliderLayout(*this).sliderBounds;
    lf.drawLinearSlider(g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), (float) getPositionOfValue(getValue()),
                        (float) getPositionOfValue((double) getMinValueObject().getValue()),
                        (float) getPositionOfValue((double) getMaxValueObject().getValue()), getSliderStyle(), *this);

    // A transparent outline leaves every pixel as it is.
    if (getTextBoxPosition() == NoTextBox && ! outline.isTransparent())
    {
        g.setColour(outline);
        g.drawRect(0, 0, getWidth(), getHeight(), 1);
    }
}

void SliderPack::BarSlider::colourChanged()
{
    juce::Slider::colourChanged();
    updateColours();
}

void SliderPack::BarSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    updateColours();
}

juce::Colour SliderPack::BarSlider::getBarColour(int colourId) const
{
    switch (colourId)
    {
        case backgroundColourId: return background;
        case thumbColourId: return thumb;
        case trackColourId: return track;
        case textBoxOutlineColourId: return outline;
        default: return findColour(colourId);
    }
}

// These lookups see only the slider's own colours and its look-and-feel, so refreshing them in
// colourChanged and lookAndFeelChanged keeps the cache current. A colour added here needs a case
// in getBarColour too.
void SliderPack::BarSlider::updateColours()
{
    background = findColour(backgroundColourId);
    thumb = findColour(thumbColourId);
    track = findColour(trackColourId);
    outline = findColour(textBoxOutlineColourId);
}

//==============================================================================
SliderPack::SliderPack(SliderPackData* d) : ownedData(new SliderPackData())
{
    applyEditorLookAndFeel(new SliderLookAndFeel(), true);
    setRepaintsOnMouseActivity(true);
    // The bars copy these colours when they are made, so they have to be set before the
    // rebuildSliders call at the end.
    setColour(juce::Slider::backgroundColourId, juce::Colour(0x22000000));
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x33ffffff));
    setColour(juce::Slider::thumbColourId, juce::Colour(0x99ffffff));

    if (d == nullptr)
    {
        ownedData->setNumSliders(numSlidersWithoutData);
        d = ownedData.get();
    }

    data = d;
    d->addListener(this);
    rebuildSliders();
}

SliderPack::~SliderPack()
{
    // Timer and listener go first, so neither can call in while the bars are being deleted.
    stopTimer();

    if (auto* d = data.get())
        d->removeListener(this);

    sliders.clear();
    masterReference.clear();
}

void SliderPack::bindDataObject(ComplexDataUIBase* newData)
{
    auto* typed = dynamic_cast<SliderPackData*>(newData);

    // Another kind of data, null or the data already bound leaves the pack as it is.
    if (typed == nullptr || typed == data.get())
        return;

    if (auto* old = data.get())
        old->removeListener(this);

    data = typed;
    // The bars keep their old number until the timer runs rebuildSliders.
    rebuildPending = true;
    startTimer(timerInterval);
    typed->addListener(this);
}

void SliderPack::applyEditorLookAndFeel(juce::LookAndFeel* l, bool shouldOwn)
{
    ComplexDataUIBase::EditorBase::applyEditorLookAndFeel(l, shouldOwn);
    // rebuildSliders makes only the missing bars, so clearing them first forces each one to be set
    // up afresh.
    sliders.clear();
    rebuildSliders();
}

// Null when the current look-and-feel lacks these methods; painting then leaves the custom parts
// out.
SliderPack::LookAndFeelMethods* SliderPack::getMethods() const
{
    return dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel());
}

double SliderPack::getValue(int index) const
{
    auto* d = data.get();
    return d != nullptr ? (double) d->getValue(index) : 0.0;
}

void SliderPack::setFlashActive(bool shouldFlash)
{
    if (auto* d = data.get())
        d->setFlashActive(shouldFlash);
}

void SliderPack::setShowValueOverlay(bool shouldShow)
{
    if (auto* d = data.get())
        d->setShowValueOverlay(shouldShow);
}

// The array holds the edges of the bars as fractions of the width, one more than there are bars:
// 0, 0.5, 0.75 and 1 give three bars of 200, 100 and 100 pixels in a width of 400. Anything but an
// array restores equal widths.
void SliderPack::setSliderWidths(const juce::var& widths)
{
    sliderWidths.clear();

    if (auto* a = widths.getArray())
        sliderWidths.addArray(*a);

    resized();
}

void SliderPack::setColourForSliders(int colourId, juce::Colour c)
{
    setColour(colourId, c);
    // Bars take their colours only on creation, so a new colour needs new bars.
    sliders.clear();
    rebuildSliders();
}

// Brings the number of bars in line with the data by removing from the end or appending, then
// copies the values in. Surviving bars are reused and not set up again.
void SliderPack::rebuildSliders()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    const auto num = d->getNumSliders();
    flashAlphas.clearQuick();
    flashAlphas.insertMultiple(0, 0.0f, num);

    while (sliders.size() > num)
        sliders.removeLast();

    while (sliders.size() < num)
    {
        auto* s = sliders.add(new BarSlider(juce::String(sliders.size())));
        addAndMakeVisible(s);
        // The bars must not take the mouse, or the pack would miss the presses and drags it turns
        // into values.
        s->setInterceptsMouseClicks(false, false);
        s->addListener(this);
        s->setSliderStyle(juce::Slider::LinearBarVertical);
        s->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        applyDataRange(*s, *d);
        s->setColour(juce::Slider::backgroundColourId, findColour(juce::Slider::backgroundColourId));
        s->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s->setColour(juce::Slider::thumbColourId, findColour(juce::Slider::thumbColourId));
        s->setColour(juce::Slider::trackColourId, findColour(juce::Slider::trackColourId));
    }

    numSliders = num;

    for (int i = 0; i < num; ++i)
    {
        auto v = d->getValue(i);
        // Silent, because a notification would write the value straight back to the data through
        // sliderValueChanged.
        sliders[i]->setValue(FloatSanitizers::sanitizeSingle(v), juce::dontSendNotification);
    }

    if (getWidth() > 0)
        resized();
}

void SliderPack::updateSliders()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    for (int i = 0; i < sliders.size(); ++i)
    {
        auto v = d->getValue(i);
        sliders[i]->setValue(FloatSanitizers::sanitizeSingle(v), juce::dontSendNotification);
    }

    if (getWidth() > 0)
        resized();
}

void SliderPack::updateSliderRange()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    for (int i = 0; i < sliders.size(); ++i)
    {
        auto v = d->getValue(i);
        // The range goes first because a slider clamps to its present one: with an old maximum of
        // 1, a value of 5 would be stored as 1.
        applyDataRange(*sliders[i], *d);
        sliders[i]->setValue(FloatSanitizers::sanitizeSingle(v), juce::dontSendNotification);
        sliders[i]->repaint();
    }

    repaint();
}

void SliderPack::resized()
{
    auto* d = data.get();

    if (d == nullptr || sliders.isEmpty())
        return;

    if (sliderWidths.size() != sliders.size() + 1)
    {
        const auto w = (float) getWidth() / (float) d->getNumSliders();
        float sum = 0.0f;

        for (auto* s : sliders)
        {
            const auto x = std::floor(sum);
            const auto fraction = sum - x;
            // The fraction lost in x is added back to the width, and one pixel is left as a gap.
            // Four bars in 110 pixels have w 27.5: they start at 0, 27, 55 and 82 and are 26, 27,
            // 26 and 27 wide.
            s->setBounds((int) x, 0, (int) std::floor(fraction + w) - 1, getHeight());
            sum += w;
        }

        return;
    }

    int x = 0;

    for (int i = 0; i < sliders.size(); ++i)
    {
        const auto share = (double) sliderWidths[i + 1] - (double) sliderWidths[i];
        // A bar gets at least 5 pixels. x advances by the width really given, so bars do not
        // overlap, but the last ones can run past the right edge.
        const auto w = juce::jmax(5, juce::roundToInt(share * getWidth()));
        sliders[i]->setBounds(x, 0, w, getHeight());
        x += w;
    }
}

int SliderPack::getSliderIndexForMouseEvent(const juce::MouseEvent& e) const
{
    const auto width = juce::jmax(1, getWidth());
    // The upper limit below 1 keeps the index in range: at the right edge, ten bars give 9.99 and
    // so index 9.
    const auto n = juce::jlimit(0.0f, 0.999f, e.getEventRelativeTo(const_cast<SliderPack*>(this)).position.x / (float) width);

    if (sliderWidths.isEmpty())
        return (int) ((float) sliders.size() * n);

    // Picks the first bar whose right edge is not left of the mouse: with edges 0, 0.5, 0.75 and
    // 1, n 0.6 gives index 1.
    for (int i = 0; i < sliderWidths.size() - 1; ++i)
        if (n <= (float) (double) sliderWidths[i + 1])
            return i;

    return 0;
}

double SliderPack::valueForY(juce::Slider& s, float y) const
{
    const auto h = (float) juce::jmax(1, getHeight());
    // y grows downwards, so the top is the maximum: y 25 in a height of 100 is 0.75 of the length,
    // which the slider turns into a value with its own skew.
    return s.proportionOfLengthToValue(juce::jlimit(0.0, 1.0, (double) ((h - y) / h)));
}

void SliderPack::mouseDown(const juce::MouseEvent& e)
{
    auto* d = data.get();

    if (! isEnabled() || d == nullptr)
        return;

    const auto p = e.getEventRelativeTo(this).position.roundToInt().toFloat();

    if (e.mods.isPopupMenu())
    {
        // A press alone makes a line without length, which is not painted; mouseDrag moves its
        // end. mouseUp applies even that to the bar beneath.
        rightClickLine = { p, p };
        return;
    }

    // A start at the origin stands for no line, here and in mouseDrag and mouseUp.
    rightClickLine = {};
    const auto index = getSliderIndexForMouseEvent(e);
    d->setDisplayedIndex(index);

    auto* s = sliders[index];

    if (s == nullptr)
        return;

    currentlyDragged = true;
    draggedSliderIndex = index;
    // Synchronous, so sliderValueChanged has run before this returns. The value is read back below
    // because the slider may have rounded it to its step.
    s->setValue(valueForY(*s, p.y), juce::sendNotificationSync);
    draggedSliderValue = s->getValue();
    lastDraggedIndex = index;
    lastDraggedValue = (float) draggedSliderValue;
    repaint();
}

void SliderPack::mouseDrag(const juce::MouseEvent& e)
{
    if (! isEnabled() || data == nullptr || sliders.isEmpty())
        return;

    auto p = e.getEventRelativeTo(this).position;
    const auto yc = juce::jlimit(0.0f, (float) getHeight(), p.y);
    const auto outside = ! getLocalBounds().toFloat().contains(p);

    if (! rightClickLine.getStart().isOrigin())
    {
        if (outside)
            p = { juce::jlimit(0.0f, (float) getWidth(), p.x), yc };

        rightClickLine.setEnd(p);
        repaint();
        return;
    }

    if (outside)
        p.y = yc;

    const auto index = juce::jlimit(0, sliders.size() - 1, getSliderIndexForMouseEvent(e));
    auto* s = sliders[index];
    s->setValue(valueForY(*s, p.y), juce::sendNotificationSync);
    currentlyDragged = true;
    draggedSliderIndex = index;
    draggedSliderValue = s->getValue();
    repaint();

    // A fast drag can jump over bars, so those between are filled along a straight line. From bar
    // 2 at 0.2 to bar 6 at 1.0, bars 2 to 5 get 0.2, 0.4, 0.6 and 0.8, and bar 6 already has its
    // value.
    if (lastDraggedIndex >= 0 && std::abs(index - lastDraggedIndex) > 1)
    {
        const auto lower = juce::jmin(index, lastDraggedIndex);
        const auto higher = juce::jmax(index, lastDraggedIndex);
        const auto lowValue = lower == index ? draggedSliderValue : (double) lastDraggedValue;
        const auto highValue = lower == index ? (double) lastDraggedValue : draggedSliderValue;

        for (int i = lower; i < higher; ++i)
        {
            const auto fraction = (double) (i - lower) / (double) (higher - lower);
            sliders[i]->setValue(lowValue + fraction * (highValue - lowValue), juce::sendNotificationSync);
        }
    }

    lastDraggedIndex = index;
    lastDraggedValue = (float) draggedSliderValue;
}

void SliderPack::mouseUp(const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    currentlyDragged = false;

    if (! rightClickLine.getStart().isOrigin())
        applyRightClickLine();

    // In this mode sliderValueChanged writes without notifying, so the whole gesture is reported
    // here once, with -1 in place of a bar index.
    if (auto* d = data.get(); d != nullptr && callbackOnMouseUp)
        d->notifyContentChange(juce::sendNotificationSync, -1);

    repaint();
}

void SliderPack::mouseDoubleClick(const juce::MouseEvent& e)
{
    auto* d = data.get();

    if (! isEnabled() || d == nullptr)
        return;

    if (e.mods.isShiftDown())
    {
        for (int i = 0; i < d->getNumSliders(); ++i)
            d->setValue(i, d->getDefaultValue(), juce::sendNotificationAsync, false);
    }
    else
    {
        // The bar under the mouse, as presses find it (width arrays included).
        d->setValue(getSliderIndexForMouseEvent(e), d->getDefaultValue(), juce::sendNotificationAsync, false);
    }

    updateSliders();
}

void SliderPack::mouseExit(const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    currentlyDragged = false;
    repaint();
}

void SliderPack::applyRightClickLine()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    const auto line = rightClickLine;
    const auto h = (float) getHeight();

    for (int i = 0; i < sliders.size(); ++i)
    {
        auto* s = sliders[i];
        const auto column = juce::Rectangle<float>((float) s->getX(), 0.0f, (float) s->getWidth(), h);

        const auto inside = [&](juce::Point<float> p) {
            return p.x >= column.getX() && p.x < column.getRight() && p.y >= 0.0f && p.y < h;
        };

        juce::Point<float> crossing;
        const auto crosses = line.intersects({ column.getTopLeft(), column.getTopRight() }, crossing)
                             || line.intersects({ column.getTopRight(), column.getBottomRight() }, crossing)
                             || line.intersects({ column.getBottomRight(), column.getBottomLeft() }, crossing)
                             || line.intersects({ column.getBottomLeft(), column.getTopLeft() }, crossing);

        // The line touches a bar if an end lies inside its column or it crosses one of the four
        // edges; the first test catches a line too short to reach an edge.
        if (! inside(line.getStart()) && ! inside(line.getEnd()) && ! crosses)
            continue;

        const auto cx = column.getCentreX();
        const auto dx = line.getEndX() - line.getStartX();
        // The value is taken at the centre of the bar: for a line from 10, 80 to 90, 20 a centre
        // of 50 gives y 50. At the outer bars the centre can lie beyond the line's end; the line
        // is then extended and valueForY clamps the result. A vertical line uses its end.
        const auto y = dx == 0.0f ? line.getEndY()
                                  : line.getStartY() + (cx - line.getStartX()) / dx * (line.getEndY() - line.getStartY());

        d->setValue(i, (float) valueForY(*s, y), juce::dontSendNotification, true);
    }

    // The values above were written silently, so one change message covers them all.
    d->postContentChange();
    rightClickLine = {};
    updateSliders();
}

juce::String SliderPack::getPopupText() const
{
    auto* d = data.get();
    const auto step = d != nullptr ? d->getStepSize() : 0.01;
    // The step decides the decimals: 0.01 gives 2, while a step of 1 or more, or none, shows a
    // whole number.
    const auto decimals = step > 0.0 ? juce::roundToInt(-std::log10(step)) : 0;
    const auto value = decimals > 0 ? juce::String(draggedSliderValue, decimals)
                                    : juce::String(juce::roundToInt(draggedSliderValue));

    return " #" + juce::String(draggedSliderIndex) + ": " + value + suffix + " ";
}

void SliderPack::sliderValueChanged(juce::Slider* s)
{
    auto* d = data.get();
    const auto index = sliders.indexOf(s);

    if (d == nullptr || index < 0)
        return;

    d->setValue(index, (float) s->getValue(), callbackOnMouseUp ? juce::dontSendNotification : juce::sendNotificationSync, true);
}

void SliderPack::sliderPackChanged(SliderPackData*, int)
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    // Only bars that differ are set, and silently, so a change does not travel back to the data.
    for (int i = 0; i < sliders.size(); ++i)
        if (auto v = (double) d->getValue(i); sliders[i]->getValue() != v)
            sliders[i]->setValue(v, juce::dontSendNotification);
}

void SliderPack::sliderAmountChanged(SliderPackData*)
{
    // The rebuild waits for the timer, so several changes in quick succession lead to one rebuild.
    rebuildPending = true;
    startTimer(timerInterval);
}

void SliderPack::displayedIndexChanged(SliderPackData*, int index)
{
    SafeAsyncCall::call(this, [](SliderPack& p) { p.updateSliders(); });

    if (index == lastDisplayedIndex)
        return;

    lastDisplayedIndex = index;

    // The flash list may still have its old size while a rebuild is pending, so the index is
    // checked against it.
    if (index != -1 && juce::isPositiveAndBelow(index, flashAlphas.size()))
    {
        flashAlphas.set(index, flashStart);
        startTimer(timerInterval);
    }
}

void SliderPack::timerCallback()
{
    auto* d = data.get();

    if (d == nullptr)
        return;

    // A pending rebuild takes the whole tick. Stopping the timer loses no fade, because
    // rebuildSliders has set all alphas to zero.
    if (rebuildPending)
    {
        rebuildSliders();
        rebuildPending = false;
        stopTimer();
        return;
    }

    if (! d->isFlashActive())
        return;

    bool lowered = false;

    for (auto& a : flashAlphas)
    {
        if (a > 0.0f)
        {
            // Below a hundredth of a step counts as gone, so eight steps reach zero.
            a = a - flashDecay > flashDecay * 0.01f ? a - flashDecay : 0.0f;
            lowered = true;
        }
    }

    // The tick that brings the last alpha to zero still repaints, which erases the flash; the tick
    // after it finds nothing to lower and stops the timer.
    if (lowered)
        repaint();
    else
        stopTimer();
}

void SliderPack::paint(juce::Graphics& g)
{
    if (auto* m = getMethods())
        m->drawSliderPackBackground(g, *this);
}

void SliderPack::paintOverChildren(juce::Graphics& g)
{
    auto* d = data.get();
    auto* m = getMethods();

    if (d == nullptr || m == nullptr || flashAlphas.size() != sliders.size())
        return;

    if (isTimerRunning() && d->isFlashActive())
    {
        for (int i = 0; i < sliders.size(); ++i)
        {
            if (flashAlphas[i] <= 0.0f)
                continue;

            auto* s = sliders[i];
            const auto pos = (int) s->getPositionOfValue(s->getValue());
            juce::Rectangle<int> bar;

            // Ranges that go below zero flash between the middle and the value: with a height of
            // 100 and pos 75, from 50 to 75. Otherwise the flash runs from pos to the bottom, 75
            // to 100.
            if (s->getMinimum() < 0.0)
            {
                const auto centre = s->getHeight() / 2;
                bar = { s->getX(), juce::jmin(pos, centre), s->getWidth(), std::abs(pos - centre) };
            }
            else
            {
                bar = { s->getX(), pos, s->getWidth(), s->getHeight() - pos };
            }

            m->drawSliderPackFlashOverlay(g, *this, i, bar, flashAlphas[i]);
        }
    }

    if (rightClickLine.getLength() != 0.0f)
        m->drawSliderPackRightClickLine(g, *this, rightClickLine);
    else if (currentlyDragged && d->isValueOverlayShown())
        m->drawSliderPackTextPopup(g, *this, getPopupText());
}
// Turns the data's range into one that setRange accepts, which needs finite limits and an end
// above the start. A step that is not finite or not positive becomes 0, meaning continuous.
void SliderPack::applyDataRange(juce::Slider& slider, const SliderPackData& data)
{
    auto step = data.getStepSize();
    step = std::isfinite(step) && step > 0.0 ? step : 0.0;
    auto start = data.getRange().getStart();
    start = std::isfinite(start) ? start : 0.0;
    auto end = data.getRange().getEnd();

    // An empty or reversed range is replaced by one that is a step wide, or 1 wide without a step:
    // 5 to 5 with a step of 0.5 becomes 5 to 5.5.
    if (! std::isfinite(end) || ! (end > start))
        end = start + (step > 0.0 ? step : 1.0);

    if (! (end > start)) // a start too large for the width to show
        end = std::nextafter(start, std::numeric_limits<double>::infinity());

    slider.setRange(start, end, step);
}

} // namespace mivo
