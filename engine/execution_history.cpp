#include "execution_history.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <simwin/paths.h>
#include <simwin/text.h>

namespace {

std::string HostPath(const wxString& windowsPath)
{
    return simwin::toHostPath(windowsPath.utf8_string());
}

}  // namespace

bool ExecutionHistory::Exists() const
{
    const std::string host = HostPath(m_path);
    struct stat st {};
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ExecutionHistory::Open()
{
    m_lines.clear();
    m_opened = false;
    const std::string host = HostPath(m_path);
    if (host.empty()) {
        return false;
    }
    std::string bytes;
    if (!simwin::readWholeFile(host, &bytes)) {
        return false;
    }
    m_lines = SplitLines(wxString::FromUTF8(simwin::ansiToUtf8(bytes)));
    m_opened = true;
    return true;
}

bool ExecutionHistory::Create()
{
    m_lines.clear();
    m_opened = false;
    const std::string host = HostPath(m_path);
    if (host.empty() || !simwin::writeFileAtomic(host, "")) {
        return false;
    }
    m_opened = true;
    return true;
}

bool ExecutionHistory::AddLineAndWrite(const wxString& line)
{
    if (!m_opened) {
        return false;
    }
    m_lines.push_back(line);
    return Write();
}

bool ExecutionHistory::Write() const
{
    std::string content;
    for (const wxString& line : m_lines) {
        content += simwin::utf8ToAnsi(line.utf8_string());
        content += "\r\n";
    }
    const std::string host = HostPath(m_path);
    return !host.empty() && simwin::writeFileAtomic(host, content);
}

void ExecutionHistory::Close()
{
    m_lines.clear();
    m_opened = false;
}

bool ExecutionHistory::Remove() const
{
    const std::string host = HostPath(m_path);
    return !host.empty() && ::unlink(host.c_str()) == 0;
}

std::vector<wxString> ExecutionHistory::SplitLines(const wxString& text)
{
    std::vector<wxString> lines;
    wxString current;
    bool pending = false;  // characters (or an empty line) not yet ended
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.length() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending) {
        lines.push_back(current);
    }
    return lines;
}
