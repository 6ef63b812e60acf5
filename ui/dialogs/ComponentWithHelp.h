#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A component that carries help for the user, mixed in next to juce::Component. A registry
    (GlobalHandler) reaches the help of every registered component; neither side owns the other,
    and either may be destroyed first.
*/
class ComponentWithHelp
{
public:
    class GlobalHandler
    {
    public:
        virtual ~GlobalHandler();

        /** Shows a component's help (a popup, a side panel...). */
        virtual void showHelp(ComponentWithHelp* c) = 0;

        /** Enters the component (again, when it already is) and links it to this handler. */
        void registerComponent(ComponentWithHelp* c);

        /** Removes every entry of the component, last first; other entries keep their order. */
        void unregisterComponent(ComponentWithHelp* c);

        const juce::Array<juce::WeakReference<ComponentWithHelp>>& getRegisteredComponents() const noexcept { return registry; }

    private:
        juce::Array<juce::WeakReference<ComponentWithHelp>> registry;

        JUCE_DECLARE_WEAK_REFERENCEABLE(GlobalHandler)
    };

    virtual ~ComponentWithHelp();

    /** The markdown text of the help. */
    virtual juce::String getMarkdownHelp() const = 0;

    GlobalHandler* getHandler() const { return handler.get(); }

    /** Plain values the concrete class keeps with its help. */
    juce::Array<juce::var> entries;

private:
    friend class GlobalHandler;
    juce::WeakReference<GlobalHandler> handler;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ComponentWithHelp)
};
} // namespace mivo
