// The tools' command lines, read through CLI11 the same way in each tool:
// every value checked as it is given, with a message that says what to give
// instead; a single-value option given twice refused, and so is an option's
// name where a value belongs ("--port --trace"); an unknown option named.
// The help is the tool's own text.
#ifndef QX_TOOLS_COMMON_COMMAND_LINE_H
#define QX_TOOLS_COMMON_COMMAND_LINE_H

#include "tools/common/Result.h"

#include <CLI/CLI.hpp>

#include <string>

namespace qx::tools {

// A decimal whole number from `low` to `high`: refused as "wants WHAT from
// LOW to HIGH, not 'TEXT'" ("wants a station number from 1 to 247, not '0'").
CLI::Validator wholeNumber(long long low, long long high, const std::string& what);
// A decimal number from `low` to `high`; NaN and infinities are no numbers.
CLI::Validator realNumber(double low, double high, const std::string& what);
// One of `letters`, either case: "wants N, E or O, not 'X'".
CLI::Validator letterOf(const std::string& letters);

enum class CommandLine { Run, Help };

// Reads the arguments after the program name into the options of `app`:
// Run, or Help for -h or --help, or the one-line reason for bad input,
// which names the option and what to give.
Result<CommandLine> parseCommandLine(CLI::App& app, int argc, const char* const* argv);

} // namespace qx::tools

#endif
