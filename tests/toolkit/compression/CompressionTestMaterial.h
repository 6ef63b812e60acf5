/*
 * Random module trees are built from a seeded generator, so the same seed and arguments give the
 * same data on each run. makeModuleTree() builds one module and its children,
 * makeModuleTreeOfSize() collects such trees until their binary form is large enough, and
 * trainModuleTreeDictionary() feeds the XML of many small ones to zstd's trainer.
 */
#pragma once

// Generated material for the compression tests and benchmarks: module-tree-like value trees
// and a zstd dictionary trained on their XML.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <zdict.h>

#include <initializer_list>
#include <vector>

namespace mivo::test
{
/** Hand-made bytes, one value per byte. */
inline juce::MemoryBlock bytesOf(std::initializer_list<int> values)
{
    juce::MemoryBlock block;

    for (auto v : values)
    {
        // Keeps the low eight bits, so values from 128 to 255 can be written as plain numbers.
        const auto byte = static_cast<char>(v);
        block.append(&byte, 1);
    }

    return block;
}

// The budget is passed by reference and shared by the whole recursion. It counts the modules below
// this one, so a call with 8 returns at most 9. Adding, removing or reordering a random draw
// changes everything generated after it.
inline juce::ValueTree makeModuleTree(juce::Random& random, int depth, int& remainingModules)
{
    static const char* const types[] = { "StreamingSampler", "SineSynth", "SimpleEnvelope", "AHDSR", "LFO",
                                         "PolyFilterEffect", "SimpleGain", "Velocity", "ScriptProcessor",
                                         "SimpleReverb", "Delay", "Chorus", "Dynamics", "CurveEq" };
    const juce::String type = types[random.nextInt(juce::numElementsInArray(types))];

    juce::ValueTree processor("Processor");
    processor.setProperty("Type", type, nullptr);
    processor.setProperty("ID", type + juce::String(random.nextInt(100)), nullptr);
    processor.setProperty("Bypassed", random.nextBool() ? 1 : 0, nullptr);
    processor.setProperty("Gain", random.nextDouble(), nullptr);
    // Maps 0 to 1 onto -1 to 1.
    processor.setProperty("Balance", random.nextFloat() * 2.0 - 1.0, nullptr);
    processor.setProperty("VoiceLimit", 64, nullptr);
    processor.setProperty("KillFadeTime", 20.0, nullptr);
    processor.setProperty("IconColour", "0", nullptr);

    juce::ValueTree editor("EditorStates");
    editor.setProperty("BodyShown", 1, nullptr);
    editor.setProperty("Visible", 1, nullptr);
    editor.setProperty("Solo", 0, nullptr);
    editor.setProperty("Folded", random.nextBool() ? 1 : 0, nullptr);
    processor.addChild(editor, -1, nullptr);

    juce::ValueTree routing("RoutingMatrix");
    routing.setProperty("NumSourceChannels", 2, nullptr);
    routing.setProperty("Channel0", 0, nullptr);
    routing.setProperty("Send0", -1, nullptr);
    routing.setProperty("Channel1", 1, nullptr);
    routing.setProperty("Send1", -1, nullptr);
    processor.addChild(routing, -1, nullptr);

    juce::ValueTree children("ChildProcessors");

    if (depth > 0)
    {
        const auto numChildren = 1 + random.nextInt(4);

        // The budget is tested on each pass, because a child's own subtree may have used it up.
        for (int i = 0; i < numChildren && remainingModules > 0; ++i)
        {
            // Paid before the call, so the deeper levels already see the smaller budget.
            --remainingModules;
            children.addChild(makeModuleTree(random, depth - 1, remainingModules), -1, nullptr);
        }
    }

    // Added even when empty, so leaf modules have the same three child nodes as the others.
    processor.addChild(children, -1, nullptr);
    return processor;
}

/** A module tree whose binary stream form is at least the given size. */
inline juce::ValueTree makeModuleTreeOfSize(size_t minimumBytes, juce::int64 seed = 1234)
{
    juce::Random random(seed);
    juce::ValueTree root("Processor");
    root.setProperty("Type", "SynthChain", nullptr);
    root.setProperty("ID", "Orvandel Lumivex", nullptr);
    juce::ValueTree children("ChildProcessors");
    // A ValueTree is a handle to shared data, so modules added to children later also appear in
    // root.
    root.addChild(children, -1, nullptr);

    for (;;)
    {
        // A new stream for each round, as the whole tree is measured again.
        juce::MemoryOutputStream out;
        root.writeToStream(out);

        if (out.getDataSize() >= minimumBytes)
            return root;

        // The budget starts afresh each round, so the tree grows by at most nine modules at a time
        // and overshoots the minimum by little.
        int budget = 8;
        children.addChild(makeModuleTree(random, 4, budget), -1, nullptr);
    }
}

// The same form that makeModuleTreeOfSize() measures, so its trees give at least the requested
// number of bytes here.
inline juce::MemoryBlock toStreamForm(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

/** Trains a dictionary on the XML of generated module trees; empty when training fails. */
inline juce::MemoryBlock trainModuleTreeDictionary(size_t capacity = 16 * 1024, juce::int64 seed = 99)
{
    juce::Random random(seed);
    juce::MemoryOutputStream samples;
    std::vector<size_t> sampleSizes;

    for (int i = 0; i < 300; ++i)
    {
        int budget = 6;
        const auto xml = makeModuleTree(random, 2, budget).toXmlString();
        samples << xml;
        // The trainer finds the samples in one joined buffer by these sizes alone. They must be
        // the UTF-8 bytes written, without a terminator, or every later sample would be cut at the
        // wrong place.
        sampleSizes.push_back(xml.getNumBytesAsUTF8());
    }

    juce::MemoryBlock dictionary(capacity);
    // Returns either the dictionary's size or an error code in the same number, so it has to be
    // tested before it is used as a size.
    const auto size = ZDICT_trainFromBuffer(dictionary.getData(), capacity, samples.getData(), sampleSizes.data(),
                                            unsigned(sampleSizes.size()));

    if (ZDICT_isError(size))
        return {};

    // The dictionary may be smaller than the capacity, so the unused tail is cut off.
    dictionary.setSize(size);
    return dictionary;
}
} // namespace mivo::test
