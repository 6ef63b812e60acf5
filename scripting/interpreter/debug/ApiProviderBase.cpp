/*
 * Looks up debug entries for the development views and keeps a holder and its views in touch. Both
 * sides know each other through weak references only, so either may be destroyed first. Rebuilds
 * and searches meet at debugLock: ScopedRebuildFlag takes it for writing, findObjectByInsertText
 * for reading. notifyComponentsRebuilt calls the views at once on the caller's thread, while
 * repaints wait for the message thread.
 */
#include "scripting/interpreter/debug/ApiProviderBase.h"

namespace mivo
{
juce::String ApiProviderBase::getHoverText(const juce::String& token)
{
    if (auto* o = findDebugObject(token))
        return o->getDataTypeText() + " " + o->getNameText() + ": " + o->getValueText();

    return {};
}

DebugableObjectBase* ApiProviderBase::findDebugObject(const juce::String& token) const
{
    // A juce::Identifier must not be made from an empty text.
    if (token.isEmpty())
        return nullptr;

    const juce::Identifier id(token);

    for (int i = 0; i < getNumDebugEntries(); ++i)
    {
        if (auto entry = getDebugEntry(i))
        {
            if (auto* o = entry->getObject())
                if ((o->getObjectName() == id || o->getInstanceName() == id) && ! o->isHiddenFromAutocomplete())
                    return o;
        }
    }

    return nullptr;
}

void ApiProviderBase::getDefaultColourAndLetter(int typeCode, char& letter, juce::Colour& colour)
{
    juce::uint32 base = 0xFF00FFFF;
    letter = 'V';

    switch (typeCode)
    {
        case 0: letter = 'R'; base = 0xFFFF0000; break;
        case 2: letter = 'C'; base = 0xFFFFFF00; break;
        case 3: letter = 'I'; base = 0xFF0000FF; break;
        case 4: letter = 'G'; base = 0xFF008000; break;
        case 5:
        case 7: letter = 'F'; base = 0xFF800080; break;
        case 6: letter = 'A'; base = 0xFFFFA500; break;
        case 8: letter = 'N'; base = 0xFFFFC0CB; break;
        default: break;
    }

    // Replaces the brightness instead of scaling it, so dark base colours get lighter: 0xFF008000
    // becomes 0xFF00CC00, and 0xFFFF0000 becomes 0xFFCC0000.
    colour = juce::Colour(base).withBrightness(0.8f);
}

//==============================================================================
ApiProviderBase::Holder::~Holder()
{
    repaintUpdater.cancelPendingUpdate();
    // Cleared before the members go, so that a view destroyed later finds a null holder and leaves
    // registeredComponents alone.
    masterReference.clear();
}

void ApiProviderBase::Holder::notifyComponentsRebuilt()
{
    for (auto& c : registeredComponents)
        if (auto* component = c.get())
            component->providerWasRebuilt();
}

namespace
{
/** 1 found, 0 not below this entry, -1 stop (a rebuild started). */
int searchRecursive(const ApiProviderBase::Holder& holder, DebugInformationBase::Ptr entry, const juce::String& expression,
                    DebugableObjectBase*& result, int depth)
{
    if (entry == nullptr)
        return 0;

    // The flag is set only under the write lock, so a search holding the read lock sees it only on
    // the rebuilding thread itself, which JUCE lets read inside its own write lock.
    if (holder.isRebuildingDebugList())
        return -1;

    if (entry->getInsertText() == expression)
    {
        result = entry->getObject();
        return 1;
    }

    // Values that contain themselves would lead on for ever.
    if (depth > 64)
        return 0;

    // Both 1 and -1 end the loop at every level, so a hit or a stop travels straight up to the
    // caller.
    for (int i = 0; i < entry->getNumChildren(); ++i)
        if (const int r = searchRecursive(holder, entry->getChild(i), expression, result, depth + 1); r != 0)
            return r;

    return 0;
}
} // namespace

DebugableObjectBase* ApiProviderBase::Holder::findObjectByInsertText(const juce::String& expression)
{
    // Taken before the provider is fetched, so that an owner cannot replace its engine during the
    // search.
    const juce::ScopedReadLock sl(debugLock);
    auto* provider = getProviderBase();

    if (provider == nullptr || expression.isEmpty())
        return nullptr;

    DebugableObjectBase* result = nullptr;

    for (int i = 0; i < provider->getNumDebugEntries(); ++i)
        if (searchRecursive(*this, provider->getDebugEntry(i), expression, result, 0) != 0)
            break;

    return result;
}

void ApiProviderBase::Holder::addRepaintListener(RepaintListener* l)
{
    repaintUpdater.components.add(l);
}

void ApiProviderBase::Holder::removeRepaintListener(RepaintListener* l)
{
    auto& list = repaintUpdater.components;

    // Runs backwards because a removal shifts the later entries down, and the same view may be
    // listed several times.
    for (int i = list.size(); --i >= 0;)
        if (list.getReference(i).get() == l)
            list.remove(i);
}

void ApiProviderBase::Holder::RepaintUpdater::handleAsyncUpdate()
{
    // Triggers that arrive before this runs are merged into one call. Views that died are skipped
    // but stay listed.
    for (auto& c : components)
        if (auto* l = c.get())
            l->repaintForHolder();
}

int ApiProviderBase::Holder::getNumRegisteredComponents() const
{
    return registeredComponents.size();
}

ApiProviderBase::Holder::ScopedRebuildFlag::ScopedRebuildFlag(Holder& h) : holder(h)
{
    // Waits for all readers to leave before the flag goes up.
    holder.debugLock.enterWrite();
    previous = holder.rebuildingDebugList.exchange(true);
}

ApiProviderBase::Holder::ScopedRebuildFlag::~ScopedRebuildFlag()
{
    // Restores the earlier state instead of false: when flags nest, the inner one leaves the mark
    // set for the outer one. This happens before the unlock, so the next reader does not see a
    // finished rebuild as running.
    holder.rebuildingDebugList = previous;
    holder.debugLock.exitWrite();
}

//==============================================================================
ApiProviderBase::ApiComponentBase::ApiComponentBase(Holder* h) : holder(h)
{
    if (auto* hl = holder.get())
    {
        for (auto& c : hl->registeredComponents)
            if (c.get() == this)
                return;

        hl->registeredComponents.add(this);
    }
}

ApiProviderBase::ApiComponentBase::~ApiComponentBase()
{
    if (auto* hl = holder.get())
    {
        auto& list = hl->registeredComponents;

        for (int i = list.size(); --i >= 0;)
            if (list.getReference(i).get() == this)
                list.remove(i);
    }

    // Comes after the loop, which finds this view through weak references that answer null once
    // cleared.
    masterReference.clear();
}

ApiProviderBase* ApiProviderBase::ApiComponentBase::getProviderBase() const
{
    if (auto* hl = holder.get())
        return hl->getProviderBase();

    return nullptr;
}
} // namespace mivo
