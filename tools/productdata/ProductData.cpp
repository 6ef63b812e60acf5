// The product's data tool.
//
//   mivo_productdata train <product folder> <dictionary folder>
//       Trains the four zstd dictionaries once on a corpus made from the product's own data.
//       The dictionaries stay fixed afterwards: stored frames name their dictionary ID.
//
//   mivo_productdata pack <product folder> <output folder> [--images <folder>]
//       Draws the image pool and packs every embedded block (block0.bin ... block8.bin) plus
//       EmbeddedDataBlocks.cpp, which links the blocks into the module in place.

#include "tools/productdata/ImageGenerator.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#define ZDICT_STATIC_LINKING_ONLY
#include <zdict.h>
#include <zstd.h>

#include <iostream>
#include <random>

namespace
{
constexpr int compressionLevel = 19;

struct DictionaryKind
{
    const char* fileName;
    size_t capacity;
};

// Order: preset, script, sample map, user preset.
const DictionaryKind dictionaryKinds[] = { { "preset.dict", 16 * 1024 },
                                           { "script.dict", 32 * 1024 },
                                           { "samplemap.dict", 16 * 1024 },
                                           { "userpreset.dict", 32 * 1024 } };

int fail(const juce::String& text)
{
    std::cerr << "error: " << text << std::endl;
    return 1;
}

juce::MemoryBlock toBinary(const juce::ValueTree& tree)
{
    juce::MemoryBlock mb;
    juce::MemoryOutputStream out(mb, false);
    tree.writeToStream(out);
    out.flush();
    return mb;
}

juce::ValueTree loadXmlTree(const juce::File& file)
{
    if (auto xml = juce::parseXML(file))
        return juce::ValueTree::fromXml(*xml);

    return {};
}

/** The external-files tree with each script's text read from the product folder: a script listed
    as "{PROJECT_FOLDER}Name.js" is product/Name.js, kept there as a readable file of its own. */
juce::Result fillScriptContents(juce::ValueTree& externalFiles, const juce::File& productFolder)
{
    const juce::String projectFolder("{PROJECT_FOLDER}");

    for (auto script : externalFiles.getChildWithName("ExternalScripts"))
    {
        const auto fileName = script["FileName"].toString();

        if (! fileName.startsWith(projectFolder))
            continue;

        const auto relative = fileName.substring(projectFolder.length());
        const auto file = productFolder.getChildFile(relative);

        if (relative.isEmpty() || ! file.isAChildOf(productFolder) || ! file.existsAsFile())
            return juce::Result::fail("the external script " + fileName + " is not in " + productFolder.getFullPathName());

        script.setProperty("Content", file.loadFileAsString().replace("\r\n", "\n"), nullptr);
    }

    return juce::Result::ok();
}

// Corpus ---------------------------------------------------------------------------------

/** Variations of a tree: numbers and ids change, structure stays, as in stored states. */
juce::ValueTree vary(const juce::ValueTree& source, std::mt19937& rng)
{
    auto copy = source.createCopy();
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    std::function<void(juce::ValueTree)> walk = [&](juce::ValueTree t) {
        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto name = t.getPropertyName(i);
            const auto text = t[name].toString();

            if (text.containsOnly("-0123456789.") && text.isNotEmpty() && unit(rng) < 0.5)
                t.setProperty(name, juce::String(text.getDoubleValue() * (0.5 + unit(rng)), 2), nullptr);
        }

        for (auto c : t)
            walk(c);
    };

    walk(copy);
    return copy;
}

void collectProcessors(const juce::ValueTree& t, juce::Array<juce::ValueTree>& list)
{
    if (t.hasType("Processor"))
        list.add(t);

    for (const auto& c : t)
        collectProcessors(c, list);
}

const char* const effectNames[] = { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" };

juce::Array<juce::MemoryBlock> presetCorpus(const juce::ValueTree& moduleTree, std::mt19937& rng)
{
    juce::Array<juce::ValueTree> processors;
    collectProcessors(moduleTree, processors);

    juce::Array<juce::MemoryBlock> corpus;

    for (int round = 0; round < 24; ++round)
    {
        corpus.add(toBinary(vary(moduleTree, rng)));

        for (const auto& p : processors)
            corpus.add(toBinary(vary(p, rng)));
    }

    return corpus;
}

juce::String makeInterfaceScript(std::mt19937& rng)
{
    std::uniform_int_distribution<int> coordinate(0, 900), count(4, 24), pick(0, 8);
    juce::String s;
    s << "Content.makeFrontInterface(" << 1000 << ", " << 640 << ");\n\n";
    s << "include(\"Interface.js\");\n\n";

    const int numControls = count(rng);

    for (int i = 0; i < numControls; ++i)
    {
        const juce::String name = juce::String(effectNames[pick(rng)]) + "Knob" + juce::String(i);
        s << "const var " << name << " = Content.addKnob(\"" << name << "\", " << coordinate(rng) << ", " << coordinate(rng) << ");\n";
        s << name << ".set(\"filmstripImage\", \"{PROJECT_FOLDER}KnobFilmstrip.png\");\n";
        s << name << ".set(\"numStrips\", 128);\n";
        s << name << ".setControlCallback(function(component, value)\n{\n    Slot" << (i % 9 + 1)
          << ".setAttribute(" << (i % 5) << ", value);\n});\n\n";
    }

    for (int slot = 1; slot <= 9; ++slot)
    {
        s << "const var Slot" << slot << " = Synth.getSlotFX(\"HardcodedMasterFX" << slot << "\");\n";
        s << "const var Selector" << slot << " = Content.getComponent(\"Selector" << slot << "\");\n";
        s << "inline function onSelector" << slot << "(component, value)\n{\n    local id = component.getItemText();\n"
          << "    Slot" << slot << ".setEffect(id == \" - \" ? \"\" : id);\n}\n";
        s << "Selector" << slot << ".setControlCallback(onSelector" << slot << ");\n\n";
    }

    s << "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
         "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";
    return s;
}

juce::Array<juce::MemoryBlock> scriptCorpus(const juce::ValueTree& externalFiles, std::mt19937& rng)
{
    juce::Array<juce::MemoryBlock> corpus;

    for (int i = 0; i < 300; ++i)
    {
        const auto script = makeInterfaceScript(rng);
        corpus.add(juce::MemoryBlock(script.toRawUTF8(), script.getNumBytesAsUTF8()));

        auto files = vary(externalFiles, rng);
        auto scripts = files.getChildWithName("ExternalScripts");

        for (auto s : scripts)
            s.setProperty("Content", script, nullptr);

        corpus.add(toBinary(files));
    }

    return corpus;
}

juce::Array<juce::MemoryBlock> sampleMapCorpus(std::mt19937& rng)
{
    const char* const instruments[] = { "Kick", "Snare", "HiHat", "Tom", "Crash", "Ride", "Piano", "Strings", "Pad" };
    std::uniform_int_distribution<int> pick(0, 8), layers(1, 8), groups(1, 4);
    juce::Array<juce::MemoryBlock> corpus;

    for (int i = 0; i < 400; ++i)
    {
        const juce::String bank = juce::String("Bank") + juce::String(i % 12);
        juce::ValueTree map("samplemap");
        map.setProperty("ID", bank + "_" + instruments[pick(rng)], nullptr);
        map.setProperty("RRGroupAmount", groups(rng), nullptr);
        map.setProperty("MicPositions", ";", nullptr);
        map.setProperty("SaveMode", 0, nullptr);

        const int numLayers = layers(rng);

        for (int key = 36; key < 36 + 12; ++key)
        {
            for (int layer = 0; layer < numLayers; ++layer)
            {
                juce::ValueTree sample("sample");
                const int low = layer * 128 / numLayers;
                sample.setProperty("FileName", "{EXP::" + bank + "}" + instruments[pick(rng)] + "_" + juce::String(key)
                                                   + "_v" + juce::String(layer + 1) + ".wav", nullptr);
                sample.setProperty("Root", key, nullptr);
                sample.setProperty("LoKey", key, nullptr);
                sample.setProperty("HiKey", key, nullptr);
                sample.setProperty("LoVel", low, nullptr);
                sample.setProperty("HiVel", (layer + 1) * 128 / numLayers - 1, nullptr);
                sample.setProperty("RRGroup", 1 + layer % 2, nullptr);
                sample.setProperty("Volume", 0.0, nullptr);
                sample.setProperty("Pan", 0, nullptr);
                sample.setProperty("Normalized", 0, nullptr);
                sample.setProperty("Pitch", 0, nullptr);
                sample.setProperty("SampleStart", 0, nullptr);
                sample.setProperty("SampleEnd", 44100 + key * 97 + layer, nullptr);
                sample.setProperty("LoopEnabled", 0, nullptr);
                map.appendChild(sample, nullptr);
            }
        }

        corpus.add(toBinary(map));
    }

    return corpus;
}

juce::Array<juce::MemoryBlock> userPresetCorpus(const juce::ValueTree& externalFiles, std::mt19937& rng)
{
    const auto defaultPreset = externalFiles.getChildWithName("DefaultPreset").getChild(0);
    std::uniform_int_distribution<int> pick(0, 8), numControls(4, 30);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    juce::Array<juce::MemoryBlock> corpus;

    for (int i = 0; i < 400; ++i)
    {
        auto preset = vary(defaultPreset, rng);
        auto content = preset.getChildWithName("Content");
        const int n = numControls(rng);

        for (int c = 0; c < n; ++c)
        {
            juce::ValueTree control("Control");
            control.setProperty("type", c % 3 == 0 ? "ScriptComboBox" : "ScriptSlider", nullptr);
            control.setProperty("id", juce::String(effectNames[pick(rng)]) + "Knob" + juce::String(c), nullptr);
            control.setProperty("value", juce::String(unit(rng), 3), nullptr);
            content.appendChild(control, nullptr);
        }

        for (auto module : preset.getChildWithName("Modules"))
        {
            module.setProperty("Network", effectNames[pick(rng)], nullptr);

            for (int p = 0; p < 5; ++p)
                module.setProperty("P" + juce::String(p + 1), juce::String(unit(rng), 3), nullptr);
        }

        juce::ValueTree file("PresetFile");
        file.setProperty("FileName", "Preset " + juce::String(i), nullptr);
        file.appendChild(preset, nullptr);

        juce::ValueTree packed("UserPresets");
        packed.appendChild(file, nullptr);
        corpus.add(toBinary(packed));
    }

    return corpus;
}

juce::Result trainDictionary(const juce::Array<juce::MemoryBlock>& corpus, size_t capacity, juce::MemoryBlock& dictionary)
{
    juce::MemoryBlock samples;
    std::vector<size_t> sizes;

    for (const auto& s : corpus)
    {
        samples.append(s.getData(), s.getSize());
        sizes.push_back(s.getSize());
    }

    dictionary.setSize(capacity, true);
    const auto size = ZDICT_trainFromBuffer(dictionary.getData(), capacity, samples.getData(), sizes.data(),
                                            (unsigned) sizes.size());

    if (ZDICT_isError(size))
        return juce::Result::fail(ZDICT_getErrorName(size));

    dictionary.setSize(size);
    return juce::Result::ok();
}

int train(const juce::File& productFolder, const juce::File& dictionaryFolder)
{
    const auto moduleTree = loadXmlTree(productFolder.getChildFile("ModuleTree.xml"));
    const auto externalFiles = loadXmlTree(productFolder.getChildFile("ExternalFiles.xml"));

    if (! moduleTree.isValid() || ! externalFiles.isValid())
        return fail("ModuleTree.xml or ExternalFiles.xml missing or not XML in " + productFolder.getFullPathName());

    std::mt19937 rng(20240601u);
    const juce::Array<juce::MemoryBlock> corpora[] = { presetCorpus(moduleTree, rng), scriptCorpus(externalFiles, rng),
                                                       sampleMapCorpus(rng), userPresetCorpus(externalFiles, rng) };

    if (! dictionaryFolder.createDirectory())
        return fail("cannot create " + dictionaryFolder.getFullPathName());

    for (size_t k = 0; k < std::size(dictionaryKinds); ++k)
    {
        juce::MemoryBlock dictionary;
        const auto r = trainDictionary(corpora[k], dictionaryKinds[k].capacity, dictionary);

        if (r.failed())
            return fail(juce::String("training ") + dictionaryKinds[k].fileName + ": " + r.getErrorMessage());

        const auto target = dictionaryFolder.getChildFile(dictionaryKinds[k].fileName);

        if (! target.replaceWithData(dictionary.getData(), dictionary.getSize()))
            return fail("cannot write " + target.getFullPathName());

        std::cout << dictionaryKinds[k].fileName << ": " << dictionary.getSize() << " bytes from " << corpora[k].size()
                  << " samples, ID " << ZDICT_getDictID(dictionary.getData(), dictionary.getSize()) << std::endl;
    }

    return 0;
}

// Packing --------------------------------------------------------------------------------

juce::Result compressFrame(const juce::MemoryBlock& input, const juce::MemoryBlock& dictionary, juce::MemoryBlock& frame)
{
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);

    if (context == nullptr)
        return juce::Result::fail("no compression context");

    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, compressionLevel);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_dictIDFlag, 1);

    if (! dictionary.isEmpty())
    {
        const auto r = ZSTD_CCtx_loadDictionary(context.get(), dictionary.getData(), dictionary.getSize());

        if (ZSTD_isError(r))
            return juce::Result::fail(ZSTD_getErrorName(r));
    }

    frame.setSize(ZSTD_compressBound(input.getSize()));
    const auto size = ZSTD_compress2(context.get(), frame.getData(), frame.getSize(), input.getData(), input.getSize());

    if (ZSTD_isError(size))
        return juce::Result::fail(ZSTD_getErrorName(size));

    frame.setSize(size);
    return juce::Result::ok();
}

/** 8 bytes header size (little-endian), the header frame, then the items' bytes. */
juce::Result writePoolStream(const juce::Array<std::pair<juce::String, juce::MemoryBlock>>& items, juce::MemoryBlock& block)
{
    juce::ValueTree header("PoolData");
    juce::MemoryOutputStream data;

    for (const auto& item : items)
    {
        juce::ValueTree entry("Item");
        entry.setProperty("ID", item.first, nullptr);
        entry.setProperty("HashCode", item.first.hashCode64(), nullptr);
        entry.setProperty("ChunkStart", (juce::int64) data.getDataSize(), nullptr);
        data.write(item.second.getData(), item.second.getSize());
        entry.setProperty("ChunkEnd", (juce::int64) data.getDataSize(), nullptr);
        header.appendChild(entry, nullptr);
    }

    juce::MemoryBlock frame;
    const auto r = compressFrame(toBinary(header), {}, frame);

    if (r.failed())
        return r;

    block.reset();
    juce::MemoryOutputStream out(block, false);
    out.writeInt64((juce::int64) frame.getSize());
    out.write(frame.getData(), frame.getSize());
    out.write(data.getData(), data.getDataSize());
    out.flush();
    return juce::Result::ok();
}

bool writeIfChanged(const juce::File& target, const void* data, size_t size)
{
    juce::MemoryBlock existing;

    if (target.existsAsFile() && target.loadFileAsData(existing) && existing.getSize() == size
        && (size == 0 || std::memcmp(existing.getData(), data, size) == 0))
        return true;

    return target.replaceWithData(data, size);
}

struct LinkedBlob
{
    juce::String symbol;
    juce::File file;
    juce::MemoryBlock bytes;
};

juce::uint64 hashBytes(const juce::MemoryBlock& block);

/** The assembler that links the blobs in place. Their sizes and hashes are part of the text, so
    a compiler cache never hands back an object that holds older data. */
juce::String createBlocksSource(const juce::Array<LinkedBlob>& blobs)
{
    juce::String s;
    s << "// Generated by mivo_productdata pack. Do not edit.\n";
    s << "// Links the embedded product data into the module as read-only data.\n";

    for (const auto& b : blobs)
        s << "// " << b.symbol << ": " << (juce::int64) b.bytes.getSize() << " bytes, hash "
          << juce::String::toHexString((juce::int64) hashBytes(b.bytes)) << "\n";

    s << "\n__asm__(\n    \".section .rodata\\n\"\n";

    for (const auto& b : blobs)
    {
        s << "    \".balign 16\\n\"\n";

        for (const char* suffix : { "_start", "_end" })
        {
            s << "    \".globl " << b.symbol << suffix << "\\n\"\n";
            s << "    \".hidden " << b.symbol << suffix << "\\n\"\n";
        }

        s << "    \"" << b.symbol << "_start:\\n\"\n";
        s << "    \".incbin \\\"" << b.file.getFullPathName() << "\\\"\\n\"\n";
        s << "    \"" << b.symbol << "_end:\\n\"\n";
        s << "    \".byte 0\\n\"\n";
    }

    s << "    \".previous\\n\");\n";
    return s;
}

juce::uint64 hashBytes(const juce::MemoryBlock& block)
{
    // FNV-1a over the bytes.
    juce::uint64 h = 1469598103934665603ull;
    auto* p = static_cast<const juce::uint8*>(block.getData());

    for (size_t i = 0; i < block.getSize(); ++i)
        h = (h ^ p[i]) * 1099511628211ull;

    return h;
}

int pack(const juce::File& productFolder, const juce::File& outputFolder, const juce::File& imageFolder)
{
    const auto moduleTree = loadXmlTree(productFolder.getChildFile("ModuleTree.xml"));
    auto externalFiles = loadXmlTree(productFolder.getChildFile("ExternalFiles.xml"));
    const auto userPresets = loadXmlTree(productFolder.getChildFile("UserPresets.xml"));

    if (! moduleTree.isValid() || ! externalFiles.isValid() || ! userPresets.isValid())
        return fail("product XML missing or not XML in " + productFolder.getFullPathName());

    if (const auto r = fillScriptContents(externalFiles, productFolder); r.failed())
        return fail(r.getErrorMessage());

    juce::MemoryBlock dictionaries[4];

    for (int k = 0; k < 4; ++k)
        if (! productFolder.getChildFile("dictionaries").getChildFile(dictionaryKinds[k].fileName).loadFileAsData(dictionaries[k]))
            return fail(juce::String("missing dictionary ") + dictionaryKinds[k].fileName);

    if (! outputFolder.createDirectory())
        return fail("cannot create " + outputFolder.getFullPathName());

    juce::Array<int> indices;
    juce::Array<juce::MemoryBlock> blocks;

    // Blocks 0, 2 and 3: empty pools.
    for (int index : { 0, 2, 3 })
    {
        juce::MemoryBlock block;
        const auto r = writePoolStream({}, block);

        if (r.failed())
            return fail("pool block " + juce::String(index) + ": " + r.getErrorMessage());

        indices.add(index);
        blocks.add(block);
    }

    // Block 1: the image pool.
    {
        juce::Array<std::pair<juce::String, juce::MemoryBlock>> items;

        for (const auto& image : mivo::productdata::drawInterfaceImages())
        {
            juce::MemoryBlock png;
            juce::MemoryOutputStream out(png, false);

            if (! juce::PNGImageFormat().writeImageToStream(image.image, out))
                return fail("cannot encode " + image.fileName);

            out.flush();
            items.add({ juce::String("{PROJECT_FOLDER}") + image.fileName, png });

            if (imageFolder != juce::File())
            {
                imageFolder.createDirectory();
                imageFolder.getChildFile(image.fileName).replaceWithData(png.getData(), png.getSize());
            }
        }

        juce::MemoryBlock block;
        const auto r = writePoolStream(items, block);

        if (r.failed())
            return fail("image block: " + r.getErrorMessage());

        indices.add(1);
        blocks.add(block);
    }

    // Blocks 4, 6, 8: compressed trees with the user-preset, script and preset dictionaries.
    const std::tuple<int, juce::ValueTree, int> trees[] = { { 4, userPresets, 3 }, { 6, externalFiles, 1 }, { 8, moduleTree, 0 } };

    for (const auto& [index, tree, dictionary] : trees)
    {
        juce::MemoryBlock frame;
        const auto r = compressFrame(toBinary(tree), dictionaries[dictionary], frame);

        if (r.failed())
            return fail("block " + juce::String(index) + ": " + r.getErrorMessage());

        indices.add(index);
        blocks.add(frame);
    }

    juce::String summary;

    for (int i = 0; i < indices.size(); ++i)
    {
        const auto file = outputFolder.getChildFile("block" + juce::String(indices[i]) + ".bin");

        if (! writeIfChanged(file, blocks[i].getData(), blocks[i].getSize()))
            return fail("cannot write " + file.getFullPathName());

        summary << "block " << indices[i] << ": " << (juce::int64) blocks[i].getSize() << " bytes\n";
    }

    juce::Array<LinkedBlob> blobs;

    for (int i = 0; i < indices.size(); ++i)
        blobs.add({ "mivo_embedded_block" + juce::String(indices[i]),
                    outputFolder.getChildFile("block" + juce::String(indices[i]) + ".bin"), blocks[i] });

    for (int k = 0; k < 4; ++k)
        blobs.add({ "mivo_embedded_dictionary" + juce::String(k),
                    productFolder.getChildFile("dictionaries").getChildFile(dictionaryKinds[k].fileName), dictionaries[k] });

    const auto source = createBlocksSource(blobs);

    const auto sourceFile = outputFolder.getChildFile("EmbeddedDataBlocks.cpp");

    if (! writeIfChanged(sourceFile, source.toRawUTF8(), source.getNumBytesAsUTF8()))
        return fail("cannot write " + sourceFile.getFullPathName());

    std::cout << summary;
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // Drawing uses JUCE's typeface cache and other singletons: they are released at shutdown.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);

    const juce::String usage = "usage: mivo_productdata train <product folder> <dictionary folder>\n"
                               "       mivo_productdata pack <product folder> <output folder> [--images <folder>]";

    if (args.size() >= 3 && args[0] == "train")
        return train(juce::File(args[1]), juce::File(args[2]));

    if ((args.size() == 3 || (args.size() == 5 && args[3] == "--images")) && args[0] == "pack")
        return pack(juce::File(args[1]), juce::File(args[2]), args.size() == 5 ? juce::File(args[4]) : juce::File());

    std::cerr << usage << std::endl;
    return 2;
}
