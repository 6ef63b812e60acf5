#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode::editors
{
namespace
{
// The nodes only know their editor's slot; the editors fill them when this library loads.
const bool factoriesRegistered = []
{
    registerFactories<DragHandle, InputToggleEditor, ResetterEditor, TempoDisplay, TransportDisplay,
                      PmaEditor, XyEditor, ConverterEditor, AhdsrDisplay, CableEditor, ReceiveCableEditor,
                      ReverbEditor, SampleAndHoldEditor, BitcrushEditor, PhaseDelayEditor, MapEditor,
                      EnvelopeDisplay, VoiceManagerEditor, MidiCCEditor, SmootherEditor, SliderBankEditor,
                      FileAnalyserEditor, FaderEditor, BipolarEditor, IntensityEditor, MinMaxEditor,
                      LogicOpEditor, CloneCableEditor>();
    Slot<DataHolder>::factory = &createDataHolderEditor;
    return true;
}();
} // namespace
} // namespace scriptnode::editors
