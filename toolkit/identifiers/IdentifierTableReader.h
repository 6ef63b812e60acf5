#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace mivo
{
/** Looks names up in the IdentifierTable without adding any, under one hold of its lock: for a
    reader that pools only the names the table lacks. Ask IdentifierTable nothing while one lives
    on the same thread (the lock is held). */
class IdentifierTableReader
{
public:
    IdentifierTableReader();

    /** The identifier the table holds for the UTF-8 text from start to end, or a null one. */
    juce::Identifier find(const char* start, const char* end) const;

private:
    std::unique_lock<std::mutex> hold;

    JUCE_DECLARE_NON_COPYABLE(IdentifierTableReader)
};
} // namespace mivo
