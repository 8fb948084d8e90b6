#include "updater/RefresherApp.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "common/AppValues.h"
#include "common/InstanceNames.h"
#include "platform/Diagnostics.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramPaths.h"
#include "platform/SingleInstance.h"
#include "platform/TlsTrust.h"
#include "platform/WindowEndpoint.h"
#include "platform/gui/BringForward.h"
#include "uitoolkit/SkinImages.h"
#include "updater/LanguagePlugin.h"
#include "updater/PackageCheck.h"
#include "updater/RefresherDlg.h"
#include "updater/RefresherMsg.h"
#include "updater/RefresherTexts.h"
#include "updater/ScriptRun.h"

namespace updater {
namespace {

enum LanguageText { kTitleSuffix = 2, kPromptFormat = 8 };

// The download window, reachable by a second updater while it is open.
class ReachableDownloadWindow : public CRefresherDlg {
public:
    using CRefresherDlg::CRefresherDlg;
    void OnInitDialog() override {
        CRefresherDlg::OnInitDialog();
        // Opened under the class name that RunRefresher also hands to ClaimInstance, which ties a
        // later start to this window.
        endpoint_ = gui::OpenBringForwardEndpoint(this, kDownloadWindowClass);
    }

private:
    std::unique_ptr<platform::WindowEndpoint> endpoint_;  // closed before the window goes
};

// The one result a script job reports under `name`, when the job finished.
std::optional<std::string> ScriptResult(ScriptJob job, const std::string& dir, int limit_ms, const std::string& name) {
    std::optional<std::string> result;
    const auto end = RunScriptJob(job, dir, limit_ms, [&](const ScriptCall& call) {
        // A repeated report replaces the earlier one; a call with another number of arguments is
        // ignored.
        if (call.name == name && call.arguments.size() == 1) result = call.arguments[0];
    });
    return end == ScriptEnd::Finished ? result : std::nullopt;
}

}  // namespace

void AskRiderIruvToClose() {
    if (!platform::NamedMutex::IsHeld(common::kAppMutexName)) return;
    if (const auto window = platform::WindowEndpointClient::FindWithRetries(common::kMainWindowClass, common::kFindWindowRetries,
                                                                             common::kFindWindowIntervalMs))
        window->PostMessage(platform::WM_COMMAND, 1, 0);
}

int RunRefresher(const std::vector<std::string>& arguments) {
    const auto found = platform::ProgramDirectory();
    if (!found) {
        platform::OutputDebugString("GetModuleFileName Failed, Error Code = " + std::to_string(errno) + "\n");
        return 1;
    }
    const std::string dir = *found;
    platform::TrustAddedAuthorities(dir + platform::kAddedAuthoritiesFile);
    const auto data_dir = common::DataDirFor(dir);  // none: the download window says it cannot write
    const auto instance = platform::ClaimInstance(kRefresherMutexName, kDownloadWindowClass, common::kFindWindowRetries,
                                                  common::kFindWindowIntervalMs);
    if (!instance.first) return 0;
    const bool report_when_current = ReportWhenCurrent(arguments);
    LanguagePlugin language;
    if (!language.Load(dir)) {
        platform::OutputDebugString("CRefresherApp LoadPlugin Rivudoze.dll Failed\n");
        return 1;
    }
    const auto name = ScriptResult(ScriptJob::VersionConfig, dir, kVersionConfigLimitMs, "name");
    if (!name) return 1;
    const std::string title = *name + language.Text(kTitleSuffix);
    uitoolkit::OpenSkinLibrary(dir + "Zorizi_Ziv.so");
    // Nothing: the check could not be made (the update server did not answer, the script
    // failed in its function or ran out of time).
    const auto checked = ScriptResult(ScriptJob::CheckVersion, dir, kCheckLimitMs, "version");
    const std::string version = checked.value_or("");
    if (!version.empty()) {
        CRefresherMsg prompt(CRefresherMsg::kNewerVersion, NewVersionPrompt(language.Text(kPromptFormat), version), title);
        if (prompt.DoModal() == 1) {
            ReachableDownloadWindow window(title, version, dir, data_dir.value_or(dir), [&language](int number) { return language.Text(number); });
            const bool go = window.DoModal() == 1 && window.Complete();
            // RiderIruv is asked to close only for an installer that passed its check; one that
            // did not is told, and nothing more happens.
            const auto installer = go ? CheckInstaller(window.InstallerPath(), window.PackageDigest()) : std::nullopt;
            if (go && !installer) {
                platform::OutputDebugString("installer refused, errno " + std::to_string(errno) + "\n");
                CRefresherMsg refused(CRefresherMsg::kInstallerRefused, "", title);
                refused.DoModal();
            }
            if (installer) {
                AskRiderIruvToClose();
                if (!StartInstaller(*installer, dir)) platform::OutputDebugString("GetLastError = " + std::to_string(errno) + "\n");
            }
        }
    } else if (report_when_current) {
        CRefresherMsg current(checked ? CRefresherMsg::kAlreadyCurrent : CRefresherMsg::kCouldNotCheck, "", title);
        current.DoModal();
    }
    uitoolkit::CloseSkinLibrary();
    return 0;
}

}  // namespace updater
