#pragma once

// A program of its own on a virtual X server of its own whose screen the test reads from a file:
// the whole window as X shows it, the window system's wrapper and every repaint (or its lack)
// included.

#include "common/TestHelpers.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mivo::test
{
/** A program started without a shell, with the calling process's environment plus the given
    entries, its output into the file (or nowhere); ended (and reaped) by its id when this goes. */
class ChildProcess
{
public:
    ChildProcess(const juce::StringArray& args, const juce::StringArray& extraEnvironment, const juce::File& output = {})
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int devNull = output == juce::File() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                                   : open(output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (devNull >= 0)
        {
            posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
        }

        std::vector<std::string> argStorage, envStorage;

        for (const auto& a : args)
            argStorage.push_back(a.toStdString());

        for (char** e = environ; *e != nullptr; ++e)
        {
            const juce::String entry(*e);
            bool replaced = false;

            for (const auto& extra : extraEnvironment)
                replaced = replaced || entry.upToFirstOccurrenceOf("=", true, false) == extra.upToFirstOccurrenceOf("=", true, false);

            if (! replaced)
                envStorage.push_back(*e);
        }

        for (const auto& extra : extraEnvironment)
            envStorage.push_back(extra.toStdString());

        std::vector<char*> argv, envp;

        for (auto& s : argStorage)
            argv.push_back(s.data());

        for (auto& s : envStorage)
            envp.push_back(s.data());

        argv.push_back(nullptr);
        envp.push_back(nullptr);

        const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);

        if (devNull >= 0)
            close(devNull);

        if (result != 0)
            pid = -1;
    }

    ~ChildProcess()
    {
        if (pid <= 0)
            return;

        kill(pid, SIGTERM);

        for (int i = 0; i < 200; ++i)
        {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return;

            juce::Thread::sleep(10);
        }

        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    bool isRunning() const { return pid > 0 && kill(pid, 0) == 0; }

private:
    pid_t pid = -1;
};

/** An X server of its own on a free display far above the usual ones, its screen kept in a file
    (XWD). Never display 0: a process without DISPLAY (the host runs of the headless areas, which
    ctest runs beside this one) connects there, and would lose its display when this server goes. */
class ScreenFileServer
{
public:
    explicit ScreenFileServer(const juce::File& folder) : screenFolder(folder)
    {
        screenFolder.createDirectory();

        for (int number = firstDisplay; number < firstDisplay + 64 && display.isEmpty(); ++number)
            start(number);
    }

    bool isRunning() const { return display.isNotEmpty(); }
    juce::String getDisplay() const { return display; }
    juce::File getScreenFile() const { return screenFolder.getChildFile("Xvfb_screen0"); }

private:
    static constexpr int firstDisplay = 400;

    /** A server on that display, or none when another holds it (Xvfb then ends at once). */
    void start(int number)
    {
        int fds[2];

        if (pipe(fds) != 0)
            return;

        // Xvfb writes the display to this descriptor once it listens (the child inherits it, without close-on-exec).
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        auto candidate = std::make_unique<ChildProcess>(
            juce::StringArray { MIVO_XVFB_PATH, ":" + juce::String(number), "-displayfd", juce::String(fds[1]), "-screen", "0",
                                "1280x1024x24", "-fbdir", screenFolder.getFullPathName(), "-nolisten", "tcp" },
            juce::StringArray());
        close(fds[1]);

        std::string written;
        pollfd p { fds[0], POLLIN, 0 };

        while (poll(&p, 1, 10000) > 0)
        {
            char c = 0;

            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;

            written += c;
        }

        close(fds[0]);

        if (written.empty())
            return;

        server = std::move(candidate);
        display = ":" + juce::String(written);
    }

    juce::File screenFolder;
    std::unique_ptr<ChildProcess> server;
    juce::String display;
};

/** The screen's pixels as 0xRRGGBB, read from the server's XWD file (32 bits a pixel, either byte order). */
struct Screen
{
    bool read(const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData(data) || data.getSize() < 100)
            return false;

        const auto* bytes = static_cast<const juce::uint8*>(data.getData());
        const auto field = [bytes](int i) { return (juce::uint32) juce::ByteOrder::bigEndianInt(bytes + 4 * i); };

        const auto headerSize = field(0), bitsPerPixel = field(11), bytesPerLine = field(12), numColours = field(19);
        const bool lsbFirst = field(7) == 0;
        width = (int) field(4);
        height = (int) field(5);
        const auto start = (size_t) headerSize + (size_t) numColours * 12;

        if (bitsPerPixel != 32 || width <= 0 || height <= 0 || start + (size_t) bytesPerLine * (size_t) height > data.getSize())
            return false;

        pixels.resize((size_t) width * (size_t) height);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto* p = bytes + start + (size_t) y * bytesPerLine + (size_t) x * 4;
                pixels[(size_t) (y * width + x)] = lsbFirst ? (juce::uint32) ((p[2] << 16) | (p[1] << 8) | p[0])
                                                            : (juce::uint32) ((p[1] << 16) | (p[2] << 8) | p[3]);
            }
        }

        return true;
    }

    int count(juce::uint32 rgb) const
    {
        int n = 0;

        for (auto p : pixels)
            n += p == rgb ? 1 : 0;

        return n;
    }

    int countNotBlack() const { return (int) pixels.size() - count(0); }

    int count(juce::uint32 rgb, juce::Rectangle<int> area) const
    {
        int n = 0;
        area = area.getIntersection({ 0, 0, width, height });

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += pixels[(size_t) (y * width + x)] == rgb ? 1 : 0;

        return n;
    }

    /** The bottom-centre area of that size in the window, the only one on the black screen: its
        title bar is above it. Empty when the window is smaller. */
    juce::Rectangle<int> findEditor(int w, int h) const
    {
        int left = width, right = -1, bottom = -1;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[(size_t) (y * width + x)] != 0)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }

        if (right - left + 1 < w || bottom + 1 < h)
            return {};

        return { left + (right - left + 1 - w) / 2, bottom + 1 - h, w, h };
    }

    juce::Image toImage() const
    {
        juce::Image image(juce::Image::RGB, width, height, false);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt(x, y, juce::Colour(0xff000000 | pixels[(size_t) (y * width + x)]));

        return image;
    }

    int width = 0, height = 0;
    std::vector<juce::uint32> pixels;
};

/** The pixels of an area of the screen, row by row (black outside it). */
inline std::vector<juce::uint32> pixelsIn(const Screen& screen, juce::Rectangle<int> area)
{
    std::vector<juce::uint32> v;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            v.push_back(x >= 0 && y >= 0 && x < screen.width && y < screen.height ? screen.pixels[(size_t) (y * screen.width + x)] : 0u);

    return v;
}

/** The first screen that shows the window: most of its size drawn, the same in two reads. */
inline bool waitForWindow(const ScreenFileServer& server, Screen& screen)
{
    Screen previous;
    return mivo::test::pumpUntil(
        [&] {
            previous = screen;
            return screen.read(server.getScreenFile()) && screen.countNotBlack() > 500000 && screen.pixels == previous.pixels;
        },
        30000);
}

/** The screen as a PNG in the folder the run asks for (MIVO_SCREENSHOT_DIR), to look at. */
inline void keepScreen(const Screen& screen, const juce::String& name)
{
    if (const auto dir = juce::SystemStats::getEnvironmentVariable("MIVO_SCREENSHOT_DIR", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream stream(juce::File(dir).getChildFile(name));
        stream.setPosition(0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream(screen.toImage(), stream);
    }
}
} // namespace mivo::test
