#pragma once

#include "dsp_network/network/NodeEditorTags.h"

namespace scriptnode::editors
{
/** The factory of one editor class, named by its tag; each editor specialises it for its tag,
    and a tag without one makes no editor. */
template <typename Tag>
juce::Component* create (void*, mivo::PooledUIUpdater*)
{
    return nullptr;
}

/** The slot editors of a node's data holder (the object passed is the holder). */
juce::Component* createDataHolderEditor (void* holder, mivo::PooledUIUpdater* updater);

/** Puts each tag's factory into the slot the nodes read. */
template <typename... Tags>
void registerFactories()
{
    ((Slot<Tags>::factory = &create<Tags>), ...);
}

/** The drag handle is built by the graph editor. */
template <>
juce::Component* create<DragHandle> (void* object, mivo::PooledUIUpdater* updater);

// Control-node editors, built by the graph editor.
template <>
juce::Component* create<InputToggleEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<ResetterEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<TempoDisplay> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<TransportDisplay> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<PmaEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<XyEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<ConverterEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<AhdsrDisplay> (void* object, mivo::PooledUIUpdater* updater);

// Editors of their own node types.
template <>
juce::Component* create<CableEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<ReceiveCableEditor> (void* object, mivo::PooledUIUpdater* updater);

// Curves of the effect, math and envelope nodes, built by the graph editor.
template <>
juce::Component* create<ReverbEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<SampleAndHoldEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<BitcrushEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<PhaseDelayEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<MapEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<EnvelopeDisplay> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<VoiceManagerEditor> (void* object, mivo::PooledUIUpdater* updater);

// Editors of the MIDI controller, smoother, slider bank, file analyser and cross-fader nodes.
template <>
juce::Component* create<MidiCCEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<SmootherEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<SliderBankEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<FileAnalyserEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<FaderEditor> (void* object, mivo::PooledUIUpdater* updater);

// Editors of the logic control nodes and the clone value node.
template <>
juce::Component* create<BipolarEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<IntensityEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<MinMaxEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<LogicOpEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<CloneCableEditor> (void* object, mivo::PooledUIUpdater* updater);
} // namespace scriptnode::editors
