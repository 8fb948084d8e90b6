#pragma once

#include <string>
#include <vector>

namespace tabletsim {

// Shell words: blanks separate, single quotes group, a backslash escapes, redirections are
// dropped.
std::vector<std::string> ShellWords(const std::string& command);

// The commands of a line joined by ";" (outside quotes), each as its own text.
std::vector<std::string> SplitShellLine(const std::string& line);

}  // namespace tabletsim
