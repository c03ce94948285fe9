#include "execution_history.h"

#include <string>

#include "simwin/files.h"
#include "simwin/text.h"

#include "xml_limits.h"

namespace quorvane {

namespace {

std::string PathOf(const wxString& windowsPath) { return windowsPath.utf8_string(); }

}  // namespace

bool ExecutionHistory::Exists() const { return !m_path.empty() && simwin::fileExists(PathOf(m_path)); }

bool ExecutionHistory::Open() {
    m_lines.clear();
    m_opened = false;
    std::string bytes;
    if (m_path.empty() || simwin::readFile(PathOf(m_path), &bytes, nullptr, MAX_FILE_BYTES) != simwin::ERROR_SUCCESS) {
        return false;
    }
    m_lines = SplitLines(wxString::FromUTF8(simwin::ansiToUtf8(bytes)));
    m_opened = true;
    return true;
}

bool ExecutionHistory::Create() {
    m_lines.clear();
    m_opened = false;
    if (m_path.empty() || simwin::writeFile(PathOf(m_path), "") != simwin::ERROR_SUCCESS) {
        return false;
    }
    m_opened = true;
    return true;
}

bool ExecutionHistory::AddLineAndWrite(const wxString& line) {
    if (!m_opened) {
        return false;
    }
    m_lines.push_back(line);
    // One write at the end of the file: the cost of a line does not grow
    // with the lines before it.
    const std::string bytes = simwin::utf8ToAnsi(line.utf8_string()) + "\r\n";
    return simwin::appendFile(PathOf(m_path), bytes) == simwin::ERROR_SUCCESS;
}

void ExecutionHistory::Close() {
    m_lines.clear();
    m_opened = false;
}

bool ExecutionHistory::Remove() const {
    return !m_path.empty() && simwin::deleteFile(PathOf(m_path)) == simwin::ERROR_SUCCESS;
}

std::vector<wxString> ExecutionHistory::SplitLines(const wxString& text) {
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

}  // namespace quorvane
