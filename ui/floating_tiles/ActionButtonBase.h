#pragma once

#include "ui/floating_tiles/WrapperWithMenuBarBase.h"

#include <functional>

namespace mivo
{
/** The functions act on the content the button was made for. When that content is gone (or is
    of another class) none of them is called: the button is drawn off and disabled, ignores
    clicks and reports no change, so a function never has to cope with a missing content. */
template <typename ContentType, typename PathFactoryType>
class WrapperWithMenuBarBase::ActionButtonBase : public juce::Component,
                                                 public WrapperWithMenuBarBase::ButtonWithStateFunction,
                                                 public juce::SettableTooltipClient
{
public:
    using Function = std::function<bool(ContentType&)>;

    /** The colour ids of juce::TextButton: off and on. */
    enum ColourIds
    {
        offColourId = 0x1000100,
        onColourId = 0x1000101
    };

    static constexpr int buttonSize = 24;

    ActionButtonBase(juce::Component* content, const juce::String& name)
        : iconPath(PathFactoryType().createPath(name)), targetComponent(content)
    {
        setName(name);
        setSize(buttonSize, buttonSize);
        setRepaintsOnMouseActivity(true);
        setColour(offColourId, juce::Colour(0xFFAAAAAA));
        setColour(onColourId, juce::Colour(0xFF90FFB1));
    }

    ContentType* getContent() const { return dynamic_cast<ContentType*>(targetComponent.getComponent()); }

    /** Lit when the state function answers true; never lit without one or without content. */
    bool getState() const
    {
        auto* c = getContent();
        return c != nullptr && stateFunction && stateFunction(*c);
    }

    /** Enabled when the function answers true, or when there is none; never without content. */
    bool isActionEnabled() const
    {
        auto* c = getContent();
        return c != nullptr && (!enabledFunction || enabledFunction(*c));
    }

    /** 0.3 disabled; else 0.9 under the mouse, 0.7 elsewhere, 0.1 more while pressed. */
    float getIconAlpha() const
    {
        if (!isActionEnabled())
            return 0.3f;

        return (hovered ? 0.9f : 0.7f) + (pressed ? 0.1f : 0.0f);
    }

    juce::Colour getIconColour() const
    {
        return findColour(getState() ? onColourId : offColourId).withAlpha(getIconAlpha());
    }

    /** The square the icon is fitted into: inset by 4, by 5 while an enabled button is pressed. */
    juce::Rectangle<float> getIconArea() const
    {
        const float inset = pressed && isActionEnabled() ? 5.0f : 4.0f;
        return getLocalBounds().toFloat().reduced(inset);
    }

    bool hasChanged() override
    {
        auto* c = getContent();

        if (c == nullptr)
            return false;

        bool changed = false;

        if (stateFunction)
        {
            const bool s = stateFunction(*c);
            changed = s != lastState;
            lastState = s;
        }

        if (enabledFunction)
        {
            const bool e = enabledFunction(*c);
            changed |= e != lastEnabled;
            lastEnabled = e;
        }

        return changed;
    }

    void paint(juce::Graphics& g) override
    {
        g.setColour(getIconColour());
        const auto area = getIconArea();

        if (!iconPath.isEmpty())
        {
            auto p = iconPath;
            p.applyTransform(p.getTransformToScaleToFit(area, true, juce::Justification::centred));
            g.fillPath(p);
        }
        else
            paintWithoutIcon(g, area);
    }

    void mouseDown(const juce::MouseEvent&) override
    {
        if (!isActionEnabled())
            return;

        pressed = true;

        if (actionFunction)
            if (auto* c = getContent())
                actionFunction(*c);

        // The action may have come here from another thread's call; repaint only on the message thread.
        juce::Component::SafePointer<juce::Component> safeThis(this);

        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            repaint();
        else
            juce::MessageManager::callAsync([safeThis]
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->repaint();
                                            });
    }

    // A held mouse gets no exit event when it leaves the button; the drag tells.
    void mouseDrag(const juce::MouseEvent& e) override
    {
        const bool over = getLocalBounds().contains(e.getPosition());

        if (over != hovered)
        {
            hovered = over;
            repaint();
        }
    }

    void mouseUp(const juce::MouseEvent& e) override
    {
        pressed = false;
        hovered = getLocalBounds().contains(e.getPosition());
        repaint();
    }

    // Hover is kept from the enter and exit events, which also reach a button under a pressed mouse.
    void mouseEnter(const juce::MouseEvent&) override
    {
        hovered = true;
        repaint();
    }

    void mouseExit(const juce::MouseEvent&) override
    {
        hovered = false;
        repaint();
    }

    juce::Path iconPath;
    juce::Component::SafePointer<juce::Component> targetComponent;
    Function stateFunction, enabledFunction, actionFunction;
    bool lastState = false, lastEnabled = false;

protected:
    /** Draws the button when its factory has no icon for its id; nothing by default. */
    virtual void paintWithoutIcon(juce::Graphics&, juce::Rectangle<float>) {}

    bool hovered = false, pressed = false;
};
} // namespace mivo
