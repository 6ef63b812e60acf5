#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace mivo
{
/** The device types the interface knows, in stored order. */
enum class DeviceType : int
{
    Desktop = 0,
    iPad,
    iPadAUv3,
    iPhone,
    iPhoneAUv3,
    numDeviceTypes
};

/** The device type the process runs as; Desktop at start-up. */
inline std::atomic<int> currentDeviceType { (int) DeviceType::Desktop };

int getCurrentDeviceType() noexcept;
void setCurrentDeviceType(int type) noexcept;

/** "Desktop", "iPad", "iPadAUv3", "iPhone", "iPhoneAUv3"; an empty text for any other value.
    -1 names the current device type. */
juce::String getDeviceTypeName(int type = -1);

/** The default interface size of the current device type, at (0, 0); empty for unknown types. */
juce::Rectangle<int> getDefaultInterfaceSize();
} // namespace mivo
