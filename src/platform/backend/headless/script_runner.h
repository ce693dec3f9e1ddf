#pragma once
// The script runner: reads commands one a line (`#` starts a comment) and runs them
// against a HeadlessGame, which prints the trace. Commands are run as they arrive, so
// another program can drive a run through a pipe.
#include <cstdio>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/headless/headless_game.h"

namespace sp::headless {

// Splits a command line into words; "double quotes" keep spaces ("Main Camera").
// Returns nothing (and sets *error) for an unterminated quote.
std::optional<std::vector<std::string>> split_command(const std::string& line, std::string* error);

// Runs the script to its end (or a quit). Returns the exit status: 0, or 2 after the
// first bad command (reported as an "error" event naming the line).
int run_script(HeadlessGame& game, std::istream& in);

// Runs one command; false (with *error) when it is not understood.
bool run_command(HeadlessGame& game, const std::vector<std::string>& words, std::string* error);

}  // namespace sp::headless
