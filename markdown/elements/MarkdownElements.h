#pragma once

// Every element type of a parsed page.
#include "markdown/elements/MarkdownActionButton.h"
#include "markdown/elements/MarkdownCodeBlock.h"
#include "markdown/elements/MarkdownImageWithPlayer.h"
#include "markdown/parser/MarkdownLists.h"
#include "markdown/parser/MarkdownTable.h"
#include "markdown/parser/MarkdownTextElements.h"
