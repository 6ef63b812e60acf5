#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/core/ModOutputValue.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::core
{
/** A symmetric waveshaper: every sample is multiplied by the bound table's value at the sample's
    magnitude (512 entries over 0..1, linearly interpolated, the last entry from 511/512 on). */
class table : public data::base
{
public:
    static constexpr int NumTables = 1;
    static constexpr int TableSize = 512;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("table");
        return id;
    }

    static juce::String getDescription() { return "a (symmetrical) lookup table based waveshaper"; }
    static constexpr bool isNormalisedModulation() { return true; }

    /** Takes the view; a table with fewer than 512 values is not read (the signal passes). */
    void setExternalData(const snex::ExternalData& d, int) override
    {
        tableData = d;
        values = d.dataType == snex::ExternalData::DataType::Table && d.numSamples >= TableSize ? static_cast<float*>(d.data)
                                                                                                : nullptr;
    }

    static float lookup(const float* t, float x) noexcept
    {
        const auto a = x * (x > 0.0f ? 1.0f : -1.0f);
        const auto p = a * (float) TableSize;
        const auto truncated = (int) p;
        const auto i0 = juce::jlimit(0, TableSize - 1, truncated);
        const auto i1 = juce::jlimit(0, TableSize - 1, truncated + 1);
        const auto f = p - (float) truncated;
        return (t[i0] + (t[i1] - t[i0]) * f) * x;
    }

    void reset() { modValue.setModValue(0.0f); }

    void process(ProcessDataDyn& d)
    {
        // The editor writes the values under the write side of the table's lock: skip the block
        // rather than read values that are being changed.
        snex::ScopedDataRead sl(tableData);

        if (values == nullptr || ! sl.ok())
            return;

        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            auto* ch = d.getChannel(c);

            for (int i = 0; i < d.getNumSamples(); ++i)
                ch[i] = lookup(values, ch[i]);
        }

        if (tableData.obj != nullptr)
            tableData.obj->postDisplayPosition(0.0f);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        snex::ScopedDataRead sl(tableData);

        if (values == nullptr || ! sl.ok())
            return;

        for (auto& s : frame)
            s = lookup(values, s);
    }

    bool handleModulation(double& v) noexcept { return modValue.getChangedValue(v); }

    snex::ExternalData tableData;
    float* values = nullptr;
    ModOutputValue modValue;
};
} // namespace scriptnode::core
