// Input: one UDP datagram as an OSC peer would send it. It goes over the loopback address to the
// global routing's OSC receiver (JUCE's parser on the receive thread, then the cable dispatch:
// domain check, argument types, "Parameters" ranges, value limits, cables and signal slots).
// A marker message after it tells when the receiver is done with it.

#include "FuzzSupport.h"

#include "dsp_network/routing/OSCRouting.h"

#include <atomic>
#include <thread>

namespace
{
using namespace scriptnode;
using namespace scriptnode::routing;

struct CountingErrors : public mivo::WeakErrorHandler
{
    void reportError (const juce::String& m) override
    {
        lastLength.store (m.length());
        count.fetch_add (1);
    }

    std::atomic<int> count { 0 }, lastLength { 0 };
};

struct Rig
{
    Rig()
    {
        juce::DatagramSocket probe (false);
        probe.bindToPort (0, "127.0.0.1");
        port = probe.getBoundPort();
        probe.shutdown();

        auto* ranges = new juce::DynamicObject();
        auto* freq = new juce::DynamicObject();
        freq->setProperty ("MinValue", 20.0);
        freq->setProperty ("MaxValue", 20000.0);
        ranges->setProperty ("/freq", juce::var (freq));

        auto* settings = new juce::DynamicObject();
        settings->setProperty ("SourcePort", port);
        settings->setProperty ("Parameters", juce::var (ranges));

        manager->setErrorHandler (&errors);
        manager->connectToOSC (new OSCConnectionData (juce::var (settings)));

        for (auto id : { "/a", "/freq", "/xy[0]", "/xy[1]", "/xy[2]", "/marker" })
            cables.add (manager->getSlotBase (id, GlobalRoutingManager::SlotBase::SlotType::Cable));

        cables.add (manager->getSlotBase ("/sig", GlobalRoutingManager::SlotBase::SlotType::Signal));
        marker = dynamic_cast<GlobalRoutingManager::Cable*> (manager->getSlotBase ("/marker", GlobalRoutingManager::SlotBase::SlotType::Cable).get());
    }

    ~Rig() { manager->setErrorHandler (nullptr); }

    /** Sends the datagram, then the marker, and waits until the marker arrived. */
    void feed (const uint8_t* data, size_t size)
    {
        const auto n = (int) juce::jmin (size, (size_t) 65000);

        if (n > 0)
            socket.write ("127.0.0.1", port, data, n);

        const auto next = marker->getLastValue() > 0.5 ? 0.25f : 0.75f;
        juce::OSCSender out;
        out.connect ("127.0.0.1", port);
        out.send (juce::OSCMessage ("/mivo_osc_receiver/marker", next));

        for (int i = 0; i < 2000 && marker->getLastValue() != (double) next; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // Texts that echo peer bytes stay short.
        if (errors.lastLength.load() > 400)
            abort();
    }

    GlobalRoutingManager::Ptr manager { new GlobalRoutingManager() };
    CountingErrors errors;
    juce::ReferenceCountedArray<GlobalRoutingManager::SlotBase> cables;
    GlobalRoutingManager::Cable* marker = nullptr;
    juce::DatagramSocket socket { false };
    int port = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    mivo::fuzz::initialiseOnce();
    static Rig rig;
    rig.feed (data, size);
    return 0;
}
