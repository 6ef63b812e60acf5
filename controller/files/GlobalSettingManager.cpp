/*
 * Loads the machine-wide settings from XML into plain fields, writes them back, and tells
 * listeners when the scale factor changes. Loading checks each attribute, then records in
 * storedText the document those accepted values would produce. Saving and destruction build the
 * same kind of text from the current fields, so a plain string comparison shows whether anything
 * differs. The settingsLoaded hook runs only after a successful read, when the fields are
 * complete.
 */
#include "controller/files/GlobalSettingManager.h"

#include "controller/MainController.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/KnownXmlFiles.h"
#include "controller/logging/DebugLogger.h"
#include "controller/settings/SettingsData.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace mivo
{
namespace
{
// These strings are the file format: if one changes, the attribute in existing files counts as
// absent and its default is used.
const juce::Identifier rootTag = IdentifierTable::get("GLOBAL_SETTINGS");
const juce::Identifier diskModeId = IdentifierTable::get("DISK_MODE");
const juce::Identifier scaleFactorId = IdentifierTable::get("SCALE_FACTOR");
const juce::Identifier voiceAmountId = IdentifierTable::get("VOICE_AMOUNT_MULTIPLIER");
const juce::Identifier midiChannelsId = IdentifierTable::get("MIDI_CHANNELS");
const juce::Identifier samplesFoundId = IdentifierTable::get("SAMPLES_FOUND");
const juce::Identifier openGlId = IdentifierTable::get("OPEN_GL");

// Eighteen digits always fit an int64, whose maximum has nineteen, so the conversion cannot
// overflow. "-12" passes, while "+5", "1.0" and "-" fail and leave result untouched.
bool parseWholeNumber(const juce::String& text, juce::int64& result)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar('-') ? t.substring(1) : t;

    if (digits.isEmpty() || digits.length() > 18 || !digits.containsOnly("0123456789"))
        return false;

    result = t.getLargeIntValue();
    return true;
}

// The whole trimmed text must be consumed: for "1.5x" strtod stops after three of four characters,
// so it fails. "inf" and "nan" parse but are turned down by isfinite. The result may be
// overwritten even on failure, so use it only after true.
bool parseNumber(const juce::String& text, double& result)
{
    const auto t = text.trim().toStdString();

    if (t.empty())
        return false;

    char* end = nullptr;
    result = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(result);
}
} // namespace

GlobalSettingManager::GlobalSettingManager() = default;

GlobalSettingManager::~GlobalSettingManager()
{
    // Every closed instance would otherwise rewrite (and sync) the same file, also the text
    // another open instance wrote there since this one read it (the first start has no file).
    const auto text = createSettingsXmlText();

    if (text != storedText && getGeneralSettingsFile().loadFileAsString() != text)
        saveSettingsAsXml();

    // A scale notification still queued on the message thread holds a weak reference to this
    // object; once cleared, it finds null and does nothing.
    masterReference.clear();
    listeners.clear();
    settingsData.reset();
}

// Replacing the tree destroys the older one, so a pointer taken earlier from getSettingsObject()
// must not be kept across this call.
void GlobalSettingManager::createSettingsData(MainController* mc)
{
    settingsData = std::make_unique<MivoSettings::Data>(mc);
}

juce::String GlobalSettingManager::getGlobalScriptPath(MainController* mc)
{
    return mc != nullptr ? mc->getGlobalSetting(ScriptingSettingIds::GlobalScriptPath).toString() : juce::String();
}

// Asking for the path also creates the application-data folder when it is missing.
juce::File GlobalSettingManager::getGeneralSettingsFile()
{
    return FileHandlerBase::getPlainChildFile(FrontendHandler::getAppDataDirectory(), "GeneralSettings.xml");
}

void GlobalSettingManager::setDebugLogger(DebugLogger* l)
{
    logger = l;
}

// The logger is held weakly, so one that has been destroyed counts as none and the text goes to
// juce::Logger.
void GlobalSettingManager::logSettingsProblem(const juce::String& text) const
{
    if (auto* l = logger.get())
        l->logMessage(text);
    else
        juce::Logger::writeToLog(text);
}

bool GlobalSettingManager::loadSettingsFile(MainController* mc, bool doSampleCheck)
{
    auto* gsm = dynamic_cast<GlobalSettingManager*>(mc);

    if (gsm == nullptr || !gsm->readSettingsFile())
        return false;

    gsm->settingsLoaded(doSampleCheck, gsm->samplesFoundInFile);
    return true;
}

void GlobalSettingManager::settingsLoaded(bool, bool) {}

bool GlobalSettingManager::readSettingsFile()
{
    // Every instance reads the file as it starts: one parsed by this process and unchanged since is not read again.
    const auto parsed = KnownXmlFiles::read(getGeneralSettingsFile());

    // On a first start this is normal, so nothing is logged and the fields keep their values.
    if (!parsed.exists)
        return false;

    if (parsed.xml == nullptr)
    {
        logSettingsProblem("GeneralSettings.xml could not be read, the settings stay as they are: " + parsed.result.getErrorMessage());
        return false;
    }

    // The document is shared with the process-wide cache and is const; parsed keeps it alive here
    // even if the cache drops it meanwhile.
    const auto& xml = parsed.xml;

    auto ignored = [this](const juce::Identifier& id, const juce::String& text, const juce::String& why)
    { logSettingsProblem("GeneralSettings.xml: " + id.toString() + "=\"" + text + "\" ignored (" + why + ")"); };

    // An absent attribute gives the default silently; a malformed or out-of-range one gives it
    // with a log entry. The field's previous value is not kept in either case.
    auto readWhole = [&](const juce::Identifier& id, int defaultValue, juce::int64 minValue, juce::int64 maxValue) -> int
    {
        if (!xml->hasAttribute(id.toString()))
            return defaultValue;

        const auto text = xml->getStringAttribute(id);
        juce::int64 v = 0;

        if (!parseWholeNumber(text, v))
        {
            ignored(id, text, "not a whole number");
            return defaultValue;
        }

        // The range is checked on the 64-bit value before narrowing: 4294967297 would typically
        // become 1 as an int and look valid.
        if (v < minValue || v > maxValue)
        {
            ignored(id, text, "outside " + juce::String(minValue) + " to " + juce::String(maxValue));
            return defaultValue;
        }

        return (int) v;
    };

    diskMode = readWhole(diskModeId, 0, 0, 1);

    scaleFactor = 1.0;

    if (xml->hasAttribute(scaleFactorId.toString()))
    {
        const auto text = xml->getStringAttribute(scaleFactorId);
        double v = 0.0;

        if (!parseNumber(text, v) || v <= 0.0)
            ignored(scaleFactorId, text, "not a positive number");
        else
        {
            // Unlike the whole numbers, a positive scale outside the range is clamped, not
            // dropped: "3" gives 2.0 and "0.1" gives 0.25, while "0" was ignored above and leaves
            // 1.0.
            if (v < minScaleFactor || v > maxScaleFactor)
                logSettingsProblem("GeneralSettings.xml: SCALE_FACTOR=\"" + text + "\" limited to "
                                   + juce::String(minScaleFactor) + " to " + juce::String(maxScaleFactor));

            scaleFactor = juce::jlimit(minScaleFactor, maxScaleFactor, v);
        }
    }

    channelData = readWhole(midiChannelsId, 1, 0, allChannelBits);
    voiceAmountMultiplier = readWhole(voiceAmountId, 2, 1, 8);
    useOpenGL = xml->getBoolAttribute(openGlId, false);

    // What the file holds, in the form it would be written in; the samples-found flag is not
    // one of the fields read here.
    samplesFoundInFile = xml->getBoolAttribute(samplesFoundId, false);
    // Built from the accepted values, not the raw file text: a file with DISK_MODE="5" is recorded
    // as 0, so ignoring that value does not by itself count as a changed setting.
    storedText = createSettingsXmlText(samplesFoundInFile);
    return true;
}

juce::String GlobalSettingManager::createSettingsXmlText() const
{
    return createSettingsXmlText(allSamplesFound);
}

// Attribute order and line ending are fixed because the result is compared as text; equal settings
// must give identical strings.
juce::String GlobalSettingManager::createSettingsXmlText(bool samplesFound) const
{
    juce::XmlElement xml(rootTag);
    xml.setAttribute(diskModeId, diskMode);
    xml.setAttribute(scaleFactorId, scaleFactor.load());
    xml.setAttribute(voiceAmountId, voiceAmountMultiplier);
    xml.setAttribute(midiChannelsId, channelData);
    xml.setAttribute(samplesFoundId, samplesFound ? 1 : 0);
    xml.setAttribute(openGlId, useOpenGL ? 1 : 0);

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    return xml.toString(format);
}

bool GlobalSettingManager::saveSettingsAsXml()
{
    const auto file = getGeneralSettingsFile();
    const auto text = createSettingsXmlText();

    if (!FileHandlerBase::replaceTextFile(file, text))
    {
        logSettingsProblem("GeneralSettings.xml could not be written: " + file.getFullPathName());
        return false;
    }

    // Updated only after a successful write, so after a failure the destructor still sees a
    // difference and tries again.
    storedText = text;
    return true;
}

// Reading accepts every whole number from 1 to 8, so a value such as 3 reaches the default branch
// and gives 1.0.
double GlobalSettingManager::getVoiceAmountFactor() const noexcept
{
    switch (voiceAmountMultiplier)
    {
        case 2: return 0.5;
        case 4: return 0.25;
        case 8: return 0.125;
        default: return 1.0;
    }
}

void GlobalSettingManager::setGlobalScaleFactor(double newScaleFactor, juce::NotificationType notification)
{
    // A scale from a layout or a script never leaves the range the settings file accepts.
    if (! std::isfinite(newScaleFactor))
        return;

    newScaleFactor = juce::jlimit(minScaleFactor, maxScaleFactor, newScaleFactor);

    // Compared after clamping: asking for 3.0 while the factor is already 2.0 notifies nobody.
    if (newScaleFactor == scaleFactor)
        return;

    scaleFactor = newScaleFactor;

    if (notification == juce::sendNotificationSync)
    {
        notifyScaleFactorListeners(newScaleFactor);
        return;
    }

    // The message may run after this object is gone, hence the weak reference. The value is
    // captured now, so two quick changes deliver their own values in turn.
    juce::WeakReference<GlobalSettingManager> safeThis(this);

    juce::MessageManager::callAsync([safeThis, newScaleFactor]()
                                    {
                                        if (auto* s = safeThis.get())
                                            s->notifyScaleFactorListeners(newScaleFactor);
                                    });
}

// A listener destroyed without being removed leaves a null reference, which is skipped. The size
// is read again on each pass because a callback may change the list.
void GlobalSettingManager::notifyScaleFactorListeners(double value)
{
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->scaleFactorChanged((float) value);
}

// Adding the same listener twice keeps one entry, so it is called once per change.
void GlobalSettingManager::addScaleFactorListener(ScaleFactorListener* l)
{
    for (const auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add(l);
}

void GlobalSettingManager::removeScaleFactorListener(ScaleFactorListener* l)
{
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l)
            listeners.remove(i);
}
} // namespace mivo
