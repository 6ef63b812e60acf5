/*
 * Edits a parameter's range in an overlay on its knob: the edges of a bar stand for minimum and
 * maximum, its body for the skew, the rest for the value. Presses go through getHitZone, and a
 * Shift click opens a text field whose number applyTypedValue checks before setRange stores it in
 * the tree. One timer runs the fades, the delay before closing and the return of the zoomed view,
 * and stops when none is left. Closing goes through dismiss, which posts the deletion to the
 * message loop because the overlay can't be deleted inside its own callbacks.
 */
#include "dsp_network/editor/parameters/RangeComponent.h"

#include "dsp_network/network/DspNetwork.h"

namespace scriptnode
{
ParameterSlider::RangeComponent::RangeComponent (bool isTemporary, ParameterSlider& knob) : parent (knob), temporary (isTemporary)
{
    openingRange = rangeAtDragStart = getCurrentRange();

    if (auto* p = knob.getParameter())
        connectionTree = p->findIncomingConnection();

    startTimer (30);
    // The first fade step runs at once instead of 30 ms later.
    timerCallback();
}

ParameterSlider::RangeComponent::~RangeComponent()
{
    stopTimer();
    // This component is the text field's listener, so the field goes while the listener still
    // exists.
    textEditor = nullptr;
    masterReference.clear();
}

ParameterRange ParameterSlider::RangeComponent::getCurrentRange() const
{
    // The slider knows nothing of inversion, so that part is read from the tree.
    ParameterRange r (parent.getMinimum(), juce::jmax (parent.getMaximum(), parent.getMinimum()), parent.getInterval(),
                      parent.getSkewFactor(), ParameterRange::isInvertedInTree (parent.getParameterTree()));
    r.identity = false;
    return r;
}

void ParameterSlider::RangeComponent::setRange (ParameterRange r, bool updateDragStart)
{
    auto tree = parent.getParameterTree();
    juce::UndoManager* um = nullptr;

    if (auto* n = parent.getNode())
        um = n->getUndoManager();

    r.storeToValueTree (tree, um);

    // A later comparison with the drag's start then begins at the new range.
    if (updateDragStart)
        rangeAtDragStart = r;

    // The knob follows its tree later; the editor's own reading must not lag behind.
    parent.updateRange();
    repaint();
}

std::optional<ParameterRange> ParameterSlider::RangeComponent::applyTypedValue (ParameterRange range, int zone, double value)
{
    // An empty result means the number is refused. The range is a copy, so the caller's stays as
    // it was.
    if (! std::isfinite (value))
        return {};

    const double start = range.getStart(), end = range.getEnd();

    switch (zone)
    {
        case SkewZone:
        {
            // Only a middle strictly inside the range gives a finite, positive skew.
            if (! (value > start && value < end))
                return {};

            // Solves p ^ skew = 0.5 for the typed middle: 25 in 0 to 100 gives log (0.5) / log
            // (0.25) = 0.5, and 50 gives 1, a straight line.
            const double skew = std::log (0.5) / std::log ((value - start) / (end - start));

            if (! std::isfinite (skew) || skew <= 0.0)
                return {};

            range.rng.skew = skew;
            // The formula holds for a plain skew from the start, not for one mirrored around the
            // centre.
            range.rng.symmetricSkew = false;
            return range;
        }
        case MinZone:
            // Equal ends are refused too, since the slider needs a range with some width.
            if (value >= end)
                return {};

            range.rng.start = value;
            return range;
        case MaxZone:
            if (value <= start)
                return {};

            range.rng.end = value;
            return range;
        default:
            return range;
    }
}

float ParameterSlider::RangeComponent::getPad() const
{
    // Keeps the margin at about 3 screen pixels when the graph is zoomed: scale 2 gives 1.5. The
    // floor avoids a division by zero.
    const float s = juce::jmax (0.01f, juce::Component::getApproximateScaleFactorForComponent (const_cast<RangeComponent*> (this)));
    return 3.0f / s;
}

juce::Rectangle<float> ParameterSlider::RangeComponent::getBarBounds() const
{
    const float pad = getPad();
    const float w = (float) getWidth(), h = (float) getHeight();
    // At 100 x 66 with a margin of 3, W is 100 - 12 = 88 and H is 66 - 18 - 6 = 42. The whole view
    // gives a bar from 6 to 94; a view of 0.25 to 0.75 starts at 6 + 22 = 28 and is 44 wide.
    const float W = juce::jmax (0.0f, (w - 2.0f * pad) - 2.0f * pad);
    const float H = juce::jmax (0.0f, h - juce::jmin (h, 18.0f) - 2.0f * pad);
    const float a = (float) juce::jlimit (0.0, 1.0, view.getStart());
    const float b = (float) juce::jlimit (0.0, 1.0, view.getEnd());
    return { 2.0f * pad + juce::jmin (W, W * a), pad, juce::jlimit (0.0f, W, W * (b - a)), H };
}

int ParameterSlider::RangeComponent::getHitZone (juce::Point<int> p) const
{
    if (! getLocalBounds().contains (p))
        return NoZone;

    const auto bar = getBarBounds();

    // Edges come before the body and at any height, within 8 pixels. With a bar from 6 to 94, x =
    // 10 is the minimum; in a bar narrower than 16 pixels the minimum wins the overlap.
    if (std::abs ((float) p.x - bar.getX()) < 8.0f)
        return MinZone;

    if (std::abs ((float) p.x - bar.getRight()) < 8.0f)
        return MaxZone;

    if ((float) p.x < bar.getX())
        return ValueZone;

    if ((float) p.y >= bar.getY() && (float) p.y <= bar.getBottom() && (float) p.x < bar.getRight())
        return SkewZone;

    return ValueZone;
}

void ParameterSlider::RangeComponent::showTextEditor (int zone)
{
    if (zone == NoZone)
    {
        // The request comes from the text field's own return key callback, so deleting the field
        // has to wait until that has returned.
        juce::WeakReference<RangeComponent> safeThis (this);

        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* r = safeThis.get())
            {
                r->textEditor = nullptr;
                r->resized();
            }
        });

        return;
    }

    // Remembered for the return key, which has to know what the number is meant for.
    textEditZone = zone;
    textEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (textEditor.get());
    textEditor->addListener (this);

    const auto r = getCurrentRange();
    juce::String text;

    switch (zone)
    {
        case ValueZone: text = parent.getTextFromValue (parent.getValue()); break;
        // The skew is shown as the value at half travel, the same number applyTypedValue turns
        // back into a skew: 0 to 100 with skew 0.5 shows 25.
        case SkewZone: text = juce::String (r.convertFrom0to1 (0.5, false)); break;
        case MinZone: text = parent.getTextFromValue (parent.getMinimum()); break;
        case MaxZone: text = parent.getTextFromValue (parent.getMaximum()); break;
        default: break;
    }

    textEditor->setText (text, juce::dontSendNotification);
    textEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    textEditor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    textEditor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090ffb1));
    textEditor->setJustification (juce::Justification::centred);
    textEditor->selectAll();
    // Places the new field; its bounds are set nowhere else.
    resized();
    textEditor->grabKeyboardFocus();
}

void ParameterSlider::RangeComponent::textEditorReturnKeyPressed (juce::TextEditor& e)
{
    // Read by the knob, so value names are accepted here too.
    const double value = parent.getValueFromText (e.getText());

    if (textEditZone == ValueZone)
    {
        // With a notification, so the knob's listener writes the value to the tree with undo. A
        // range goes through setRange instead, and a refused one changes nothing.
        parent.setValue (value, juce::sendNotificationAsync);
    }
    else if (auto r = applyTypedValue (getCurrentRange(), textEditZone, value))
    {
        setRange (*r, true);
    }

    showTextEditor (NoZone);
}

void ParameterSlider::RangeComponent::resized()
{
    if (textEditor != nullptr)
        textEditor->setBounds (0, getHeight() - juce::jmin (getHeight(), 24), getWidth(), juce::jmin (getHeight(), 24));
}

void ParameterSlider::RangeComponent::timerCallback()
{
    // The closing delay comes before all other states: for 500 ms nothing moves, then the fade out
    // begins.
    if (dismissTime != 0)
    {
        if (juce::Time::getMillisecondCounter() - dismissTime > 500)
        {
            fadingOut = true;
            dismissTime = 0;
        }

        return;
    }

    if (fadingIn)
    {
        alpha += 0.15f;

        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            fadingIn = false;

            // An edge drag released during the fade still runs its view back to the whole range.
            if (dragZone != NoZone || ! isAnimatingView())
                stopTimer();
        }

        setAlpha (alpha);
    }
    else if (fadingOut)
    {
        alpha -= 0.15f;
        setAlpha (juce::jmax (0.0f, alpha));

        // From full opacity this is reached after six or seven ticks, about 0.2 s.
        if (alpha < 0.1f)
        {
            stopTimer();
            dismiss (false);
        }
    }
    else if (isAnimatingView())
    {
        // Back to the whole range after an edge drag.
        view.rng.start *= 0.7;
        // Each tick closes 30 % of the gap to 0 and 1. A view of 0.25 to 0.75 becomes 0.175 to
        // 0.825, and the missing width falls from 0.5 to below 0.01 in 11 ticks.
        view.rng.end = view.rng.end * 0.7 + 0.3;

        if (std::abs (1.0 - (view.getEnd() - view.getStart())) < 0.01)
        {
            // The steps only approach the whole range, so the last bit is set exactly.
            view = ParameterRange (0.0, 1.0);
            // Has to come before dismiss, which starts the timer again for the fade out.
            stopTimer();

            if (temporary && ! isMouseOver (true))
                dismiss (true);
        }

        repaint();
    }
    else
    {
        stopTimer();
    }
}

void ParameterSlider::RangeComponent::dismiss (bool fade)
{
    if (fade)
    {
        fadingOut = true;
        // The timer looks at fadingIn first, so leaving it set would delay the fade out.
        fadingIn = false;
        startTimer (30);
        return;
    }

    // If this overlay has already been replaced by another, the null test keeps the late call from
    // closing the new one.
    juce::WeakReference<RangeComponent> safeThis (this);
    juce::Component::SafePointer<ParameterSlider> knob (&parent);

    juce::MessageManager::callAsync ([safeThis, knob]
    {
        if (safeThis.get() != nullptr && knob != nullptr)
            knob->closeRangeComponent();
    });
}

void ParameterSlider::RangeComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown())
    {
        // Pinned before typing starts, so the overlay doesn't fade when the mouse leaves it.
        temporary = false;
        showTextEditor (getHitZone (e.getPosition()));
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        juce::WeakReference<RangeComponent> safeThis (this);

        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result)
        {
            if (auto* r = safeThis.get())
            {
                // Zero means the menu was closed without a choice. The mouse may have left
                // meanwhile, so a temporary overlay then has to start its own fade.
                if (result == 0)
                {
                    if (r->temporary && ! r->isMouseOver (true))
                        r->dismiss (true);
                }
                else
                {
                    r->handleMenuResult (result);
                }

                r->repaint();
            }
        });

        return;
    }

    // Zone, range, view and skew are recorded at the press as the drag's starting point; a press
    // in the value zone sets the value at once.
    dragZone = getHitZone (e.getPosition());
    rangeAtDragStart = getCurrentRange();

    if (dragZone == ValueZone)
        setValueFromMouse (e);

    viewAtDragStart = view;
    viewAtDragStart.rng.skew = parent.getSkewFactor();
    dragSkew = parent.getSkewFactor();
    repaint();
}

void ParameterSlider::RangeComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Switches between pinned and temporary. Back to temporary starts the closing delay unless Alt
    // is held.
    temporary = ! temporary;

    if (temporary && ! e.mods.isAltDown())
    {
        dismissTime = juce::Time::getMillisecondCounter();
        startTimer (30);
    }
}

void ParameterSlider::RangeComponent::mouseMove (const juce::MouseEvent& e)
{
    // Letting go of Alt closes a temporary overlay at the next move, but not while the timer is
    // busy with a fade or the view.
    if (temporary && ! fadingOut && ! e.mods.isAltDown() && ! isTimerRunning())
        dismiss (true);

    switch (getHitZone (e.getPosition()))
    {
        case ValueZone: setMouseCursor (juce::MouseCursor::NormalCursor); break;
        case SkewZone: setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor); break;
        case MinZone: setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case MaxZone: setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        default: break;
    }

    repaint();
}

void ParameterSlider::RangeComponent::mouseEnter (const juce::MouseEvent&)
{
    // Coming back within the 500 ms cancels the closing; once the fade out runs, dismissTime is 0
    // and this does nothing.
    if (dismissTime != 0)
    {
        dismissTime = 0;
        stopTimer();
    }
}

void ParameterSlider::RangeComponent::mouseExit (const juce::MouseEvent&)
{
    // A running timer is left alone, so leaving during the fade in starts no delay.
    if (temporary && ! isTimerRunning())
    {
        dismissTime = juce::Time::getMillisecondCounter();
        startTimer (30);
    }

    repaint();
}

void ParameterSlider::RangeComponent::paint (juce::Graphics& g)
{
    const float pad = getPad();
    const auto area = juce::Rectangle<float> (pad, 0.0f, juce::jmax (0.0f, (float) getWidth() - 2.0f * pad),
                                              juce::jmax (0.0f, (float) getHeight() - juce::jmin ((float) getHeight(), 18.0f)));
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (area, 1.0f);

    const auto bar = getBarBounds();

    // Three lines at the quarters: a bar from 6 to 94 has them at 28, 50 and 72.
    for (int i = 1; i < 4; ++i)
        g.fillRect (bar.getX() + bar.getWidth() * (float) i / 4.0f, bar.getY(), 1.0f, bar.getHeight());

    const auto r = getCurrentRange();

    // The code below divides by the bar's width and by the range's span.
    if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f || r.getEnd() <= r.getStart())
        return;

    juce::Path curve;
    // Two points per pixel: a bar 88 wide gives about 176.
    const float step = 0.5f / bar.getWidth();

    for (float x = 0.0f; x <= 1.0f; x += step)
    {
        // Snapping makes a coarse interval visible as steps in the curve.
        const double v = r.rng.snapToLegalValue (r.convertFrom0to1 (x, false));
        float y = (float) ((v - r.getStart()) / (r.getEnd() - r.getStart()));

        // Screen y grows downwards, so the normal curve is flipped to rise to the right; an
        // inverted one stays as it is and falls.
        if (! r.inverted)
            y = 1.0f - y;

        const juce::Point<float> p (bar.getX() + x * bar.getWidth(), bar.getY() + y * bar.getHeight());

        if (curve.isEmpty())
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.strokePath (curve, juce::PathStrokeType (2.0f));
}

//==============================================================================
void ParameterSlider::showRangeComponent (bool temporary)
{
    // Other temporary overlays under the same parent fade out as this one opens; pinned ones stay.
    if (temporary)
        if (auto* g = getParentComponent())
            for (auto* c : g->getChildren())
                if (auto* other = dynamic_cast<RangeComponent*> (c); other != nullptr && other->isTemporary())
                    other->dismiss (true);

    rangeComponent = std::make_unique<RangeComponent> (temporary, *this);

    if (auto* p = getParentComponent())
    {
        // A sibling on top of the knob, not its child, hence the bounds in the parent's
        // coordinates. Without a parent the overlay exists but isn't shown.
        p->addAndMakeVisible (rangeComponent.get());
        rangeComponent->setBounds (getBoundsInParent());
    }
}

void ParameterSlider::closeRangeComponent()
{
    // Deletes the overlay at once, which is why dismiss reaches this through a posted call.
    rangeComponent = nullptr;
    resized();
}
} // namespace scriptnode
