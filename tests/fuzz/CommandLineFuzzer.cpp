// A command line split by the Windows rules, then each argument quoted again: the line made
// from them splits into the same arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = platform::SplitCommandLine(fuzzsupport::Text(data, size));
    fuzzsupport::Require(arguments.empty() == (size == 0), "only an empty line gives no arguments");
    // A program cannot hold a double quote in a quoted line; an unquoted one can, so such a
    // line has no quoted form.
    if (arguments.empty() || arguments[0].find('"') != std::string::npos) return 0;
    std::size_t total = 0;
    for (const auto& argument : arguments) total += argument.size();
    fuzzsupport::Require(total <= size, "the arguments come from the line");

    std::string line = platform::QuoteProgram(arguments[0]);
    for (std::size_t index = 1; index < arguments.size(); ++index) line += " " + platform::QuoteArgument(arguments[index]);
    fuzzsupport::Require(platform::SplitCommandLine(line) == arguments, "a quoted line splits back into its arguments");
    return 0;
}
