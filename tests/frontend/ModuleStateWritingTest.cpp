#include <gtest/gtest.h>

#include "common/TestHelpers.h"

#include "controller/automation/ModuleStateManager.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "modules/core/Chain.h"
#include "modules/core/FactoryType.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/modulators/ModulatorChain.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/valuetree/BinaryTreeWriter.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <functional>
#include <memory>
#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
juce::MemoryBlock writtenStateOf(const Processor& p)
{
    ValueTreeConverters::BinaryTreeWriter writer;
    p.writeExportedState(writer);
    return writer.take();
}

void forEachModule(Processor* p, const std::function<void(Processor&)>& f)
{
    f(*p);

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (auto* c = p->getChildProcessor(i))
            forEachModule(c, f);
}

ModulatorChain* firstChainOf(Processor* p)
{
    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (auto* chain = dynamic_cast<ModulatorChain*>(p->getChildProcessor(i)))
            return chain;

    return nullptr;
}

/** One module of every type the chain's factory makes, added to the chain. */
int addEveryModulatorType(ModulatorChain& chain)
{
    auto* factory = chain.getFactoryType();
    int added = 0;

    if (factory == nullptr)
        return 0;

    const auto types = factory->getAllowedTypes();

    for (int i = 0; i < types.size(); ++i)
    {
        if (auto* m = factory->createProcessor(factory->getProcessorTypeIndex(types[i].type), "Added" + juce::String(i)))
        {
            chain.getHandler()->add(m, nullptr);
            ++added;
        }
    }

    return added;
}
} // namespace

// Every module writes the bytes of its exported tree, whatever it holds: the product's tree as
// created (empty chains, a sampler with full chains, scripts, the root), and after effects are
// picked, chains filled with every modulator type their factory makes, and states changed.
TEST(ModuleStateWriting, EveryModuleWritesTheBytesOfItsExportedTree)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(productSlot(*p, 3), nullptr);

    const std::pair<const char*, std::function<void(FrontendProcessor&)>> steps[] = {
        { "as created", [](FrontendProcessor&) {} },
        { "effects picked and set",
          [](FrontendProcessor& fp) {
              ASSERT_TRUE(productSlot(fp, 3)->setEffect("Reverb", true));
              ASSERT_TRUE(productSlot(fp, 7)->setEffect("Delay", true));
              productSlot(fp, 3)->setAttribute(0, 0.3f, juce::dontSendNotification);
              productSlot(fp, 7)->setBypassed(true);
          } },
        { "chains filled, bypassed and with changed editor states",
          [](FrontendProcessor& fp) {
              auto* chain = firstChainOf(productSlot(fp, 2));
              ASSERT_NE(chain, nullptr);
              EXPECT_GT(addEveryModulatorType(*chain), 0);
              ASSERT_GT(chain->getNumChildProcessors(), 0);

              // The modulators' own chains get modulators in turn.
              for (int i = 0; i < chain->getNumChildProcessors(); ++i)
                  if (auto* inner = firstChainOf(chain->getChildProcessor(i)))
                      addEveryModulatorType(*inner);

              auto* other = firstChainOf(productSlot(fp, 4));
              ASSERT_NE(other, nullptr);
              other->setBypassed(true);
              other->setEditorState(juce::Identifier("Folded"), true);
              other->setEditorState(juce::Identifier("Visible"), false);
              other->setId("Renamed Modulation");
          } },
    };

    for (const auto& [name, change] : steps)
    {
        change(*p);
        int numModules = 0, numNonEmptyChains = 0;

        forEachModule(p->getMainSynthChain(), [&, stepName = name](Processor& m) {
            ++numModules;

            if (dynamic_cast<ModulatorChain*>(&m) != nullptr && m.getNumChildProcessors() > 0)
                ++numNonEmptyChains;

            EXPECT_EQ(writtenStateOf(m), juceBytesOf(m.exportAsValueTree())) << stepName << ": " << m.getId();
        });

        EXPECT_GT(numModules, 90) << name;
        EXPECT_GT(numNonEmptyChains, 0) << name;

        // The plug-in's chunk, written module by module, is the exported state's bytes.
        EXPECT_EQ(chunkOf(*p), juceBytesOf(p->exportState())) << name;
    }
}

namespace
{
/** Reaches the writer of an unmade child's state. */
struct EmptyStateWriting : Processor
{
    using Processor::exportEmptyState;
    using Processor::writeEmptyState;
};

juce::MemoryBlock emptyStateOf(const Processor& standIn, const juce::String& id, size_t chunkSize)
{
    juce::MemoryOutputStream out;
    const ValueTreeConverters::BinaryTreeWriter::Sink sink = [&out](const void* data, size_t n) { out.write(data, n); };
    ValueTreeConverters::BinaryTreeWriter writer(sink, chunkSize);
    EmptyStateWriting::writeEmptyState(writer, standIn, id);
    writer.flush();
    return out.getMemoryBlock();
}
} // namespace

// An unmade child's state is the bytes of its exported tree whatever its id (empty, non-ASCII,
// sizes whose count takes one, two or three bytes) and whatever chunks it goes out in; the part
// written once for the initial editor states is what the module-by-module writer writes for the
// same states, and a stand-in with editor states of its own, or of another kind, writes its own.
TEST(ModuleStateWriting, AnEmptyModulesStateIsItsExportedTreesBytes)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    auto* ownStates = firstChainOf(productSlot(*p, 4));
    auto* sameStates = firstChainOf(productSlot(*p, 2));
    ASSERT_NE(ownStates, nullptr);
    ASSERT_NE(sameStates, nullptr);
    ASSERT_NE(ownStates, sameStates);
    auto* effect = productSlot(*p, 3);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(dynamic_cast<ModulatorChain*>(effect), nullptr);

    const auto& standIn = ModulatorChain::getEmptyStandIn();
    ownStates->setEditorState(juce::Identifier("Folded"), true);
    ownStates->setEditorState(juce::Identifier("Visible"), false);

    for (int i = 0; i < sameStates->getEditorStates().size(); ++i)
        sameStates->setEditorState(sameStates->getEditorStates().getName(i), sameStates->getEditorStates().getValueAt(i));

    ASSERT_EQ(sameStates->getEditorStates(), standIn.getEditorStates());

    const juce::String ids[] = {
        "", "Gain Modulation", juce::CharPointer_UTF8("Modulation \xc3\xbc\xe2\x82\xac"),
        juce::String::repeatedString("a", 300), juce::String::repeatedString("b", 70000),
    };

    for (const auto& id : ids)
    {
        for (const size_t chunkSize : { size_t(1), size_t(2048) })
        {
            const auto written = emptyStateOf(standIn, id, chunkSize);
            EXPECT_EQ(written, juceBytesOf(EmptyStateWriting::exportEmptyState(standIn, id))) << id.length();
            EXPECT_EQ(written, emptyStateOf(*sameStates, id, chunkSize)) << id.length();

            const auto own = emptyStateOf(*ownStates, id, chunkSize);
            EXPECT_EQ(own, juceBytesOf(EmptyStateWriting::exportEmptyState(*ownStates, id))) << id.length();
            EXPECT_NE(own, written) << id.length();

            const auto otherKind = emptyStateOf(*effect, id, chunkSize);
            EXPECT_EQ(otherKind, juceBytesOf(EmptyStateWriting::exportEmptyState(*effect, id))) << id.length();
            EXPECT_NE(otherKind, written) << id.length();
        }
    }
}

// A module state written with a change to the top node (as the plug-in leaves out the editor
// states) is the changed tree's bytes; the module's own tree stays whole.
TEST(ModuleStateWriting, AChangedTopNodeIsWrittenAsChanged)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    auto* fx = productSlot(*p, 5);
    ASSERT_NE(fx, nullptr);

    const std::pair<const char*, std::function<void(juce::ValueTree&)>> changes[] = {
        { "editor states left out", [](juce::ValueTree& t) { t.removeChild(t.getChildWithName("EditorStates"), nullptr); } },
        { "a property changed and one added",
          [](juce::ValueTree& t) {
              t.setProperty("Bypassed", true, nullptr);
              t.setProperty("Extra", 1.5, nullptr);
          } },
        { "a node added after the child list", [](juce::ValueTree& t) { t.appendChild(juce::ValueTree("Added"), nullptr); } },
        { "the child list left out", [](juce::ValueTree& t) { t.removeChild(t.getChildWithName("ChildProcessors"), nullptr); } },
    };

    for (const auto& [name, change] : changes)
    {
        auto expected = fx->exportAsValueTree();
        change(expected);

        ValueTreeConverters::BinaryTreeWriter writer;
        fx->writeChangedExportedState(writer, change);
        EXPECT_EQ(writer.take(), juceBytesOf(expected)) << name;

        // The module's children exported whole again afterwards.
        EXPECT_EQ(fx->exportAsValueTree().getChildWithName("ChildProcessors").getNumChildren(), fx->getNumChildProcessors()) << name;
    }

    // As the plug-in writes a registered module's state.
    const auto found = p->getModuleStateManager().findRegisteredModules();
    ASSERT_GT(found.size(), 0);

    for (const auto& module : found)
    {
        ValueTreeConverters::BinaryTreeWriter writer;
        module.processor->writeChangedExportedState(
            writer, [](juce::ValueTree& t) { t.removeChild(t.getChildWithName("EditorStates"), nullptr); });
        EXPECT_EQ(writer.take(), juceBytesOf(ModuleStateManager::exportModuleState(module))) << module.processor->getId();
    }
}

// A module's entry in the plug-in state is its tree without its own editor states, whether the
// module writes it straight (a slot: as created, with a network and its parameters, bypassed,
// with editor states of its own, routed elsewhere) or through its tree (the sampler).
TEST(ModuleStateWriting, AModulesEntryIsItsTreeWithoutItsEditorStates)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(productSlot(*p, 8), nullptr);

    const std::pair<const char*, std::function<void(FrontendProcessor&)>> steps[] = {
        { "as created", [](FrontendProcessor&) {} },
        { "networks with parameters",
          [](FrontendProcessor& fp) {
              ASSERT_TRUE(productSlot(fp, 1)->setEffect("Reverb", true));
              ASSERT_TRUE(productSlot(fp, 8)->setEffect("Delay", true));
              productSlot(fp, 8)->setAttribute(1, 0.7f, juce::dontSendNotification);
          } },
        { "bypassed, with editor states and routed",
          [](FrontendProcessor& fp) {
              productSlot(fp, 1)->setBypassed(true);
              productSlot(fp, 8)->setEditorState(juce::Identifier("Folded"), true);
              productSlot(fp, 8)->getMatrix().setNumSourceChannels(4);
              productSlot(fp, 8)->getMatrix().addSendConnection(2, 0);
          } },
    };

    auto withoutEditorStates = [](juce::ValueTree t) {
        t.removeChild(t.getChildWithName("EditorStates"), nullptr);
        return t;
    };

    for (const auto& [name, change] : steps)
    {
        change(*p);
        std::vector<Processor*> modules;

        for (int i = 1; i <= 9; ++i)
            modules.push_back(productSlot(*p, i));

        modules.push_back(Processor::findProcessorWithId(p->getMainSynthChain(), "Sampler"));

        for (auto* m : modules)
        {
            ASSERT_NE(m, nullptr) << name;
            ValueTreeConverters::BinaryTreeWriter whole, entry;
            m->writeExportedState(whole);
            m->writeExportedStateWithoutEditorStates(entry);
            EXPECT_EQ(whole.take(), juceBytesOf(m->exportAsValueTree())) << name << ": " << m->getId();
            EXPECT_EQ(entry.take(), juceBytesOf(withoutEditorStates(m->exportAsValueTree()))) << name << ": " << m->getId();
        }

        EXPECT_EQ(chunkOf(*p), juceBytesOf(p->exportState())) << name;
    }
}

// Whatever the chunk's size (no modules, the product's, a state far larger than any module's)
// and whatever block the host hands in (empty, larger, holding another chunk), the block holds
// the exported state's bytes and nothing after them.
TEST(ModuleStateWriting, TheChunkIsTheExportedStatesBytesWhateverItsSize)
{
    const std::pair<const char*, std::function<FrontendProcessor*()>> processors[] = {
        { "without product data", [] { return new FrontendProcessor(); } },
        { "the product as created", [] { return createFrontendProcessorFromEmbeddedData(); } },
        { "the product with a state larger than its modules'",
          [] {
              auto* fp = createFrontendProcessorFromEmbeddedData();
              fp->getMacroManager().macrosInUserPresets = true;
              fp->getMainSynthChain()->getMacroControlData(1)->setMacroName(juce::String::repeatedString("Long name ", 40000));
              return fp;
          } },
    };

    for (const auto& [name, make] : processors)
    {
        std::unique_ptr<FrontendProcessor> p(make());
        const auto expected = juceBytesOf(p->exportState());

        juce::MemoryBlock empty, larger(expected.getSize() * 3 + 100000, true), previous;
        previous.fillWith(0xab);
        previous.setSize(expected.getSize() / 2 + 1, false);
        previous.fillWith(0xcd);

        for (auto* block : { &empty, &larger, &previous })
        {
            p->getStateInformation(*block);
            EXPECT_EQ(*block, expected) << name << ", " << (block == &empty ? "empty" : block == &larger ? "larger" : "previous") << " block";
        }
    }
}
