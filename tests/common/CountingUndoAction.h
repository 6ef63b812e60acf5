#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo::test
{
/** An undo step of the host or another control beside the one under test: perform counts up,
    undo counts down, both always succeed. */
struct CountingUndoAction : public juce::UndoableAction
{
    explicit CountingUndoAction(int& v) : value(v) {}
    bool perform() override { ++value; return true; }
    bool undo() override { --value; return true; }
    int& value;
};
} // namespace mivo::test
