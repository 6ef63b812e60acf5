#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace mivo::productdata
{
struct NamedImage
{
    juce::String fileName;
    juce::Image image;
};

/** The interface's images, drawn from code: backgrounds, filmstrips, buttons, meters, the logo
    and one icon per effect. Same output on every run. */
std::vector<NamedImage> drawInterfaceImages();
} // namespace mivo::productdata
