/*
 * Paints the default knobs, slider bars, toggle boxes, patch cables and curve fills with JUCE
 * vector drawing. Knob and plug shapes are built in a unit square and fitted to the target area,
 * so one shape serves many sizes. The slider and button overrides turn a control's state into
 * proportions and colours; the knob itself goes to a static painter that needs no instance. The
 * toggle image, the basic shapes and a per-thread store of stroked rings outlive a single paint,
 * while cables and value arcs are stroked again on each call.
 */
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include "ui/widgets/CableDrawing.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

#include <vector>
#include "ui/widgets/WidgetColours.h"

namespace mivo
{
namespace
{
using Ids = ComponentColourIds;

constexpr float pi = juce::MathConstants<float>::pi;

// Cache key of the toggle-box frames: every look-and-feel shares one decoded copy.
constexpr juce::int64 toggleBoxHash = 0x6d69766f546f6742LL;

juce::Image drawToggleBoxImage()
{
    // Two 32-pixel frames lie one above the other, off on top and on below. drawToggleButton finds
    // them by halving the image height, so a new frame or another order must be matched there. The
    // image starts out transparent, which leaves the margin around each box see-through.
    juce::Image image(juce::Image::ARGB, 32, 64, true);
    juce::Graphics g(image);

    for (int frame = 0; frame < 2; ++frame)
    {
        const auto box = juce::Rectangle<float>(4.0f, 4.0f + 32.0f * (float) frame, 24.0f, 24.0f);
        g.setColour(juce::Colour(0x33000000));
        g.fillRoundedRectangle(box, 3.0f);
        g.setColour(juce::Colour(0xccffffff));
        g.drawRoundedRectangle(box.reduced(1.0f), 3.0f, 2.0f);

        if (frame == 1)
            g.fillRoundedRectangle(box.reduced(6.0f), 2.0f);
    }

    return image;
}

// A pointer from near the centre towards the maximum position (three quarters of pi clockwise
// from twelve o'clock), in the unit square; the corner points keep its bounds the whole square.
juce::Path makePointerPath()
{
    // A sub-path start draws nothing but still counts towards the bounds. Without these two points
    // the fit would scale the needle alone up to the knob's size and lose its distance from the
    // centre.
    juce::Path p;
    p.startNewSubPath(0.0f, 0.0f);
    p.startNewSubPath(1.0f, 1.0f);

    juce::Path needle;
    // Before the turn the needle points to twelve o'clock, covering radii 0.22 to 0.47 around the
    // origin. It is rotated there first and moved to the centre of the square afterwards; the
    // other order would swing it out of the square.
    needle.addRoundedRectangle(-0.035f, -0.47f, 0.07f, 0.25f, 0.03f);
    needle.applyTransform(juce::AffineTransform::rotation(0.75f * pi).translated(0.5f, 0.5f));
    p.addPath(needle);
    return p;
}

// The dark track behind the value arc. It reaches 2.3962 radians to either side of twelve o'clock,
// 0.04 more than the 0.75 pi of the value arc, so it shows slightly beyond both ends.
juce::Path makeRingPath()
{
    juce::Path p;
    // The arc alone ends at a height of about 0.87. This point stretches the bounds down to 1.0,
    // so that fitting keeps the ring round the same centre as the value arc and pointer.
    p.startNewSubPath(0.5f, 1.0f);
    p.startNewSubPath(0.5f, 0.5f);
    p.addCentredArc(0.5f, 0.5f, 0.5f, 0.5f, 0.0f, -2.3962f, 2.3962f, true);
    return p;
}

// An arc of the circle that fills the unit square, with angles in radians clockwise from twelve
// o'clock. The end may lie before the start, as it does for a bipolar knob below its middle. The
// two corner points fix the bounds, so a short arc is fitted at the same scale as a long one.
juce::Path unitArc(float start, float end)
{
    juce::Path p;
    p.startNewSubPath(0.0f, 0.0f);
    p.startNewSubPath(1.0f, 1.0f);
    p.addCentredArc(0.5f, 0.5f, 0.5f, 0.5f, 0.0f, start, end, true);
    return p;
}

juce::Path fitted(const juce::Path& p, juce::Rectangle<float> area)
{
    auto copy = p;
    copy.applyTransform(copy.getTransformToScaleToFit(area, true));
    return copy;
}

/** The outline of the ring stroked for an area of that size at the origin. Stroking is most of
    a knob's drawing and depends only on the size and the display scale: each is stroked once. */
const juce::Path& strokedRing(const juce::Path& ring, juce::Rectangle<float> area, float thickness, float scale)
{
    // The ring itself is not part of the key, so callers have to pass the same shape each time. A
    // position is not stored either: the outline lies at the origin and the caller translates it.
    struct Entry
    {
        float width, height, thickness, scale;
        juce::Path outline;
    };

    // One list per thread needs no lock. The returned reference points into this vector, and a
    // later call may clear or reallocate it, so use the outline before asking for another.
    thread_local std::vector<Entry> cache;

    // Exact float comparison is enough here: equal inputs give equal sizes, and a near miss merely
    // adds another entry.
    for (const auto& e : cache)
        if (e.width == area.getWidth() && e.height == area.getHeight() && e.thickness == thickness && e.scale == scale)
            return e.outline;

    // Knobs come in few sizes; a list that keeps growing is dropped.
    if (cache.size() >= 32)
        cache.clear();

    Entry e { area.getWidth(), area.getHeight(), thickness, scale, {} };
    juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath(e.outline, fitted(ring, area.withZeroOrigin()), {}, scale);
    cache.push_back(std::move(e));
    return cache.back().outline;
}

juce::Colour alphaFromFloat(juce::Colour c, float a)
{
    // Rounded half to even, as the byte conversion of the knob's alphas is specified.
    const auto scaled = (double) a * 255.0;
    const auto byte = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : (int) std::nearbyint(scaled));
    return c.withAlpha((juce::uint8) byte);
}

int decimalsFor(double interval)
{
    if (interval <= 0.0)
        return 0;

    // The decimals follow from the magnitude of the step, cut to a whole number: 0.01 gives 2 and
    // 0.05 gives 1 (from 1.3). Steps of 10 and more have a negative result, which the lower limit
    // turns into 0.
    return juce::jmax(0, (int) -std::log10(interval));
}
} // namespace

GlobalMivoLookAndFeel::GlobalMivoLookAndFeel()
    : toggleBoxImage(getEmbeddedImage(5)), pointerPath(makePointerPath()), ringPath(makeRingPath())
{
    comboBoxFont = BuiltInTypefaces::sansRegular.withHeight(13.0f);

    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff252525));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xff999999));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff999999));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff252525));
}

GlobalMivoLookAndFeel::~GlobalMivoLookAndFeel() = default;

juce::Image GlobalMivoLookAndFeel::getEmbeddedImage(int index)
{
    if (index != 5)
        return {};

    // The image cache may drop an image that nobody holds, so a miss is normal and the frames are
    // drawn again. Each look-and-feel keeps its copy in toggleBoxImage. Copies of a juce::Image
    // share their pixels, so drawing into the returned image would change it for all holders.
    auto image = juce::ImageCache::getFromHashCode(toggleBoxHash);

    if (!image.isValid())
    {
        image = drawToggleBoxImage();
        juce::ImageCache::addImageToCache(image, toggleBoxHash);
    }

    return image;
}

void GlobalMivoLookAndFeel::setDefaultColours(juce::Component& c)
{
    WidgetColours::set(c, { { Ids::componentBackgroundColourId, juce::Colour(0x00000000) },
                            { Ids::componentFillTopColourId, juce::Colour(0x66333333) },
                            { Ids::componentFillBottomColourId, juce::Colour(0xfb111111) },
                            { Ids::componentOutlineColourId, juce::Colours::white.withAlpha((juce::uint8) 0x4c) },
                            { Ids::componentTextColourId, juce::Colour(0xffffffff) } });
}

double GlobalMivoLookAndFeel::getSkewedProportion(const juce::Slider& s, double value)
{
    const auto start = s.getMinimum();
    const auto length = s.getMaximum() - start;
    // An empty range gives 0 instead of dividing by zero. The limit comes before the power,
    // because a negative base with a fractional exponent has no real result.
    auto p = length != 0.0 ? juce::jlimit(0.0, 1.0, (value - start) / length) : 0.0;
    const auto skew = s.getSkewFactor();

    // With a range of 0 to 100 and a skew of 0.5, the value 25 gives 0.25 and then 0.5, the middle
    // of the knob or bar.
    if (skew != 1.0)
        p = std::pow(p, skew);

    return p;
}

void GlobalMivoLookAndFeel::drawKnob(juce::Graphics& g, juce::Rectangle<float> area, double value, bool bipolar,
                                     bool hover, bool down, bool enabled, float modValue)
{
    // The unit for the knob's insets and line widths, so its proportions hold at any size: a 48
    // pixel knob has h = 3 and a ring 6 pixels thick.
    const auto h = area.getWidth() / 16.0f;
    // How far the knob is from rest, used to brighten the body and the arc. A bipolar knob rests
    // in the middle, so both 0.25 and 0.75 give 0.5.
    const auto f = (float) juce::jlimit(0.0, 1.0, bipolar ? 2.0 * std::abs(value - 0.5) : value);

    g.setColour(juce::Colour(0x33000000));
    g.fillEllipse(area.reduced(h));

    const auto a = 0.3f * f + 0.3f + (hover ? 0.2f : 0.0f);
    g.setGradientFill(juce::ColourGradient(alphaFromFloat(juce::Colour(0xff666666), a), 0.0f, 0.0f,
                                           juce::Colour(0xff111111), 0.0f, area.getHeight(), false));
    g.fillEllipse(area.reduced(2.0f * h));

    // The sweep covers 1.5 pi: value 0 lies at -0.75 pi, 0.5 at twelve o'clock and 1 at +0.75 pi.
    // A bipolar arc grows from twelve o'clock to either side, others from the lower left end.
    const auto startAngle = bipolar ? 0.0f : -0.75f * pi;
    // In the exact middle a bipolar arc would have no length and vanish, so a short mark of 0.04
    // radians to each side takes its place.
    const bool centred = bipolar && value == 0.5;
    const auto valueArc = centred ? unitArc(-0.04f, 0.04f) : unitArc(startAngle, (float) value * 1.5f * pi - 0.75f * pi);
    // Without modulation both arcs are one shape.
    const bool sameArcs = centred || modValue == (float) value;

    // Every knob shares one copy of the two shapes (the members hold the same ones).
    static const juce::Path sharedRing = makeRingPath();
    static const juce::Path sharedPointer = makePointerPath();

    const auto ringArea = area.reduced(h);
    // Curves are flattened for the physical pixel scale, so they stay smooth on dense displays.
    // The scale is therefore part of the ring's cache key.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.setColour(juce::Colour(0xff111118));
    g.fillPath(strokedRing(sharedRing, ringArea, 2.0f * h, scale),
               juce::AffineTransform::translation(ringArea.getX(), ringArea.getY()));

    const auto arcColour = juce::Colour(down ? 0xff9099aau : 0xff808899u);
    const juce::PathStrokeType arcStroke(h * (down ? 1.55f : 1.4f), juce::PathStrokeType::mitered,
                                         juce::PathStrokeType::butt);

    // One shape is stroked once and filled in both colours.
    juce::Path valueOutline;
    // The fitting transform is applied before stroking, so the thickness stays in pixels. Fitting
    // a finished outline would scale the thickness along with the shape.
    arcStroke.createStrokedPath(valueOutline, valueArc, valueArc.getTransformToScaleToFit(ringArea, true), scale);
    g.setColour(arcColour.withAlpha((juce::uint8) 0x1a));
    g.fillPath(valueOutline);
    // The faint fill above marks the value; this stronger one marks modValue and grows from half
    // to full opacity with the distance from rest.
    g.setColour(alphaFromFloat(arcColour, 0.5f * f + 0.5f));

    if (sameArcs)
        g.fillPath(valueOutline);
    else
        g.strokePath(fitted(unitArc(startAngle, modValue * 1.5f * pi - 0.75f * pi), ringArea), arcStroke);

    if (enabled)
    {
        g.setColour(juce::Colour(hover ? 0xffb2b2b2u : 0xffaaaaaau));
        // The pointer is modelled at the maximum, so the turn runs backwards from there: none at
        // value 1, -0.75 pi at 0.5 (twelve o'clock) and -1.5 pi at 0. Pressing the knob increases
        // the inset and so shrinks the pointer slightly.
        const auto fit = sharedPointer.getTransformToScaleToFit(area.reduced(h * (down ? 1.55f : 1.4f)), true);
        g.fillPath(sharedPointer, fit.followedBy(juce::AffineTransform::rotation((1.0f - (float) value) * -1.5f * pi,
                                                                                  area.getCentreX(), area.getCentreY())));
    }
    else
    {
        g.setColour(juce::Colour(0xff888888));
        g.drawEllipse(area.reduced(h * 2.9f), h * 1.6f);
    }
}

// The position and angles JUCE passes in are ignored. The proportion is computed from the slider's
// own value and range, and the angles are fixed in drawKnob.
void GlobalMivoLookAndFeel::drawRotarySlider(juce::Graphics& g, int, int, int width, int height, float, float, float,
                                             juce::Slider& slider)
{
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 28);

    const auto enabled = slider.isEnabled();

    // A disabled slider is drawn into one layer and faded as a whole, so overlapping shapes do not
    // show through each other. The layer has to be closed at the end, which is why both tests read
    // the same constant.
    if (!enabled)
        g.beginTransparencyLayer(0.4f);

    drawShadedBox(g, 12, 10, width - 12, 30, &slider, false);

    const auto value = getSkewedProportion(slider, slider.getValue());
    // A range symmetric about zero, such as -1 to 1, makes the knob bipolar; 0 to 1 does not.
    const auto bipolar = -slider.getMinimum() == slider.getMaximum();
    const auto hover = slider.isMouseOverOrDragging(false);
    const auto down = slider.isMouseButtonDown();

    drawKnob(g, juce::Rectangle<float>(0.0f, 2.0f, (float) juce::jmin(width, height), (float) height), value, bipolar,
             hover, down, enabled, (float) value);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xb2));
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    // The name's width grows with the slider: at 128 pixels it is 10 + 69 = 79.
    g.drawText(slider.getName(), 45, 13, 10 + (int) std::floor(0.5391 * width), 12, juce::Justification::centred, true);

    if (!enabled)
        g.endTransparencyLayer();
}

void GlobalMivoLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int width, int height, float, float minSliderPos,
                                             float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto bg = slider.findColour(juce::Slider::backgroundColourId);
    const auto thumb = slider.findColour(juce::Slider::thumbColourId);
    const auto track = slider.findColour(juce::Slider::trackColourId);

    // The range style uses the two thumb positions as passed in and returns before any
    // transparency layer is opened, so there is none to close on this path.
    if (style == juce::Slider::TwoValueHorizontal)
    {
        g.fillAll(bg);
        g.setColour(thumb);
        // The fill reaches one pixel past both thumbs: positions 20 and 60 give x = 19 and a width
        // of 42. The frame and the two marker lines are drawn afterwards to stay visible on top of
        // it.
        g.fillRect(juce::Rectangle<float>(minSliderPos - 1.0f, -1.0f,
                                          juce::jmax(0.0f, maxSliderPos - minSliderPos + 2.0f),
                                          (float) juce::jmax(0, height + 2)));
        g.setColour(track);
        g.drawRect(0, 0, width, height, 1);
        g.drawVerticalLine((int) minSliderPos, 0.0f, (float) height);
        g.drawVerticalLine((int) maxSliderPos, 0.0f, (float) height);

        const auto decimals = decimalsFor(slider.getInterval());
        g.setColour(slider.findColour(juce::Slider::textBoxTextColourId));
        g.setFont(BuiltInTypefaces::sansRegular.withHeight(13.0f));
        g.drawText(juce::String(slider.getMinValue(), decimals) + " - " + juce::String(slider.getMaxValue(), decimals),
                   0, 0, width, height, juce::Justification::centred, false);
        return;
    }

    const auto enabled = slider.isEnabled();

    if (!enabled)
        g.beginTransparencyLayer(0.4f);

    g.fillAll(bg);

    const auto proportion = (float) getSkewedProportion(slider, slider.getValue());
    g.setColour(thumb);

    if (style == juce::Slider::LinearBar)
        g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, proportion * (float) width, (float) height));
    else if (style == juce::Slider::LinearBarVertical)
        g.fillRect(juce::Rectangle<float>(0.0f, (1.0f - proportion) * (float) height, (float) width,
                                          proportion * (float) height));

    g.setColour(track);
    g.drawRect(0, 0, width, height, 1);

    if (!enabled)
        g.endTransparencyLayer();
}

juce::Label* GlobalMivoLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The slider that asked for the label takes ownership of it, so it is not deleted here.
    auto* label = new juce::Label("Textbox");
    label->setFont(BuiltInTypefaces::sansRegular.withHeight(13.0f));
    label->setEditable(false);
    label->setJustificationType(juce::Justification::centred);

    juce::Colour text, highlightedText;

    if (slider.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        text = juce::Colour(0x66ffffff);
        highlightedText = juce::Colours::black;
    }
    else
    {
        text = WidgetColours::find(slider, juce::Slider::textBoxTextColourId);
        highlightedText = text.contrasting(1.0f);
    }

    // The selection is filled with the text colour itself, so selected characters need a
    // contrasting colour to stay readable. The editor colours match the label's, so the text looks
    // the same while it is being typed.
    WidgetColours::set(*label, { { juce::Label::textColourId, text },
                                 { juce::Label::textWhenEditingColourId, text },
                                 { juce::TextEditor::textColourId, text },
                                 { juce::TextEditor::highlightColourId, text },
                                 { juce::TextEditor::focusedOutlineColourId, text },
                                 { juce::TextEditor::highlightedTextColourId, highlightedText },
                                 { juce::CaretComponent::caretColourId, juce::Colours::white } });
    return label;
}

juce::Slider::SliderLayout GlobalMivoLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V3::getSliderLayout(slider);

    // Only the vertical position changes; the base class decides the rest. In a slider 48 pixels
    // high, a box of 28 moves to y = 17, three pixels above the bottom edge.
    if (slider.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
        layout.textBoxBounds.setY(slider.getHeight() - layout.textBoxBounds.getHeight() - 3);

    return layout;
}

void GlobalMivoLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    drawShadedBox(g, 0, 0, width, height - 2, &button, isHighlighted);

    const auto frame = toggleBoxImage.getHeight() / 2;
    const auto on = button.getToggleState();
    const auto box = toggleBoxImage.getClippedImage({ 0, on ? frame : 0, frame, frame });

    const auto textArea = juce::Rectangle<int>(30, 6, width - 36, height - 12);

    // A button at most 36 pixels wide or 12 high leaves no room beside the box, and the text is
    // skipped.
    if (textArea.getWidth() > 0 && textArea.getHeight() > 0)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) (on ? 0xe6 : 0x66)));
        g.setFont(BuiltInTypefaces::sansRegular.withHeight(13.0f));
        g.drawText(button.getButtonText(), textArea, juce::Justification::centredLeft, true);
    }

    // drawImage takes its opacity from the current colour, so a disabled button shows its box at
    // about half strength. The black itself does not tint the image.
    g.setColour(button.isEnabled() ? juce::Colours::black : juce::Colours::black.withAlpha((juce::uint8) 0x80));
    g.drawImage(box, 7, (height - 16) / 2, 16, 16, 0, 0, frame, frame);
}

namespace
{
/** A plug seen from the front: a ring around the socket hole, in a unit square. */
juce::Path makePlugShape()
{
    juce::Path p;
    p.addEllipse(0.0f, 0.0f, 1.0f, 1.0f);
    p.addEllipse(0.225f, 0.225f, 0.55f, 0.55f);
    // The even-odd rule turns the inner ellipse into a hole. With non-zero winding the two
    // ellipses, drawn in the same direction, would fill as one disc.
    p.setUsingNonZeroWinding(false);
    return p;
}

juce::uint8 alphaByte(float a)
{
    return (juce::uint8) juce::jlimit(0, 255, juce::roundToInt(a * 255.0f));
}
} // namespace

juce::Point<float> GlobalMivoLookAndFeel::drawCable(juce::Graphics& g, juce::Rectangle<float> start,
                                                    juce::Rectangle<float> end, juce::Colour colour, float alpha,
                                                    juce::Colour holeColour, bool returnMidPoint)
{
    return drawCableInBands(g, start, end, colour, alpha, holeColour, returnMidPoint, 0);
}

juce::Point<float> drawCableInBands(juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                    juce::Colour colour, float alpha, juce::Colour holeColour, bool returnMidPoint,
                                    int bandHeight)
{
    static const juce::Path plug = makePlugShape();

    if (alpha != 1.0f)
        holeColour = colour;

    // Both areas are copies, so swapping them does not affect the caller. Afterwards b is the
    // lower plug, which the curve below relies on for its sag.
    if (start.getCentreY() > end.getCentreY())
        std::swap(start, end);

    for (const auto& r : { start, end })
    {
        g.setColour(juce::Colours::black.withAlpha(alphaByte(alpha)));
        g.fillEllipse(r);
        g.setColour(holeColour);
        g.fillPath(plug, plug.getTransformToScaleToFit(r.expanded(1.5f), true));
    }

    const auto a = start.getCentre();
    const auto b = end.getCentre();
    juce::Path cable;
    cable.startNewSubPath(a);
    // The control point lies 100 below the lower plug, but the curve does not reach it: between
    // two plugs of equal height the cable sags by 50.
    cable.quadraticTo((a.x + b.x) * 0.5f, b.y + 100.0f, b.x, b.y);

    // Stroked as Graphics::strokePath does, so that both ways give the same pixels.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto stroke = [&](float thickness) {
        juce::Path p;
        juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(p, cable, {}, scale);
        return p;
    };

    // A black line of 3 under a coloured line of 2 leaves a rim of half a unit on each side. Both
    // outlines are made once, before the choice between one pass and bands.
    const auto outer = stroke(3.0f);
    const auto inner = stroke(2.0f);
    const auto outerColour = juce::Colours::black.withAlpha(alphaByte(alpha));
    // The colour's own opacity is kept and multiplied: 0.5 with an alpha of 0.5 gives 0.25, a byte
    // of 64.
    const auto innerColour = colour.withAlpha(alphaByte(colour.getFloatAlpha() * alpha));
    const auto area = g.getClipBounds().getIntersection(outer.getBounds().getSmallestIntegerContainer());

    if (bandHeight <= 0 || area.getHeight() <= bandHeight)
    {
        g.setColour(outerColour);
        g.fillPath(outer);
        g.setColour(innerColour);
        g.fillPath(inner);
    }
    else
    {
        // The bands do not overlap, so translucent colours are not laid twice over the same rows.
        // An area 100 high with bands of 40 is filled in steps of 40, 40 and 20.
        for (int y = area.getY(); y < area.getBottom(); y += bandHeight)
        {
            // Clip regions only shrink, so each band has to restore the full one; otherwise the
            // second band would meet the first one's clip and draw nothing.
            const juce::Graphics::ScopedSaveState ss(g);
            g.reduceClipRegion(area.getX(), y, area.getWidth(), juce::jmin(bandHeight, area.getBottom() - y));
            g.setColour(outerColour);
            g.fillPath(outer);
            g.setColour(innerColour);
            g.fillPath(inner);
        }
    }

    if (!returnMidPoint)
        return {};

    // The length and the walk along the path use the same tolerance, so half the length is
    // measured on the same flattened curve.
    constexpr float tolerance = 0.6f;
    return cable.getPointAlongPath(cable.getLength({}, tolerance) * 0.5f, {}, tolerance);
}

void GlobalMivoLookAndFeel::fillPathWithGlow(juce::Graphics& g, const juce::Path& path)
{
    const auto grey = juce::Colours::lightgrey;
    const auto bounds = path.getBounds();

    g.setColour(grey.withAlpha((juce::uint8) 0xcc));
    g.strokePath(path, juce::PathStrokeType(1.0f));
    g.setColour(grey.withAlpha((juce::uint8) 0x1a));
    g.drawRect(bounds.expanded(1.0f), 1.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x88ffffff), 0.0f, bounds.getY(), juce::Colour(0x11ffffff), 0.0f,
                                           bounds.getBottom(), false));
    g.fillPath(path);

    // A shadow in white without an offset spreads evenly as a glow. It is painted last and so
    // lightens the filled inside as well as the edge.
    juce::DropShadow(juce::Colours::white.withAlpha((juce::uint8) 0x33), 7, {}).drawForPath(g, path);
}
} // namespace mivo
