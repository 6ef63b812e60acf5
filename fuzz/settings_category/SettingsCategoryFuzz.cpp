// Input: the text of a settings category file ("OtherSettings.xml" in the plug-in's app-data
// folder): loaded into the shared controller's settings tree, every key read, the autosaver updated from
// it, then written back and loaded again.

#include "FuzzSupport.h"

#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/settings/SettingsData.h"
#include "controller/MainController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    auto* settings = getSharedController().getGlobalSettingManager()->getSettingsObject();

    if (settings == nullptr)
        return 0;

    const auto file = MivoSettings::Data::getFileForSetting(SettingFileIds::OtherSettings);
    file.getParentDirectory().createDirectory();
    writeFile(file, data, size);

    settings->reloadAllFromFiles();

    for (const auto& row : MivoSettings::getAllKeys())
        juce::ignoreUnused(settings->getSetting(row.key).toString());

    settings->settingWasChanged(OtherSettingIds::AutosaveInterval, settings->getSetting(OtherSettingIds::AutosaveInterval));
    settings->saveCategory(SettingFileIds::OtherSettings);
    settings->reloadAllFromFiles();

    file.deleteFile();
    settings->reloadAllFromFiles();
    dispatchPendingMessages();
    return 0;
}
