#include <gtest/gtest.h>

#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/services/OverlayMessages.h"
#include "frontend/FrontendProcessor.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"

#include <memory>

using namespace mivo;

// The settings file's samples-found flag spares the check; without it every sample map of the current pool is
// checked against its sample folder when the settings are read with the check, and a missing sample shows.
TEST(SettingsSampleCheck, WithoutTheFoundFlagTheCurrentSampleMapsAreCheckedAndAMissingSampleShows)
{
    const auto folder = FrontendHandler::getAppDataDirectory().getChildFile("Expansions/Brass");
    ASSERT_TRUE(folder.getChildFile("SampleMaps").createDirectory());
    ASSERT_TRUE(folder.getChildFile("expansion_info.xml").replaceWithText("<ExpansionInfo Name=\"Brass\" Version=\"1.0.0\"/>\n"));

    struct Case
    {
        const char* flag;
        bool withSample;
        bool found;
    };

    // A map without zones misses nothing.
    for (const auto& c : { Case { "1", true, true }, Case { "0", true, false }, Case { "0", false, true } })
    {
        SCOPED_TRACE(juce::String(c.flag) + (c.withSample ? " with a missing sample" : " without samples"));
        const juce::String zone = "<sample FileName=\"{PROJECT_FOLDER}Gone.wav\" Root=\"60\" LoKey=\"0\" HiKey=\"127\" LoVel=\"0\" HiVel=\"127\" RRGroup=\"1\"/>";
        const auto map = "<samplemap ID=\"Section\" SaveMode=\"0\">" + (c.withSample ? zone : juce::String()) + "</samplemap>\n";
        ASSERT_TRUE(folder.getChildFile("SampleMaps/Section.xml").replaceWithText(map));

        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
        ASSERT_TRUE(p->getExpansionHandler().setCurrentExpansion("Brass"));
        ASSERT_TRUE(p->getExpansionHandler().getCurrentExpansion()->getSubDirectory(FileHandlerBase::Samples).createDirectory());
        ASSERT_TRUE(GlobalSettingManager::getGeneralSettingsFile().replaceWithText(
            "<GLOBAL_SETTINGS SAMPLES_FOUND=\"" + juce::String(c.flag) + "\"/>\n"));

        ASSERT_TRUE(GlobalSettingManager::loadSettingsFile(p.get(), true));
        EXPECT_EQ(p->getProjectHandler().areSamplesFound(), c.found);

        if (c.found)
        {
            EXPECT_NE(p->getCurrentOverlayState(), (int) DeactiveOverlayState::SampleFolderMissing) << p->getCurrentOverlayMessage();
        }
        else
        {
            EXPECT_EQ(p->getCurrentOverlayState(), (int) DeactiveOverlayState::SampleFolderMissing);
            EXPECT_TRUE(p->getCurrentOverlayMessage().contains("Gone.wav")) << p->getCurrentOverlayMessage();
        }

        // Read without the check (as the constructor reads it), the flag stays as the last check left it.
        ASSERT_TRUE(GlobalSettingManager::loadSettingsFile(p.get(), false));
        EXPECT_EQ(p->getProjectHandler().areSamplesFound(), c.found);
    }

    GlobalSettingManager::getGeneralSettingsFile().deleteFile();
    folder.getParentDirectory().deleteRecursively();
}
