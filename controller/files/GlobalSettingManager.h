#pragma once

#include <atomic>

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace mivo
{
class MainController;
class DebugLogger;

namespace MivoSettings
{
class Data;
}

/** The settings of the user's machine rather than of a preset or a host project:
    "GeneralSettings.xml" in the product's application-data folder.

    The plug-in's processor derives from it, so code holding the controller reaches it by a
    dynamic cast. The settings window writes the public fields directly.
*/
class GlobalSettingManager
{
public:
    struct ScaleFactorListener
    {
        virtual ~ScaleFactorListener() { masterReference.clear(); }
        virtual void scaleFactorChanged(float newScaleFactor) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE(ScaleFactorListener)
    };

    GlobalSettingManager();
    virtual ~GlobalSettingManager();

    /** Reads the file into the controller's settings and applies them; false when there was
        nothing to apply (no settings owner, no file, a file that is not XML). */
    static bool loadSettingsFile(MainController* mc, bool doSampleCheck);

    /** Reads "GeneralSettings.xml" into the fields. Values out of range are ignored and logged;
        a file that is not XML leaves every value as it is and is logged too. */
    bool readSettingsFile();

    /** Writes "GeneralSettings.xml" (through a temporary file); false when that failed.
        The destructor calls it only when a setting differs from what was read or written. */
    bool saveSettingsAsXml();

    static juce::File getGeneralSettingsFile();

    /** The document as it is written to the file. */
    juce::String createSettingsXmlText() const;

    float getGlobalScaleFactor() const noexcept { return (float) scaleFactor; }
    void setGlobalScaleFactor(double newScaleFactor, juce::NotificationType notification);

    void addScaleFactorListener(ScaleFactorListener* l);
    void removeScaleFactorListener(ScaleFactorListener* l);

    int getChannelData() const noexcept { return channelData; }
    void setChannelData(int newChannelData) noexcept { channelData = newChannelData; }
    void setAllSamplesFound(bool found) noexcept { allSamplesFound = found; }

    /** 1/2, 1/4 or 1/8 for the multipliers 2, 4 and 8, else 1. */
    double getVoiceAmountFactor() const noexcept;

    /** Creates the settings tree of the instance (replacing an older one). */
    void createSettingsData(MainController* mc);

    /** The settings tree; null before createSettingsData(). */
    MivoSettings::Data* getSettingsObject() const noexcept { return settingsData.get(); }

    /** The "GlobalScriptPath" setting of the controller's settings, as text. */
    static juce::String getGlobalScriptPath(MainController* mc);

    /** Where read and write problems are reported; without one they go to juce::Logger. */
    void setDebugLogger(DebugLogger* logger);

    static constexpr double minScaleFactor = 0.25;
    static constexpr double maxScaleFactor = 2.0;
    static constexpr int allChannelBits = 0x1FFFF; // bit 0 all channels, bits 1 to 16 the channels

    int diskMode = 0;
    bool allSamplesFound = false;
    double globalBPM = -1.0;
    int voiceAmountMultiplier = 2;
    int channelData = 1;
    bool useOpenGL = false;
    // Read by paint routines on the script thread while creation reads the settings file.
    std::atomic<double> scaleFactor { 1.0 };

protected:
    /** Hands freshly loaded settings to the engine: the disk mode to the sample manager, the
        channel mask to the root chain and, when asked, the sample check to the frontend
        handler. The processor that owns both sides implements it. */
    virtual void settingsLoaded(bool doSampleCheck, bool samplesFoundInFile);

    /** Reports through the debug logger, or juce::Logger without one. */
    void logSettingsProblem(const juce::String& text) const;

private:
    void notifyScaleFactorListeners(double value);
    juce::String createSettingsXmlText(bool samplesFound) const;

    juce::Array<juce::WeakReference<ScaleFactorListener>> listeners;
    juce::WeakReference<DebugLogger> logger;
    std::unique_ptr<MivoSettings::Data> settingsData;
    juce::String storedText; // the document the file holds, as far as this instance knows
    bool samplesFoundInFile = false; // the file's samples-found flag at the last read, kept for settingsLoaded

    JUCE_DECLARE_WEAK_REFERENCEABLE(GlobalSettingManager)
    JUCE_DECLARE_NON_COPYABLE(GlobalSettingManager)
};
} // namespace mivo
