#pragma once

#include "FuzzSupport.h"

namespace mivo
{
class FrontendProcessor;
}

/** The plug-in instance for targets that fuzz the product itself or its interface; links the
    interface library as well as the engine. */
namespace mivo::fuzz
{
/** One plug-in instance built from the embedded product data, made on first use and kept until
    shutdown(); waitForLoadingThread() covers its loading thread. Its web views are headless. */
FrontendProcessor& getSharedProcessor();
} // namespace mivo::fuzz
