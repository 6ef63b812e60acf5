#pragma once

#include "controller/files/FileHandlerBase.h"

namespace mivo
{
/** The file handler of the product's own content: its folders in the user's application-data
    folder, the sample folder named by the "LinkWindows" file there, and its embedded networks.
*/
class FrontendHandler : public FileHandlerBase
{
public:
    static constexpr const char* companyName = "Orvandel";
    static constexpr const char* productName = "Orvandel Lumivex";
    static constexpr const char* productVersion = "1.0.0";
    static constexpr const char* defaultUserPreset = "Choose A Preset";

    explicit FrontendHandler(MainController* mc) : FileHandlerBase(mc) {}

    juce::File getSubDirectory(int type) const override;
    juce::ValueTree getEmbeddedNetwork(const juce::String& networkId) override;
    juce::File getRootFolder() const override { return getAppDataDirectory(); }
    juce::String getDefaultUserPreset() const override { return defaultUserPreset; }

    /** user application data / "Orvandel" / "Orvandel Lumivex", created when missing. */
    static juce::File getAppDataDirectory();

    /** While one lives on a thread, getAppDataDirectory() looks the folder up and makes it once
        there: building an instance asks for it again and again, and every lookup reads the user's
        folder settings and probes the folder. Scopes may nest; each keeps its own answer. */
    class CreationScope
    {
    public:
        CreationScope();
        ~CreationScope();

    private:
        friend class FrontendHandler;

        CreationScope* const previous;
        juce::File appDataDirectory;
        bool known = false;

        JUCE_DECLARE_NON_COPYABLE(CreationScope)
    };

    /** The application-data folder / "AudioFiles", created when missing. */
    static juce::File getAudioFileDirectory();
    /** The application-data folder / "User Presets", followed through its link file. */
    static juce::File getUserPresetDirectory();
    /** user application data / "MIVO", shared by every product of the engine; created when missing. */
    static juce::File getEngineAppDataDirectory();

    /** The folder named by the product's link file; the documents folder default on a first start.

        The link text counts only when it is an absolute path to an existing folder: garbage
        text is replaced by the default, and a missing folder (say, an unplugged drive) gives
        the default for this run while the link is kept.
    */
    static juce::File getSampleLocation();
    static juce::File getDefaultSampleLocation();
    static void setSampleLocation(const juce::File& folder);

    void setNetworks(const juce::ValueTree& embeddedNetworks) { networks = embeddedNetworks; }

    bool areSamplesFound() const noexcept { return samplesFound; }
    void setSamplesFound(bool found) noexcept { samplesFound = found; }

protected:
    juce::File getGlobalSampleFolder() const override { return getSampleLocation(); }

private:
    juce::ValueTree networks;
    bool samplesFound = true;
};
} // namespace mivo
