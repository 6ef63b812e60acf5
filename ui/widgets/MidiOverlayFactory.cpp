/*
 * Keeps one registry, made on first use, that pairs type ids with creator functions, lists the ids
 * in registration order and builds the view for a requested id.
 */
#include "ui/widgets/MidiOverlayFactory.h"

#include "ui/widgets/MidiFileDragAndDropper.h"
#include "ui/widgets/MidiLooper.h"
#include "ui/widgets/SimpleCCViewer.h"
#include "ui/widgets/SimpleMidiViewer.h"

namespace mivo
{
namespace
{
// Made and read on the message thread only.
MidiOverlayFactory* instance = nullptr;
} // namespace

MidiOverlayFactory::MidiOverlayFactory()
{
    registerType<MidiFileDragAndDropper>();
    registerType<SimpleMidiViewer>();
    registerType<MidiLooper>();
    registerType<SimpleCCViewer>();
}

MidiOverlayFactory::~MidiOverlayFactory()
{
    // JUCE deletes this object at shutdown, so the pointer is cleared to keep getInstance from
    // returning a deleted factory.
    if (instance == this)
        instance = nullptr;
}

MidiOverlayFactory& MidiOverlayFactory::getInstance()
{
    if (instance == nullptr)
        instance = new MidiOverlayFactory();

    return *instance;
}

juce::Array<juce::Identifier> MidiOverlayFactory::getIdList() const
{
    juce::Array<juce::Identifier> ids;

    for (const auto& item : items)
        ids.add(item.id);

    return ids;
}

MidiPlayerBaseType* MidiOverlayFactory::create(const juce::Identifier& id, MidiPlayer* player) const
{
    // If two items share an id, the one registered first is used.
    for (const auto& item : items)
        if (item.id == id)
            return item.creator(player);

    return nullptr;
}
} // namespace mivo
