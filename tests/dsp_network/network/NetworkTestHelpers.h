/*
 * Builds the small world in which the scriptnode tests run: a controller, a holder and a network
 * made from a value tree. The tree functions compose bottom up: node() makes one node,
 * chainOfNodes() hangs a list of nodes under a container, networkTree() wraps the root, and
 * NetworkRig turns the result into a live network. Building a rig does not prepare it, so a test
 * can look at the network first and then call prepare(). The remaining helpers supply lock
 * contention from a second thread, parameter ids and repeatable audio.
 */
#pragma once

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

namespace scriptnode::test
{
/** A controller around a plain root chain: all a network needs of its host. */
struct NetworkController : public mivo::MainController
{
    NetworkController() : root (this, "Root") {}
    ~NetworkController() override
    {
        // This body runs before root is destroyed, so the chain goes down while the controller is
        // already marked as being deleted and its kill state is ShutDown.
        setIsBeingDeleted();
        getKillStateHandler().setState (mivo::MainController::KillStateHandler::ShutDown);
    }

    mivo::ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    mivo::ModulatorSynthChain root;
};

// Adds nothing to the base; it exists so that a rig can own a holder as a plain member.
struct TestHolder : public DspNetwork::Holder
{
};

/** A "Node" tree with an id, a factory path, optional parameter values and children. */
inline juce::ValueTree node (const juce::String& path, const juce::String& id, std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree t (GraphIds::Node);
    t.setProperty (GraphIds::ID, id, nullptr);
    t.setProperty (GraphIds::FactoryPath, path, nullptr);

    // A node without children gets no "Nodes" child at all. chainOfNodes() relies on this: it adds
    // its own list to a bare node() and would otherwise leave two.
    if (children.size() > 0)
    {
        juce::ValueTree nodes (GraphIds::Nodes);

        // Index -1 appends, so the argument order is the processing order in the tree. A ValueTree
        // is a shared handle with a single parent, so pass a fresh tree for each child.
        for (auto& c : children)
            nodes.addChild (c, -1, nullptr);

        t.addChild (nodes, -1, nullptr);
    }

    return t;
}

/** A math node whose "Value" parameter is stored in the tree. */
inline juce::ValueTree mathNode (const juce::String& op, const juce::String& id, double value)
{
    auto t = node ("math." + op, id);
    juce::ValueTree params (GraphIds::Parameters);
    juce::ValueTree p (GraphIds::Parameter);
    p.setProperty (GraphIds::ID, "Value", nullptr);
    p.setProperty (GraphIds::MinValue, 0.0, nullptr);
    p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
    // The value is written as given; nothing here clamps it to the 0 to 1 range stored beside it.
    p.setProperty (GraphIds::Value, value, nullptr);
    params.addChild (p, -1, nullptr);
    t.addChild (params, -1, nullptr);
    return t;
}

/** The node editors the graph editor builds so far; the others come with their own interfaces. */
inline bool isBuiltByTheGraphEditor (const juce::String& editorName)
{
    static const juce::StringArray built { "scriptnode::ModulationSourceBaseComponent", "scriptnode::control::input_toggle_editor",
                                           "scriptnode::control::resetter_editor", "scriptnode::control::TempoDisplay",
                                           "scriptnode::control::TransportDisplay", "scriptnode::control::pma_editor",
                                           "scriptnode::control::xy_editor", "scriptnode::conversion_logic::dynamic::editor",
                                           "scriptnode::envelope::dynamic::ahdsr_display", "mivo::TableEditor", "mivo::SliderPack", "mivo::FilterGraph",
                                           "scriptnode::cable::dynamic::editor",
                                           "scriptnode::fx::bitcrush_editor", "scriptnode::fx::sampleandhold_editor",
                                           "scriptnode::fx::phase_delay_editor", "scriptnode::fx::reverb_editor",
                                           "scriptnode::math::map_editor", "scriptnode::envelope::dynamic::env_display",
                                           "mivo::RingBufferComponentBase", "mivo::XYZMultiChannelAudioBufferEditor",
                                           "scriptnode::analyse::ui::simple_fft_display", "scriptnode::analyse::ui::simple_osc_display",
                                           "scriptnode::analyse::ui::simple_gon_display", "scriptnode::envelope::voice_manager_base::editor",
                                           "mivo::OscillatorDisplayProvider::osc_display",
                                           "scriptnode::control::midi_cc_editor", "scriptnode::smoothers::dynamic_base::editor",
                                           "scriptnode::control::sliderbank_editor", "scriptnode::file_analysers::dynamic::editor",
                                           "scriptnode::faders::dynamic::editor",
                                           "scriptnode::control::bipolar_editor", "scriptnode::control::intensity_editor",
                                           "scriptnode::control::minmax_editor", "scriptnode::control::logic_op_editor",
                                           "scriptnode::duplilogic::dynamic::editor" };
    return built.contains (editorName);
}

// The network and its root node carry separate ids, though tests often use "net" for both.
inline juce::ValueTree networkTree (const juce::String& id, juce::ValueTree root)
{
    juce::ValueTree t (GraphIds::Network);
    t.setProperty (GraphIds::ID, id, nullptr);
    t.addChild (root, -1, nullptr);
    return t;
}

/** A network with its controller and holder, made from a tree. */
struct NetworkRig
{
    explicit NetworkRig (juce::ValueTree tree, bool poly = false)
        : network (new DspNetwork (&mc, &holder, tree, poly))
    {
    }

    void prepare (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2)
    {
        // The channel count is set first so that prepareToPlay() already works with it.
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, blockSize);
    }

    // The order of these members matters: the network takes the addresses of mc and holder, so
    // both must be built before it and destroyed after it.
    NetworkController mc;
    TestHolder holder;
    DspNetwork::Ptr network;
};

/** Another thread that holds the write side of a lock from construction until destruction. */
struct WriterThread
{
    explicit WriterThread (mivo::ReadWriteSpinLock& lock)
        : thread ([this, &lock]
          {
              mivo::ReadWriteSpinLock::ScopedWriteLock sl (lock);
              locked = true;

              // The lock is released when this loop ends and the lambda's scope closes.
              while (! release)
                  std::this_thread::yield();
          })
    {
        // Waiting here means that the lock is really held once the constructor returns, so a test
        // needs no sleep.
        while (! locked)
            std::this_thread::yield();
    }

    ~WriterThread()
    {
        // The flag must be set before the join, or the thread would spin forever and the join with
        // it.
        release = true;
        thread.join();
    }

    // Both flags must stay declared above the thread. Members are initialised in declaration
    // order, and the thread uses the flags as soon as it starts.
    std::atomic<bool> locked { false }, release { false };
    std::thread thread;
};

/** The ids of a node's parameters, in their order. */
inline juce::StringArray parameterIds (NodeBase& n)
{
    juce::StringArray ids;

    for (int p = 0; p < n.getNumParameters(); ++p)
        ids.add (n.getParameterFromIndex (p)->getId());

    return ids;
}

/** A root container "net" whose "Nodes" are one node per factory path, with the ids n0, n1... */
template <typename Paths>
juce::ValueTree chainOfNodes (const Paths& paths, const juce::String& containerPath = "container.chain")
{
    auto root = node (containerPath, "net");
    juce::ValueTree nodes (GraphIds::Nodes);
    // Numbers the ids by position: the paths "fx.haas", "math.add" become n0 and n1.
    int i = 0;

    for (auto p : paths)
        nodes.addChild (node (p, "n" + juce::String (i++)), -1, nullptr);

    root.addChild (nodes, -1, nullptr);
    return root;
}

/** A stereo buffer filled with a known ramp. */
inline juce::AudioBuffer<float> rampBuffer (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    // The ramp repeats after 97 samples and each further channel sits 0.5 lower. Sample 96 is
    // 96/97 on channel 0 and about 0.49 on channel 1; sample 97 starts again at 0 and -0.5. The
    // channels therefore differ, which exposes a swap.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) (i % 97) / 97.0f - 0.5f * (float) c);

    return b;
}
} // namespace scriptnode::test
