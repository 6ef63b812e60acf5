#pragma once

#include "dsp_network/core/ParameterRange.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace scriptnode
{
/** The settings of an OSC connection of the global cables, read from a script's settings object
    ("Domain", "SourceURL", "SourcePort", "TargetURL", "TargetPort", "Parameters").

    Settings come from scripts, so they are checked: ports within 1..65535 (a target port of -1
    means receive only), addresses as IPv4 numbers ("localhost" reads as the loopback address).
    The receiver listens on the loopback address unless "SourceURL" names another one; "0.0.0.0"
    means every interface. Invalid settings keep their error text and are never connected.
*/
class OSCConnectionData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OSCConnectionData>;

    static constexpr const char* loopbackAddress = "127.0.0.1";
    static constexpr const char* defaultDomain = "/mivo_osc_receiver";

    explicit OSCConnectionData (const juce::var& settings = {});

    bool operator== (const OSCConnectionData& other) const;
    bool operator!= (const OSCConnectionData& other) const { return ! (*this == other); }

    /** The range "Parameters" gives for the id, or null. */
    const ParameterRange* getRangeFor (const juce::String& id) const;

    bool isValid() const noexcept { return error.isEmpty(); }
    bool listensOnAllInterfaces() const { return sourceURL == "0.0.0.0"; }

    /** Normalises an IPv4 address text ("localhost" is the loopback address); empty when invalid. */
    static juce::String normaliseAddress (const juce::String& address);

    juce::String domain { defaultDomain };
    juce::String sourceURL { loopbackAddress };
    int sourcePort = 9000;
    juce::String targetURL { loopbackAddress };
    int targetPort = -1;
    bool isReceiveOnly = true;
    juce::Array<std::pair<juce::String, ParameterRange>> parameters;

    /** Why the settings cannot be used; empty when they can. */
    juce::String error;
};
} // namespace scriptnode
