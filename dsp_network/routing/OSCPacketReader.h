#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

namespace scriptnode::routing
{
/** The checked entry of OSC datagrams from the network: reads a packet by the OSC 1.0 rules
    before any part of it reaches JUCE's OSC classes, whose parser trips over some crafted
    packets (an address pattern that is not ASCII crashes its tokeniser).

    An address starts with '/' and holds only printable ASCII other than space and '#'. Every
    string ends with a zero and is padded with zeros to four bytes, and string arguments are UTF-8.
    The type tags are i, f, s, b and r. Blobs and bundle elements lie inside the packet, a message
    fills its element exactly, and bundles nest at most maxBundleDepth deep.
*/
struct OSCPacketReader
{
    static constexpr int maxBundleDepth = 16;

    /** The message or bundle of a packet, or why it was refused. */
    struct Result
    {
        std::optional<juce::OSCBundle::Element> element;
        juce::String error;

        bool wasOk() const noexcept { return element.has_value(); }
    };

    /** Any thread; never throws. */
    static Result read (const void* data, size_t size);

    /** True for an address that starts with '/' and holds only the characters allowed above. */
    static bool isValidAddressPattern (const char* text, size_t length) noexcept;
};
} // namespace scriptnode::routing
