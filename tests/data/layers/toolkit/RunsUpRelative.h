// A fixture of the layer check: a utility header that reaches the interface by a path relative to itself.
#pragma once
#include "../ui/Widget.h"
