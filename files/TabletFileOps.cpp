/*
 * Turns a change to the tablet's files into one shell command and the reply into a ShellOutcome.
 * The public methods build the command line; Run sends it and judges what came back.
 */
#include "files/TabletFileOps.h"

#include "devicelink/PackageReplies.h"

namespace files {

ShellOutcome TabletFileOps::Run(const std::string& command) const {
    const devicelink::ShellReply reply = host_.Shell(serial_, command, features_);
    // A reply cut short does not tell whether the change was made, so neither its exit code nor
    // its text is used.
    if (!reply.reply.okay || !reply.complete) return {false, false, {}};
    const bool v2 = devicelink::HasAdbFeature(features_, "shell_v2");
    const std::string said = devicelink::WithoutPtyLineEnds(reply.errors + reply.output);
    const bool done = v2 ? reply.exit_code == 0 : said.empty();
    return {done, true, done ? std::string() : said};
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
