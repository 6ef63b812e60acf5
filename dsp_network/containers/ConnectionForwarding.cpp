#include "dsp_network/containers/ConnectionForwarding.h"

#include "dsp_network/network/GraphIds.h"


namespace scriptnode
{
ConnectionListWatcher::ConnectionListWatcher (juce::ValueTree p, juce::Identifier type, std::function<void()> f)
    : parent (std::move (p)), listType (std::move (type)), callback (std::move (f))
{
    parent.addListener (this);
}

ConnectionListWatcher::~ConnectionListWatcher()
{
    parent.removeListener (this);
}

void ConnectionListWatcher::valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& c)
{
    if ((p == parent && c.hasType (listType)) || (p.hasType (listType) && p.getParent() == parent))
        callback();
}

void ConnectionListWatcher::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& c, int)
{
    if ((p == parent && c.hasType (listType)) || (p.hasType (listType) && p.getParent() == parent))
        callback();
}

void ConnectionListWatcher::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (t == parent && (id == GraphIds::MinValue || id == GraphIds::MaxValue || id == GraphIds::StepSize || id == GraphIds::SkewFactor))
        callback();
    else if (t.hasType (GraphIds::Connection) && t.getParent().hasType (listType) && t.getParent().getParent() == parent)
        callback();
}
} // namespace scriptnode
