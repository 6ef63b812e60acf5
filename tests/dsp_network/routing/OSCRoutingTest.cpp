/*
 * Checks the way from OSC packets on a UDP socket to the cables of a Manager and back out again.
 * OSCRig connects a manager to a free port and sends to it, and since the packets arrive on
 * another thread, the tests wait for a marker cable or poll with waitFor before they look at a
 * result. PacketWriter builds packets byte by byte, so that OSCPacketReader can also be given ones
 * that JUCE's sender would not produce. The settings are tested on their own first, because a
 * connection is only made with valid ones.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/routing/OSCPacketReader.h"
#include "dsp_network/routing/OSCRouting.h"
#include "dsp_network/routing/RoutingTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace scriptnode;
using namespace scriptnode::test;
using routing::MivoOSCReceiver;
using routing::MivoOSCSender;
using routing::OSCPacketReader;

namespace
{
// Builds the kind of object that OSCConnectionData takes its settings from. Calls can be nested,
// as the "Parameters" entry needs an object of its own.
juce::var settingsObject (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    // The var returned below takes over the object through its reference count, so nothing has to
    // delete it.
    auto* o = new juce::DynamicObject();

    for (auto& v : values)
        o->setProperty (v.first, v.second);

    return juce::var (o);
}

// Only the limits are set, without a step size or a skew.
juce::var rangeObject (double min, double max)
{
    return settingsObject ({ { "MinValue", min }, { "MaxValue", max } });
}

/** A manager listening on a free loopback port, a socket to send to it and collected errors. */
struct OSCRig
{
    // The extra settings are copied over the default ones, so they can add a target port or
    // parameters. The error handler is set before connecting, so that errors from the connection
    // attempt are collected too.
    explicit OSCRig (juce::var extra = {})
    {
        port = findFreePort();
        auto s = settingsObject ({ { "SourcePort", port } });

        if (auto* o = extra.getDynamicObject())
            for (auto& nv : o->getProperties())
                s.getDynamicObject()->setProperty (nv.name, nv.value);

        manager->setErrorHandler (&errors);
        connected = manager->connectToOSC (new OSCConnectionData (s));
        EXPECT_TRUE (out.connect ("127.0.0.1", port));
    }

    // The members are destroyed in reverse order, errors before manager, so the manager must let
    // go of the handler first.
    ~OSCRig() { manager->setErrorHandler (nullptr); }

    // Asking for a slot also creates it, and messages only reach cables that exist. Tests
    // therefore call this before they send. The reference is good as long as the manager keeps the
    // slot.
    Manager::Cable& cable (const juce::String& id) { return *dynamic_cast<Manager::Cable*> (manager->getSlotBase (id, SlotType::Cable).get()); }

    /** Sends a message and then a marker, and waits until the marker's cable moved. */
    void sendAndSync (const juce::OSCMessage& m)
    {
        auto& marker = cable ("/marker");
        // The marker has to change with each call, because an equal value could not be told from
        // the one before. It goes 0, 0.75, 0.25, 0.75 and so on. Both values are exact as a float,
        // so the comparison with == holds after the trip through the packet.
        const auto next = marker.getLastValue() > 0.5 ? 0.25 : 0.75;
        // The message goes out before the marker on the same socket. Once the marker has moved,
        // the message has been handled, along with any error it caused.
        out.send (m);
        out.send (juce::OSCMessage ("/mivo_osc_receiver/marker", (float) next));
        EXPECT_TRUE (waitFor ([&] { return marker.getLastValue() == next; }));
    }

    Manager::Ptr manager { new Manager() };
    ErrorCollector errors;
    juce::OSCSender out;
    int port = 0;
    bool connected = false;
};

/** Writes OSC packets byte by byte, well-formed or not. */
struct PacketWriter
{
    // Appends without any padding, which is what the malformed packets need. Like the other
    // methods it returns the writer, so calls can be chained.
    PacketWriter& raw (const void* data, size_t size)
    {
        bytes.append (data, size);
        return *this;
    }

    /** The bytes, a zero and zero padding to four bytes. */
    PacketWriter& string (const char* text, size_t length)
    {
        // There is at least one zero and at most four: "/a" gets two and fills 4 bytes, while a
        // text of length 4 gets four and fills 8.
        raw (text, length);
        const char zeros[4] = {};
        return raw (zeros, 4 - length % 4);
    }

    // Stops at the first zero in the text. Use the version with a length for a text that contains
    // one.
    PacketWriter& string (const char* text) { return string (text, std::strlen (text)); }

    PacketWriter& word (uint32_t w)
    {
        // OSC is big-endian. Shifting puts the highest byte first whatever the byte order of the
        // machine.
        const uint8_t b[4] = { (uint8_t) (w >> 24), (uint8_t) (w >> 16), (uint8_t) (w >> 8), (uint8_t) w };
        return raw (b, 4);
    }

    // An element in a bundle is its size in bytes followed by its content. The size always matches
    // here, so a wrong one has to be written with word and raw.
    PacketWriter& element (const PacketWriter& inner)
    {
        word ((uint32_t) inner.bytes.getSize());
        return raw (inner.bytes.getData(), inner.bytes.getSize());
    }

    // "#bundle" has 7 characters and fills 8 bytes with its zero. The two words after it are the
    // 64-bit time tag, and the value 1 means "immediately" in OSC.
    PacketWriter& bundleHeader() { return string ("#bundle").word (0).word (1); }

    juce::MemoryBlock bytes;
};

PacketWriter message (const char* address, float value)
{
    uint32_t bits;
    // Copies the bits of the float unchanged, so 0.5f becomes 0x3f000000.
    std::memcpy (&bits, &value, 4);
    // The chain works on a temporary and returns a reference to it. Returning by value copies the
    // bytes before the temporary is gone.
    return PacketWriter().string (address).string (",f").word (bits);
}
} // namespace

TEST (OSCConnectionSettings, DefaultsNormalisingAndEquality)
{
    OSCConnectionData d;
    EXPECT_EQ (d.domain, "/mivo_osc_receiver");
    EXPECT_EQ (d.sourceURL, "127.0.0.1");
    EXPECT_EQ (d.sourcePort, 9000);
    EXPECT_EQ (d.targetPort, -1);
    EXPECT_TRUE (d.isReceiveOnly);
    EXPECT_TRUE (d.isValid());

    // The domain ends up with one slash in front and none at the end, however it was typed.
    EXPECT_EQ (OSCConnectionData (settingsObject ({ { "Domain", "osc/in/" } })).domain, "/osc/in");
    EXPECT_EQ (OSCConnectionData (settingsObject ({ { "Domain", "myapp/" } })).domain, "/myapp");

    OSCConnectionData withGain (settingsObject ({ { "Parameters", settingsObject ({ { "Gain", rangeObject (0, 1) } }) } }));
    ASSERT_EQ (withGain.parameters.size(), 1);
    EXPECT_EQ (withGain.parameters[0].first, "Gain");
    EXPECT_EQ (withGain.parameters[0].second.getEnd(), 1.0);

    // One more entry that is empty and default compares equal; a different skew does not.
    OSCConnectionData a, b;
    b.parameters.add ({ {}, ParameterRange (0.0, 1.0) });
    EXPECT_TRUE (a == b);

    OSCConnectionData c, e;
    c.parameters.add ({ "x", ParameterRange (0.0, 10.0, 0.0, 1.0) });
    e.parameters.add ({ "x", ParameterRange (0.0, 10.0, 0.0, 0.5) });
    EXPECT_FALSE (c == e);
}

TEST (OSCConnectionSettings, OutsideSettingsAreValidated)
{
    // One object with settings and the start of the error it should give.
    struct Case
    {
        juce::var settings;
        const char* errorStart; // empty: valid
    };

    // Each port is refused unless it is a whole number in range: "9000; rm" is not cut down to
    // 9000 and 9000.5 is not rounded. A target port of -1 is valid, as it is the default for
    // receiving only, but 0 is not. "localhost" is accepted as a source, while another host name
    // is refused as a target. A range from 5 to 5 has no width to map values with.
    const Case cases[] = {
        { settingsObject ({ { "SourcePort", 0 } }), "Illegal OSC source port" },
        { settingsObject ({ { "SourcePort", 70000 } }), "Illegal OSC source port" },
        { settingsObject ({ { "SourcePort", "9000; rm" } }), "Illegal OSC source port" },
        { settingsObject ({ { "SourcePort", 9000.5 } }), "Illegal OSC source port" },
        { settingsObject ({ { "TargetPort", 0 } }), "Illegal OSC target port" },
        { settingsObject ({ { "TargetPort", -1 } }), "" },
        { settingsObject ({ { "TargetPort", 9001 }, { "TargetURL", "example.com" } }), "Illegal OSC target address" },
        { settingsObject ({ { "SourceURL", "256.1.1.1" } }), "Illegal OSC source address" },
        { settingsObject ({ { "SourceURL", "localhost" } }), "" },
        { settingsObject ({ { "SourceURL", "0.0.0.0" } }), "" },
        { settingsObject ({ { "Domain", "/a b" } }), "Illegal OSC domain" },
        { settingsObject ({ { "Parameters", settingsObject ({ { "/f", rangeObject (5, 5) } }) } }), "Illegal OSC parameter range" },
    };

    for (const auto& c : cases)
    {
        OSCConnectionData d (c.settings);
        // Every text starts with an empty one, so this says nothing for the valid cases. The next
        // check covers them.
        EXPECT_TRUE (d.error.startsWith (c.errorStart)) << juce::JSON::toString (c.settings, true) << " -> " << d.error;
        EXPECT_EQ (d.isValid(), juce::String (c.errorStart).isEmpty());
    }

    // The name is replaced by its address, so both spellings give the same settings.
    EXPECT_EQ (OSCConnectionData (settingsObject ({ { "SourceURL", "localhost" } })).sourceURL, "127.0.0.1");

    // Invalid settings never connect, and say why.
    Manager::Ptr m (new Manager());
    ErrorCollector errors;
    m->setErrorHandler (&errors);
    EXPECT_FALSE (m->connectToOSC (new OSCConnectionData (settingsObject ({ { "SourcePort", -5 } }))));
    EXPECT_EQ (m->getReceiver(), nullptr);
    EXPECT_TRUE (errors.get()[0].startsWith ("Illegal OSC source port"));
    // errors is destroyed before m, so the handler is taken out first.
    m->setErrorHandler (nullptr);
}

TEST (OSCRouting, MessagesOnLoopbackSetCables)
{
    OSCRig rig;
    ASSERT_TRUE (rig.connected);
    auto& volume = rig.cable ("/volume");
    RecordingTarget t;
    volume.addTarget (&t);

    // 0.5 is exact as a float and comes back unchanged as a double.
    rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/volume", 0.5f));
    EXPECT_DOUBLE_EQ (volume.getLastValue(), 0.5);
    const auto count = t.count.load();

    // The same value again is not sent on.
    rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/volume", 0.5f));
    EXPECT_EQ (t.count.load(), count);

    // The value the cable should have afterwards, and the error the message should cause, if any.
    struct Case
    {
        juce::OSCArgument arg;
        double expected;
        const char* error;
    };

    // The cases run in this order on one cable, and a refused value leaves it where the case
    // before put it. The 2 is refused and the cable stays at 1.0, NaN is refused and it stays at
    // 0.0. 1.05 is only a little too high and is limited to 1.0 without an error. 115 is the
    // character code of 's', the OSC type tag for a string.
    const Case cases[] = {
        { juce::OSCArgument ((juce::int32) 1), 1.0, "" },
        { juce::OSCArgument ((juce::int32) 2), 1.0, "OSC value outside the 0...1 range" },
        { juce::OSCArgument (1.05f), 1.0, "" },
        { juce::OSCArgument (0.0f), 0.0, "" },
        { juce::OSCArgument (std::numeric_limits<float>::quiet_NaN()), 0.0, "OSC value outside the 0...1 range" },
        { juce::OSCArgument (juce::String ("x")), 0.0, "Illegal OSC type: 115" },
        { juce::OSCArgument (juce::MemoryBlock (4, true)), 0.0, "" },
    };

    for (const auto& c : cases)
    {
        // The cable is at 0.0 from the cases before. Moving it away first shows that a blob really
        // sets it to 0.0.
        if (c.arg.isBlob())
            volume.sendValue (nullptr, 0.6);

        // The errors pile up over all cases, so only the change in their number tells whether this
        // message caused one.
        const auto numErrors = rig.errors.get().size();
        juce::OSCMessage m ("/mivo_osc_receiver/volume");
        m.addArgument (c.arg);
        rig.sendAndSync (m);
        EXPECT_DOUBLE_EQ (volume.getLastValue(), c.expected);

        const auto errors = rig.errors.get();

        if (juce::String (c.error).isEmpty())
            EXPECT_EQ (errors.size(), numErrors);
        else
            EXPECT_EQ (errors[errors.size() - 1], c.error);
    }

    // t is destroyed before the rig, so the cable must not keep a pointer to it.
    volume.removeTarget (&t);
}

TEST (OSCRouting, AddressesOutsideTheDomainOrWithoutCableAreIgnored)
{
    OSCRig rig;
    auto& a = rig.cable ("/a");
    // This address exists, but as a signal slot and not as a cable. That is an error, unlike an
    // address nobody has asked for.
    auto& sig = *rig.manager->getSlotBase ("/sig", SlotType::Signal);
    juce::ignoreUnused (sig);

    rig.sendAndSync (juce::OSCMessage ("/other/a", 0.5f));
    rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/nothing", 0.5f));
    EXPECT_EQ (a.getLastValue(), 0.0);
    // Also needed for the check below, which expects its error at index 0.
    EXPECT_TRUE (rig.errors.get().isEmpty());

    rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/sig", 0.5f));
    EXPECT_EQ (rig.errors.get()[0], "Can't send OSC messages to signal cables");

    // Several arguments address indexed cables.
    auto& x0 = rig.cable ("/xy[0]");
    auto& x2 = rig.cable ("/xy[2]");
    rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/xy", 0.1f, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ ((float) x0.getLastValue(), 0.1f);
    EXPECT_FLOAT_EQ ((float) x2.getLastValue(), 0.3f);

    // A bundle reaches every message in it.
    juce::OSCBundle bundle;
    bundle.addElement (juce::OSCMessage ("/mivo_osc_receiver/a", 0.4f));
    rig.out.send (bundle);
    // The value travels as a float, and 0.4f turned into a double is not equal to the double 0.4.
    // No marker is sent after the bundle, so this waits for the value itself.
    EXPECT_TRUE (waitFor ([&] { return a.getLastValue() == (double) 0.4f; }));
}

TEST (OSCRouting, MalformedDataIsReportedShortened)
{
    OSCRig rig;
    juce::DatagramSocket raw (false);
    juce::MemoryBlock junk (1000, false);
    // Without a slash in front, the text can't be an address.
    junk.fillWith ('A');
    raw.write ("127.0.0.1", rig.port, junk.getData(), (int) junk.getSize());

    ASSERT_TRUE (waitFor ([&] { return ! rig.errors.get().isEmpty(); }));
    const auto text = rig.errors.get()[0];
    EXPECT_TRUE (text.startsWith ("OSC parsing error: AAAA"));
    // The packet has 1000 characters, so the report must have been cut.
    EXPECT_LT (text.length(), 300);

    // Bytes that are not readable text are reported as Base64. This calls the function directly
    // and needs no socket.
    const char binary[] = { '\xff', '\xfe', '\x00', '\x01' };
    EXPECT_EQ (MivoOSCReceiver::getParsingErrorText (binary, 4), "OSC parsing error: //4AAQ==(converted to Base64)");
}

TEST (OSCRouting, TheReceiverListensOnLoopbackOnly)
{
    // Another address of this machine does not reach the default receiver.
    juce::IPAddress outside;

    // Takes the last address that is neither loopback nor empty. A machine without one skips the
    // sending part and only checks the settings.
    for (auto& a : juce::IPAddress::getAllAddresses (false))
        if (a != juce::IPAddress::local (false) && ! a.isNull())
            outside = a;

    OSCRig rig;
    auto& a = rig.cable ("/a");

    if (! outside.isNull())
    {
        juce::OSCSender remote;
        ASSERT_TRUE (remote.connect (outside.toString(), rig.port));
        remote.send (juce::OSCMessage ("/mivo_osc_receiver/a", 0.5f));
        // Goes through loopback and shows that the receiver is running. If the cable is still at
        // 0.0 after that, it is not because nothing was being read.
        rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/marker", 0.9f));
        EXPECT_EQ (a.getLastValue(), 0.0) << "reached through " << outside.toString();
    }

    EXPECT_EQ (rig.manager->getConnectionData()->sourceURL, "127.0.0.1");
    EXPECT_FALSE (rig.manager->getConnectionData()->listensOnAllInterfaces());
}

TEST (OSCRouting, CableChangesGoOutAsFloatsInTheirRange)
{
    const auto peerPort = findFreePort();

    // Plays the program at the other end and is its own listener. The realtime callback arrives on
    // the receive thread while the test asks from its own, so both sides take the lock.
    struct Peer : public juce::OSCReceiver, public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
    {
        void oscMessageReceived (const juce::OSCMessage& m) override
        {
            const juce::ScopedLock sl (lock);
            // A value that is not a float is stored as -1000, which is outside the range used here
            // and so can't match by accident.
            received.add ({ m.getAddressPattern().toString(), m[0].isFloat32() ? m[0].getFloat32() : -1000.0f });
        }

        // Looks through everything received so far and not just the last message, so an earlier
        // match counts as well.
        bool has (const juce::String& address, float v)
        {
            const juce::ScopedLock sl (lock);

            for (auto& r : received)
                if (r.first == address && std::abs (r.second - v) < 1.0e-3f)
                    return true;

            return false;
        }

        juce::CriticalSection lock;
        juce::Array<std::pair<juce::String, float>> received;
    } peer;

    // JUCE's listener list is not guarded: the listener goes in before the receive thread starts.
    peer.addListener (&peer);
    ASSERT_TRUE (peer.connect (peerPort));

    // The range from 20 to 20000 belongs to "/freq" only. Other addresses, such as the marker,
    // keep using 0...1.
    OSCRig rig (settingsObject ({ { "TargetPort", peerPort },
                                  { "Parameters", settingsObject ({ { "/freq", rangeObject (20, 20000) } }) } }));
    ASSERT_TRUE (rig.connected);

    // A new cable with a leading slash gets its output at once and sends its value.
    auto& freq = rig.cable ("/freq");
    auto& plain = rig.cable ("plain");
    // The new cable is at 0.0, which is the lower end of the range, so 20 is sent.
    EXPECT_TRUE (waitFor ([&] { return peer.has ("/mivo_osc_receiver/freq", 20.0f); }));
    // Without a leading slash the name is not an OSC address, so the cable gets no output.
    EXPECT_EQ (plain.getNumTargets(), 0);
    ASSERT_EQ (freq.getNumTargets(), 1);
    EXPECT_EQ (freq.getTargetList()[0]->getTargetId(), "OSC Output");

    // Incoming values are mapped from the range, outgoing into it.
    rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/freq", 20000.0f));
    // 20000 is the upper end of the range and arrives as 1.0. The cable then sends it out again as
    // 20000.
    EXPECT_DOUBLE_EQ (freq.getLastValue(), 1.0);
    EXPECT_TRUE (waitFor ([&] { return peer.has ("/mivo_osc_receiver/freq", 20000.0f); }));

    // A value set on the audio thread leaves through the sender's thread.
    {
        // Covers sendValue alone. The socket is written on another thread and outside this check.
        mivo::test::RealtimeGuard guard;
        freq.sendValue (nullptr, 0.0);
        EXPECT_EQ (guard.report(), mivo::test::RealtimeReport {});
    }

    EXPECT_TRUE (waitFor ([&] { return peer.has ("/mivo_osc_receiver/freq", 20.0f); }));

    // Equal settings keep the connection.
    auto* receiver = rig.manager->getReceiver();
    // Written out again in full, including the source port the rig added, because the settings are
    // compared by content and not by object.
    auto s = settingsObject ({ { "SourcePort", rig.port }, { "TargetPort", peerPort },
                               { "Parameters", settingsObject ({ { "/freq", rangeObject (20, 20000) } }) } });
    EXPECT_TRUE (rig.manager->connectToOSC (new OSCConnectionData (s)));
    EXPECT_EQ (rig.manager->getReceiver(), receiver);
    EXPECT_EQ (freq.getNumTargets(), 1);

    // Scripts' own messages: floats, ints and texts; other values are refused.
    juce::Array<juce::var> args { 0.5, juce::var ("text") };
    EXPECT_TRUE (Manager::OSCBase::createMessageFromVar (*rig.manager, "/script", juce::var (args)));

    try
    {
        // An object has no OSC type. The error is thrown as a juce::String and not as an exception
        // class, so the catch has to name that type.
        Manager::OSCBase::createMessageFromVar (*rig.manager, "/script", settingsObject ({}));
        FAIL() << "no error";
    }
    catch (juce::String& e)
    {
        EXPECT_EQ (e, "illegal var type for OSC data");
    }

    // Disconnecting comes first for the same reason: the receive thread must have ended before the
    // listener list changes.
    peer.disconnect();
    peer.removeListener (&peer);
}

TEST (OSCRouting, PacketsAreCheckedBeforeJuceReadsThem)
{
    // A packet, a name for the failure message and the start of the expected error.
    struct Case
    {
        const char* name;
        PacketWriter packet;
        const char* errorStart; // empty: read
    };

    // Bundles in bundles, up to the limit and one past it.
    auto nested = [] (int depth)
    {
        // Wraps from the inside out: depth 0 is the plain message, depth 2 a bundle that holds a
        // bundle that holds the message.
        auto p = message ("/a", 0.5f);

        for (int i = 0; i < depth; ++i)
            p = PacketWriter().bundleHeader().element (p);

        return p;
    };

    // Cases 0, 2 and 3 are read again by index below, so new ones belong further down. In "every
    // type" the blob has 3 bytes and one byte of padding, which its size does not count. The size
    // 0xfffffffc is -4 as a signed number. "bundle element past the end" announces 64 bytes but
    // only 12 follow. A packet's size must be a multiple of four, which neither 11 bytes nor an
    // empty packet gets past.
    const Case cases[] = {
        { "plain message", message ("/mivo_osc_receiver/a", 0.5f), "" },
        { "wildcards", message ("/m*/{a,b}/[0-9]?", 0.5f), "" },
        { "every type", PacketWriter().string ("/t").string (",ifsbr").word (7).word (0x3f000000).string ("text").word (3).raw ("xyz\0", 4).word (0x11223344), "" },
        { "bundle of two", PacketWriter().bundleHeader().element (message ("/a", 0.1f)).element (message ("/b", 0.2f)), "" },
        { "bundles at the depth limit", nested (OSCPacketReader::maxBundleDepth), "" },
        { "address not ASCII", message ("/a\xaf/b", 0.5f), "an OSC address" },
        { "address with a space", message ("/a b", 0.5f), "an OSC address" },
        { "address with '#'", message ("/a#", 0.5f), "an OSC address" },
        { "address without a slash", message ("abc", 0.5f), "an OSC element starts" },
        { "no type tags", PacketWriter().string ("/a").word (1), "an OSC message has no type tag" },
        { "unknown type tag", PacketWriter().string ("/a").string (",d").word (0).word (0), "an OSC type tag" },
        { "missing value", PacketWriter().string ("/a").string (",ff").word (0), "an OSC value runs past" },
        { "bytes after the message", message ("/a", 0.5f).word (0), "an OSC message does not fill" },
        { "string without zero", PacketWriter().raw ("/abc", 4), "an OSC string has no terminating zero" },
        { "padding not zero", PacketWriter().raw ("/a\0\1", 4).string (",f").word (0), "an OSC string's padding is not zero" },
        { "string argument not UTF-8", PacketWriter().string ("/a").string (",s").string ("\xff\xfe"), "an OSC string is not UTF-8" },
        { "blob past the end", PacketWriter().string ("/a").string (",b").word (4096).word (0), "an OSC blob runs past" },
        { "negative blob size", PacketWriter().string ("/a").string (",b").word (0xfffffffcu), "an OSC blob runs past" },
        { "bundle element past the end", PacketWriter().bundleHeader().word (64).raw (message ("/a", 0.5f).bytes.getData(), 12), "an OSC bundle element's size" },
        { "bundle element size 0", PacketWriter().bundleHeader().word (0), "an OSC bundle element's size" },
        { "bundle without its name", PacketWriter().string ("#bundlf").word (0).word (1), "an OSC bundle does not start" },
        { "bundles too deep", nested (OSCPacketReader::maxBundleDepth + 1), "OSC bundles nest too deep" },
        { "odd size", PacketWriter().raw ("/a\0\0,f\0\0\0\0\0", 11), "an OSC packet's size" },
        { "empty", PacketWriter(), "an OSC packet's size" },
    };

    for (const auto& c : cases)
    {
        const auto r = OSCPacketReader::read (c.packet.bytes.getData(), c.packet.bytes.getSize());
        const bool expectOk = juce::String (c.errorStart).isEmpty();
        EXPECT_EQ (r.wasOk(), expectOk) << c.name << ": " << r.error;

        if (! expectOk)
        {
            // Compares only the start, so the text after it can give details without breaking the
            // test.
            EXPECT_TRUE (r.error.startsWith (c.errorStart)) << c.name << ": " << r.error;
        }
    }

    // What is read is what was written.
    const auto plain = OSCPacketReader::read (cases[0].packet.bytes.getData(), cases[0].packet.bytes.getSize());
    // wasOk comes first in the condition, so the element is only touched when there is one. The
    // assertion ends the test otherwise.
    ASSERT_TRUE (plain.wasOk() && plain.element->isMessage());
    EXPECT_EQ (plain.element->getMessage().getAddressPattern().toString(), "/mivo_osc_receiver/a");
    EXPECT_EQ (plain.element->getMessage()[0].getFloat32(), 0.5f);

    const auto all = OSCPacketReader::read (cases[2].packet.bytes.getData(), cases[2].packet.bytes.getSize());
    ASSERT_TRUE (all.wasOk() && all.element->isMessage());
    const auto& m = all.element->getMessage();
    // The five values come back in the order of the tags ",ifsbr".
    ASSERT_EQ (m.size(), 5);
    EXPECT_EQ (m[0].getInt32(), 7);
    EXPECT_EQ (m[1].getFloat32(), 0.5f);
    EXPECT_EQ (m[2].getString(), "text");
    // Three bytes: the padding byte is not part of the blob.
    EXPECT_EQ (m[3].getBlob(), juce::MemoryBlock ("xyz", 3));
    EXPECT_EQ (m[4].getColour().toInt32(), 0x11223344u);

    const auto two = OSCPacketReader::read (cases[3].packet.bytes.getData(), cases[3].packet.bytes.getSize());
    ASSERT_TRUE (two.wasOk() && two.element->isBundle());
    ASSERT_EQ (two.element->getBundle().size(), 2);
    // The order of the elements in the bundle is kept.
    EXPECT_EQ (two.element->getBundle()[1].getMessage().getAddressPattern().toString(), "/b");
}

TEST (OSCRouting, ACraftedAddressIsReportedAndTheReceiverGoesOn)
{
    OSCRig rig;
    ASSERT_TRUE (rig.connected);
    auto& a = rig.cable ("/a");

    // Addresses that are not ASCII, as a fuzzer sent them: padded, and not.
    juce::DatagramSocket raw (false);
    // The slash after \xaf also ends the hex escape, which would otherwise take in following
    // characters such as 'a' as further digits.
    const auto crafted = message ("/mivo_osc_receiver/\xaf/a", 0.5f);
    const uint8_t unpadded[] = { '/', '/', 0xaf, '/', '/', 0, 0, 0, 0, '/', '/', 1, 0, 0, 0, 0, 'V', 'V', '.', '.' };
    raw.write ("127.0.0.1", rig.port, crafted.bytes.getData(), (int) crafted.bytes.getSize());
    raw.write ("127.0.0.1", rig.port, unpadded, (int) sizeof (unpadded));

    // One error for each packet. Waiting for both makes sure the second has been handled before
    // the checks below.
    ASSERT_TRUE (waitFor ([&] { return rig.errors.get().size() >= 2; }));

    for (const auto& e : rig.errors.get())
        EXPECT_TRUE (e.startsWith ("OSC parsing error: ")) << e;

    // The first address ends in "/a" too, but a refused packet must not reach any cable.
    EXPECT_EQ (a.getLastValue(), 0.0);

    // The next good message still arrives.
    rig.sendAndSync (juce::OSCMessage ("/mivo_osc_receiver/a", 0.5f));
    EXPECT_EQ (a.getLastValue(), 0.5);
}
