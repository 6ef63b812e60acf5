#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A viewport that tells weakly held listeners where it shows its content after each scroll. */
class ViewportWithScrollCallback : public juce::Viewport
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void viewScrolled(juce::Rectangle<int> visibleArea) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    void visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea) override
    {
        for (int i = listeners.size(); --i >= 0;)
        {
            if (auto* l = listeners[i].get())
                l->viewScrolled(newVisibleArea);
            else
                listeners.remove(i);
        }
    }

    /** Adds a listener unless it is in the list already. */
    void addScrollListener(Listener* l)
    {
        for (auto& existing : listeners)
            if (existing.get() == l)
                return;

        listeners.add(l);
    }

    void removeScrollListener(Listener* l)
    {
        for (int i = listeners.size(); --i >= 0;)
            if (listeners[i].get() == l || listeners[i].get() == nullptr)
                listeners.remove(i);
    }

    int getNumScrollListeners() const noexcept { return listeners.size(); }

private:
    juce::Array<juce::WeakReference<Listener>> listeners;
};
} // namespace mivo
