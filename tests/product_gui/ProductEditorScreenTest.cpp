// The product's editor in the test host as X shows it: the host on a virtual X server of its own
// whose screen the test reads while the host runs its steps, so what the window was last painted
// with is judged, not a fresh paint of the interface.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "product_gui/HostRecord.h"
#include "product_gui/ScreenServer.h"
#include "tools/TinyKit.h"

#include "controller/files/FrontendHandler.h"
#include "tools/expansion/PluginState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace mivo;
using namespace mivo::test;

/** The test host with the editor open on the server's display, running the steps; its output
    is read while it runs, so the test can look at the screen at the points the steps wait at. */
class LiveHost
{
public:
    LiveHost(const ScreenFileServer& server, const juce::File& folder, const juce::StringArray& steps,
             const juce::StringArray& options = {})
        : output(folder.getNonexistentChildFile("host", ".txt"))
    {
        const auto file = folder.getNonexistentChildFile("steps", ".txt");
        EXPECT_TRUE(file.replaceWithText(steps.joinIntoString("\n")));
        juce::StringArray args { MIVO_VST3HOST_PATH, MIVO_PLUGIN_BUNDLE_PATH, "--rate", "48000", "--block", "512",
                                 "--editor", "--ui", file.getFullPathName(), "--seconds", "0.5" };
        args.addArray(options);
        process = std::make_unique<ChildProcess>(args, juce::StringArray { "DISPLAY=" + server.getDisplay() }, output);
    }

    /** The output so far, by request. */
    HostRecord record() const { return HostRecord(juce::StringArray::fromLines(output.loadFileAsString())); }

    /** Waits until the output has the line, or the host ended, or the time passed. */
    bool waitForLine(const juce::String& start, int timeoutMilliseconds = 30000) const
    {
        return pumpUntil(
            [&] {
                for (const auto& line : record().output)
                    if (line.startsWith(start))
                        return true;

                return false;
            },
            timeoutMilliseconds);
    }

    const juce::File output;

private:
    std::unique_ptr<ChildProcess> process;
};

/** The pixels of an area of the screen and of an image, as 0xRRGGBB. */
std::vector<juce::uint32> pixelsOf(const Screen& screen, juce::Rectangle<int> area) { return pixelsIn(screen, area); }

std::vector<juce::uint32> pixelsOf(const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<juce::uint32> v;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            v.push_back(image.getPixelAt(x, y).getARGB() & 0xffffff);

    return v;
}

/** How many pixels of two areas of the same size differ by more than the tolerance in a channel
    (by default more than a shade: antialiased text drawn again may differ by less). */
int differingPixels(const std::vector<juce::uint32>& a, const std::vector<juce::uint32>& b, int tolerance = 40)
{
    int n = 0;

    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        const auto channel = [](juce::uint32 p, int shift) { return (int) ((p >> shift) & 0xff); };
        int d = 0;

        for (int shift : { 0, 8, 16 })
            d = std::max(d, std::abs(channel(a[i], shift) - channel(b[i], shift)));

        n += d > tolerance ? 1 : 0;
    }

    return n + (int) std::max(a.size(), b.size()) - (int) std::min(a.size(), b.size());
}

juce::Rectangle<int> boundsOf(const juce::var& inspection, const juce::String& id)
{
    if (const auto* widgets = inspection["widgets"].getArray())
        for (const auto& w : *widgets)
            if (w["id"] == id)
                return juce::Rectangle<float>((float) w["bounds"][0], (float) w["bounds"][1], (float) w["bounds"][2], (float) w["bounds"][3])
                    .toNearestInt();

    return {};
}

class ProductEditorScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit.install(temp.folder);
        ASSERT_TRUE(server.isRunning()) << "no X server of its own from " << MIVO_XVFB_PATH;
    }

    /** Two presets that differ in the effect of the first slot, in one category. */
    void writePresets(const juce::StringArray& effects)
    {
        // One saved from the interface, the others from its text with another effect.
        const auto record = runEditorSteps(temp.folder,
                                           { "probe click Slot1Selector", "until 5000 menu " + effects[0] + " !~ error:",
                                             "until 3000 effect 1 = " + effects[0], "wait 300", "probe click PresetSave", "wait 700",
                                             "until 15000 type Mine !~ error:", "until 15000 press OK !~ error:", "wait 600",
                                             "until 15000 type Kits !~ error:", "until 15000 press OK !~ error:", "wait 600",
                                             "until 15000 type Saved !~ error:", "until 15000 press OK !~ error:", "wait 600",
                                             "until 15000 preset = Saved" },
                                           { "--seconds", "0.5" });
        const auto folder = FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Kits");
        const auto saved = folder.getChildFile("Saved.preset");
        ASSERT_TRUE(saved.existsAsFile()) << record.text();

        for (int i = 0; i < effects.size(); ++i)
            ASSERT_TRUE(folder.getChildFile(juce::String::charToString((juce::juce_wchar) ('A' + i)) + " " + effects[i] + ".preset")
                            .replaceWithText(saved.loadFileAsString().replace("Network=\"" + effects[0] + "\"", "Network=\"" + effects[i] + "\"")));

        ASSERT_TRUE(saved.deleteFile());
    }

    ScopedTempFolder temp;
    InstalledTinyKit kit;
    ScreenFileServer server { temp.folder.getChildFile("screen") };
};
} // namespace

// The preset arrows step between presets whose first slot holds another effect: every knob's
// label on the screen is the one its text names, as a fresh paint of the interface draws it.
TEST_F(ProductEditorScreen, AKnobsLabelIsPaintedAnewWhenAPresetStepChangesItsText)
{
    const juce::StringArray effects { "Delay", "Reverb", "Chorus" };
    writePresets(effects);

    // At each preset the host waits while the test reads the screen.
    juce::StringArray steps { "wait 500" };

    for (int i = 0; i < effects.size(); ++i)
    {
        const auto name = juce::String::charToString((juce::juce_wchar) ('A' + i)) + " " + effects[i];
        const auto shot = temp.folder.getChildFile("fresh-" + juce::String(i) + ".png").getFullPathName();
        steps.addArray({ "probe click PresetNext", "until 5000 preset = " + name, "until 5000 effect 1 = " + effects[i], "wait 500" });

        for (int knob = 1; knob <= 5; ++knob)
            steps.addArray({ "probe get Slot1Knob" + juce::String(knob) + " visible", "probe get Slot1Knob" + juce::String(knob) + " text" });

        steps.addArray({ "probe inspect", "probe screenshot " + shot, "wait 2000" });
    }

    LiveHost host(server, temp.folder, steps);
    const juce::String keep[] = { "knob-labels-delay.png", "knob-labels-reverb.png", "knob-labels-chorus.png" };

    for (int i = 0; i < effects.size(); ++i)
    {
        SCOPED_TRACE(effects[i]);
        // The fresh paint is written: the host waits from there.
        const auto fresh = juce::File(temp.folder.getChildFile("fresh-" + juce::String(i) + ".png"));
        ASSERT_TRUE(host.waitForLine("probe: screenshot " + fresh.getFullPathName() + " -> ")) << host.record().text();
        juce::Thread::sleep(300);

        Screen screen;
        ASSERT_TRUE(screen.read(server.getScreenFile()));
        keepScreen(screen, keep[i]);
        const auto record = host.record();
        const auto editor = screen.findEditor(1000, 680);
        ASSERT_FALSE(editor.isEmpty()) << "no window of the editor's size";
        const auto inspection = juce::JSON::parse(record.reply("inspect", i));
        const auto painted = juce::ImageFileFormat::loadFrom(fresh);
        ASSERT_TRUE(painted.isValid()) << record.text();
        int numShown = 0;

        for (int knob = 1; knob <= 5; ++knob)
        {
            const auto id = "Slot1Knob" + juce::String(knob);

            if (record.reply("get " + id + " visible", i) != "1")
                continue;

            ++numShown;
            const auto bounds = boundsOf(inspection, id);
            ASSERT_FALSE(bounds.isEmpty()) << id;

            // The label: the knob's lowest 14 pixels.
            const auto label = bounds.withTop(bounds.getBottom() - 14);
            EXPECT_LE(differingPixels(pixelsOf(screen, label + editor.getPosition()), pixelsOf(painted, label)), 6)
                << id << " reads \"" << record.reply("get " + id + " text", i) << "\", the window shows another label";
        }

        EXPECT_GT(numShown, 1);
    }
}

// From the moment its window maps until the host has waited a while, every frame the editor's
// window shows is either the finished interface (as the last frame shows it) or the editor's
// black fill while the interface is built: never bare widgets without their panels. The last frame is the
// interface as a fresh paint draws it, its buttons included.
TEST_F(ProductEditorScreen, TheWindowShowsTheFinishedInterfaceFromItsFirstFrame)
{
    const auto fresh = temp.folder.getChildFile("fresh.png");
    LiveHost host(server, temp.folder, { "wait 2500", "probe inspect", "probe screenshot " + fresh.getFullPathName(), "wait 1000" });

    // Every new screen until the fresh paint is written.
    std::vector<Screen> frames;
    const auto written = "probe: screenshot " + fresh.getFullPathName() + " -> ";
    const bool ended = pumpUntil(
        [&] {
            Screen s;

            if (s.read(server.getScreenFile()) && (frames.empty() || s.pixels != frames.back().pixels))
                frames.push_back(std::move(s));

            return host.waitForLine(written, 0);
        },
        30000);

    ASSERT_TRUE(ended) << host.record().text();
    juce::Thread::sleep(300);
    Screen last;
    ASSERT_TRUE(last.read(server.getScreenFile()));
    keepScreen(last, "editor-last-frame.png");

    const auto editor = last.findEditor(1000, 680);
    ASSERT_FALSE(editor.isEmpty()) << "no window of the editor's size";
    const auto finished = pixelsOf(last, editor);
    int numFinished = 0, numShown = 0;

    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (frames[i].countNotBlack() == 0)
            continue;

        if (numShown++ == 0)
            keepScreen(frames[i], "editor-first-frame.png");

        // A frame read while the window changes from its black fill to the interface holds both:
        // every pixel is black or the finished interface's, as the same renderer draws it (the
        // bare widgets' grey ground is a few steps off the finished ground).
        const auto shown = pixelsOf(frames[i], editor);
        const juce::uint32 fill = 0;
        const int exact = 2;
        int other = 0;

        for (size_t p = 0; p < shown.size(); ++p)
            other += differingPixels({ shown[p] }, { finished[p] }, exact) > 0 && shown[p] != fill ? 1 : 0;

        if (other * 100 > (int) shown.size())
        {
            keepScreen(frames[i], "editor-unfinished-frame.png");
            ADD_FAILURE() << "frame " << i << " of " << frames.size() << " shows neither the finished interface nor a plain fill: "
                          << other << " of " << shown.size() << " pixels are neither";
            break;
        }

        numFinished += differingPixels(shown, finished, exact) * 100 <= (int) shown.size() ? 1 : 0;
    }

    EXPECT_GT(numFinished, 0);

    // The last frame against a fresh paint: every button drawn by its own look, RESCAN too.
    const auto record = host.record();
    const auto painted = juce::ImageFileFormat::loadFrom(fresh);
    ASSERT_TRUE(painted.isValid()) << record.text();
    const auto inspection = juce::JSON::parse(record.reply("inspect"));
    ASSERT_NE(inspection["widgets"].getArray(), nullptr) << record.text();

    // A text button shows its face at rest: its edge stands out of what lies around it.
    const auto rescan = boundsOf(inspection, "RefreshBanks") + editor.getPosition();
    ASSERT_FALSE(rescan.isEmpty());
    const auto ringOf = [&](juce::Rectangle<int> r) {
        auto ring = pixelsOf(last, r.removeFromTop(1));
        const auto bottom = pixelsOf(last, r.removeFromBottom(1));
        ring.insert(ring.end(), bottom.begin(), bottom.end());
        return ring;
    };
    EXPECT_GT(differingPixels(ringOf(rescan), ringOf(rescan.expanded(0, 1))) * 2, rescan.getWidth())
        << "RESCAN shows no edge of a button";

    for (const auto& w : *inspection["widgets"].getArray())
    {
        const auto id = w["id"].toString();
        const auto bounds = boundsOf(inspection, id).getIntersection(painted.getBounds());

        if (bounds.isEmpty())
            continue;

        const auto differing = differingPixels(pixelsOf(last, bounds + editor.getPosition()), pixelsOf(painted, bounds));
        EXPECT_LE(differing * 100, bounds.getWidth() * bounds.getHeight()) << id << " shows " << differing << " pixels another way than a fresh paint";
    }
}

// A state whose map is gone opens the editor with the overlay that says so: behind its message
// and button the window shows the interface, dimmed, once the interface is built, not the black
// fill the window had while it was built.
TEST_F(ProductEditorScreen, TheOverlayOverAnOpeningEditorShowsTheInterfaceBehindIt)
{
    const auto state = temp.folder.getChildFile("state.bin");
    ASSERT_TRUE(expansion::PluginState::writeWithSampleMap(InstalledTinyKit::reference, state).wasOk());
    ASSERT_TRUE(InstalledTinyKit::root().deleteRecursively());

    LiveHost host(server, temp.folder, { "until 5000 overlay ~ Tiny Kit", "probe overlay", "wait 9000" },
                  { "--load-state", state.getFullPathName() });
    ASSERT_TRUE(host.waitForLine("probe: overlay -> ")) << host.record().text();

    // The window's black fill lasts at most the editor's wait for its interface (5 s).
    Screen screen;
    const auto interfaceShown = [&] { return screen.read(server.getScreenFile()) && screen.countNotBlack() > 1000 * 680 / 2; };
    const bool shown = pumpUntil(interfaceShown, 7000);
    keepScreen(screen, "overlay-over-opening-editor.png");
    EXPECT_TRUE(shown) << "behind the overlay the window stays black: " << screen.countNotBlack() << " pixels are not";
    EXPECT_TRUE(host.record().reply("overlay").contains("Tiny Kit")) << host.record().text();
}
