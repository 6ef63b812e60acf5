#pragma once

#include "dsp_network/routing/GlobalRoutingManager.h"
#include "dsp_network/routing/OSCConnectionData.h"

#include <juce_osc/juce_osc.h>

namespace scriptnode::routing
{
/** The OSC input of the global cables: messages addressed below the domain set the cables named
    by the rest of the address. Listens on one UDP port of one address (the loopback address unless
    the settings name another), on its own receive thread "OSC Receive: " + domain. Every datagram
    goes through OSCPacketReader before JUCE's OSC classes see any of it.
*/
class MivoOSCReceiver : public GlobalRoutingManager::OSCBase, private juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MivoOSCReceiver>;

    /** The most bytes of a malformed datagram that an error text repeats. */
    static constexpr int maxEchoedBytes = 256;
    /** The largest datagram read; UDP carries no more. */
    static constexpr int maxPacketSize = 65535;

    MivoOSCReceiver (GlobalRoutingManager* m, const OSCConnectionData& settings);
    ~MivoOSCReceiver() override;

    bool matches (const juce::String& url, int portNumber) const override { return portNumber == port && url == domain; }

    /** What the receive thread does with one datagram: checks and reads it, then hands its
        message or bundle on, or reports it as malformed (also the tests' entry). */
    void handlePacket (const void* data, size_t size);

    /** What happens to one message or bundle that was read. */
    void handleMessage (const juce::OSCMessage& m);
    void handleBundle (const juce::OSCBundle& b, int depth = 0);

    /** The text a malformed datagram produces: the bytes as text, or as Base64 when not UTF-8. */
    static juce::String getParsingErrorText (const char* data, int size);

    juce::String getDomain() const { return domain; }
    int getPort() const noexcept { return port; }

private:
    void run() override;
    void handleArgument (GlobalRoutingManager& m, const OSCConnectionData* settings, const juce::String& id, const juce::OSCArgument& a);

    juce::String domain;
    int port = 0;
    juce::DatagramSocket socket { false };
};

/** The OSC output of the global cables and of the scripts' own messages. Cable values are handed
    to the sender's own thread through atomics, so a cable changed on the audio thread never
    allocates or touches a socket there; the thread sends the latest value of each changed cable.
*/
class MivoOSCSender : public GlobalRoutingManager::OSCBase, public juce::OSCSender, private juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MivoOSCSender>;

    /** The output target of one cable: sends each new value, mapped into its range, as a float. */
    class OSCCableTarget : public GlobalRoutingManager::CableTargetBase
    {
    public:
        OSCCableTarget (MivoOSCSender& s, GlobalRoutingManager::Cable* c, const ParameterRange* r);

        void sendValue (double v) override;
        juce::String getTargetId() const override { return "OSC Output"; }

        /** Sends the pending value (sender thread). */
        void flush();

        juce::WeakReference<MivoOSCSender> sender;
        juce::WeakReference<GlobalRoutingManager::SlotBase> cable;
        juce::String address;
        juce::OSCAddressPattern addressPattern;
        ParameterRange range;

    private:
        std::atomic<double> pendingValue { 0.0 };
        std::atomic<bool> dirty { false };
    };

    MivoOSCSender (GlobalRoutingManager* m, const OSCConnectionData& settings);
    ~MivoOSCSender() override;

    bool matches (const juce::String& url, int portNumber) const override { return url == targetURL && portNumber == targetPort; }

    /** Creates the output target of the cable (message thread) and adds it to the cable. */
    void addCableTarget (GlobalRoutingManager::Cable& c, const ParameterRange* r);

    /** Sends a message at once on the calling thread (not the audio thread). */
    bool sendNow (const juce::OSCMessage& m);

    juce::String getDomain() const { return domain; }

private:
    friend class OSCCableTarget;

    void run() override;

    juce::String domain, targetURL;
    int targetPort = -1;
    juce::CriticalSection sendLock, targetLock;
    juce::OwnedArray<OSCCableTarget> targets;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MivoOSCSender)
};
} // namespace scriptnode::routing
