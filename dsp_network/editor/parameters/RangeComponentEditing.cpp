/*
 * Turns mouse drags and menu choices on the range overlay into new parameter values and ranges. An
 * edge or skew drag changes only the normalised view and dragSkew, which applyView maps onto
 * rangeAtDragStart and hands to setRange. mouseDrag does this with updateDragStart false for every
 * step, and mouseUp repeats it once with true. The ids that createMenu puts into the menu are
 * resolved by handleMenuResult, so both must keep the same numbering.
 */
#include "dsp_network/editor/parameters/RangeComponent.h"

#include "dsp_network/network/DspNetwork.h"
#include "ui/dialogs/MessageBoxes.h"

// The range editor's drags and its menu.

namespace scriptnode
{
RangePresets& ParameterSlider::RangeComponent::getPresets()
{
    if (presets == nullptr)
        presets = std::make_unique<RangePresets>();

    return *presets;
}

// Places the view inside the range held since the drag began. With a start range of 0 to 200 and a
// view of 0.25 to 1.0, the new range runs from 50 to 200. Interval, skew and inversion do not come
// from the view's edges.
void ParameterSlider::RangeComponent::applyView (bool updateDragStart)
{
    const double s0 = rangeAtDragStart.getStart();
    // An end below the start counts as equal to it, so the span is never negative.
    const double e0 = juce::jmax (rangeAtDragStart.getEnd(), s0);

    ParameterRange r (s0 + view.getStart() * (e0 - s0), s0 + view.getEnd() * (e0 - s0), parent.getInterval(), dragSkew,
                      rangeAtDragStart.inverted);
    r.identity = false;
    setRange (r, updateDragStart);
}

// Maps the mouse position between the two pads to 0..1 and then through the current range. With a
// width of 120 and a pad of 10, an x of 60 gives 0.5. Positions beyond the bar clamp to its ends,
// and the one pixel floor on the width avoids a division by zero.
void ParameterSlider::RangeComponent::setValueFromMouse (const juce::MouseEvent& e)
{
    const float pad = getPad();
    const float w = juce::jmax (1.0f, (float) getWidth() - 2.0f * pad);
    const double x = juce::jlimit (0.0, 1.0, (double) ((e.position.x - pad) / w));
    parent.setValue (getCurrentRange().convertFrom0to1 (x, false), juce::sendNotificationAsync);
    repaint();
}

void ParameterSlider::RangeComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    const float pad = getPad();

    switch (dragZone)
    {
        case ValueZone:
            // A driven parameter's value belongs to its source.
            if (! connectionTree.isValid())
                setValueFromMouse (e);
            break;

        case SkewZone:
        {
            // Dragging up by the bar height h doubles the skew and dragging down by h halves it:
            // at a height of 118, h is 100, so 50 pixels up multiply it by about 1.41. The factor
            // applies to the skew at drag start, so events do not compound, and the floor of 0.001
            // keeps the skew positive.
            const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
            const float h = (float) getHeight() - juce::jmin ((float) getHeight(), 18.0f);
            const double skew = juce::jmax (0.001, std::pow (2.0, -(double) dy / juce::jmax (1.0, (double) h)) * viewAtDragStart.getSkew());
            dragSkew = skew;
            view.rng.skew = skew;
            applyView (false);
            break;
        }

        case MinZone:
        case MaxZone:
        {
            const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
            // The share of the bar that the mouse has crossed, negative to the left. With Ctrl the
            // remainder is cut towards zero, so 0.6 becomes 0.5 and -0.6 becomes -0.5.
            double amount = (double) dx / juce::jmax (1.0, (double) getWidth() - 2.0 * pad);

            // Ctrl moves in quarters of the range.
            if (e.mods.isCtrlDown())
                amount -= std::fmod (amount, 0.25);

            const double start0 = viewAtDragStart.getStart(), end0 = viewAtDragStart.getEnd();
            const double f = (end0 - start0) * amount;

            // The edges may not meet or cross: they stay at least 0.05 view units apart. From a
            // view of 0 to 1 the start can rise to 0.95 at most.
            if (dragZone == MinZone)
                view.rng.start = juce::jmin (start0 + f, end0 - 0.05);
            else
                view.rng.end = juce::jmax (end0 + f, start0 + 0.05);

            applyView (false);
            break;
        }

        default: break;
    }

    repaint();
}

void ParameterSlider::RangeComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown())
        return;

    // A value drag needs no final step here, because setValueFromMouse has already sent each
    // value.
    if (dragZone == MinZone || dragZone == MaxZone || dragZone == SkewZone)
        applyView (true);

    if (dragZone == MinZone || dragZone == MaxZone)
    {
        fadingOut = false;
        startTimer (30);
    }

    dragZone = NoZone;
    repaint();
}

juce::PopupMenu ParameterSlider::RangeComponent::createMenu()
{
    const auto current = getCurrentRange();
    juce::PopupMenu m;
    m.setLookAndFeel (&parent.getLookAndFeel());
    m.addItem (MakeSticky, "Make sticky", true, ! temporary);
    m.addSeparator();

    juce::PopupMenu presetMenu;

    for (const auto& p : getPresets().presets)
    {
        // A preset is ticked only if all five properties match the current range exactly, without
        // a tolerance.
        const auto& r = p.range;
        const bool same = r.getStart() == current.getStart() && r.getEnd() == current.getEnd() && r.getSkew() == current.getSkew()
                          && r.getInterval() == current.getInterval() && r.inverted == current.inverted;
        presetMenu.addItem (PresetOffset + p.index, p.id, true, same);
    }

    m.addSubMenu ("Load Range Preset", presetMenu);
    m.addItem (SavePreset, "Save Range Preset");
    m.addSeparator();
    m.addItem (ResetRange, "Reset Range");
    m.addItem (ResetSkew, "Reset skew", current.getSkew() != 1.0);
    m.addSeparator();
    m.addItem (InvertRange, "Invert range", true, current.inverted);
    m.addItem (CopyToSource, "Copy range to source", connectionTree.isValid());
    return m;
}

void ParameterSlider::RangeComponent::handleMenuResult (int result)
{
    auto current = getCurrentRange();

    switch (result)
    {
        case MakeSticky:
            // The item is a toggle. Going back to temporary also starts the dismissal at once.
            temporary = ! temporary;

            if (temporary)
                dismiss (true);
            break;

        case ResetRange: setRange (openingRange, true); break;

        case SavePreset:
        {
            // The name arrives later, when this overlay may be gone, hence the weak reference. The
            // range is captured by value, so the preset holds what was current when the item was
            // chosen.
            juce::WeakReference<RangeComponent> safeThis (this);

            mivo::showNameInputBox ("Range", {}, [safeThis, current] (juce::String name)
            {
                // An unnamed preset is not kept.
                if (auto* r = safeThis.get(); r != nullptr && name.isNotEmpty())
                    r->getPresets().createPreset (name, current, -1.0);
            });
            break;
        }

        case InvertRange:
            current.inverted = ! current.inverted;
            setRange (current, true);
            break;

        case ResetSkew:
            current.rng.skew = 1.0;
            setRange (current, true);
            break;

        case CopyToSource:
        {
            auto* um = parent.getNode() != nullptr ? parent.getNode()->getUndoManager() : nullptr;

            for (auto t : getSourceParameterTrees (connectionTree))
                current.storeToValueTree (t, um);
            break;
        }

        default:
            // Preset ids start above PresetOffset: 9001 selects position 0 and 9002 position 1. A
            // result of 0, from a menu closed without a choice, changes nothing.
            if (result > PresetOffset)
                setRange (getPresets().getPreset (result - PresetOffset - 1).range, true);
            break;
    }
}

// Climbs from the connection over its list to the owner of that list. An invalid connection has no
// valid ancestors and gives an empty array, so copying to the source then does nothing.
juce::Array<juce::ValueTree> ParameterSlider::RangeComponent::getSourceParameterTrees (const juce::ValueTree& connection)
{
    const auto grandParent = connection.getParent().getParent();

    if (grandParent.hasType (GraphIds::Parameter))
        return { grandParent };

    if (grandParent.hasType (GraphIds::Node))
    {
        auto value = grandParent.getChildWithName (GraphIds::Parameters).getChildWithProperty (GraphIds::ID, "Value");
        return value.isValid() ? juce::Array<juce::ValueTree> { value } : juce::Array<juce::ValueTree>();
    }

    return {};
}
} // namespace scriptnode
