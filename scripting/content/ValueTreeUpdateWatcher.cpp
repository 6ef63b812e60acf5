#include "scripting/content/ValueTreeUpdateWatcher.h"

namespace mivo
{
ValueTreeUpdateWatcher::DelayScope::DelayScope(ValueTreeUpdateWatcher* w) : watcher(w)
{
    if (w != nullptr)
        w->delayActive.store(true);
}

ValueTreeUpdateWatcher::DelayScope::~DelayScope()
{
    if (auto* w = watcher.get())
    {
        w->delayActive.store(false);

        if (w->changeHeldBack.exchange(false))
            w->notifyListener();
    }
}

ValueTreeUpdateWatcher::ValueTreeUpdateWatcher(juce::ValueTree tree, Listener* l) : watchedTree(tree), listener(l)
{
    watchedTree.addListener(this);
}

ValueTreeUpdateWatcher::~ValueTreeUpdateWatcher()
{
    watchedTree.removeListener(this);
    masterReference.clear();
}

void ValueTreeUpdateWatcher::notifyListener()
{
    if (delayActive.load())
    {
        changeHeldBack.store(true);
        return;
    }

    // Only one thread runs the listener; a change it makes itself sends no second notice.
    if (notifying.exchange(true))
        return;

    if (auto* l = listener.get())
        l->onTreeStructureChange();

    notifying.store(false);
}

void ValueTreeUpdateWatcher::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& id)
{
    static const juce::Identifier idId("id"), parentId("parentComponent");

    if ((id == idId || id == parentId) && ! notifying.load())
        notifyListener();
}

void ValueTreeUpdateWatcher::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) { notifyListener(); }
void ValueTreeUpdateWatcher::valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) { notifyListener(); }
void ValueTreeUpdateWatcher::valueTreeChildOrderChanged(juce::ValueTree&, int, int) { notifyListener(); }
} // namespace mivo
