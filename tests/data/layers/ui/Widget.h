// A fixture of the layer check: an interface header that may include the layers below it.
#pragma once
#include "toolkit/Below.h"
