// `quorlin --help` and `quorlin help COMMAND`: what each command does and
// takes, on standard output.
#pragma once

namespace quorlin::cli {

// The commands in one line each, with where to read more. Exit status 0.
int printHelp();
// One command's synopsis, description and options: 0, or 2 for a command
// that does not exist.
int printCommandHelp(const char* command);

}  // namespace quorlin::cli
