// One installation run over an execution list: the run files in the work
// folder, the RunOnce resume entry, the log of the run (event log, progress
// window, history file) and the run loop itself.
#pragma once

#include <memory>
#include <vector>

#include <wx/regex.h>
#include <wx/string.h>

#include "execution_entry.h"
#include "execution_history.h"
#include "run_mode.h"
#include "run_ui.h"

namespace quorvane {

class XmlData;

// Results of Executor::Run.
enum RunResult {
    RUN_RESULT_DONE = 0,              // every application handled, nothing raised an error
    RUN_RESULT_ERROR = 1,             // the run ended early on an error of its own
    RUN_RESULT_CANCELLED = 2,         // stopped at a failed application by Cancel
    RUN_RESULT_APP_ERROR = 3,         // an application raised an error; the run went on
    RUN_RESULT_REBOOT_STARTED = 1641  // an installer started a reboot; resume comes later
};

class Executor {
public:
    // runMode: a RunMode. namePrefix: the command line's name option, empty
    // when none; it becomes part of the run files' names and of the resume
    // command, so a prefix that IsValidNamePrefix refuses is thrown back as a
    // plain message. userScope: the resume entry goes under the current
    // user's RunOnce key, else under the machine's.
    Executor(int runMode, bool forceContinue, const wxString& namePrefix, bool userScope);
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Runs the execution list at GetExecutionListPath(). progressDialog is the
    // execution log window of an interactive run, null in a quiet run; the
    // caller owns it. Returns a RunResult.
    int Run(RunProgressView* progressDialog);

    // Removes the resume entry from both RunOnce keys, forgets the history
    // and deletes the history and execution list files, with the start
    // markers and what interrupted writes and loads of them left. Never fails.
    void Cleanup();

    // The RunOnce value name of the resume entry: the product name behind a
    // "!", so that Windows deletes the value only once the resumed run has
    // ended successfully. A resumed run killed while it starts is started
    // again at the next logon; the run writes the value anew at its start.
    static const wxString& ResumeValueName();

    // Writes one message of the run to the event log and, while a progress
    // window is attached, to that window and the history file.
    void Log(int level, const wxString& message);

    // The execution list of the last run (still owned here), null before any.
    XmlData* GetExecutionList() const { return m_executionList.get(); }
    bool IsCancelled() const { return m_cancelled; }
    // The id of the application at which the operator cancelled the last
    // run (its status is "pending" again); empty unless IsCancelled().
    const wxString& GetCancelledAppId() const { return m_cancelledAppId; }
    bool IsSuccessCode(int code) const;
    bool IsRebootCode(int code) const;

    const wxString& GetExecutionListPath() const { return m_executionListPath; }
    const wxString& GetHistoryPath() const { return m_historyPath; }

    // The resume command for a list whose invokeCommand and workingDir are
    // given, with this executor's list path, prefix and options.
    wxString BuildResumeCommand(const wxString& invokeCommand, const wxString& workingDir) const;

    // The command line that starts the installer file fileName (found for the
    // entry) with the system tools under toolPrefix (empty, or the Windows
    // folder's "\SysWOW64\").
    wxString BuildCommandLine(const ExecutionEntry& entry, const wxString& fileName, const wxString& toolPrefix) const;

    // A name prefix becomes part of file names and of a command line: no
    // blanks, quotes, \ / : * ? < > | ; , =, control characters, and not "."
    // or "..". The empty prefix (none given) is valid.
    static bool IsValidNamePrefix(const wxString& prefix);

private:
    class RunState;

    // The parts of Run.
    void StartRun(RunState& state);
    bool HandleEntry(RunState& state, size_t index);
    void WriteStatus(const ExecutionEntry& entry, const char* status);
    bool IsInstalled(const ExecutionEntry& entry) const;
    int PrepareAndStart(RunState& state, const ExecutionEntry& entry);
    void WriteRegistryValues(RunState& state, const ExecutionEntry& entry);
    int RunInstaller(const wxString& commandLine, const wxString& folder, const wxString& appId);
    void ReviveUnstartedApplications();
    void PauseBeforeRetry(int seconds);
    FailureAnswer DecideAfterFailure(const ExecutionEntry& entry);
    void ReportRunError(const wxString& message, bool showBox);

    bool m_interactive;
    bool m_forceContinue;
    bool m_userScope;
    bool m_cancelled = false;
    wxString m_cancelledAppId;
    std::unique_ptr<XmlData> m_executionList;
    wxRegEx m_vbsPattern;
    wxRegEx m_msiPattern;
    wxRegEx m_ps1Pattern;
    wxRegEx m_exePattern;
    wxRegEx m_wsfPattern;
    std::vector<int> m_successCodes;
    std::vector<int> m_rebootCodes;
    wxString m_resumeCommand;
    wxString m_executionListPath;
    wxString m_historyPath;
    wxString m_namePrefix;
    ExecutionHistory m_history;
    RunProgressView* m_progressDialog = nullptr;
};

}  // namespace quorvane
