/*
 * Keeps a user's environment variables as NAME=value lines in a configuration file. Open reads the
 * file into lines_, QueryValue and SetValue work on that copy, and a change reaches the disk only
 * when Close writes the whole text back. PATH is special: it is stored as an addition to the
 * inherited ${PATH}, and that prefix is taken off again on reading.
 */
#include "platform/UserEnvironment.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {

constexpr std::string_view kPathPrefix = "${PATH}";

// Comments and lines without '=' have an empty name; they stay in lines_ and are written back
// unchanged.
std::string_view EntryName(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || line.starts_with('#')) return {};
    return line.substr(0, equals);
}

bool IsIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool IsPathName(std::string_view name) { return EqualsIgnoreAsciiCase(name, "path"); }

// Puts a backslash before characters that would start an expansion or a quotation: a$b becomes
// a\$b.
std::string Escape(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '\\' || c == '$' || c == '"' || c == '\'' || c == '`') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool MakeFolders(const std::string& folder) {
    // The search starts at 1 to skip the leading slash: "/a/b" makes "/a" and then "/a/b". EEXIST
    // is also what a plain file gives, hence the folder test at the end.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return IsDirectory(folder);
    }
}

}  // namespace

std::optional<std::string> UserEnvironmentKey::DefaultFilePath() {
    const auto config = UserConfigDirectory();
    if (!config) return std::nullopt;
    return *config + "/environment.d/60-davira.conf";
}

std::optional<UserEnvironmentKey> UserEnvironmentKey::Open(const std::string& file_path) {
    if (!MakeFolders(file_path.substr(0, file_path.rfind('/')))) return std::nullopt;
    std::vector<std::string> lines;
    // A file that does not exist yet starts as an empty list.
    const std::string text = ReadWholeFile(file_path).value_or("");
    for (std::size_t start = 0; start < text.size();) {
        // A last line without LF is kept, and a final LF adds no empty line: "A=1\nB=2\n" gives
        // two lines.
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return UserEnvironmentKey(file_path, std::move(lines));
}

std::optional<std::size_t> UserEnvironmentKey::Find(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (EqualsIgnoreAsciiCase(EntryName(lines_[i]), name)) return i;
    return std::nullopt;
}

std::optional<std::string> UserEnvironmentKey::QueryValue(std::string_view name) const {
    const auto index = Find(name);
    if (!index) return std::nullopt;
    // Split at the first '=', so the value may contain more of them.
    std::string_view value = std::string_view(lines_[*index]).substr(lines_[*index].find('=') + 1);
    // "${PATH}:/opt/x" reads as "/opt/x", and a bare "${PATH}" as an empty text.
    if (IsPathName(name) && value.starts_with(kPathPrefix)) {
        value.remove_prefix(kPathPrefix.size());
        if (value.starts_with(':')) value.remove_prefix(1);
    }
    return std::string(value);
}

bool UserEnvironmentKey::SetValue(std::string_view name, std::string_view value, ValueKind kind) {
    // A line break in the value would split the entry in two. The length 3 is spelled out because
    // the set itself contains a NUL.
    if (!IsIdentifier(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    // Escaping comes before the PATH prefix is added, as the prefix's own '$' must stay bare to be
    // expanded.
    std::string stored = kind == ValueKind::Literal ? Escape(value) : std::string(value);
    std::string stored_name(name);
    if (IsPathName(name)) {
        stored_name = "PATH";
        // "/opt/x" becomes "${PATH}:/opt/x"; a text that already refers to PATH gets no second
        // prefix.
        if (stored.find(kPathPrefix) == std::string::npos && stored.find("$PATH") == std::string::npos)
            stored = stored.empty() ? std::string(kPathPrefix) : std::string(kPathPrefix) + ":" + stored;
    }
    if (const auto index = Find(name)) {
        // The name keeps the spelling it has in the file: setting "foo" over "Foo=1" still writes
        // "Foo".
        lines_[*index] = std::string(EntryName(lines_[*index])) + "=" + stored;
    } else {
        // Entries are expanded in file order: a new one goes before its first user.
        std::size_t at = 0;
        // A new TOOLS goes above a line such as "PATH=${PATH}:${TOOLS}/bin"; with no such line it
        // goes to the end.
        const std::string reference = "${" + std::string(name) + "}";
        while (at < lines_.size() && lines_[at].find(reference) == std::string::npos) ++at;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), stored_name + "=" + stored);
    }
    changed_ = true;
    return true;
}

bool UserEnvironmentKey::Close() {
    // Without a successful SetValue the file is not touched.
    if (!changed_) return true;
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    changed_ = false;
    return WriteFileAtomically(path_, text);
}

}  // namespace platform
