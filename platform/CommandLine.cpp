/*
 * Splits a Windows-style command line into arguments and quotes single arguments so that they
 * survive the split. The splitter treats the program at the front by simpler rules than the rest,
 * which is why there are two quoting functions.
 */
#include "platform/CommandLine.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::size_t pos = 0;
    if (line.empty()) return args;

    // Backslashes are plain text here. A closing quote ends the program even without a blank after
    // it: "a b"c gives a b and then c. A line that starts with a blank gives an empty program.
    std::string program;
    if (line[0] == '"') {
        const auto close = line.find('"', 1);
        program = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        pos = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (pos < line.size() && !IsBlank(line[pos])) program += line[pos++];
    }
    args.push_back(std::move(program));

    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    while (pos < line.size()) {
        std::string arg;
        // quotes counts the quotes of the current run modulo 3; nonzero means inside quotes.
        int quotes = 0;
        while (pos < line.size() && (quotes != 0 || !IsBlank(line[pos]))) {
            std::size_t backslashes = 0;
            while (pos < line.size() && line[pos] == '\\') ++backslashes, ++pos;
            // Backslashes not followed by a quote are literal. After copying them the loop starts
            // over, so that a blank behind them is tested as a separator; without any, pos is
            // known to be in range.
            if (pos == line.size() || line[pos] != '"') {
                arg.append(backslashes, '\\');
                if (backslashes == 0) arg += line[pos++];
                continue;
            }
            // Four backslashes and a quote give two backslashes and a quote that opens or closes;
            // five give two backslashes and a literal quote.
            arg.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1)
                arg += '"';
            else
                ++quotes;
            ++pos;
            // Three quotes in a row give one literal quote and leave the quoted part.
            for (; pos < line.size() && line[pos] == '"'; ++pos) {
                if (++quotes == 3) {
                    arg += '"';
                    quotes = 0;
                }
            }
            // Two means a quote opened and another closed, as in "", which adds nothing but still
            // yields an argument.
            if (quotes == 2) quotes = 0;
        }
        args.push_back(std::move(arg));
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
    }
    return args;
}

std::string QuoteArgument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character is known: before a quote n become
        // 2n+1, so \" is written as \\\", and before anything else they stay as they are.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// No escaping, since the splitter takes the program literally up to the next quote.
std::string QuoteProgram(std::string_view program) { return "\"" + std::string(program) + "\""; }

}  // namespace platform
