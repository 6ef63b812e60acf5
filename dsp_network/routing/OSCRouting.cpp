/*
 * Moves values between OSC datagrams and the global cables. The receiver's thread waits on its
 * socket, has each packet checked by OSCPacketReader and passes the arguments to the cable whose
 * id follows the domain in the address. In the other direction, cable targets note the newest
 * value in atomics and the sender's thread picks it up and sends it. Scripts can also send
 * directly through createMessageFromVar(), so sends share a lock. Both destructors stop their
 * thread before they take down what it uses.
 */
#include "dsp_network/routing/OSCRouting.h"

#include "dsp_network/routing/OSCPacketReader.h"

namespace scriptnode::routing
{
//==============================================================================
MivoOSCReceiver::MivoOSCReceiver (GlobalRoutingManager* m, const OSCConnectionData& settings)
    : OSCBase (m), juce::Thread ("OSC Receive: " + settings.domain), domain (settings.domain), port (settings.sourcePort)
{
    // Only the named address listens: the loopback address unless the settings ask for another.
    const bool bound = settings.listensOnAllInterfaces() ? socket.bindToPort (port)
                                                         : socket.bindToPort (port, settings.sourceURL);

    connected = bound && startThread();
}

MivoOSCReceiver::~MivoOSCReceiver()
{
    // The receive thread reads the socket: it stops (within one 100 ms wait) before the socket goes.
    connected = false;
    stopThread (4000);
    socket.shutdown();
}

void MivoOSCReceiver::run()
{
    juce::HeapBlock<char> buffer ((size_t) maxPacketSize);

    while (! threadShouldExit())
    {
        // The timeout bounds how long a stop request goes unnoticed while no packets arrive. A
        // negative result is a socket error and ends the thread.
        const int ready = socket.waitUntilReady (true, 100);

        if (ready < 0 || threadShouldExit())
            return;

        if (ready == 0)
            continue;

        // The last argument asks the socket not to wait until the buffer is full, so a single
        // datagram is returned at its own size.
        const int bytesRead = socket.read (buffer.get(), maxPacketSize, false);

        if (bytesRead > 0)
            handlePacket (buffer.get(), (size_t) bytesRead);
    }
}

void MivoOSCReceiver::handlePacket (const void* data, size_t size)
{
    // Outside input from the network: nothing of it reaches JUCE's OSC parsing unchecked.
    const auto result = OSCPacketReader::read (data, size);

    if (! result.wasOk())
    {
        // The error text echoes the start of the refused packet. Without a manager the packet is
        // dropped silently.
        if (auto* mgr = manager.get())
            mgr->sendOSCError (getParsingErrorText (static_cast<const char*> (data), (int) juce::jmin (size, (size_t) maxPacketSize)));

        return;
    }

    if (result.element->isMessage())
        handleMessage (result.element->getMessage());
    else
        handleBundle (result.element->getBundle());
}

juce::String MivoOSCReceiver::getParsingErrorText (const char* data, int size)
{
    const auto n = (size_t) juce::jlimit (0, maxEchoedBytes, size);
    const bool cut = size > maxEchoedBytes;
    juce::String text ("OSC parsing error: ");

    // Bytes that are not UTF-8 are shown as Base64. That includes valid text whose last character
    // was split by the length limit.
    if (n > 0 && juce::CharPointer_UTF8::isValidString (data, (int) n))
        text << juce::String::fromUTF8 (data, (int) n);
    else
        text << juce::Base64::toBase64 (data, n) << "(converted to Base64)";

    if (cut)
        text << juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    return text;
}

void MivoOSCReceiver::handleBundle (const juce::OSCBundle& b, int depth)
{
    if (depth > OSCPacketReader::maxBundleDepth)
        return;

    // Elements are handled at once and in order; the bundle's time tag is not consulted.
    for (const auto& e : b)
    {
        if (e.isMessage())
            handleMessage (e.getMessage());
        else if (e.isBundle())
            handleBundle (e.getBundle(), depth + 1);
    }
}

void MivoOSCReceiver::handleMessage (const juce::OSCMessage& m)
{
    auto mgr = juce::WeakReference<GlobalRoutingManager> (manager).get();

    if (! connected || mgr == nullptr)
        return;

    // Listeners come before the domain filter, so they also get messages addressed to other
    // domains.
    mgr->sendToOSCMessageListeners (m);

    const auto address = m.getAddressPattern().toString();

    if (! address.startsWith (domain))
        return;

    // The leading slash stays in the id: with the domain "/osc", the address "/osc/gain" gives
    // "/gain".
    const auto subAddress = address.substring (domain.length());
    const auto settings = mgr->getConnectionData();

    if (m.size() == 1)
    {
        handleArgument (*mgr, settings.get(), subAddress, m[0]);
        return;
    }

    // Several arguments become separate ids: "/xy" with two values feeds "/xy[0]" and "/xy[1]".
    // Ranges and cables are looked up under these names. A message without arguments does nothing
    // here.
    for (int i = 0; i < m.size(); ++i)
        handleArgument (*mgr, settings.get(), subAddress + "[" + juce::String (i) + "]", m[i]);
}

void MivoOSCReceiver::handleArgument (GlobalRoutingManager& mgr, const OSCConnectionData* settings, const juce::String& id,
                                      const juce::OSCArgument& a)
{
    double v = 0.0;

    if (a.isInt32())
        v = (double) a.getInt32();
    else if (a.isFloat32())
        v = (double) a.getFloat32();
    else if (! a.isBlob())
    {
        mgr.sendOSCError ("Illegal OSC type: " + juce::String ((int) (unsigned char) a.getType()));
        return;
    }

    // A configured range scales the raw number to 0..1, so 50 in a linear 0..100 range gives 0.5.
    // Without one the sender must already deliver 0..1.
    if (settings != nullptr)
        if (auto* r = settings->getRangeFor (id))
            v = r->convertTo0to1 (v, true);

    // NaN and infinity fail this test as well.
    if (! (v >= -0.1 && v <= 1.1))
    {
        // A tenth beyond either end is tolerated and not clipped here: 1.05 is handed on as it is,
        // 1.2 is reported.
        mgr.sendOSCError ("OSC value outside the 0...1 range");
        return;
    }

    auto slot = mgr.getSlotForOSC (id);

    if (slot == nullptr)
        return;

    if (auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (slot.get()))
    {
        // A value the cable already holds is not sent again.
        if (v != c->getLastValue())
            c->sendValue (nullptr, v);
    }
    else
    {
        mgr.sendOSCError ("Can't send OSC messages to signal cables");
    }
}

//==============================================================================
MivoOSCSender::OSCCableTarget::OSCCableTarget (MivoOSCSender& s, GlobalRoutingManager::Cable* c, const ParameterRange* r)
    : sender (&s), cable (c), address (s.getDomain() + c->id), addressPattern (address), range (0.0, 1.0)
{
    // Without a range the target keeps 0..1 from the initialiser list. The address pattern is also
    // built there, once, so flush() need not parse the text for each value.
    if (r != nullptr)
        range = *r;

    range.updateIdentityFlag();
}

void MivoOSCSender::OSCCableTarget::sendValue (double v)
{
    // Any thread, the audio thread included: only atomics here, the sender's thread sends.
    pendingValue.store (v);
    // The order matters: value, then dirty, then the sender's pending flag. A thread that sees a
    // flag set therefore finds what it announces.
    dirty.store (true);

    if (auto* s = sender.get())
        s->pending.store (true);
}

void MivoOSCSender::OSCCableTarget::flush()
{
    // The flag is cleared before the value is read, so a value stored in between sets it again and
    // goes out on the next pass. Values that arrive faster than the passes collapse into the
    // newest one.
    if (! dirty.exchange (false))
        return;

    if (auto* s = sender.get())
    {
        const auto value = range.convertFrom0to1 (pendingValue.load(), true);
        s->sendNow (juce::OSCMessage (addressPattern, (float) value));
    }
}

MivoOSCSender::MivoOSCSender (GlobalRoutingManager* m, const OSCConnectionData& settings)
    : OSCBase (m), juce::Thread ("OSC Send: " + settings.domain), domain (settings.domain), targetURL (settings.targetURL),
      targetPort (settings.targetPort)
{
    connected = connect (targetURL, targetPort);

    if (connected)
        startThread();
}

MivoOSCSender::~MivoOSCSender()
{
    // run() walks the targets and sends through the connection, so it has to end before either is
    // taken apart.
    stopThread (2000);

    // The targets leave their cables before they go (a cable walks its targets under its lock).
    for (auto* t : targets)
        if (auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (t->cable.get()))
            c->removeTarget (t);

    {
        const juce::ScopedLock sl (targetLock);
        targets.clear();
    }

    disconnect();
    masterReference.clear();
}

void MivoOSCSender::addCableTarget (GlobalRoutingManager::Cable& c, const ParameterRange* r)
{
    auto* t = new OSCCableTarget (*this, &c, r);

    {
        // The target is listed before the cable knows it, so its first value already finds it in
        // the thread's walk. The lock is released before addTarget(), so it is not held while the
        // cable does its own work.
        const juce::ScopedLock sl (targetLock);
        targets.add (t);
    }

    c.addTarget (t);
}

bool MivoOSCSender::sendNow (const juce::OSCMessage& m)
{
    // The sender's thread and a caller of createMessageFromVar() may send at the same time.
    const juce::ScopedLock sl (sendLock);
    return send (m);
}

void MivoOSCSender::run()
{
    while (! threadShouldExit())
    {
        // Cleared before the walk: a value that arrives during it sets the flag again and causes
        // another pass.
        if (pending.exchange (false))
        {
            const juce::ScopedLock sl (targetLock);

            for (auto* t : targets)
                t->flush();
        }

        // Limits the loop to roughly one pass per millisecond. stopThread() wakes the wait early.
        wait (1);
    }
}

//==============================================================================
bool GlobalRoutingManager::OSCBase::createMessageFromVar (GlobalRoutingManager& m, const juce::String& subAddress, const juce::var& value)
{
    // False means that there is no sender or that the send failed. A bad address or value type is
    // thrown as a juce::String instead.
    auto* s = m.getSender();

    if (s == nullptr)
        return false;

    // A message needs a pattern from the start, so "/" holds the place until the real address has
    // been parsed inside the try block.
    juce::OSCMessage msg { juce::OSCAddressPattern ("/") };

    try
    {
        msg.setAddressPattern (juce::OSCAddressPattern (s->getDomain() + subAddress));
    }
    catch (juce::OSCFormatError& e)
    {
        throw juce::String (e.description);
    }

    const auto addArgument = [&msg] (const juce::var& v)
    {
        // Doubles go out as 32-bit floats, and a bool as the integer 1 or 0.
        if (v.isDouble())
            msg.addFloat32 ((float) (double) v);
        else if (v.isInt() || v.isInt64() || v.isBool())
            msg.addInt32 ((juce::int32) (juce::int64) v);
        else if (v.isString())
            msg.addString (v.toString());
        else
            throw juce::String ("illegal var type for OSC data");
    };

    if (auto* a = value.getArray())
    {
        // An array becomes one message with an argument per element, and an empty array a message
        // with none. An unsupported element, such as a nested array, throws before anything is
        // sent.
        for (const auto& e : *a)
            addArgument (e);
    }
    else
    {
        addArgument (value);
    }

    return s->sendNow (msg);
}
} // namespace scriptnode::routing
