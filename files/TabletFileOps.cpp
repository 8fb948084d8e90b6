#include "files/TabletFileOps.h"

#include "devicelink/PackageReplies.h"

namespace files {

ShellOutcome TabletFileOps::Run(const std::string& command) const {
    const devicelink::ShellReply reply = host_.Shell(serial_, command, features_);
    if (!reply.reply.okay) return {false, reply.reply.text.empty() ? "the tablet did not answer" : reply.reply.text};
    if (!reply.complete) return {false, "the tablet's answer broke off"};
    const bool v2 = devicelink::HasAdbFeature(features_, "shell_v2");
    const std::string said = devicelink::WithoutPtyLineEnds(reply.errors + reply.output);
    const bool done = v2 ? reply.exit_code == 0 : said.empty();
    return {done, done ? std::string() : said};
}

ShellOutcome TabletFileOps::MakeFolder(const std::string& path) const { return Run("mkdir -p " + devicelink::TabletShellQuoted(path)); }

ShellOutcome TabletFileOps::Rename(const std::string& from, const std::string& to) const {
    return Run("mv " + devicelink::TabletShellQuoted(from) + " " + devicelink::TabletShellQuoted(to));
}

ShellOutcome TabletFileOps::Delete(const std::vector<std::string>& paths) const {
    std::string command = "rm -r";
    for (const auto& path : paths) command += " " + devicelink::TabletShellQuoted(path);
    return Run(command);
}

}  // namespace files
