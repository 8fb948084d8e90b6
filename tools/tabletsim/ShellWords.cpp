/*
 * Splits shell text in two stages: a line into commands at semicolons, then a command into words.
 * The line splitter leaves quotes and backslashes in place, because the word splitter needs them
 * to find the same boundaries again.
 */
#include "tools/tabletsim/ShellWords.h"

namespace tabletsim {
namespace {

bool IsRedirection(const std::string& word) { return word.starts_with('<') || word.starts_with('>') || word.starts_with("2>"); }

}  // namespace

std::vector<std::string> ShellWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    // `any` records that a word has begun even when it holds no characters, so '' yields an empty
    // word while a run of blanks yields none.
    bool quoted = false, any = false, escaped = false;
    for (const char c : command) {
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == '\\' && !quoted) {
            escaped = any = true;  // as sh: the next character stands for itself
        } else if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any && !IsRedirection(word)) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any && !IsRedirection(word)) words.push_back(word);
    return words;
}

std::vector<std::string> SplitShellLine(const std::string& line) {
    std::vector<std::string> commands(1);
    bool quoted = false, escaped = false;
    for (const char c : line) {
        if (escaped) escaped = false;
        else if (c == '\\' && !quoted) escaped = true;
        else if (c == '\'') quoted = !quoted;
        else if (c == ';' && !quoted) {
            // The semicolon itself is dropped. Empty commands are kept: "a;;b" gives "a", "" and
            // "b".
            commands.emplace_back();
            continue;
        }
        commands.back() += c;
    }
    return commands;
}

}  // namespace tabletsim
