// The executor object: run files, resume command, log, cleanup, exit codes
// and installer command lines. The run loop is in executor_run.cpp.
#include "executor.h"

#include <algorithm>

#include "simwin/files.h"

#include "command_quoting.h"
#include "common_constants.h"
#include "event_log.h"
#include "executor_support.h"
#include "reg_key.h"
#include "run_files.h"
#include "xml_data.h"

namespace quorvane {

namespace {

const wxString DQ = wxS("\"");

void CompilePattern(wxRegEx& pattern, const wxString& expression) { pattern.Compile(expression, wxRE_ADVANCED); }

}  // namespace

Executor::Executor(int runMode, bool forceContinue, const wxString& namePrefix, bool userScope)
    : m_interactive(runMode != RUN_MODE_QUIET),
      m_forceContinue(forceContinue),
      m_userScope(userScope),
      m_successCodes{0, 0x240001, 0x240002, 0x240003, 0x240004, 0x240006, 0x240007, 0x240008},
      m_rebootCodes{0xBC2, 0x240005},
      m_executionListPath(RunFilePath(namePrefix, EXECUTION_LIST_FILE)),
      m_historyPath(RunFilePath(namePrefix, EXECUTION_HISTORY_FILE)),
      m_namePrefix(namePrefix),
      m_history(m_historyPath) {
    // The prefix ends up in file names and in the resume command line: a
    // separator, a wildcard or a blank there would aim the run files (and
    // their deletion) elsewhere or split the command.
    if (!IsValidNamePrefix(namePrefix)) {
        throw wxString(wxS("The name prefix '") + namePrefix +
                       wxS("' is not valid: it may not contain blanks, quotes, \\ / : * ? < > | ; , =, "
                           "control characters, or be . or .."));
    }
    CompilePattern(m_vbsPattern, wxS("^.+\\.vbs$"));
    CompilePattern(m_msiPattern, wxS("^.+\\.msi$"));
    CompilePattern(m_ps1Pattern, wxS("^.+\\.ps1$"));
    CompilePattern(m_exePattern, wxS("^.+\\.exe$"));
    CompilePattern(m_wsfPattern, wxS("^.+\\.wsf$"));
}

Executor::~Executor() = default;

bool Executor::IsValidNamePrefix(const wxString& prefix) {
    if (prefix == wxS(".") || prefix == wxS("..")) {
        return false;
    }
    // ';' would also split the list's path into a product and an answer
    // file when the list is loaded; ',' and '=' separate arguments for cmd.
    static const wxString forbidden = wxS(" \"'\\/:*?<>|;,=");
    for (const wxUniChar c : prefix) {
        const wxUniChar::value_type v = c.GetValue();
        if (v < 0x20 || v == 0x7F || (v >= 0x80 && v < 0xA0) || forbidden.Find(c) != wxNOT_FOUND) {
            return false;
        }
    }
    return true;
}

bool Executor::IsSuccessCode(int code) const {
    return std::find(m_successCodes.begin(), m_successCodes.end(), code) != m_successCodes.end();
}

bool Executor::IsRebootCode(int code) const {
    return std::find(m_rebootCodes.begin(), m_rebootCodes.end(), code) != m_rebootCodes.end();
}

wxString Executor::BuildResumeCommand(const wxString& invokeCommand, const wxString& workingDir) const {
    const wxString program =
        IsAbsoluteWindowsPath(invokeCommand) ? invokeCommand : workingDir + wxS("\\") + invokeCommand;
    wxString command = DQ + program + DQ + wxS(" /e /i ") + DQ + m_executionListPath + DQ;
    // A working folder ending in a backslash must not leave a doubled one.
    command = CollapseDoubledBackslashes(command);
    if (!m_namePrefix.empty()) {
        command += wxS(" /n ") + m_namePrefix;
    }
    if (!m_interactive) {
        command += wxS(" /q");
    }
    if (m_forceContinue) {
        command += wxS(" /f");
    }
    if (!m_userScope) {
        command += wxS(" /l");
    }
    return command;
}

namespace {

// The entry's switch string with each value quoted by quote.
std::vector<ArgumentPart> QuotedArguments(const ExecutionEntry& entry, wxString (*quote)(const wxString&)) {
    std::vector<ArgumentPart> parts;
    if (entry.argumentParts.empty()) {
        // An entry made without its parts: its switch string as it is.
        if (!entry.arguments.empty()) {
            parts.push_back(ArgumentPart{entry.arguments, false});
        }
        return parts;
    }
    for (const ArgumentPart& part : entry.argumentParts) {
        parts.push_back(part.value ? ArgumentPart{quote(part.text), true} : part);
    }
    return parts;
}

// A line that cmd runs: head (up to and including the quote that cmd
// removes), the parts cmd parses, and the closing quote it removes.
wxString CmdLine(const wxString& head, std::vector<ArgumentPart> parsed, const std::vector<ArgumentPart>& arguments,
                 const wxString& afterArguments) {
    parsed.insert(parsed.end(), arguments.begin(), arguments.end());
    parsed.push_back(ArgumentPart{afterArguments, false});
    return head + JoinForCmd(parsed) + DQ;
}

}  // namespace

wxString Executor::BuildCommandLine(const ExecutionEntry& entry, const wxString& fileName,
                                    const wxString& toolPrefix) const {
    const wxString lower = fileName.Lower();
    const wxString& arguments = entry.arguments;
    // Lines that cmd runs get their values quoted for the program that cmd
    // starts, and escaped for cmd itself.
    if (!entry.interpreter.empty()) {
        return CmdLine(
            toolPrefix + wxS("cmd.exe /c ") + DQ,
            {{DQ + entry.interpreter + DQ + wxS(" ") + entry.interpreterArguments + wxS(" ") + DQ + fileName + DQ,
              false}},
            QuotedArguments(entry, QuoteForCmdArgument), wxString());
    }
    if (m_vbsPattern.Matches(lower) || m_wsfPattern.Matches(lower)) {
        return toolPrefix + wxS("cscript.exe ") + DQ + fileName + DQ + arguments;
    }
    if (m_msiPattern.Matches(lower)) {
        return toolPrefix + (m_interactive ? wxS("msiexec /i ") : wxS("msiexec /q /i ")) + DQ + fileName + DQ +
               arguments;
    }
    if (m_exePattern.Matches(lower)) {
        return DQ + fileName + DQ + arguments;
    }
    if (m_ps1Pattern.Matches(lower)) {
        return CmdLine(
            toolPrefix + wxS("cmd /c ") + DQ,
            {{wxS("powershell ") + DQ + wxS("trap { $error[0]; exit 1} ") + DQ + wxS(".\\") + fileName + DQ, false}},
            QuotedArguments(entry, QuoteForPowerShellArgument), wxS("; exit $LASTEXITCODE") + DQ);
    }
    return CmdLine(toolPrefix + wxS("cmd /c ") + DQ, {{DQ + fileName + DQ, false}},
                   QuotedArguments(entry, QuoteForCmdArgument), wxString());
}

void Executor::Log(int level, const wxString& message) {
    WriteEventLog(level, level, message);
    if (m_progressDialog != nullptr) {
        const wxString text = message + wxS("\n\n");
        m_progressDialog->AppendText(text);
        m_progressDialog->FocusLog();
        m_history.AddLineAndWrite(text);
    }
}

const wxString& Executor::ResumeValueName() {
    static const wxString name = wxS("!") + PRODUCT_NAME;
    return name;
}

void Executor::Cleanup() {
    // The resume entry goes first. That strands no work: a run comes here
    // once its list on disk holds no application pending or active any more
    // (every outcome is saved at once, the interrupted one's at the start),
    // or when the rest is given up (a Cancel, a run error, an interactive
    // start that drops an interrupted run).
    for (const wxString* keyPath : {&RUNONCE_KEY_MACHINE, &RUNONCE_KEY_USER}) {
        RegKey key(*keyPath, true, true);
        // Both spellings: the plain name is the entry of runs that did not yet
        // defer its deletion.
        key.DeleteValue(ResumeValueName());
        key.DeleteValue(PRODUCT_NAME);
        key.Close();
    }
    m_history.Close();
    m_history.Remove();
    // The list goes last: a cleanup killed half-way leaves it, and running
    // it again finishes the cleanup.
    RemoveRunLeftovers(m_namePrefix);
    simwin::deleteFile(m_executionListPath.utf8_string());
}

}  // namespace quorvane
