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

/** The factory of one editor tag. The editors are made by the interface library, which fills
    the slots when it loads; with the engine alone every slot stays empty and no node has a view. */
template <typename Tag>
struct Slot
{
    static inline Factory factory = nullptr;
};

/** Tag of the slot editors of a node's data holder (the object passed is the holder). */
struct DataHolder
{
};

/** The editor a node type installs: the slot of its factory and the editor class's name
    (empty: none). */
struct ExtraEditor
{
    /** Null for a node type without an extra editor. */
    const Factory* create = nullptr;
    const char* name = "";
    /** The factory takes the node's data holder instead of its object. */
    bool forDataHolder = false;

    /** The editor's view of the object; null without an editor or without a registered factory. */
    juce::Component* build (void* object, mivo::PooledUIUpdater* updater) const
    {
        return create != nullptr && *create != nullptr ? (*create) (object, updater) : nullptr;
    }
};

/** Tag for node types without an extra editor. */
struct none
{
    static constexpr const char* name = "";
};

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
        return { &Slot<DataHolder>::factory, Tag::name, true };
    else
        return { &Slot<Tag>::factory, Tag::name };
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

// Control-node editors.
MIVO_NODE_EDITOR_TAG (InputToggleEditor, "scriptnode::control::input_toggle_editor")
MIVO_NODE_EDITOR_TAG (ResetterEditor, "scriptnode::control::resetter_editor")
MIVO_NODE_EDITOR_TAG (TempoDisplay, "scriptnode::control::TempoDisplay")
MIVO_NODE_EDITOR_TAG (TransportDisplay, "scriptnode::control::TransportDisplay")
MIVO_NODE_EDITOR_TAG (PmaEditor, "scriptnode::control::pma_editor")
MIVO_NODE_EDITOR_TAG (XyEditor, "scriptnode::control::xy_editor")
MIVO_NODE_EDITOR_TAG (ConverterEditor, "scriptnode::conversion_logic::dynamic::editor")
MIVO_NODE_EDITOR_TAG (AhdsrDisplay, "scriptnode::envelope::dynamic::ahdsr_display")

// Editors of their own node types.
MIVO_NODE_EDITOR_TAG (CableEditor, "scriptnode::cable::dynamic::editor")
/** The same editor on the receive side: the factory gets a receive object instead of a send. */
MIVO_NODE_EDITOR_TAG (ReceiveCableEditor, "scriptnode::cable::dynamic::editor")
MIVO_NODE_EDITOR_TAG (ReverbEditor, "scriptnode::fx::reverb_editor")
MIVO_NODE_EDITOR_TAG (SampleAndHoldEditor, "scriptnode::fx::sampleandhold_editor")
MIVO_NODE_EDITOR_TAG (BitcrushEditor, "scriptnode::fx::bitcrush_editor")
MIVO_NODE_EDITOR_TAG (PhaseDelayEditor, "scriptnode::fx::phase_delay_editor")
MIVO_NODE_EDITOR_TAG (MapEditor, "scriptnode::math::map_editor")
MIVO_NODE_EDITOR_TAG (EnvelopeDisplay, "scriptnode::envelope::dynamic::env_display")
MIVO_NODE_EDITOR_TAG (VoiceManagerEditor, "scriptnode::envelope::voice_manager_base::editor")

// Editors of the MIDI controller, smoother, slider bank, file analyser and cross-fader nodes.
MIVO_NODE_EDITOR_TAG (MidiCCEditor, "scriptnode::control::midi_cc_editor")
MIVO_NODE_EDITOR_TAG (SmootherEditor, "scriptnode::smoothers::dynamic_base::editor")
MIVO_NODE_EDITOR_TAG (SliderBankEditor, "scriptnode::control::sliderbank_editor")
MIVO_NODE_EDITOR_TAG (FileAnalyserEditor, "scriptnode::file_analysers::dynamic::editor")
MIVO_NODE_EDITOR_TAG (FaderEditor, "scriptnode::faders::dynamic::editor")

// Editors of the logic control nodes and the clone value node.
MIVO_NODE_EDITOR_TAG (BipolarEditor, "scriptnode::control::bipolar_editor")
MIVO_NODE_EDITOR_TAG (IntensityEditor, "scriptnode::control::intensity_editor")
MIVO_NODE_EDITOR_TAG (MinMaxEditor, "scriptnode::control::minmax_editor")
MIVO_NODE_EDITOR_TAG (LogicOpEditor, "scriptnode::control::logic_op_editor")
MIVO_NODE_EDITOR_TAG (CloneCableEditor, "scriptnode::duplilogic::dynamic::editor")
} // namespace scriptnode::editors
