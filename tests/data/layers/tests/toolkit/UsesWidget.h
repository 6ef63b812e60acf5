// A test of an engine folder that reaches for the interface.
#include "ui/Widget.h"
