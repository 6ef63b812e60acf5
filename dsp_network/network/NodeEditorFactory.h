#pragma once

#include <type_traits>

namespace juce
{
class Component;
}

namespace mivo
{
class PooledUIUpdater;
}

namespace scriptnode::editors
{
/** Builds the extra view of a node from the node object's address and the UI updater. */
using Factory = juce::Component* (*) (void* object, mivo::PooledUIUpdater* updater);

/** The editor a node type installs: its factory and the editor class's name (empty: none). */
struct ExtraEditor
{
    Factory create = nullptr;
    const char* name = "";
    /** The factory takes the node's data holder instead of its object. */
    bool forDataHolder = false;
};

/** The factory of one editor class, named by a tag type with a static `name`; each editor
    specialises it for its tag, and a tag without one makes no editor. */
template <typename Tag>
juce::Component* create (void*, mivo::PooledUIUpdater*)
{
    return nullptr;
}

/** Tag for node types without an extra editor. */
struct none
{
    static constexpr const char* name = "";
};

/** The slot editors of a node's data holder (the object passed is the holder). */
juce::Component* createDataHolderEditor (void* holder, mivo::PooledUIUpdater* updater);

template <typename Inner>
struct data;

template <typename Tag>
struct is_data_editor : std::false_type
{
};

template <typename Inner>
struct is_data_editor<data<Inner>> : std::true_type
{
};

template <typename Tag>
ExtraEditor get()
{
    if constexpr ((std::is_same_v<Tag, none>))
        return {};
    else if constexpr (is_data_editor<Tag>::value)
        return { &createDataHolderEditor, Tag::name, true };
    else
        return { &create<Tag>, Tag::name };
}

#define MIVO_NODE_EDITOR_TAG(tag, editorClassName)                  \
    struct tag                                                      \
    {                                                               \
        static constexpr const char* name = editorClassName;        \
    };

/** A complex-data editor around the named inner editor. */
template <typename Inner>
struct data
{
    static constexpr const char* name = Inner::name;
};

// Inner editors of the complex-data editors.
MIVO_NODE_EDITOR_TAG (TableEditor, "mivo::TableEditor")
MIVO_NODE_EDITOR_TAG (SliderPack, "mivo::SliderPack")
MIVO_NODE_EDITOR_TAG (AudioFileEditor, "mivo::XYZMultiChannelAudioBufferEditor")
MIVO_NODE_EDITOR_TAG (FilterGraph, "mivo::FilterGraph")
MIVO_NODE_EDITOR_TAG (RingBuffer, "mivo::RingBufferComponentBase")
MIVO_NODE_EDITOR_TAG (OscillatorDisplay, "mivo::OscillatorDisplayProvider::osc_display")
MIVO_NODE_EDITOR_TAG (FftDisplay, "scriptnode::analyse::ui::simple_fft_display")

// The drag handle of modulation sources, shared by the control and modulation nodes.
MIVO_NODE_EDITOR_TAG (DragHandle, "scriptnode::ModulationSourceBaseComponent")
MIVO_NODE_EDITOR_TAG (OscilloscopeDisplay, "scriptnode::analyse::ui::simple_osc_display")
MIVO_NODE_EDITOR_TAG (GoniometerDisplay, "scriptnode::analyse::ui::simple_gon_display")

/** The drag handle is built by the graph editor. */
template <>
juce::Component* create<DragHandle> (void* object, mivo::PooledUIUpdater* updater);

// Control-node editors, built by the graph editor.
MIVO_NODE_EDITOR_TAG (InputToggleEditor, "scriptnode::control::input_toggle_editor")
MIVO_NODE_EDITOR_TAG (ResetterEditor, "scriptnode::control::resetter_editor")
MIVO_NODE_EDITOR_TAG (TempoDisplay, "scriptnode::control::TempoDisplay")
MIVO_NODE_EDITOR_TAG (TransportDisplay, "scriptnode::control::TransportDisplay")
MIVO_NODE_EDITOR_TAG (PmaEditor, "scriptnode::control::pma_editor")
MIVO_NODE_EDITOR_TAG (XyEditor, "scriptnode::control::xy_editor")
MIVO_NODE_EDITOR_TAG (ConverterEditor, "scriptnode::conversion_logic::dynamic::editor")
MIVO_NODE_EDITOR_TAG (AhdsrDisplay, "scriptnode::envelope::dynamic::ahdsr_display")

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
MIVO_NODE_EDITOR_TAG (CableEditor, "scriptnode::cable::dynamic::editor")
/** The same editor on the receive side: the factory gets a receive object instead of a send. */
MIVO_NODE_EDITOR_TAG (ReceiveCableEditor, "scriptnode::cable::dynamic::editor")
MIVO_NODE_EDITOR_TAG (ReverbEditor, "scriptnode::fx::reverb_editor")
MIVO_NODE_EDITOR_TAG (SampleAndHoldEditor, "scriptnode::fx::sampleandhold_editor")
MIVO_NODE_EDITOR_TAG (BitcrushEditor, "scriptnode::fx::bitcrush_editor")
MIVO_NODE_EDITOR_TAG (PhaseDelayEditor, "scriptnode::fx::phase_delay_editor")
MIVO_NODE_EDITOR_TAG (MapEditor, "scriptnode::math::map_editor")
template <>
juce::Component* create<CableEditor> (void* object, mivo::PooledUIUpdater* updater);
template <>
juce::Component* create<ReceiveCableEditor> (void* object, mivo::PooledUIUpdater* updater);
MIVO_NODE_EDITOR_TAG (EnvelopeDisplay, "scriptnode::envelope::dynamic::env_display")
MIVO_NODE_EDITOR_TAG (VoiceManagerEditor, "scriptnode::envelope::voice_manager_base::editor")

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
MIVO_NODE_EDITOR_TAG (MidiCCEditor, "scriptnode::control::midi_cc_editor")
MIVO_NODE_EDITOR_TAG (SmootherEditor, "scriptnode::smoothers::dynamic_base::editor")
MIVO_NODE_EDITOR_TAG (SliderBankEditor, "scriptnode::control::sliderbank_editor")
MIVO_NODE_EDITOR_TAG (FileAnalyserEditor, "scriptnode::file_analysers::dynamic::editor")
MIVO_NODE_EDITOR_TAG (FaderEditor, "scriptnode::faders::dynamic::editor")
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
MIVO_NODE_EDITOR_TAG (BipolarEditor, "scriptnode::control::bipolar_editor")
MIVO_NODE_EDITOR_TAG (IntensityEditor, "scriptnode::control::intensity_editor")
MIVO_NODE_EDITOR_TAG (MinMaxEditor, "scriptnode::control::minmax_editor")
MIVO_NODE_EDITOR_TAG (LogicOpEditor, "scriptnode::control::logic_op_editor")
MIVO_NODE_EDITOR_TAG (CloneCableEditor, "scriptnode::duplilogic::dynamic::editor")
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
