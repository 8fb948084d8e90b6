#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's own environment entries that every new login session picks up: one systemd
// user environment.d file of ours ("NAME=value" lines). Other lines in it are kept.
//
// "path" is the user's part of PATH: the file always extends the inherited PATH, so the
// stored line is "PATH=${PATH}:<user part>" and the user part is what is read and written
// here. Names compare without regard to ASCII case, as environment names did where the
// suite comes from.
class UserEnvironmentKey {
public:
    enum class ValueKind {
        Literal,     // stored so that '$', '\\' and quotes keep their meaning as text
        Expandable,  // may refer to other entries as ${NAME}
    };

    // The default file: <config folder>/environment.d/60-davira.conf.
    static std::optional<std::string> DefaultFilePath();
    // Nothing when the folder of the file cannot be created.
    static std::optional<UserEnvironmentKey> Open(const std::string& file_path);

    // The stored text of an entry (for "path": the user part), nothing when absent.
    std::optional<std::string> QueryValue(std::string_view name) const;
    // False for a name that is not a plain identifier or a value with a line break or NUL.
    bool SetValue(std::string_view name, std::string_view value, ValueKind kind);
    // Writes the file atomically when something changed.
    bool Close();

private:
    explicit UserEnvironmentKey(std::string path, std::vector<std::string> lines)
        : path_(std::move(path)), lines_(std::move(lines)) {}
    std::optional<std::size_t> Find(std::string_view name) const;

    std::string path_;
    std::vector<std::string> lines_;
    bool changed_ = false;
};

}  // namespace platform
