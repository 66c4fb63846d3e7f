// quorlin menu FILE [--page N] [--size WxH]: the context menu a right click
// on the control would show, one line an item.
#pragma once

#include "commands.h"

namespace quorlin::cli {

int runMenu(const Options& options);

}  // namespace quorlin::cli
