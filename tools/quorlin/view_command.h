// `quorlin view`: the file in a window for a person.
#pragma once

#include "commands.h"

namespace quorlin::cli {

int runView(const Options& options);

}  // namespace quorlin::cli
