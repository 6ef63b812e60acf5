// Input: the text of a preset folder's "db.json", where the preset browser keeps its favourites.
// It is read as the browser reads it when it opens, each preset's favourite flag is looked up,
// one is toggled and the database written back: read again, every flag must be what was set.

#include "FuzzSupport.h"

#include "presets/UserPresetIO.h"
#include "ui/preset_browser/PresetBrowser.h"

#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    // The browser's layout (bank, category, preset), made once: only the database changes.
    static const ScopedRunFolder run;
    static const auto root = run.folder.getChildFile("User Presets");
    static const juce::File presets[] = { root.getChildFile("Bank A/Pads/Warm.preset"), root.getChildFile("Bank A/Pads/Cold.preset"),
                                          root.getChildFile("Second Bank/Leads/Saw 2.preset") };
    static const bool made = [] {
        for (const auto& preset : presets)
        {
            preset.getParentDirectory().createDirectory();
            preset.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"/>\n");
        }

        return true;
    }();
    check(made);

    writeFile(root.getChildFile("db.json"), data, size);

    auto database = PresetBrowser::loadPresetDatabase(root);
    bool flags[std::size(presets)];

    for (size_t i = 0; i < std::size(presets); ++i)
        flags[i] = UserPresetIO::isFavorite(database, presets[i]);

    // A text that is no object gives the browser no database to keep favourites in.
    if (! database.isObject())
        return 0;

    flags[0] = ! flags[0];
    UserPresetIO::setFavorite(database, presets[0], flags[0]);
    check(UserPresetIO::isFavorite(database, presets[0]) == flags[0]);

    check(PresetBrowser::savePresetDatabase(root, database));
    const auto reread = PresetBrowser::loadPresetDatabase(root);
    check(reread.isObject());

    for (size_t i = 0; i < std::size(presets); ++i)
        check(UserPresetIO::isFavorite(reread, presets[i]) == flags[i]);

    return 0;
}
