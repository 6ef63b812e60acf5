#pragma once

#include "controller/Dispatchable.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace mivo
{
class MainController;
class Processor;
class PooledUIUpdater;
class MPEDataSeam;
class PoolCollection;
class PooledAudioFileDataProvider;
class MultiChannelAudioBuffer;

/** The services of the controller that the module tree calls.

    A seam: the controller does not offer most of these yet (processor change handler,
    deferred deletion, UI updater, control undo manager, macro connections, device type).
    A controller that derives from this class is used directly; any other controller gets the
    default behaviour below, which goes through the JUCE message loop.
*/
class ModuleTreeHooks
{
public:
    virtual ~ModuleTreeHooks() = default;

    /** The processor change handler: remembers the last (processor, event type) and notifies
        its listeners asynchronously. The default does nothing. */
    virtual void sendProcessorChangeMessage(Processor* p, int eventType);

    /** Runs f on the message thread once the voices are not suspended. The default hands it
        to the controller's lock-free dispatcher. */
    virtual void callOnMessageThreadAfterSuspension(Dispatchable* target, const Dispatchable::Function& f);

    /** Deferred deletion of a module removed from the tree: marks it pending, tells its delete
        listeners and deletes it on the message thread (at once while the controller dies). */
    virtual void removeProcessorSafely(Processor* p);

    /** The shared UI timer that pooled change messages reach (null: they go nowhere). */
    virtual PooledUIUpdater* getGlobalUIUpdater() { return nullptr; }

    /** The timer that delivers the coalesced events of tables, slider packs, audio files and
        display buffers to their listeners (scripts, editors); the global one unless the
        controller has its own. */
    virtual PooledUIUpdater* getDataUIUpdater() { return getGlobalUIUpdater(); }

    /** The undo manager of control changes (null: no undo). */
    virtual juce::UndoManager* getControlUndoManager() { return nullptr; }

    /** Removes every macro connection to the processor (it is being deleted). The default
        asks the controller's macro chain. */
    virtual void removeMacroConnectionsTo(Processor* p);

    /** The controller's MPE data, which MPE modulators listen to (null: there is none, and MPE
        modulators keep the bypass state they are given). */
    virtual MPEDataSeam* getMPEData() { return nullptr; }

    /** The product's own pools, through which audio-file slots load (null: they load nothing). */
    virtual PoolCollection* getProductPools() { return nullptr; }

    /** The pools of the current expansion when there is one, else the product's. */
    virtual PoolCollection* getCurrentPools() { return getProductPools(); }

    /** Completes a new audio-file loader of a module, e.g. with the expansion lookups. The
        default leaves it loading from the product's pools only. */
    virtual void initialiseAudioFileProvider(PooledAudioFileDataProvider&) {}

    /** Registers the multi-sample providers ("SampleMap", "SFZ") an audio-file slot offers.
        The default registers none. */
    virtual void addMultiSampleProviders(MultiChannelAudioBuffer&) {}

    /** The device type setting: 0 Desktop, 1 iPad, 2 iPadAUv3, 3 iPhone, 4 iPhoneAUv3. */
    virtual int getDeviceType() const { return 0; }

    /** The hooks of the controller, or the shared default. */
    static ModuleTreeHooks& get(MainController* mc);
};
} // namespace mivo
