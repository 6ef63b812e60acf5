#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace mivo
{
/** The one entry for XML and JSON text from outside (files, presets, settings, archives, scripts).

    JUCE's parsers trust their input: broken UTF-8 makes them read past the end of the text, a
    processing instruction inside an element hangs the XML parser, deep nesting exhausts the
    stack and an integer beyond 64 bits overflows the JSON parser. The text is checked for all of
    this first and handed to JUCE only when it passes; every failure comes back as a Result with
    a readable reason, never as a crash or a partial document.
*/
namespace CheckedText
{
/** Caps for one text. */
struct Limits
{
    /** Largest text accepted, in bytes of UTF-8. */
    size_t maxBytes = 64 * 1024 * 1024;

    /** Deepest nesting of elements (XML) or of arrays and objects (JSON). */
    int maxDepth = 512;
};

/** True when the bytes are well-formed UTF-8: no stray continuation bytes, no truncated or
    overlong sequences, no surrogates and nothing above U+10FFFF. */
bool isValidUTF8(const void* data, size_t numBytes) noexcept;

/** The text of UTF-8 bytes that may be broken: every byte that starts no well-formed sequence
    becomes U+FFFD; a zero byte ends the text. JUCE's own decoder reads past the end of such
    bytes and writes past the end of the string it sizes from them. */
juce::String decodeUTF8Leniently(const void* data, size_t numBytes);

/** Checks XML text in UTF-8 without parsing it: one complete root element, no processing
    instruction or declaration past the prolog, no entity declarations, nesting within the cap. */
juce::Result checkXml(const char* utf8, size_t numBytes, const Limits& limits = {});

/** Checks JSON text in UTF-8 without parsing it: nesting within the cap and no integer that
    does not fit 64 bits (JUCE reads the digits before a fraction as one). */
juce::Result checkJson(const char* utf8, size_t numBytes, const Limits& limits = {});

/** Reads a whole text file: refuses a missing file, one above the size cap and bytes that are
    not UTF-8 (a UTF-8 byte-order mark is dropped). */
juce::Result readTextFile(const juce::File& file, juce::String& text, size_t maxBytes = Limits().maxBytes);

/** Parses a complete XML document; result is null whenever the Result failed. Entities cannot
    reach other files: the text is parsed without an input source. */
juce::Result parseXml(const juce::String& text, std::unique_ptr<juce::XmlElement>& result, const Limits& limits = {});

/** readTextFile, then parseXml. */
juce::Result parseXmlFile(const juce::File& file, std::unique_ptr<juce::XmlElement>& result, const Limits& limits = {});

/** parseXml for callers that only need the element: null for any failure. */
std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text, const Limits& limits = {});
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file, const Limits& limits = {});

/** Parses JSON text; result is void whenever the Result failed. */
juce::Result parseJson(const juce::String& text, juce::var& result, const Limits& limits = {});

/** The same for any JSON value at the top, not only an object or an array ("5", "\"text\""). */
juce::Result parseJsonValue(const juce::String& text, juce::var& result, const Limits& limits = {});

/** parseJson for callers that only need the value: void for any failure, as juce::JSON::parse. */
juce::var parseJson(const juce::String& text, const Limits& limits = {});

/** readTextFile, then parseJson. */
juce::Result parseJsonFile(const juce::File& file, juce::var& result, const Limits& limits = {});

/** parseJsonFile for callers that only need the value: void for any failure. */
juce::var parseJsonFile(const juce::File& file, const Limits& limits = {});

/** The object a settings-like file holds, or a new empty object when the file is missing,
    unreadable or holds anything else (an array included, which juce::var calls an object too). */
juce::var parseJsonObjectFile(const juce::File& file, const Limits& limits = {});

/** Reads a decimal number as juce::String::getDoubleValue does (leading blanks, a sign, whatever
    follows the number is ignored, 0 when there is none), but without its int overflow on long
    exponents: "1e9999999999" is infinity, "1e-9999999999" is 0. */
double parseDouble(const juce::String& text) noexcept;
} // namespace CheckedText
} // namespace mivo
