#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** The product's identity. The plug-in target's build settings carry the same values; the plug-in
    entry checks at compile time that both agree. */
struct ProductInfo
{
    static constexpr std::string_view productName { "Orvandel Lumivex" };
    static constexpr std::string_view version { "1.0.0" };
    static constexpr std::string_view companyName { "Orvandel" };
    static constexpr std::string_view companyWebsite { "https://www.orvandel.com" };
    static constexpr std::string_view engineVersion { "3.6.2" };

    // The interface's size at scale 1 (the interface script makes its front interface this size).
    static constexpr int interfaceWidth = 1000;
    static constexpr int interfaceHeight = 680;

    static juce::String getProductName() { return toString(productName); }
    static juce::String getVersion() { return toString(version); }
    static juce::String getCompanyName() { return toString(companyName); }
    static juce::String getCompanyWebsite() { return toString(companyWebsite); }
    static juce::String getEngineVersion() { return toString(engineVersion); }

    static juce::String getLegalNotice()
    {
        return "(c) " + juce::String(juce::Time::getCurrentTime().getYear()) + " " + getCompanyName()
               + ". All rights reserved.";
    }

private:
    static juce::String toString(std::string_view s) { return juce::String(s.data(), s.size()); }
};
