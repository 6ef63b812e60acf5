// The OpenGL tests' leak check needs the stacks of what the GL driver keeps: the driver is
// unloaded when the display closes, before the check, and its frames would have no module to
// name. Under AddressSanitizer the window areas keep the software driver loaded to the end.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <cstdlib>

namespace
{
struct GlDriverPin
{
    GlDriverPin()
    {
        const char* d = std::getenv("DISPLAY");

        if (d == nullptr || *d == 0)
            return;

        // The same file as the names the driver loader opens (they are links to one library).
        for (auto* path : { "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so" })
            if (dlopen(path, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE) != nullptr)
                break;
    }
};

const GlDriverPin pin;
} // namespace
#endif
