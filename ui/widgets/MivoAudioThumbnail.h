#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The waveform display of audio files: what its drawing interface needs. The data
    displays' subsystem adds the waveform building. */
class MivoAudioThumbnail : public juce::Component
{
public:
    enum ColourIds
    {
        bgColour = 0,
        outlineColour = 1,
        fillColour = 2
    };

    /** How the waveform is built; the look-and-feel may answer other options. */
    struct RenderOptions
    {
        int displayMode = 0;
        float manualDownSampleFactor = -1.0f;
        int multithreadThreshold = 44100;
        bool drawHorizontalLines = false;
        bool scaleVertically = false;
        float displayGain = 1.0f;
        bool useRectList = false;
        int forceSymmetry = 0;
        bool dynamicOptions = false;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawThumbnailBackground(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                             juce::Rectangle<int> area);
        virtual void drawThumbnailPath(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                       const juce::Path& path);
        virtual void drawThumbnailRectList(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                           const juce::RectangleList<float>& rectangles);
        virtual void drawThumbnailText(juce::Graphics& g, MivoAudioThumbnail& thumbnail, const juce::String& text,
                                       juce::Rectangle<float> area);
        virtual void drawThumbnailRange(juce::Graphics& g, MivoAudioThumbnail& thumbnail, juce::Rectangle<float> area,
                                        int rangeIndex, juce::Colour rangeColour, bool rangeEnabled);
        virtual void drawThumbnailRuler(juce::Graphics& g, MivoAudioThumbnail& thumbnail, int xPosition);
        virtual RenderOptions getThumbnailRenderOptions(MivoAudioThumbnail& thumbnail,
                                                        const RenderOptions& defaultOptions);
    };

    RenderOptions options;
};
} // namespace mivo
