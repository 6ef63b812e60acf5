#pragma once

#include <cstdlib>
#include <dlfcn.h>

namespace mivo::host
{
/** A bare X server (Xvfb without a window manager) lacks the window-manager atoms. JUCE looks
    them up "only if they exist" and then sets window properties with atom 0, which X rejects
    fatally. Creating them before JUCE opens its display connection avoids that; the connection
    stays open so the server does not reset and drop them. Nothing happens without a display. */
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        const char* d = std::getenv("DISPLAY");

        if (d == nullptr || *d == 0)
            return;

        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*)(void*, const char*, int);
        using Flush = int (*)(void*);

        auto open = (OpenDisplay) dlsym(library, "XOpenDisplay");
        auto intern = (InternAtom) dlsym(library, "XInternAtom");
        auto flush = (Flush) dlsym(library, "XFlush");

        if (open == nullptr || intern == nullptr || flush == nullptr || (display = open(nullptr)) == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                            "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                            "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE" })
            intern(display, name, 0);

        flush(display);
    }

    // Closed when its owner goes (the host's main, the tests' static objects), after JUCE's own
    // connection: until then the atoms stay. The library stays loaded, as JUCE's does.
    ~WindowManagerAtoms()
    {
        using CloseDisplay = int (*)(void*);

        if (display != nullptr)
            if (auto close = (CloseDisplay) dlsym(library, "XCloseDisplay"))
                close(display);
    }

    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;

    void* library = nullptr;
    void* display = nullptr;
};
} // namespace mivo::host
