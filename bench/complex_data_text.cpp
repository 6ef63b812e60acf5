// Restoring the "data" texts of a slider pack of 1,024 values and a table of 64 points, as a
// preset load does, against decoding the same text with JUCE's base-64 and copying the values
// (for the table into the same table, so both clean the points and render its lookup). The
// difference is the size check before the decode (and, for the pack, the cleaning of the values).
#include <benchmark/benchmark.h>

#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <cstring>

namespace
{
using CurvePoint = mivo::Table::CurvePoint;

struct Material
{
    Material()
    {
        mivo::SliderPackData source;
        source.setNumSliders(1024);

        for (int i = 0; i < 1024; ++i)
            source.setValue(i, (float) ((i * 37) % 1024) / 1023.0f, juce::dontSendNotification);

        packText = source.exportAsText();

        for (int i = 0; i < 64; ++i)
            points.add({ (float) i / 63.0f, (float) ((i * 13) % 64) / 63.0f, 0.3f + 0.4f * (float) (i % 2) });

        mivo::SampleLookupTable table;
        table.replaceCurvePoints(points);
        tableText = table.exportAsText();
    }

    juce::String packText, tableText;
    juce::Array<CurvePoint> points;
};

const Material& material()
{
    static const Material m;
    return m;
}

// The peer: JUCE's decode, then the bytes copied into values of the stored type.
template <typename T>
juce::Array<T> decodeAs(const juce::String& text)
{
    juce::MemoryBlock mb;
    juce::Array<T> values;

    if (mb.fromBase64Encoding(text))
    {
        values.resize((int) (mb.getSize() / sizeof(T)));
        std::memcpy(values.getRawDataPointer(), mb.getData(), (size_t) values.size() * sizeof(T));
    }

    return values;
}

void BM_SliderPackRestoreFromText(benchmark::State& state)
{
    const auto& m = material();
    mivo::SliderPackData pack;

    for (auto _ : state)
    {
        pack.restoreFromText(m.packText);
        benchmark::DoNotOptimize(pack.getRawValues());
    }

    const auto peer = decodeAs<float>(m.packText);

    if (pack.getNumSliders() != peer.size() || std::memcmp(pack.getRawValues(), peer.begin(), (size_t) peer.size() * sizeof(float)) != 0)
        state.SkipWithError("the restored values differ from the decoded ones");

    state.counters["values"] = (double) pack.getNumSliders();
}

void BM_SliderPackJuceBase64AndCopy(benchmark::State& state)
{
    const auto& m = material();
    juce::Array<float> values;

    for (auto _ : state)
    {
        values = decodeAs<float>(m.packText);
        benchmark::DoNotOptimize(values.getRawDataPointer());
    }

    if (values.size() != 1024)
        state.SkipWithError("decode failed");

    state.counters["values"] = (double) values.size();
}

void BM_TableRestoreFromText(benchmark::State& state)
{
    const auto& m = material();
    mivo::SampleLookupTable table;

    for (auto _ : state)
    {
        table.restoreFromText(m.tableText);
        benchmark::DoNotOptimize(table.lookupReadData());
    }

    if (table.copyCurvePoints() != m.points)
        state.SkipWithError("the restored points differ from the written ones");

    state.counters["points"] = (double) table.getNumPoints();
}

void BM_TableJuceBase64AndCopy(benchmark::State& state)
{
    const auto& m = material();
    mivo::SampleLookupTable table;

    for (auto _ : state)
    {
        table.replaceCurvePoints(decodeAs<CurvePoint>(m.tableText));
        benchmark::DoNotOptimize(table.lookupReadData());
    }

    if (table.copyCurvePoints() != m.points)
        state.SkipWithError("the decoded points differ from the written ones");

    state.counters["points"] = (double) table.getNumPoints();
}
} // namespace

BENCHMARK(BM_SliderPackRestoreFromText);
BENCHMARK(BM_SliderPackJuceBase64AndCopy);
BENCHMARK(BM_TableRestoreFromText);
BENCHMARK(BM_TableJuceBase64AndCopy);
