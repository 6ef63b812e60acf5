#pragma once

// Every element type of a parsed page.
#include "markdown/elements/MarkdownActionButton.h"
#include "markdown/elements/MarkdownCodeBlock.h"
#include "markdown/elements/MarkdownImageElement.h"
#include "markdown/elements/MarkdownLists.h"
#include "markdown/elements/MarkdownTable.h"
#include "markdown/elements/MarkdownTextElements.h"
