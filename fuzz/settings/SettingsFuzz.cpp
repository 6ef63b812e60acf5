// Input: mode byte, then the text of a settings file in the plug-in's app-data folder. Mode bit 0
// writes it as "GeneralSettings.xml" (loaded into the controller's settings), bit 1 as
// "DeviceSettings.xml" (read and applied to the stand-alone device setup, and read by the plain
// settings reader), bit 2 as a link file
// (the sample-folder link of the app-data folder, the user-preset folder's link and the link of a
// sub-folder).

#include "FuzzSupport.h"

#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"
#include "controller/MainController.h"
#include "controller/files/AudioProcessorDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    auto& controller = getSharedController();
    auto& driver = dynamic_cast<AudioProcessorDriver&>(controller);
    const auto appData = FrontendHandler::getAppDataDirectory();
    appData.createDirectory();

    const auto general = GlobalSettingManager::getGeneralSettingsFile();
    const auto device = AudioProcessorDriver::getDeviceSettingsFile();
    const auto link = FileHandlerBase::getLinkFile(appData);

    if ((input.mode & 1) != 0)
    {
        writeFile(general, input.data, input.size);
        GlobalSettingManager::loadSettingsFile(&controller, false);
        general.deleteFile();
    }

    if ((input.mode & 2) != 0)
    {
        writeFile(device, input.data, input.size);
        const auto setup = driver.readDeviceSettings();
        driver.initialiseAudioDevice(setup.get());
        juce::ignoreUnused(AudioProcessorDriver::getSettings());
        device.deleteFile();
    }

    if ((input.mode & 4) != 0)
    {
        writeFile(link, input.data, input.size);
        juce::ignoreUnused(FrontendHandler::getSampleLocation());
        link.deleteFile();

        // The user-preset folder follows a link of its own, read by the shared link reader.
        const auto presets = appData.getChildFile("User Presets");
        presets.createDirectory();
        const auto presetLink = FileHandlerBase::getLinkFile(presets);
        writeFile(presetLink, input.data, input.size);
        juce::ignoreUnused(FrontendHandler::getUserPresetDirectory());
        presetLink.deleteFile();

        ScopedRunFolder run;
        RunFileHandler handler(run.folder);
        const auto samples = run.folder.getChildFile(FileHandlerBase::getSubDirectoryName(FileHandlerBase::Samples));
        samples.createDirectory();
        writeFile(FileHandlerBase::getLinkFile(samples), input.data, input.size);
        handler.checkSubDirectories();
        juce::ignoreUnused(handler.getFolderOrRedirect(FileHandlerBase::Samples));
    }

    dispatchPendingMessages();
    return 0;
}
