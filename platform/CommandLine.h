#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line into arguments by the rules Windows programs use: the first
// argument (the program) ends at the first blank unless it starts with a quote, and then at
// the next quote; in the others blanks separate unless quoted, 2n backslashes before a
// quote give n backslashes and the quote opens or closes, 2n+1 give n and a literal quote,
// other backslashes are literal, and within a run of quotes every third one is literal.
// An empty line gives no arguments.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The text that SplitCommandLine reads back as exactly this one argument (not the first).
std::string QuoteArgument(std::string_view argument);
// The same for the program at the front (it cannot hold a double quote).
std::string QuoteProgram(std::string_view program);

}  // namespace platform
