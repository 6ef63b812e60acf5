#pragma once

#include "modules/synths/TestSynthFixtures.h"
#include "pools/PoolCollection.h"
#include "pools/PoolFixtures.h"
#include "common/TestHelpers.h"

namespace mivo::test
{
/** A controller with a real root chain whose product pools live in a test folder. */
struct PoolRootController : public RootController
{
    PoolRootController() : handler(temp.folder), pools(this, &handler) {}
    PoolCollection* getProductPoolCollection() override { return &pools; }

    juce::File midiFolder() const { return handler.folder(FileHandlerBase::MidiFiles); }

    ScopedTempFolder temp;
    TestFileHandler handler;
    PoolCollection pools;
};
} // namespace mivo::test
