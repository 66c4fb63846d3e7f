// The options after a command: one table that reads them for a single file
// and tells the batch which take a value and which its workers are given.
#pragma once

#include <span>
#include <string_view>

#include "commands.h"

namespace quorlin::cli {

struct OptionRule {
  std::string_view name;
  bool takesValue;
  bool forWorkers;  // a batch hands it on to each worker
  // Reads the option into `options`; a message when its value is bad.
  const char* (*apply)(Options& options, const char* value);
};

std::span<const OptionRule> optionRules();

// The rule of `name`, or null for no such option.
const OptionRule* findOptionRule(std::string_view name);

// Reads the options after the command (argv[2] on); a message for the first bad one.
const char* parseOptions(int argc, char** argv, Options& options);

}  // namespace quorlin::cli
