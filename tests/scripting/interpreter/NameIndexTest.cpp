#include "scripting/interpreter/data/NameIndex.h"

#include <gtest/gtest.h>

namespace
{
TEST(NameIndex, FindsEveryNameItWasGivenAndNoOther)
{
    mivo::NameIndex index;
    EXPECT_EQ(index.find("anything"), -1) << "empty";

    // Enough names to grow the table several times over.
    constexpr int numNames = 5000;

    for (int i = 0; i < numNames; ++i)
        index.set(juce::Identifier("name" + juce::String(i)), i);

    int wrong = 0;

    for (int i = 0; i < numNames; ++i)
        wrong += index.find(juce::Identifier("name" + juce::String(i))) != i ? 1 : 0;

    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(index.find("name5000"), -1);
    EXPECT_EQ(index.find("other"), -1);

    // A name set again moves; the others stay.
    index.set("name7", 42);
    EXPECT_EQ(index.find("name7"), 42);
    EXPECT_EQ(index.find("name8"), 8);

    index.clear();
    EXPECT_EQ(index.find("name7"), -1);
    index.set("name7", 3);
    EXPECT_EQ(index.find("name7"), 3);
    EXPECT_EQ(index.find("name8"), -1);
}
} // namespace
