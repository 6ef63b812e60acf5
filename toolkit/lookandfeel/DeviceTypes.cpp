/*
 * Keeps one atomic device type for the process and derives its name and default interface size
 * from it. The setter takes any integer, so both lookups answer values outside the enum with an
 * empty result.
 */
#include "toolkit/lookandfeel/DeviceTypes.h"

namespace mivo
{
int getCurrentDeviceType() noexcept
{
    return currentDeviceType.load();
}

void setCurrentDeviceType(int type) noexcept
{
    currentDeviceType.store(type);
}

juce::String getDeviceTypeName(int type)
{
    // Replaced before the switch; if -1 itself was stored, the name is still empty.
    if (type == -1)
        type = getCurrentDeviceType();

    switch ((DeviceType) type)
    {
        case DeviceType::Desktop: return "Desktop";
        case DeviceType::iPad: return "iPad";
        case DeviceType::iPadAUv3: return "iPadAUv3";
        case DeviceType::iPhone: return "iPhone";
        case DeviceType::iPhoneAUv3: return "iPhoneAUv3";
        default: return {};
    }
}

juce::Rectangle<int> getDefaultInterfaceSize()
{
    switch ((DeviceType) getCurrentDeviceType())
    {
        case DeviceType::Desktop:
        case DeviceType::iPad: return { 0, 0, 1024, 768 };
        case DeviceType::iPadAUv3: return { 0, 0, 1024, 335 };
        case DeviceType::iPhone: return { 0, 0, 568, 320 };
        case DeviceType::iPhoneAUv3: return { 0, 0, 568, 172 };
        default: return {};
    }
}
} // namespace mivo
