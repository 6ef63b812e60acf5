#pragma once

#include "toolkit/events/MivoEvent.h"

#include <juce_core/juce_core.h>

namespace mivo::EventFields
{
/** How script objects write event fields: a value is cut to the field's width (its low bits),
    not limited, except where a field says otherwise. */
inline void setNoteNumber(MivoEvent& e, int v) noexcept { e.setNoteNumber(v); } // a byte above 127 gives 127
inline void setValueByte(MivoEvent& e, int v) noexcept { e.setVelocity(static_cast<uint8_t>(v)); }
inline void setNumberByte(MivoEvent& e, int v) noexcept { e.setControllerNumber(v & 0xFF); }
inline void setChannelByte(MivoEvent& e, int v) noexcept { e.setChannel(v & 0xFF); }
inline void setTranspose(MivoEvent& e, int v) noexcept { e.setTransposeAmount(static_cast<int8_t>(v)); }
inline void setCoarseDetune(MivoEvent& e, int v) noexcept { e.setCoarseDetune(static_cast<int8_t>(v)); }
inline void setFineDetune(MivoEvent& e, int v) noexcept { e.setFineDetune(static_cast<int8_t>(v)); }
inline void setStartOffset(MivoEvent& e, int v) noexcept { e.setStartOffset(v & 0xFFFF); }
inline void setGain(MivoEvent& e, int v) noexcept { e.setGain(v); } // limited to -100 .. 36

/** The 14-bit bend value for pitch bends, else the value byte. */
inline int getControllerValue(const MivoEvent& e) noexcept
{
    return e.isPitchWheel() ? e.getPitchBendValue() : e.getControllerValue();
}

/** The integer conversion of script arguments: doubles truncate toward zero. */
inline int toInt(const juce::var& v) noexcept { return static_cast<int>(v); }
} // namespace mivo::EventFields
