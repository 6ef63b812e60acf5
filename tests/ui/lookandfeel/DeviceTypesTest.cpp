/*
 * Checks the name and default interface size of each device type, and the id of the chain bar's
 * path factory. The current type is global, so ScopedDeviceType restores it after each case.
 */
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "ui/widgets/ChainBarPathFactory.h"

#include <gtest/gtest.h>

namespace
{
struct ScopedDeviceType
{
    explicit ScopedDeviceType(int t) : previous(mivo::getCurrentDeviceType()) { mivo::setCurrentDeviceType(t); }
    ~ScopedDeviceType() { mivo::setCurrentDeviceType(previous); }
    int previous;
};

TEST(DeviceTypes, NamesAndDefaultSizes)
{
    EXPECT_EQ(mivo::getCurrentDeviceType(), 0);
    EXPECT_EQ(mivo::getDeviceTypeName(), "Desktop");

    struct Case
    {
        int type;
        const char* name;
        int w, h;
    };

    const Case cases[] = { { 0, "Desktop", 1024, 768 }, { 1, "iPad", 1024, 768 },   { 2, "iPadAUv3", 1024, 335 },
                           { 3, "iPhone", 568, 320 },   { 4, "iPhoneAUv3", 568, 172 }, { 7, "", 0, 0 },
                           { -5, "", 0, 0 } };

    for (auto c : cases)
    {
        // With the type set, -1 asks for the name of the current one. Other unknown numbers, such
        // as 7 or -5, give an empty name and an empty size.
        ScopedDeviceType scope(c.type);
        EXPECT_EQ(mivo::getDeviceTypeName(c.type), juce::String(c.name));
        EXPECT_EQ(mivo::getDeviceTypeName(-1), juce::String(c.name));
        EXPECT_EQ(mivo::getDefaultInterfaceSize(), juce::Rectangle<int>(0, 0, c.w, c.h)) << c.type;
    }

    EXPECT_EQ(mivo::ChainBarPathFactory().getId(), "Processor Icons");
}
} // namespace
