// Loading and appending product files: answer files, ${name} variables,
// %NAME% environment references, the preprocessed copy in the work folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <simwin/environment.h>
#include <simwin/paths.h>
#include <simwin/text.h>

#include "common_constants.h"
#include "event_log.h"
#include "qvn_exception.h"
#include "xml_data.h"
#include "xml_keys.h"
#include "xml_limits.h"

namespace {

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

std::string HostPathOf(const wxString& windowsPath) {
    return simwin::toHostPath(ToUtf8(windowsPath));
}

// Reads a whole file with the shared reader (regular files only, up to its
// limit). On failure *why is empty for a file that cannot be opened, else
// says what is wrong with it (" (the file is not a regular file)").
bool ReadHostFile(const std::string& hostPath, std::string& bytes, wxString* why = nullptr) {
    simwin::ReadFailure failure = simwin::ReadFailure::None;
    if (simwin::readWholeFile(hostPath, &bytes, &failure)) {
        return true;
    }
    if (why) {
        why->clear();
        if (failure == simwin::ReadFailure::NotAFile || failure == simwin::ReadFailure::TooLarge) {
            *why = wxS(" (the file ") + wxString::FromUTF8(simwin::readFailureText(failure)) + wxS(")");
        }
    }
    return false;
}

bool IsExistingFile(const wxString& windowsPath) {
    const std::string path = ToUtf8(windowsPath);
    return simwin::pathExists(path) && !simwin::isDirectory(path);
}

// Position just after the last folder separator or drive colon; the file
// name starts there.
size_t FileNameStart(const wxString& path) {
    const size_t pos = path.find_last_of(wxS("\\/:"));
    return pos == wxString::npos ? 0 : pos + 1;
}

// The answer file beside a product file: its extension replaced by ".ans",
// or ".ans" appended when the file name has none. A dot in a folder name is
// not an extension.
wxString DefaultAnswerPath(const wxString& productPath) {
    const size_t nameStart = FileNameStart(productPath);
    const size_t dot = productPath.rfind(wxS('.'));
    if (dot != wxString::npos && dot >= nameStart) {
        return productPath.substr(0, dot) + wxS(".ans");
    }
    return productPath + wxS(".ans");
}

wxString DecodeUtf16(const std::string& bytes, size_t offset, bool bigEndian) {
    std::string le = bytes.substr(offset);
    if (le.size() % 2 != 0) {
        le.pop_back();
    }
    if (bigEndian) {
        for (size_t i = 0; i + 1 < le.size(); i += 2) {
            std::swap(le[i], le[i + 1]);
        }
    }
    return FromUtf8(simwin::utf16leToUtf8(le));
}

// The encoding named by an XML declaration at the start of the text, or an
// empty text.
std::string DeclaredEncoding(const std::string& bytes) {
    if (bytes.compare(0, 5, "<?xml") != 0) {
        return {};
    }
    const size_t end = bytes.find("?>");
    const std::string decl = bytes.substr(0, end);
    const size_t key = decl.find("encoding");
    if (key == std::string::npos) {
        return {};
    }
    const size_t quote = decl.find_first_of("\"'", key);
    if (quote == std::string::npos) {
        return {};
    }
    const size_t close = decl.find(decl[quote], quote + 1);
    if (close == std::string::npos) {
        return {};
    }
    return decl.substr(quote + 1, close - quote - 1);
}

// Text of a file read as lines: a byte-order mark wins, then (for XML) the
// declared encoding, then UTF-8 when the bytes are valid UTF-8, else the
// machine's ANSI code page.
wxString DecodeText(const std::string& bytes, bool xml) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return FromUtf8(bytes.substr(3));
    }
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        return DecodeUtf16(bytes, 2, false);
    }
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        return DecodeUtf16(bytes, 2, true);
    }
    if (xml && bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0') {
        return DecodeUtf16(bytes, 0, false);
    }
    if (xml && bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<') {
        return DecodeUtf16(bytes, 0, true);
    }
    if (xml) {
        const std::string encoding = simwin::toLowerAscii(DeclaredEncoding(bytes));
        if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8") {
            wxCSConv conv(wxString::FromAscii(encoding.c_str()));
            if (conv.IsOk()) {
                wxString decoded(bytes.data(), conv, bytes.size());
                if (!decoded.empty() || bytes.empty()) {
                    return decoded;
                }
            }
        }
    }
    wxString utf8 = FromUtf8(bytes);
    if (!utf8.empty() || bytes.empty()) {
        return utf8;
    }
    return FromUtf8(simwin::ansiToUtf8(bytes));
}

// The copy is handed to the XML parser as UTF-8: its declaration must say so.
void DeclareUtf8(wxString& text) {
    if (!text.StartsWith(wxS("<?xml"))) {
        return;
    }
    const size_t end = text.find(wxS("?>"));
    if (end == wxString::npos) {
        return;
    }
    const size_t key = text.find(wxS("encoding"));
    if (key == wxString::npos || key > end) {
        return;
    }
    const size_t quote = text.find_first_of(wxS("\"'"), key);
    if (quote == wxString::npos || quote > end) {
        return;
    }
    const size_t close = text.find(text[quote], quote + 1);
    if (close == wxString::npos || close > end) {
        return;
    }
    text.replace(quote + 1, close - quote - 1, wxS("UTF-8"));
}

// Lines end with CR LF, LF or CR; a last line without an end counts too.
std::vector<wxString> SplitLines(const wxString& text) {
    std::vector<wxString> lines;
    size_t start = 0;
    while (start < text.length()) {
        const size_t end = text.find_first_of(wxS("\r\n"), start);
        if (end == wxString::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == wxS('\r') && start < text.length() && text[start] == wxS('\n')) {
            ++start;
        }
    }
    return lines;
}

// Values go into XML text and attribute values: markup in them stays text.
wxString EscapeXml(const wxString& value) {
    if (value.find_first_of(wxS("&<>\"'")) == wxString::npos) {
        return value;
    }
    wxString escaped;
    escaped.reserve(value.length());
    for (const wxUniChar c : value) {
        switch (static_cast<wxChar>(c.GetValue())) {
            case '&': escaped += wxS("&amp;"); break;
            case '<': escaped += wxS("&lt;"); break;
            case '>': escaped += wxS("&gt;"); break;
            case '"': escaped += wxS("&quot;"); break;
            case '\'': escaped += wxS("&apos;"); break;
            default: escaped += c; break;
        }
    }
    return escaped;
}

// The references and the values as they go into XML text, made once per load.
VariableList EscapedReferences(const VariableList& list) {
    VariableList escaped;
    escaped.reserve(list.size());
    for (const VariableEntry& entry : list) {
        escaped.push_back(VariableEntry{wxS("${") + entry.name + wxS("}"), EscapeXml(entry.value)});
    }
    return escaped;
}

// The file's lines are expanded within what is left of the file's limit.
void ExpandReferences(const VariableList& references, wxString& text, size_t limit) {
    if (text.find(wxS("${")) == wxString::npos) {
        return;
    }
    for (const VariableEntry& entry : references) {
        if (!ReplaceAllWithin(text, entry.name, entry.value, limit)) {
            throw XmlLimitExceeded(wxS("the file grows beyond ") + LimitText(MAX_EXPANDED_FILE_BYTES) +
                                   wxS(" when its variables are expanded"));
        }
    }
}

// Environment values do not change while one file is expanded.
class EnvironmentLookup {
public:
    const std::optional<std::string>& Get(const wxString& name) {
        auto found = m_cache.find(name);
        if (found != m_cache.end()) {
            return found->second;
        }
        std::optional<std::string> value;
        if (!name.empty()) {
            value = simwin::getEnv(ToUtf8(name));
            if (!value && name == wxS("CD")) {
                value = simwin::getCurrentDirectory();
            }
        }
        return m_cache.emplace(name, std::move(value)).first->second;
    }

private:
    std::map<wxString, std::optional<std::string>> m_cache;
};

// Replaces %NAME% references by environment values and %CD% by the current
// folder. A candidate that names nothing is left as written, and its closing
// "%" may open the next candidate.
wxString ExpandEnvironment(const wxString& line, EnvironmentLookup& environment, size_t limit) {
    if (line.find(wxS('%')) == wxString::npos) {
        return line;
    }
    wxString output = line;
    wxString scan = line;
    std::set<wxString> replaced;
    for (;;) {
        scan = scan.AfterFirst(wxS('%'));
        if (scan.empty() || scan.Find(wxS('%')) == wxNOT_FOUND) {
            break;
        }
        const wxString name = scan.BeforeFirst(wxS('%'));
        const std::optional<std::string>& value = environment.Get(name);
        if (!value) {
            continue;
        }
        if (replaced.insert(name).second) {
            const wxString reference = wxS("%") + name + wxS("%");
            if (output.find(reference) == wxString::npos) {
                throw qvnException(wxS("An error occurred while replacing environment variable"));
            }
            if (!ReplaceAllWithin(output, reference, EscapeXml(FromUtf8(*value)), limit)) {
                throw XmlLimitExceeded(wxS("the file grows beyond ") + LimitText(MAX_EXPANDED_FILE_BYTES) +
                                       wxS(" when its environment references are expanded"));
            }
        }
        // Past the closing "%": it cannot open the next candidate.
        scan = scan.AfterFirst(wxS('%'));
    }
    return output;
}

// The preprocessed copy: created new and owner-only. A stale copy of an
// earlier process with the same id is replaced, never written through.
int CreateCopy(const std::string& hostPath) {
    if (hostPath.empty()) {
        return -1;
    }
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(hostPath.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(hostPath.c_str()) == 0) {
        fd = ::open(hostPath.c_str(), flags, 0600);
    }
    return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Parses XML text into doc. Elements nested deeper than the limit are
// refused before a tree is built: the tree's own code (copy, delete, the
// walks) descends recursively. *why says so then.
bool ParseInto(wxXmlDocument& doc, const std::string& bytes, wxString* why) {
    if (XmlNestsDeeperThan(bytes, MAX_XML_DEPTH)) {
        *why = wxString::Format(wxS(" (elements nested deeper than %zu levels)"), MAX_XML_DEPTH);
        return false;
    }
    // wxWidgets reports parse errors through its log, which would pop up a
    // window in the GUI: the caller reports the failure itself.
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    return doc.Load(in, wxS("UTF-8"));
}

}  // namespace

// ----- Variable lists ----------------------------------------------------------

const wxString* XmlData::FindVariable(const VariableList& list, const wxString& name) {
    const wxString* found = nullptr;
    for (const VariableEntry& entry : list) {
        if (entry.name == name) {
            found = &entry.value;
        }
    }
    return found;
}

void XmlData::MergeVariables(const VariableList& source, VariableList& target) {
    std::set<wxString> names;
    for (const VariableEntry& entry : target) {
        names.insert(entry.name);
    }
    for (const VariableEntry& entry : source) {
        if (names.insert(entry.name).second) {
            target.push_back(entry);
        }
    }
}

void XmlData::ExpandVariables(const VariableList& list, wxString& text) {
    if (text.find(wxS("${")) == wxString::npos) {
        return;
    }
    for (const VariableEntry& entry : list) {
        if (!ReplaceAllWithin(text, wxS("${") + entry.name + wxS("}"), entry.value, MAX_VARIABLE_VALUE_LENGTH)) {
            throw XmlLimitExceeded(wxS("a value grows beyond ") + LimitText(MAX_VARIABLE_VALUE_LENGTH) +
                                   wxS(" when its variables are expanded"));
        }
    }
}

void XmlData::CollectVariables(const XmlData& doc, VariableList& target, const VariableList& answers) {
    // The answers by name, the last of a name winning as FindVariable has it.
    std::map<wxString, const wxString*> answerValues;
    for (const VariableEntry& entry : answers) {
        answerValues[entry.name] = &entry.value;
    }
    VariableList local;
    wxXmlNode* variables = nullptr;
    if (doc.FindElement(XmlKeys::XML_VARIABLES, variables)) {
        for (wxXmlNode* var = FirstChildElement(variables); var; var = NextSiblingElement(var)) {
            if (var->GetName() != XmlKeys::XML_VAR) {
                continue;
            }
            const wxString name = var->GetAttribute(XmlKeys::XML_NAME);
            if (name.empty()) {
                continue;
            }
            const auto answer = answerValues.find(name);
            wxString value = answer != answerValues.end() ? *answer->second : var->GetNodeContent();
            try {
                ExpandVariables(local, value);
            } catch (const XmlLimitExceeded&) {
                throw XmlLimitExceeded(wxS("the value of variable '") + name + wxS("' grows beyond ") +
                                       LimitText(MAX_VARIABLE_VALUE_LENGTH) +
                                       wxS(" when its variables are expanded"));
            }
            local.push_back(VariableEntry{name, value});
        }
    }
    MergeVariables(local, target);
}

void XmlData::ExportGlobals(VariableList& target) const {
    MergeVariables(*m_globalVars, target);
}

void XmlData::ImportGlobals(const VariableList& source) {
    MergeVariables(source, *m_globalVars);
}

// ----- Answer files --------------------------------------------------------------

void XmlData::ReadAnswers(const wxString& answerPath, bool named, VariableList& answers) const {
    if (!IsExistingFile(answerPath)) {
        if (named) {
            WriteEventLog(LOG_WARNING, LOG_WARNING, wxS("Answer file ") + answerPath + wxS(" doesn't exist."));
        }
        return;
    }
    std::string bytes;
    wxString why;
    if (!ReadHostFile(HostPathOf(answerPath), bytes, &why)) {
        throw qvnXmlIoException(wxS("Could not open file : '") + answerPath + wxS("'") + why);
    }
    // Names seen so far, for the redeclaration check: one look-up per line,
    // whatever the number of lines.
    std::set<wxString> names;
    for (const VariableEntry& entry : answers) {
        names.insert(entry.name);
    }
    for (wxString line : SplitLines(DecodeText(bytes, false))) {
        line.Trim(false);
        if (line.StartsWith(wxS("#"))) {
            continue;
        }
        const int equals = line.Find(wxS('='));
        if (equals == wxNOT_FOUND) {
            continue;
        }
        wxString name = line.substr(0, static_cast<size_t>(equals));
        wxString value = line.substr(static_cast<size_t>(equals) + 1);
        name.Trim(true).Trim(false);
        value.Trim(true).Trim(false);
        if (!names.insert(name).second) {
            WriteEventLog(LOG_WARNING, LOG_WARNING, wxS("Redeclaration of ") + name + wxS(" in ") + answerPath);
            continue;
        }
        answers.push_back(VariableEntry{name, value});
    }
}

// ----- Preprocessing, loading, appending ---------------------------------------

void XmlData::Preprocess(const wxString& pathArgument, const wxString& copyPath) {
    wxString path = pathArgument;
    wxString answerPath;
    bool answerNamed = false;
    const int separator = path.Find(wxS(';'));
    if (separator != wxNOT_FOUND) {
        answerPath = path.substr(static_cast<size_t>(separator) + 1);
        path = path.substr(0, static_cast<size_t>(separator));
        answerNamed = true;
    } else {
        answerPath = DefaultAnswerPath(path);
    }

    VariableList answers;
    ReadAnswers(answerPath, answerNamed, answers);

    // Decoded once: the variables are read from the same characters that the
    // copy is written from.
    std::string productBytes;
    wxString why;
    const bool read = ReadHostFile(HostPathOf(path), productBytes, &why);
    wxString productText = read ? DecodeText(productBytes, true) : wxString();
    DeclareUtf8(productText);
    if (!read || !ParseInto(*this, ToUtf8(productText), &why)) {
        wxXmlDocument::operator=(wxXmlDocument());
        throw qvnXmlIoException(wxS("Could not load file : '") + path + wxS("'") + why);
    }

    ReadGlobalVariablesFlag();
    VariableList local;
    try {
        CollectVariables(*this, m_globalVariables ? *m_globalVars : local, answers);
    } catch (const XmlLimitExceeded& limit) {
        wxXmlDocument::operator=(wxXmlDocument());
        throw qvnXmlIoException(wxS("Could not load file : '") + path + wxS("' (") + limit.GetReason() + wxS(")"));
    }
    wxXmlDocument::operator=(wxXmlDocument());

    const std::string copyHostPath = HostPathOf(copyPath);
    const int fd = CreateCopy(copyHostPath);
    if (fd < 0) {
        throw qvnXmlIoException(wxS("Could not open file : '") + copyPath + wxS("'"));
    }
    std::string copyBytes;
    try {
        const VariableList localReferences = EscapedReferences(local);
        const VariableList globalReferences = EscapedReferences(*m_globalVars);
        EnvironmentLookup environment;
        copyBytes.reserve(productBytes.size() + productBytes.size() / 8);
        for (wxString line : SplitLines(productText)) {
            // What is left of the file's limit; a character takes at least
            // one byte.
            const size_t left = MAX_EXPANDED_FILE_BYTES - std::min(copyBytes.size(), MAX_EXPANDED_FILE_BYTES);
            ExpandReferences(localReferences, line, left);
            ExpandReferences(globalReferences, line, left);
            copyBytes += ToUtf8(ExpandEnvironment(line, environment, left));
            copyBytes += "\r\n";
            if (copyBytes.size() > MAX_EXPANDED_FILE_BYTES) {
                throw XmlLimitExceeded(wxS("the file grows beyond ") + LimitText(MAX_EXPANDED_FILE_BYTES) +
                                       wxS(" when its references are expanded"));
            }
        }
    } catch (const XmlLimitExceeded& limit) {
        ::close(fd);
        ::unlink(copyHostPath.c_str());
        throw qvnXmlIoException(wxS("Could not load file : '") + path + wxS("' (") + limit.GetReason() + wxS(")"));
    } catch (...) {
        ::close(fd);
        ::unlink(copyHostPath.c_str());
        throw;
    }
    const bool written = WriteAll(fd, copyBytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(copyHostPath.c_str());
        throw qvnXmlIoException(wxS("Could not save file : '") + copyPath + wxS("'"));
    }
}

void XmlData::LoadFile(const wxString& path) {
    const wxString productPath = path.BeforeFirst(wxS(';'));
    const wxString copyPath = WORK_DIR + wxS("\\") + productPath.substr(FileNameStart(productPath)) +
                              wxString::Format(wxS(".tmp.%lu"), wxGetProcessId());

    Preprocess(path, copyPath);

    const std::string copyHostPath = HostPathOf(copyPath);
    std::string bytes;
    wxString why;
    const bool read = ReadHostFile(copyHostPath, bytes, &why);
    ::unlink(copyHostPath.c_str());
    if (!read || !ParseInto(*this, bytes, &why)) {
        wxXmlDocument::operator=(wxXmlDocument());
        throw qvnXmlIoException(wxS("Could not load file : '") + productPath + wxS("'") + why);
    }
    AssignIds();
    ApplyApplicationsDisableContinue();
}

void XmlData::AppendFile(const wxString& path) {
    if (!ValidateAgainstSchema(path)) {
        throw wxString(wxS("XML document (") + path + wxS(") is invalid: schema validation failed"));
    }

    XmlData appended;
    appended.ImportGlobals(*m_globalVars);
    try {
        appended.LoadFile(path);
    } catch (const qvnXmlIoException& e) {
        throw qvnXmlIoException(e.GetMessage());
    }

    if (!GetRoot()) {
        SetRoot(new wxXmlNode(*appended.GetRoot()));
        m_idCounter = appended.m_idCounter;
        return;
    }

    wxXmlNode* ours = nullptr;
    wxXmlNode* theirs = nullptr;
    if (!FindElement(XmlKeys::XML_APPLICATIONS, ours) ||
        !appended.FindElement(XmlKeys::XML_APPLICATIONS, theirs)) {
        throw wxString(wxS("Could not append data. No applications found"));
    }
    // Copy first, attach after: a failure part-way leaves this model unchanged.
    std::vector<wxXmlNode*> copies;
    for (wxXmlNode* app = FirstChildElement(theirs); app; app = NextSiblingElement(app)) {
        copies.push_back(new wxXmlNode(*app));
    }
    for (wxXmlNode* copy : copies) {
        NumberApps(copy, true);
        ours->AddChild(copy);
    }
}
