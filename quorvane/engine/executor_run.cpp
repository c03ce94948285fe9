// The run loop: install the applications of the execution list one after the
// other, recording every step so that a reboot in the middle loses nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <new>
#include <optional>

#include "simwin/environment.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/sleep.h"

#include "common_constants.h"
#include "event_log.h"
#include "executor.h"
#include "executor_support.h"
#include "qvn_exception.h"
#include "reg_key.h"
#include "run_files.h"
#include "status_type.h"
#include "xml_data.h"
#include "xml_keys.h"

namespace quorvane {

namespace {

// Programs named without a folder must be found in the 64-bit system folder
// while the run lasts; the thread's redirection comes back on every way out.
class RedirectionOff {
public:
    RedirectionOff() { m_turnedOff = simwin::wow64DisableWow64FsRedirection(&m_oldValue); }
    ~RedirectionOff() {
        if (m_turnedOff) {
            simwin::wow64RevertWow64FsRedirection(m_oldValue);
        }
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    void* m_oldValue = nullptr;
    bool m_turnedOff = false;
};

void SetCurrentFolder(const wxString& folder) { simwin::setCurrentDirectory(folder.utf8_string()); }

}  // namespace

class Executor::RunState {
public:
    std::vector<ExecutionEntry> entries;
    bool machine64 = false;
    wxString windowsFolder;
    wxString invokeCommand;
    wxString workingFolder;
    wxString interruptedInstaller;
    int result = RUN_RESULT_DONE;
    int retryCount = 0;
    FailureAnswer answer = FailureAnswer::Cancel;
    std::optional<RedirectionOff> redirection;
};

int Executor::Run(RunProgressView* progressDialog) {
    m_progressDialog = progressDialog;
    RunState state;
    state.machine64 = simwin::is64BitMachine();
    m_cancelled = false;
    m_cancelledAppId.clear();
    state.answer = FailureAnswer::Cancel;

    try {
        StartRun(state);
        bool endedEarly = false;
        size_t index = 0;
        while (index < state.entries.size()) {
            if (!HandleEntry(state, index)) {
                endedEarly = true;
                break;
            }
            if (state.answer == FailureAnswer::Retry) {
                continue;  // the same entry again, keeping its retry count
            }
            ++index;
            state.retryCount = 0;
        }
        if (!endedEarly) {
            Log(LOG_INFORMATION, wxS("Installation finished."));
        }
    } catch (const qvnXmlIoException& error) {
        Log(LOG_ERROR, error.GetMessage());
        state.result = RUN_RESULT_ERROR;
    } catch (const wxString& message) {
        ReportRunError(message, true);
        state.result = RUN_RESULT_ERROR;
    }

    state.redirection.reset();
    if (state.result != RUN_RESULT_REBOOT_STARTED) {
        Cleanup();
    }
    return state.result;
}

void Executor::StartRun(RunState& state) {
    const std::optional<std::string> windir = simwin::getEnv(WINDIR_VARIABLE.utf8_string());
    if (!windir) {
        throw wxString(wxS("Cannot resolve environment variable: ") + WINDIR_VARIABLE);
    }
    state.windowsFolder = wxString::FromUTF8(*windir);

    m_executionList.reset();
    try {
        m_executionList = std::make_unique<XmlData>();
    } catch (const std::bad_alloc&) {
        throw wxString(wxS("Cannot allocate memory for XML file\n"));
    }
    m_executionList->LoadFile(m_executionListPath);
    m_executionList->InitStatuses();
    ReviveUnstartedApplications();
    m_executionList->SaveFile(m_executionListPath, false);

    state.invokeCommand = m_executionList->GetElementContent(XmlKeys::XML_INVOKE_COMMAND);
    state.workingFolder = m_executionList->GetElementContent(XmlKeys::XML_WORKING_DIR);
    SetCurrentFolder(state.workingFolder);

    m_resumeCommand = BuildResumeCommand(state.invokeCommand, state.workingFolder);
    {
        RegKey key(m_userScope ? RUNONCE_KEY_USER : RUNONCE_KEY_MACHINE, true, true);
        key.SetString(ResumeValueName(), m_resumeCommand, false);
        key.Close();
    }

    state.redirection.emplace();

    state.interruptedInstaller.clear();
    m_executionList->BuildExecutionList(m_executionList->GetRoot(), state.entries, state.interruptedInstaller);

    if (m_history.Exists()) {
        if (m_history.Open()) {
            if (m_interactive && m_progressDialog != nullptr) {
                // Copied, since logging below adds to the history's lines.
                const std::vector<wxString> lines = m_history.GetLines();
                for (const wxString& line : lines) {
                    m_progressDialog->AppendText(line + wxS("\r"));
                }
            }
            Log(LOG_INFORMATION, wxS("Installation of ") + state.interruptedInstaller + wxS(" was successful."));
            Log(LOG_INFORMATION, wxS("Machine successfully rebooted"));
        } else {
            WriteEventLog(LOG_WARNING, LOG_WARNING, wxS("Could not open file: ") + EXECUTION_HISTORY_FILE + wxS(" ."));
        }
    } else {
        m_history.Create();
        Log(LOG_INFORMATION, wxS("Installation started."));
    }

    // An application the interrupted run left "active" now counts as
    // installed, in memory only: saved before the run goes on, so that the
    // list on disk never shows work that this run will not do. A run that
    // finds nothing left ends at once, and its cleanup removes the resume
    // entry before the list; a list still saying "active" then would be
    // resumed by nothing, and run by hand would start that installer again.
    m_executionList->SaveFile(m_executionListPath, false);
}

bool Executor::HandleEntry(RunState& state, size_t index) {
    const ExecutionEntry& entry = state.entries[index];

    if (!entry.skipIfInstalled.empty() && IsInstalled(entry)) {
        Log(LOG_INFORMATION, wxS("Application '") + entry.displayText + wxS("' already installed."));
        WriteStatus(entry, Status_Type::SKIPPED);
        state.answer = FailureAnswer::Cancel;
        return true;
    }
    if (entry.skip) {
        Log(LOG_INFORMATION, wxS("Skipping installation of '") + entry.displayText + wxS("' ."));
        WriteStatus(entry, Status_Type::SKIPPED);
        state.answer = FailureAnswer::Cancel;
        return true;
    }

    int exitCode = 1;
    try {
        exitCode = PrepareAndStart(state, entry);
    } catch (const wxString& message) {
        // An error of this application: shown, then handled like a failed
        // installer; the run goes on.
        Log(LOG_ERROR, message);
        if (RunDialogs* dialogs = GetRunDialogs()) {
            dialogs->ShowErrorBox(message);
        }
        exitCode = 1;
        state.result = RUN_RESULT_APP_ERROR;
    }

    if (IsSuccessCode(exitCode) || IsRebootCode(exitCode)) {
        Log(LOG_INFORMATION, wxS("Installation of '") + entry.filePath + wxS("' was successful."));
        WriteStatus(entry, Status_Type::SUCCESS);
    } else if (exitCode == RUN_RESULT_REBOOT_STARTED) {
        // The installer is restarting the machine: leave everything for the
        // resumed run.
        state.result = RUN_RESULT_REBOOT_STARTED;
        return false;
    } else if (entry.retry > 0 && state.retryCount < entry.retry) {
        ++state.retryCount;
        state.answer = FailureAnswer::Retry;
        Log(LOG_INFORMATION,
            wxString::Format(wxS("Installation pauses for %ld seconds, please wait."), static_cast<long>(entry.wait)));
        PauseBeforeRetry(entry.wait);
    } else {
        Log(LOG_ERROR, wxS("Installation of '") + entry.filePath + wxS("' failed with return code: ") +
                           wxString::Format(wxS("%d"), exitCode) + wxS(" ."));
        state.answer = DecideAfterFailure(entry);
        if (state.answer == FailureAnswer::Continue) {
            WriteStatus(entry, Status_Type::FAILED);
        } else if (state.answer == FailureAnswer::Cancel) {
            // "pending": the next run tries it again.
            WriteStatus(entry, Status_Type::PENDING);
            if (m_interactive) {
                m_cancelled = true;
                m_cancelledAppId = entry.id;
                if (m_progressDialog != nullptr) {
                    m_progressDialog->FocusLog();
                }
            }
            if (state.result == RUN_RESULT_DONE) {
                state.result = RUN_RESULT_CANCELLED;
            }
            return false;
        }
    }

    SetCurrentFolder(state.workingFolder);
    return true;
}

void Executor::WriteStatus(const ExecutionEntry& entry, const char* status) {
    m_executionList->SetStatus(entry.id, wxString::FromUTF8(status));
    m_executionList->SaveFile(m_executionListPath, false);
    // A start marker only speaks for an "active" application. Once the saved
    // status has moved on, it goes, so the work folder holds at most the
    // markers of applications still active, whatever the length of the list
    // (a kill before the removal leaves a marker nothing asks about).
    if (std::strcmp(status, Status_Type::ACTIVE) != 0) {
        ForgetInstallerStart(m_namePrefix, entry.id);
    }
}

bool Executor::IsInstalled(const ExecutionEntry& entry) const {
    const wxString keyPath = UNINSTALL_KEY + wxS("\\") + entry.skipIfInstalled;
    return RegistryKeyExists(keyPath, true) || RegistryKeyExists(keyPath, false);
}

int Executor::PrepareAndStart(RunState& state, const ExecutionEntry& entry) {
    state.answer = FailureAnswer::Cancel;

    wxString folder;
    wxString pattern;
    SplitInstallerPath(entry.filePath, state.workingFolder, folder, pattern);
    const std::vector<wxString> matches = FindMatchingEntries(folder, pattern, 2);
    if (matches.empty()) {
        throw wxString(wxS("File : ") + entry.filePath + wxS(" not found"));
    }
    if (matches.size() > 1) {
        throw wxString(wxS("More than one file match the pattern : ") + entry.filePath);
    }
    const wxString& fileName = matches.front();

    WriteRegistryValues(state, entry);

    SetCurrentFolder(folder);
    const wxString toolPrefix =
        (state.machine64 && entry.force32bit) ? state.windowsFolder + wxS("\\SysWOW64\\") : wxString();
    const wxString commandLine = BuildCommandLine(entry, fileName, toolPrefix);

    Log(LOG_INFORMATION, wxS("Starting installation of '") + entry.displayText + wxS("' ."));
    // A marker of an earlier start of this application must not vouch for
    // the start that follows.
    ForgetInstallerStart(m_namePrefix, entry.id);
    WriteStatus(entry, Status_Type::ACTIVE);

    return RunInstaller(commandLine, folder, entry.id);
}

void Executor::ReviveUnstartedApplications() {
    wxXmlNode* applications = nullptr;
    if (!m_executionList->FindElement(XmlKeys::XML_APPLICATIONS, applications)) {
        return;
    }
    for (wxXmlNode* app = XmlData::FirstChildElement(applications); app; app = XmlData::NextSiblingElement(app)) {
        wxXmlNode* status = nullptr;
        if (!m_executionList->FindElement(XmlKeys::XML_STATUS, status, app) ||
            status->GetNodeContent() != Status_Type::ACTIVE) {
            continue;
        }
        const wxString id = XmlData::GetAppId(app);
        if (InstallerWasStarted(m_namePrefix, id)) {
            continue;
        }
        // Saved "active", but the run ended before its installer started:
        // it has not been installed, and runs in its turn.
        m_executionList->SetStatus(id, wxString::FromUTF8(Status_Type::PENDING), app);
        wxXmlNode* filePath = nullptr;
        const wxString shown =
            m_executionList->FindElement(XmlKeys::XML_FILE_PATH, filePath, app) ? filePath->GetNodeContent() : id;
        Log(LOG_INFORMATION, wxS("Installation of '") + shown +
                                 wxS("' had not started when the run was interrupted; it is started again."));
    }
}

void Executor::WriteRegistryValues(RunState& state, const ExecutionEntry& entry) {
    const wxArrayString& cells = entry.registryValues;
    const bool view64 = state.machine64 && !entry.force32bit;
    for (size_t i = 0; i + REGISTRY_VALUE_CELLS <= cells.size(); i += REGISTRY_VALUE_CELLS) {
        const wxString& name = cells[i];
        const wxString& keyPath = cells[i + 1];
        const wxString& type = cells[i + 2];
        const wxString& data = cells[i + 3];

        RegKey key(keyPath, true, view64);
        const auto outcome =
            (type == wxS("number")) ? key.SetDword(name, ParseDwordAsAtoi(data)) : key.SetString(name, data, false);
        const wxString shown =
            wxS("Value : ") + name + wxS(" (") + RegistryValueLogData(type, data) + wxS(") in key: ") + keyPath;
        if (outcome == 0) {
            Log(LOG_INFORMATION, shown + wxS(" added to the registry."));
        } else {
            Log(LOG_ERROR, shown + wxS(" couldn't be added to the registry."));
        }
        key.Close();
    }
}

int Executor::RunInstaller(const wxString& commandLine, const wxString& folder, const wxString& appId) {
    simwin::StartInfo info;
    info.commandLine = commandLine.utf8_string();
    info.currentDirectory = folder.utf8_string();
    // Installers keep their own console and output: the run only needs the
    // exit code, and holding an installer's output would cost unbounded memory.
    info.hideConsole = false;
    info.captureOutput = false;
    // Started without waiting, so that the start is on record (the start
    // marker) before the installer is waited for.
    info.wait = false;
    const wxString prefix = m_namePrefix;
    auto startAndWait = [info, prefix, appId]() -> std::optional<simwin::DWORD> {
        const simwin::ProcessResult started = simwin::createProcess(info);
        if (!started.started) {
            return std::nullopt;
        }
        RecordInstallerStart(prefix, appId);
        return simwin::waitForProcess(started.pid);
    };

    std::optional<simwin::DWORD> exitCode;
    if (m_progressDialog == nullptr) {
        exitCode = startAndWait();
    } else {
        // The installer is waited for on a helper thread so that the progress
        // window keeps being painted meanwhile; nothing else runs there.
        std::future<std::optional<simwin::DWORD>> running = std::async(std::launch::async, startAndWait);
        m_progressDialog->WaitWhile(
            [&running] { return running.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; });
        exitCode = running.get();
    }
    if (!exitCode) {
        return -1;
    }
    return static_cast<int>(*exitCode);
}

void Executor::PauseBeforeRetry(int seconds) {
    if (seconds <= 0) {
        return;
    }
    // On the machine's clock: a test machine with a fixed clock moves it on
    // by the pause instead of waiting.
    uint64_t remaining = static_cast<uint64_t>(seconds) * 1000;
    if (m_progressDialog == nullptr) {
        while (remaining > 0) {
            const auto slice = static_cast<uint32_t>(std::min<uint64_t>(remaining, 60 * 60 * 1000));
            simwin::sleepMilliseconds(slice);
            remaining -= slice;
        }
        return;
    }
    // In short steps, so that the progress window is painted in between.
    m_progressDialog->WaitWhile([&remaining] {
        const auto slice = static_cast<uint32_t>(std::min<uint64_t>(remaining, 50));
        simwin::sleepMilliseconds(slice);
        remaining -= slice;
        return remaining > 0;
    });
}

FailureAnswer Executor::DecideAfterFailure(const ExecutionEntry& entry) {
    if (m_forceContinue) {
        if (entry.disableContinue) {
            // The application is not installed: leave it to be tried again.
            WriteStatus(entry, Status_Type::PENDING);
            throw wxString(wxS("Continue cannot be enforced. Continue on error has been disabled in product XML."));
        }
        return FailureAnswer::Continue;
    }
    if (!m_interactive) {
        return FailureAnswer::Cancel;
    }
    RunDialogs* dialogs = GetRunDialogs();
    if (dialogs == nullptr) {
        return FailureAnswer::Cancel;
    }
    const FailureAnswer answer = dialogs->AskAfterFailure(m_namePrefix, entry.filePath, entry.disableContinue);
    // Closing the question is Cancel: leaving the application "active" would
    // make the next run count a failed installer as installed.
    return answer == FailureAnswer::Closed ? FailureAnswer::Cancel : answer;
}

void Executor::ReportRunError(const wxString& message, bool showBox) {
    Log(LOG_ERROR, message);
    if (showBox) {
        if (RunDialogs* dialogs = GetRunDialogs()) {
            dialogs->ShowErrorBox(message);
        }
    }
}

}  // namespace quorvane
