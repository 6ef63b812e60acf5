// Input: the text of the code editor's settings file. A full editor reads it when it is created,
// then one setting is saved through it: the file written must hold a settings object with that
// key, whatever was there before.

#include "FuzzSupport.h"

#include "code_editor/editor/FullEditor.h"
#include "toolkit/identifiers/ToolkitIdentifiers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();

    static juce::CodeDocument code;
    static mcl::TextDocument document(code);
    const auto folder = juce::File::createTempFile("code-editor-settings");
    folder.createDirectory();
    const auto file = folder.getChildFile("CodeEditorSettings.json");
    writeFile(file, data, size);

    {
        mcl::FullEditor editor(document, file);
        editor.setSize(300, 200);
        mcl::FullEditor::saveSetting(&editor.editor, mivo::CodeEditorSettingIds::MapWidth, 75);
        const auto written = mcl::FullEditor::readSettingsObject(file);
        if ((int) written[mivo::CodeEditorSettingIds::MapWidth] != 75 || editor.getMapWidth() != 75)
            abort();
    }

    folder.deleteRecursively();
    return 0;
}
