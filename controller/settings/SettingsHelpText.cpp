/*
 * Turns a setting's key into the markdown help shown for it. The texts sit in one map from key
 * text to lines, built on the first request and constant from then on, so later lookups need no
 * lock. getMarkdownText() looks the key up, puts a heading made by prettifyId() above the lines
 * and ends each of them with a newline; a key without an entry gives an empty string. The texts
 * are typed independently of the checks, choices and defaults in the key table, so a rule changed
 * there has to be carried over here by hand.
 */
#include "controller/settings/SettingsKeyTable.h"

#include <map>

namespace mivo
{
namespace MivoSettings
{
namespace
{
using Lines = std::initializer_list<const char*>;

// The help lines of each key. Keys without lines get no help button.
const std::map<juce::String, juce::StringArray>& getHelpLines()
{
    // Running the lambda as the initialiser of a local static fills the map exactly once, even
    // when several threads ask first at the same time. It also delays the work until the first
    // request, by which time the key identifiers it reads have to exist.
    static const auto table = []
    {
        std::map<juce::String, juce::StringArray> m;
        // The key is taken as an Identifier and filed under its text. The line list lives only for
        // the duration of the call, which is why its lines are copied into strings before add
        // returns.
        auto add = [&m] (const juce::Identifier& key, Lines lines)
        {
            juce::StringArray a;

            // fromUTF8() decodes the literal's bytes explicitly; the plain String constructor for
            // a char pointer expects ASCII, so a typographic character in a help text would not
            // survive it.
            for (auto* l : lines)
                a.add (juce::String::fromUTF8 (l));

            // Assignment, not insertion: a second add for the same key text replaces the earlier
            // lines instead of appending to them.
            m[key.toString()] = a;
        };

        namespace P = ProjectSettingIds;
        namespace U = UserSettingIds;
        namespace C = CompilerSettingIds;
        namespace S = ScriptingSettingIds;
        namespace O = OtherSettingIds;
        namespace A = AudioSettingIds;
        namespace M = MidiSettingIds;

        // checkName() in the key table allows letters, digits, spaces, underscores and hyphens,
        // and refuses an empty name; the company name below goes through the same check.
        add (P::Name, { "The name of the project. This will be also the name of the plugin binaries" });
        // The two spaces at the end of the first line are markdown's hard line break. Without them
        // this line and the next would run together into one paragraph, as a single newline does
        // not end one.
        add (P::Version, { "The version number of the project. Try using semantic versioning (`1.0.0`) for this.  ",
                           "The version number will be used to handle the user preset backward compatibility.",
                           "> Be aware that some hosts (eg. Logic) are very picky when they detect different plugin binaries with the same version." });
        add (P::Description, { "A markdown text that describes the project.",
                               "> This is used as the metadata of a full-instrument expansion." });
        // A line that starts with > becomes a markdown block quote, used here to set off the
        // example, which is also the key's default in the key table.
        add (P::BundleIdentifier, { "The reverse-domain identifier of the application on Apple systems, like this:",
                                    "> `com.mycompany.product`" });
        // checkFourCharacterCode() asks for one letter from A to Z followed by three from a to z,
        // so 'Abcd' passes while 'ABCD' and 'Abc1' do not.
        add (P::PluginCode, { "The code used to identify the plugins. This has to be four characters with the first one being uppercase like this:",
                              "> `Abcd`" });
        add (P::EmbedAudioFiles, { "If enabled, the audio files and images are embedded into the binary instead of being read from the resource files in the app data folder." });
        add (P::EmbedImageFiles, { "If enabled, the image files are embedded into the binary." });
        add (P::SupportFullDynamicsMLAC, { "Lets the end user extract the sample archives at the full 24-bit dynamics.",
                                           "> The codec normalises the audio in chunks of 1024 samples to recreate bit depths above 16." });
        add (P::AdditionalDspLibraries, { "The class names of DSP modules that are embedded statically into the plugin, separated by commas." });
        add (P::OSXStaticLibs, { "A static library or additional linker flags for the macOS build." });
        add (P::WindowsStaticLibFolder, { "The absolute folder of a static library for the Windows build." });
        // The code fence is opened and closed by lines of its own, which works because
        // getMarkdownText() ends each entry with a newline. The closing fence carries an extra
        // newline, so a blank line separates the code from whatever follows.
        add (P::ExtraDefinitionsWindows, { "Preprocessor definitions for the Windows build, one per line:", "```javascript", "MY_FLAG=1", "```\n" });
        add (P::ExtraDefinitionsOSX, { "Preprocessor definitions for the macOS build, one per line." });
        add (P::ExtraDefinitionsIOS, { "Preprocessor definitions for the iOS build, one per line." });
        add (P::ExtraDefinitionsLinux, { "Preprocessor definitions for the Linux build, one per line." });
        add (P::AppGroupID, { "The app group identifier of the iOS build, like this:", "> `group.mycompany.product`" });
        add (P::RedirectSampleFolder, { "An alternative location of the sample files.",
                                        "> The link is stored in a file `LinkWindows` / `LinkOSX` in the samples folder." });
        // A markdown table: the header, the row of dashes and the data rows have to follow one
        // another without a blank line, which would end the table. The IDs repeat the aax list of
        // getChoiceList() character by character, including the capital E in the last one, so a
        // category added in one place belongs in the other too.
        add (P::AAXCategoryFX, { "The AAX category of an exported effect plugin.",
                                 "| ID | Description |",
                                 "| --- | --- |",
                                 "| `AAX_ePlugInCategory_EQ` | Equalization |",
                                 "| `AAX_ePlugInCategory_Dynamics` | Compressor, expander, limiter, etc. |",
                                 "| `AAX_ePlugInCategory_PitchShift` | Pitch processing |",
                                 "| `AAX_ePlugInCategory_Reverb` | Reverberation and room/space simulation |",
                                 "| `AAX_ePlugInCategory_Delay` | Delay and echo |",
                                 "| `AAX_ePlugInCategory_Modulation` | Phasing, flanging, chorus, etc. |",
                                 "| `AAX_ePlugInCategory_Harmonic` | Distortion, saturation, and harmonic enhancement |",
                                 "| `AAX_ePlugInCategory_NoiseReduction` | Noise reduction |",
                                 "| `AAX_ePlugInCategory_Dither` | Dither, noise shaping, etc. |",
                                 "| `AAX_ePlugInCategory_SoundField` | Pan, auto-pan, upmix and downmix, and surround handling |",
                                 "| `AAX_EPlugInCategory_Effect` | Special effects |",
                                 "> This setting will have no effect for virtual instruments." });
        add (P::VST3Category, { "The category of the VST3 plugin that hosts show in their plugin lists." });
        add (P::SupportMonoFX, { "If enabled, an exported effect also works on mono tracks." });
        add (P::EnableMidiInputFX, { "If enabled, an exported effect processes incoming MIDI messages." });
        add (P::EnableMidiOut, { "If enabled, the instrument may send MIDI messages to the host." });
        add (P::EnableSoundGeneratorsFX, { "If enabled, an exported effect also processes its child sound generators." });
        add (P::VST3Support, { "If enabled, the VST3 plugin is built instead of the VST 2.x plugin." });
        add (P::UseRawFrontend, { "If enabled, the plugin has no preset structure and no scripted interface.",
                                  "> Use this if you write the plugin's interface in C++." });
        // The names in bold are typed out here, while the choices offered come from
        // ExpansionTypeNames::getAll(); a renamed or added type does not reach this text by
        // itself.
        add (P::ExpansionType, { "The kind of expansions the project uses:",
                                 "- **Disabled**: no expansions (the default)",
                                 "- **FilesOnly**: file-based expansions, a small project folder inside the expansion",
                                 "- **Full**: expansions that contain the entire instrument",
                                 "- **Custom**: custom expansions implemented by a class of their own" });
        add (P::LinkExpansionsToProject, { "If enabled, the expansion folder of the app data folder is linked to the expansion folder of the project." });
        add (P::ReadOnlyFactoryPresets, { "If enabled, the factory presets cannot be overwritten by the user." });
        add (P::ForceStereoOutput, { "If enabled, the plugin always uses a stereo output configuration." });
        add (P::AdminPermissions, { "If enabled, the standalone application asks for administrator rights on Windows." });
        add (P::EmbedUserPresets, { "If disabled, the user presets will not be part of the binary and are not extracted automatically on first plugin launch",
                                    "> This is useful if you're running your own preset management or the user preset collection gets too big to be embedded in the plugin" });
        add (P::OverwriteOldUserPresets, { "If enabled, user presets of the same name and an older version are overwritten silently." });
        add (P::EnableGlobalPreprocessor, { "If enabled, the C preprocessor runs over all script files when they are compiled." });
        add (P::UseGlobalAppDataFolderWindows, { "If enabled, the plugin uses the global app data folder on Windows." });
        add (P::UseGlobalAppDataFolderMacOS, { "If enabled, the plugin uses the global app data folder on macOS." });
        add (P::DefaultUserPreset, { "The relative path to the user preset that is supposed to be the initialisation state. If non-empty, this will be used ",
                                     "in order to initialise the plugin as well as set the default states and select it in the preset browser" });

        add (U::Company, { "Your company name. This will be used for the path to the app data directory so make sure you don't use weird characters here" });
        add (U::CompanyCode, { "The unique code to identify your company. This must be 4 characters with the first one being uppercase like this:",
                               "> `Abcd`" });
        // CompanyURL and CompanyCopyright are rows of the same settings file but have no lines
        // here, so no help is returned for them.
        add (U::TeamDevelopmentID, { "The developer id that signs the code on Apple systems." });

        // checkMivoPath() enforces both sentences: the folder has to exist, and it has to have a
        // subfolder named mv_core.
        add (C::MivoPath, { "The root folder of the engine's source code.", "> It must contain the folder `mv_core`." });
        add (C::VisualStudioVersion, { "The Visual Studio version that the exported project is made for." });
        add (C::UseIPP, { "If enabled, the Intel Performance Primitives are used for the FFT." });
        add (C::LegacyCPUSupport, { "If enabled, the plugin is built without the newer vector instructions, so it runs on old processors." });
        add (C::RebuildPoolFiles, { "If enabled, the pool files are rebuilt on every export." });
        add (C::Support32BitMacOS, { "If enabled, the macOS build also contains the 32-bit architecture." });
        add (C::CustomNodePath, { "The folder of custom C++ nodes." });
        add (C::FaustPath, { "The installation folder of Faust." });
        add (C::FaustExternalEditor, { "If enabled, Faust files are opened in an external editor." });
        add (C::EnableLoris, { "If enabled, the Loris library for additive analysis is loaded." });

        // The example uses a level-four heading because getMarkdownText() has already placed the
        // key's title at level three above it. The console output sits in a code fence so that its
        // leading colons and line breaks are kept as written.
        add (S::EnableCallstack, { "This enables a stacktrace that shows the order of function calls that lead to the error (or breakpoint).",
                                   "#### Example: ", "```javascript", "Interface: Breakpoint 1 was hit ",
                                   ":  someFunction() - Line 5, column 18", ":  onNoteOn() - Line 3, column 2", "```\n",
                                   "A breakpoint was set on the function `someFunction` You can see in the stacktrace that it was called in the `onNoteOn` callback.  ",
                                   "Double clicking on the line in the console jumps to each location." });
        add (S::EnableOptimizations, { "Enables some compiler optimizations like constant folding or dead code removal for the MivoScript compiler",
                                       "> This setting is baked into a plugin when you compile it" });
        // getCompileTimeoutSeconds() raises a stored timeout under 2 seconds to 2, so an entry of
        // 1 is read as 2; the default is 5.
        add (S::CompileTimeout, { "Sets the timeout for the compilation of a script in **seconds**. Whenever the compilation takes longer, it will abort and show a error message.",
                                  "This prevents hanging if you accidentally create endless loops like this:\n", "```javascript", "while(true)", " x++;", "```\n" });
        add (S::CodeFontSize, { "Changes the default font size for the console, all code editors and the script watch table",
                                "> You can temporarily change the font size for individual elements using Cmd+Scrollwheel, however this will not be persistent." });
        // The default folder described here is the one getGlobalScriptPathDefault() names
        // 'scripts' below the app data folder and creates when it is missing. A folder chosen by
        // the user, by contrast, has to exist already to pass checkGlobalScriptPath().
        add (S::GlobalScriptPath, { "There is a folder that can be used to store global script files like additional API functions or generic UI Component definitions.",
                                    "By default, this folder is stored in the application data folder, but you can choose to redirect it to another location, which may be useful if you want to put it under source control.",
                                    "You can include scripts that are stored in this location by using the `{GLOBAL_SCRIPT_FOLDER}` wildcard:",
                                    "```javascript", "// Includes 'File.js'", "include(\"{GLOBAL_SCRIPT_FOLDER}File.js\");", "```\n" });
        add (S::EnableDebugMode, { "This enables the debug logger which creates a log file containing performance issues and system specifications.",
                                   "It's the same functionality as found in the compiled plugins." });
        add (S::SaveConnectedFilesOnCompile, { "If enabled, the external script files of a script are saved when it is compiled." });
        add (S::EnableMousePositioning, { "The default for dragging components with the mouse in the interface designer." });

        add (O::UseOpenGL, { "Enable this in order to use OpenGL for the UI rendering of the MIVO app. This might drastically accelerate the UI performance, so if you have a laggy UI in MIVO, try this option",
                             "> Be aware that this does not affect whether your compiled project uses OpenGL (as this can be defined separately)." });
        add (O::GlobalSamplePath, { "A global folder for the samples of every project." });
        add (O::EnableAutosave, { "The autosave function will store up to 5 archive files called `AutosaveXXX.mip` in the archive folder of the project.",
                                  "In a rare and almost never occuring event of a crash, this might be your saviour..." });
        add (O::AutosaveInterval, { "The interval for the autosaver in minutes. This must be a number between `1` and `30`." });
        add (O::AudioThreadGuardEnabled, { "Watches for illegal calls in the audio thread. Use this during script development to catch allocations etc." });
        add (O::ExternalEditorPath, { "The executable of an external audio editor that audio files are opened in." });
        add (O::AutoShowWorkspace, { "If enabled, the workspace of a module is shown when it is selected." });
        add (O::EnableShaderLineNumbers, { "If enabled, the line numbers of shader errors refer to the shader file rather than the compiled code." });

        // The expansion's own Description gets no entry: the map is keyed by text, so lines added
        // for it here would overwrite those of the project's Description above.
        add (ExpansionSettingIds::UUID, { "The unique identifier of the expansion." });
        add (ExpansionSettingIds::Tags, { "The tags of the expansion, separated by commas." });
        add (DocumentationSettingIds::DocRepository, { "The folder of the local documentation repository." });
        add (DocumentationSettingIds::RefreshOnStartup, { "If enabled, the documentation is refreshed from the server on startup." });
        // AddFade, the other key of the SNEX workbench file, has no lines and therefore no help
        // text.
        add (SnexWorkbenchSettingIds::PlayOnRecompile, { "Plays the selected testfile when you compile a script" });

        add (A::BufferSize, { "The buffer size in samples that will be used to render the audio. The best numbers are power-of two numbers, which should be preffered if possible." });
        add (A::Device, { "The sound card that is used to output the sound" });
        add (A::Driver, { "The driver type. On Windows you should choose ASIO (on macOS it's CoreAudio by default)" });
        add (A::Output, { "The output channel if your audio interface has multple outputs" });
        add (A::Samplerate, { "The samplerate that MIVO uses for rendering the audio. Make sure that this matches the sample rate on your audio interface, or you will get artifacts." });
        add (M::MidiChannels, { "A list of all MIDI channels that should be processed. By default all channels are processed, but you might want to filter out some channels depending on your setup." });
        add (M::MidiInput, { "The MIDI input device list. It should get updated automatically if you connect a new MIDI device - if not try restarting MIVO" });
        return m;
    }();

    return table;
}
} // namespace

// Builds the help page anew on each call: the table holds just the lines, and the heading is
// derived from the key, so a renamed key changes its title along with it.
juce::String getMarkdownText (const juce::Identifier& key)
{
    // "Description" is a key of two files; both share the project's text.
    const auto& table = getHelpLines();
    // An invalid identifier has no text to look up, so it is sent straight to the not-found case.
    const auto it = key.isValid() ? table.find (key.toString()) : table.end();

    if (it == table.end())
        return {};

    // A key with the text 'AutosaveInterval' is headed '### Autosave Interval'.
    juce::String text = "### " + prettifyId (key) + "\n";

    // One newline per line keeps table rows and quoted lines together; an entry that itself ends
    // in a newline leaves a blank line behind it.
    for (const auto& line : it->second)
        text << line << "\n";

    return text;
}
} // namespace MivoSettings
} // namespace mivo
