#include <gtest/gtest.h>

#include "integration/HostRun.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String bundleName = "Orvandel Lumivex.vst3";
const juce::String moduleInBundle = "Contents/x86_64-linux/Orvandel Lumivex.so";
const juce::String desktopEntry = "share/applications/orvandel-lumivex.desktop";
const juce::String icon = "share/icons/hicolor/scalable/apps/orvandel-lumivex.svg";

juce::String run(const juce::StringArray& args, int& exitCode)
{
    return mivo::test::runProcess(args, exitCode).joinIntoString("\n");
}

/** Every file below the folder, as paths relative to it, sorted. */
juce::StringArray filesBelow(const juce::File& folder)
{
    juce::StringArray result;

    for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*"))
        result.add(f.getRelativePathFrom(folder));

    result.sort(false);
    return result;
}

/** Loads the installed bundle in the test host, as a host scanning the folder would. */
void expectTheBundleLoads(const juce::File& bundle)
{
    int exitCode = -1;
    const auto output = run({ MIVO_VST3HOST_PATH, bundle.getFullPathName(), "--seconds", "0.1" }, exitCode);
    SCOPED_TRACE(output.toStdString());

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(output.contains("name: Orvandel Lumivex"));
    EXPECT_TRUE(output.contains("output buses: 1"));
}

struct InstallCase
{
    const char* name;
    const char* prefix;     // below the scratch folder, which is the installing user's home
    const char* vst3Folder; // where the bundle must land, below the scratch folder
    const char* binFolder;
    const char* shareFolder;
};

const InstallCase installCases[] = {
    { "user", ".local", ".vst3", ".local/bin", ".local/share" },
    { "system", "usr", "usr/lib/vst3", "usr/bin", "usr/share" },
};

/** What an install below the scratch folder must leave there, and nothing else. */
void expectTheProductInstalled(const juce::File& root, const juce::String& vst3Folder, const juce::String& binFolder,
                               const juce::String& shareFolder)
{
    const auto vst3 = vst3Folder + "/" + bundleName;
    juce::StringArray expected(binFolder + "/orvandel-lumivex", shareFolder + "/applications/orvandel-lumivex.desktop",
                               shareFolder + "/icons/hicolor/scalable/apps/orvandel-lumivex.svg", vst3 + "/" + moduleInBundle);
    expected.sort(false);
    EXPECT_EQ(filesBelow(root).joinIntoString("\n"), expected.joinIntoString("\n"));

    const auto standalone = root.getChildFile(binFolder).getChildFile("orvandel-lumivex");
    EXPECT_EQ(access(standalone.getFullPathName().toRawUTF8(), X_OK), 0);
    expectTheBundleLoads(root.getChildFile(vst3));
}

/** The desktop entry's keys, as a menu reads them. */
juce::StringPairArray desktopEntryKeys(const juce::File& entry)
{
    juce::StringPairArray keys;
    juce::StringArray lines;
    entry.readLines(lines);
    EXPECT_EQ(lines[0], "[Desktop Entry]");

    for (const auto& line : lines)
        if (line.containsChar('='))
            keys.set(line.upToFirstOccurrenceOf("=", false, false), line.fromFirstOccurrenceOf("=", false, false));

    return keys;
}
} // namespace

TEST(Install, TheBundleGoesWhereLinuxHostsScanWithTheStandaloneAndNothingElse)
{
    for (const auto& c : installCases)
    {
        SCOPED_TRACE(c.name);
        juce::TemporaryFile scratch;
        const auto root = scratch.getFile();
        ASSERT_TRUE(root.createDirectory());

        int exitCode = -1;
        const auto output = run({ "/usr/bin/env", "HOME=" + root.getFullPathName(), MIVO_CMAKE_COMMAND, "--install",
                                  MIVO_BUILD_DIR, "--prefix", root.getChildFile(c.prefix).getFullPathName() },
                                exitCode);
        ASSERT_EQ(exitCode, 0) << output;

        expectTheProductInstalled(root, c.vst3Folder, c.binFolder, c.shareFolder);

        const auto keys = desktopEntryKeys(root.getChildFile(c.shareFolder).getChildFile("applications/orvandel-lumivex.desktop"));
        EXPECT_EQ(keys["Type"], "Application");
        EXPECT_EQ(keys["Name"], "Orvandel Lumivex");
        EXPECT_EQ(keys["Exec"], "orvandel-lumivex");
        EXPECT_TRUE(keys["Categories"].contains("Audio")) << keys["Categories"];
        // The menu finds the icon by the entry's name for it, in the icon theme's folder beside it.
        EXPECT_EQ(keys["Icon"], "orvandel-lumivex");
        const auto svg = juce::parseXML(root.getChildFile(c.shareFolder).getChildFile("icons/hicolor/scalable/apps")
                                            .getChildFile(keys["Icon"] + ".svg"));
        ASSERT_NE(svg, nullptr);
        EXPECT_TRUE(svg->hasTagName("svg"));
        root.deleteRecursively();
    }
}

// The default destination is chosen when the install runs, by whoever runs it: a tree configured by
// one user and installed by another (here: another home) installs for the one installing, and root
// (also through sudo) installs for every user, under /usr/local.
TEST(Install, WithoutAPrefixTheProductGoesWhereTheInstallingUsersHostsLook)
{
    juce::TemporaryFile scratch;
    const auto home = scratch.getFile();
    ASSERT_TRUE(home.createDirectory());
    const auto destination = home.getSiblingFile(home.getFileName() + "-root");

    int exitCode = -1;
    const auto output = run({ "/usr/bin/env", "HOME=" + home.getFullPathName(), "DESTDIR=" + destination.getFullPathName(),
                              MIVO_CMAKE_COMMAND, "--install", MIVO_BUILD_DIR },
                            exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    if (geteuid() == 0)
    {
        EXPECT_EQ(filesBelow(home), juce::StringArray());
        expectTheProductInstalled(destination.getChildFile("usr/local"), "lib/vst3", "bin", "share");
    }
    else
    {
        // DESTDIR moves only absolute destinations; the user's own ones are below the scratch home.
        expectTheProductInstalled(destination.getChildFile(home.getFullPathName().substring(1)), ".vst3", ".local/bin",
                                  ".local/share");
    }

    home.deleteRecursively();
    destination.deleteRecursively();
}

// CMake lists what it installed in the build tree after copying everything: an installing user who
// may not write there is refused before anything is copied, told what to do, and the install fails.
TEST(Install, AUserWhoMayNotWriteTheBuildTreeIsRefusedBeforeAnythingIsCopied)
{
    juce::TemporaryFile scratch;
    const auto home = scratch.getFile();
    ASSERT_TRUE(home.createDirectory());

    juce::StringArray args;
    juce::File readOnlyManifest;

    if (geteuid() == 0)
    {
        // Root may write anywhere: install as another user, with a home of that user's. That user
        // must be able to read the tree, as a build folder made under the usual umask is.
        struct stat tree {};
        ASSERT_EQ(stat(MIVO_BUILD_DIR, &tree), 0);
        ASSERT_EQ(tree.st_mode & (S_IROTH | S_IXOTH), (mode_t) (S_IROTH | S_IXOTH))
            << MIVO_BUILD_DIR << " is closed to other users: cmake could not even read it (chmod o+rx)";
        ASSERT_EQ(chown(home.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        args.addArray(juce::StringArray { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
    }

    args.addArray(juce::StringArray { "/usr/bin/env", "HOME=" + home.getFullPathName(), MIVO_CMAKE_COMMAND, "--install", MIVO_BUILD_DIR });

    if (geteuid() != 0)
    {
        // A user may not write a list that is read-only, which is what another user's tree is.
        args.addArray(juce::StringArray { "--component", "product" });
        readOnlyManifest = juce::File(MIVO_BUILD_DIR).getChildFile("install_manifest_product.txt");
        if (!readOnlyManifest.existsAsFile())
            ASSERT_TRUE(readOnlyManifest.replaceWithText(""));
        ASSERT_TRUE(readOnlyManifest.setReadOnly(true));
    }

    int exitCode = -1;
    const auto output = run(args, exitCode);

    EXPECT_NE(exitCode, 0) << output;
    EXPECT_TRUE(output.contains("Nothing was installed")) << output;
    EXPECT_TRUE(output.contains("sudo cmake --install")) << output;
    EXPECT_FALSE(output.contains("Installing:")) << output;
    EXPECT_EQ(filesBelow(home), juce::StringArray());

    if (readOnlyManifest != juce::File())
    {
        readOnlyManifest.setReadOnly(false);
    }
    home.deleteRecursively();
}

TEST(Install, TheDebianPackageHoldsTheProductUnderUsrAndItsBundleLoadsFromAScratchRoot)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());

    int exitCode = -1;
    auto output = run({ MIVO_CPACK_COMMAND, "-G", "DEB", "--config", juce::String(MIVO_BUILD_DIR) + "/CPackConfig.cmake",
                        "-B", folder.getFullPathName() },
                      exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    const auto packages = folder.findChildFiles(juce::File::findFiles, false, "*.deb");
    ASSERT_EQ(packages.size(), 1) << output;
    const auto package = packages.getFirst();
    EXPECT_EQ(package.getFileName(), "orvandel-lumivex_1.0.0_amd64.deb");

    output = run({ "/usr/bin/dpkg-deb", "-c", package.getFullPathName() }, exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(output.contains("./usr/lib/vst3/" + bundleName + "/" + moduleInBundle)) << output;
    EXPECT_TRUE(output.contains("./usr/bin/orvandel-lumivex")) << output;

    EXPECT_TRUE(output.contains("./usr/" + desktopEntry)) << output;

    // Files only under /usr/bin, /usr/lib/vst3, the menu's entries and the package's documents.
    for (const auto& line : juce::StringArray::fromLines(output))
    {
        const auto path = line.fromFirstOccurrenceOf("./", true, false);
        if (line.startsWithChar('-'))
            EXPECT_TRUE(path.startsWith("./usr/bin/") || path.startsWith("./usr/lib/vst3/") || path == "./usr/" + desktopEntry
                        || path == "./usr/" + icon || path == "./usr/share/man/man1/orvandel-lumivex.1.gz"
                        || path == "./usr/share/lintian/overrides/orvandel-lumivex"
                        || path.startsWith("./usr/share/doc/orvandel-lumivex/"))
                << line;
    }

    const auto field = [&](const char* name) {
        int code = -1;
        return run({ "/usr/bin/dpkg-deb", "-f", package.getFullPathName(), name }, code).trim();
    };
    EXPECT_EQ(field("Package"), "orvandel-lumivex");
    EXPECT_EQ(field("Version"), "1.0.0");
    EXPECT_TRUE(field("Maintainer").isNotEmpty());
    EXPECT_TRUE(field("Description").startsWith("Orvandel Lumivex"));

    // Linked libraries and what the editor cannot draw without are required; what only switches a
    // feature off is recommended.
    const auto depends = field("Depends");
    const auto recommends = field("Recommends");
    for (const auto* required : { "libc6", "libstdc++6", "libzstd1", "libfreetype6", "libpng16-16", "libx11-6" })
        EXPECT_TRUE(depends.contains(required)) << required << " in " << depends;
    for (const auto* optional : { "libwebkit2gtk-4.0-37", "libcurl4", "librubberband2", "librlottie0-1", "libasound2" })
    {
        EXPECT_TRUE(recommends.contains(optional)) << optional << " in " << recommends;
        EXPECT_FALSE(depends.contains(optional)) << optional << " in " << depends;
    }

    const auto root = folder.getChildFile("root");
    output = run({ "/usr/bin/dpkg", "-x", package.getFullPathName(), root.getFullPathName() }, exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    expectTheBundleLoads(root.getChildFile("usr/lib/vst3").getChildFile(bundleName));

    // Debian's tools expect a machine-readable copyright file and the change log of a native
    // package, compressed, whose top entry is this version.
    const auto doc = root.getChildFile("usr/share/doc/orvandel-lumivex");
    const auto copyright = doc.getChildFile("copyright").loadFileAsString();
    EXPECT_TRUE(copyright.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    EXPECT_TRUE(copyright.contains("\nFiles: *\n")) << copyright;
    EXPECT_TRUE(copyright.contains("\nLicense: GPL-3\n")) << copyright;

    output = run({ "/usr/bin/gzip", "-dc", doc.getChildFile("changelog.gz").getFullPathName() }, exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(output.startsWith("orvandel-lumivex (1.0.0) ")) << output;
    EXPECT_TRUE(output.contains("\n -- Orvandel <support@orvandel.com>  ")) << output;

    // Debian's own check of a package finds nothing to warn of; what the build means to do (the
    // unstripped binaries) is overridden with its reason. Only for a package that could ship: a
    // sanitizer build's module is half a gigabyte, which lintian reads for minutes.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    output = run({ "/usr/bin/lintian", "--no-tag-display-limit", package.getFullPathName() }, exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    for (const auto& line : juce::StringArray::fromLines(output))
        EXPECT_FALSE(line.startsWith("E: ") || line.startsWith("W: ")) << line;
    output = run({ "/usr/bin/lintian", "--show-overrides", package.getFullPathName() }, exitCode);
    EXPECT_TRUE(output.contains("O: orvandel-lumivex: unstripped-binary-or-object [usr/lib/vst3/")) << output;
    EXPECT_TRUE(output.contains("N: Not stripped on purpose")) << output;
#endif

    folder.deleteRecursively();
}
