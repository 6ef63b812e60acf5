#pragma once

#include <cstdint>

namespace scriptnode
{
/** The record a node throws from its prepare when it cannot run in the given configuration.

    The network catches it around preparation and keeps it for the node; the message texts of the
    kinds live with the network's error handler.
*/
struct Error
{
    enum ErrorCode : uint32_t
    {
        OK = 0,
        NoMatchingParent = 1,
        RootIdMismatch = 2,
        ChannelMismatch = 3,
        BlockSizeMismatch = 4,
        IllegalFrameCall = 5,
        IllegalBlockSize = 6,
        SampleRateMismatch = 7,
        InitialisationError = 8,
        TooManyChildNodes = 9,
        TooManyModulationSources = 10,
        CompileFail = 11,
        NodeDebuggerEnabled = 12,
        BufferUsedMultipleTimes = 13,
        IllegalCableType = 14,
        IllegalPolyphony = 15,
        IllegalBypassConnection = 16,
        UncompileableNode = 17,
        FaustDisabled = 18,
        FaustChannelMismatch = 19,
        CloneChildMismatch = 20,
        UnscaledModRangeMismatch = 22,
        /** Never stored: removing it removes every kind except 14 and 16. */
        AnyErrorExceptCablesAndBypass = 23,
        numErrorCodes
    };

    /** Throws the record as an exception. */
    [[noreturn]] static void throwError(uint32_t code, int expected = 0, int actual = 0)
    {
        throw Error { code, expected, actual };
    }

    bool operator==(const Error& other) const noexcept
    {
        return error == other.error && expected == other.expected && actual == other.actual;
    }

    bool operator!=(const Error& other) const noexcept { return ! (*this == other); }

    uint32_t error = OK;
    int expected = 0;
    int actual = 0;
};
} // namespace scriptnode
