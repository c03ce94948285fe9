// Loading and appending product files: answer files, ${name} variables,
// %NAME% environment references. The file is read and decoded once; its
// references are expanded in memory, line by line, and the expanded text is
// parsed into the model.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <wx/strconv.h>

#include "simwin/environment.h"
#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/text.h"

#include "event_log.h"
#include "qvn_exception.h"
#include "xml_data.h"
#include "xml_keys.h"
#include "xml_limits.h"
#include "xml_tree_io.h"

namespace quorvane {

namespace {

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// The reason a file could not be read, as the end of a load message
// (" (the file is not a regular file)"), or nothing when it simply cannot be
// opened.
wxString ReadFailureReason(simwin::ReadFailure failure) {
    if (failure == simwin::ReadFailure::NotAFile || failure == simwin::ReadFailure::TooLarge) {
        return wxS(" (the file ") + wxString::FromUTF8(simwin::readFailureText(failure, MAX_FILE_BYTES)) + wxS(")");
    }
    return wxString();
}

// Reads a whole file with the shared reader (regular files only, up to
// MAX_FILE_BYTES). On failure *why says what is wrong with the file, or is empty for
// one that cannot be opened.
bool ReadWholeFile(const wxString& windowsPath, std::string& bytes, wxString* why = nullptr) {
    simwin::ReadFailure failure = simwin::ReadFailure::None;
    if (simwin::readFile(ToUtf8(windowsPath), &bytes, &failure, MAX_FILE_BYTES) == simwin::ERROR_SUCCESS) {
        return true;
    }
    if (why) {
        *why = ReadFailureReason(failure);
    }
    return false;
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

// Strict UTF-8, as the toolkit takes it: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Eight ASCII bytes at a time: most of a product is ASCII.
        uint64_t word = 0;
        if (i + sizeof word <= text.size() &&
            (std::memcpy(&word, text.data() + i, sizeof word), (word & 0x8080808080808080ULL) == 0)) {
            i += sizeof word;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t lowest = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07, lowest = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string DecodeUtf16(const std::string& bytes, size_t offset, bool bigEndian) {
    std::string le = bytes.substr(offset);
    if (le.size() % 2 != 0) {
        le.pop_back();
    }
    if (bigEndian) {
        for (size_t i = 0; i + 1 < le.size(); i += 2) {
            std::swap(le[i], le[i + 1]);
        }
    }
    return simwin::utf16leToUtf8(le);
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

// Text of a file as UTF-8: a byte-order mark wins, then (for XML) the
// declared encoding, then UTF-8 when the bytes are valid UTF-8, else the
// machine's ANSI code page. Text that cannot be decoded as its mark or
// declaration says comes out empty.
std::string DecodeText(const std::string& bytes, bool xml) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        std::string text = bytes.substr(3);
        return IsValidUtf8(text) ? text : std::string();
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
                const wxString decoded(bytes.data(), conv, bytes.size());
                if (!decoded.empty() || bytes.empty()) {
                    return ToUtf8(decoded);
                }
            }
        }
    }
    if (IsValidUtf8(bytes)) {
        return bytes;
    }
    return simwin::ansiToUtf8(bytes);
}

// The text is handed to the XML parser as UTF-8: its declaration must say so.
void DeclareUtf8(std::string& text) {
    if (text.compare(0, 5, "<?xml") != 0) {
        return;
    }
    const size_t end = text.find("?>");
    if (end == std::string::npos) {
        return;
    }
    const size_t key = text.find("encoding");
    if (key == std::string::npos || key > end) {
        return;
    }
    const size_t quote = text.find_first_of("\"'", key);
    if (quote == std::string::npos || quote > end) {
        return;
    }
    const size_t close = text.find(text[quote], quote + 1);
    if (close == std::string::npos || close > end) {
        return;
    }
    text.replace(quote + 1, close - quote - 1, "UTF-8");
}

// Calls line(begin, length) for every line of the text: lines end with
// CR LF, LF or CR; a last line without an end counts too.
template <class Visit>
void ForEachLine(std::string_view text, Visit line) {
    size_t start = 0;
    while (start < text.size()) {
        // By hand: find_first_of looks each character up in the set.
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        if (end == text.size()) {
            line(text.substr(start));
            return;
        }
        line(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
}

std::vector<wxString> SplitLines(const std::string& text) {
    std::vector<wxString> lines;
    ForEachLine(text,
                [&lines](std::string_view line) { lines.push_back(wxString::FromUTF8(line.data(), line.size())); });
    return lines;
}

// Values go into XML text and attribute values: markup in them stays text.
std::string EscapeXml(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
                break;
        }
    }
    return escaped;
}

XmlLimitExceeded FileGrowsBeyondLimit(const wxString& what) {
    return XmlLimitExceeded(wxS("the file grows beyond ") + LimitText(MAX_EXPANDED_FILE_BYTES) + wxS(" when its ") +
                            what + wxS(" are expanded"));
}

// The ${name} references of one file: the file's own variables first, then
// the global ones, each list in declaration order.
class ReferenceExpander {
public:
    ReferenceExpander(const VariableList& local, const VariableList& global) {
        for (const VariableList* list : {&local, &global}) {
            for (const VariableEntry& entry : *list) {
                Reference reference{ToUtf8(entry.name), EscapeXml(ToUtf8(entry.value))};
                m_inert = m_inert && IsInert(reference.name) && IsInert(reference.value);
                // The first entry of a name is the one a replacement in list
                // order uses: later ones find nothing left to replace.
                m_byName.emplace(reference.name, m_references.size());
                m_references.push_back(std::move(reference));
            }
        }
    }

    // Replaces the references of one line. Where no name or value holds
    // "$", "{" or "}", no replacement can make or break another reference,
    // so one scan from left to right gives what replacing each variable in
    // turn gives; otherwise each is replaced in turn, in list order.
    void Expand(std::string& line, size_t limit) const {
        if (line.find("${") == std::string::npos) {
            return;
        }
        if (!m_inert) {
            ExpandInTurn(line, limit);
            return;
        }
        std::string out;
        size_t done = 0;
        size_t open = line.find("${");
        while (open != std::string::npos) {
            const size_t close = line.find('}', open + 2);
            if (close == std::string::npos) {
                break;
            }
            const auto found = m_byName.find(std::string_view(line).substr(open + 2, close - open - 2));
            if (found == m_byName.end()) {
                open = line.find("${", open + 2);
                continue;
            }
            out.append(line, done, open - done);
            out += m_references[found->second].value;
            if (out.size() > limit) {
                throw FileGrowsBeyondLimit(wxS("variables"));
            }
            done = close + 1;
            open = line.find("${", done);
        }
        if (done == 0) {
            return;
        }
        out.append(line, done, std::string::npos);
        if (out.size() > limit) {
            throw FileGrowsBeyondLimit(wxS("variables"));
        }
        line.swap(out);
    }

private:
    struct Reference {
        std::string name;
        std::string value;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    static bool IsInert(std::string_view text) { return text.find_first_of("${}") == std::string_view::npos; }

    void ExpandInTurn(std::string& line, size_t limit) const {
        for (const Reference& reference : m_references) {
            if (line.find("${") == std::string::npos) {
                return;
            }
            if (!ReplaceAllWithin(line, "${" + reference.name + "}", reference.value, limit)) {
                throw FileGrowsBeyondLimit(wxS("variables"));
            }
        }
    }

    std::vector<Reference> m_references;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> m_byName;
    bool m_inert = true;
};

// Environment values do not change while one file is expanded.
class EnvironmentLookup {
public:
    const std::optional<std::string>& Get(const std::string& name) {
        auto found = m_cache.find(name);
        if (found != m_cache.end()) {
            return found->second;
        }
        std::optional<std::string> value;
        if (!name.empty()) {
            value = simwin::getEnv(name);
            if (!value && name == "CD") {
                value = simwin::getCurrentDirectory();
            }
        }
        return m_cache.emplace(name, std::move(value)).first->second;
    }

private:
    std::map<std::string, std::optional<std::string>> m_cache;
};

// Replaces %NAME% references by environment values and %CD% by the current
// folder. A candidate that names nothing is left as written, and its closing
// "%" may open the next candidate. The scan moves along the line itself
// (what is left to scan is always an end of it); each name found is replaced
// wherever it stands in the output line.
void ExpandEnvironment(std::string& line, EnvironmentLookup& environment, size_t limit) {
    if (line.find('%') == std::string::npos) {
        return;
    }
    const std::string input = line;
    std::set<std::string> replaced;
    size_t scan = 0;
    for (;;) {
        const size_t open = input.find('%', scan);
        if (open == std::string::npos || open + 1 >= input.size()) {
            break;
        }
        scan = open + 1;
        const size_t close = input.find('%', scan);
        if (close == std::string::npos) {
            break;
        }
        const std::string name = input.substr(scan, close - scan);
        const std::optional<std::string>& value = environment.Get(name);
        if (!value) {
            continue;
        }
        if (replaced.insert(name).second) {
            const std::string reference = "%" + name + "%";
            if (line.find(reference) == std::string::npos) {
                throw qvnException(wxS("An error occurred while replacing environment variable"));
            }
            if (!ReplaceAllWithin(line, reference, EscapeXml(*value), limit)) {
                throw FileGrowsBeyondLimit(wxS("environment references"));
            }
        }
        // Past the closing "%": it cannot open the next candidate.
        scan = close + 1;
    }
}

// Parses XML text into doc, refusing elements nested deeper than the limit
// (the tree's own code descends recursively); *why says so then.
bool ParseInto(wxXmlDocument& doc, std::string_view utf8, wxString* why) {
    return ParseXmlTree(utf8, doc, MAX_XML_DEPTH, why);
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
                                       LimitText(MAX_VARIABLE_VALUE_LENGTH) + wxS(" when its variables are expanded"));
            }
            local.push_back(VariableEntry{name, value});
        }
    }
    MergeVariables(local, target);
}

void XmlData::ExportGlobals(VariableList& target) const { MergeVariables(*m_globalVars, target); }

void XmlData::ImportGlobals(const VariableList& source) { MergeVariables(source, *m_globalVars); }

// ----- Answer files --------------------------------------------------------------

void XmlData::ReadAnswers(const wxString& answerPath, bool named, VariableList& answers) const {
    const std::string answerFile = ToUtf8(answerPath);
    if (!simwin::pathExists(answerFile) || simwin::isDirectory(answerFile)) {
        if (named) {
            WriteEventLog(LOG_WARNING, LOG_WARNING, wxS("Answer file ") + answerPath + wxS(" doesn't exist."));
        }
        return;
    }
    std::string bytes;
    wxString why;
    if (!ReadWholeFile(answerPath, bytes, &why)) {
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

// ----- Expanding, loading, appending ---------------------------------------------

namespace {

// A load's path: the product file and its answer file, the latter either
// named after a ";" or found beside the product.
struct LoadPaths {
    wxString product;
    wxString answers;
    bool answersNamed = false;
};

LoadPaths SplitLoadPath(const wxString& path) {
    LoadPaths paths;
    const int separator = path.Find(wxS(';'));
    if (separator != wxNOT_FOUND) {
        paths.answers = path.substr(static_cast<size_t>(separator) + 1);
        paths.product = path.substr(0, static_cast<size_t>(separator));
        paths.answersNamed = true;
    } else {
        paths.product = path;
        paths.answers = DefaultAnswerPath(path);
    }
    return paths;
}

wxString CouldNotLoad(const wxString& path, const wxString& why) {
    return wxS("Could not load file : '") + path + wxS("'") + why;
}

}  // namespace

bool XmlData::ExpandProduct(const wxString& productPath, const std::string* productBytes, const wxString& answerPath,
                            bool answerNamed, std::string& expanded) {
    m_appIndex.reset();
    VariableList answers;
    ReadAnswers(answerPath, answerNamed, answers);

    std::string bytes;
    wxString why;
    if (!productBytes) {
        if (!ReadWholeFile(productPath, bytes, &why)) {
            wxXmlDocument::operator=(wxXmlDocument());
            throw qvnXmlIoException(CouldNotLoad(productPath, why));
        }
        productBytes = &bytes;
    }
    // Decoded once: the variables are read from the same characters that
    // are expanded.
    std::string text = DecodeText(*productBytes, true);
    DeclareUtf8(text);

    // The variables are read from the file as written, parsed up to the end
    // of its first `variables` element. A file without one declares none,
    // and is parsed once, expanded.
    wxXmlDocument::operator=(wxXmlDocument());
    VariableList local;
    bool partial = false;
    if (text.find("<variables") != std::string::npos) {
        if (!ParseXmlTree(text, *this, MAX_XML_DEPTH, &why, "variables", &partial)) {
            wxXmlDocument::operator=(wxXmlDocument());
            throw qvnXmlIoException(CouldNotLoad(productPath, why));
        }
        ReadGlobalVariablesFlag();
        try {
            CollectVariables(*this, m_globalVariables ? *m_globalVars : local, answers);
        } catch (const XmlLimitExceeded& limit) {
            wxXmlDocument::operator=(wxXmlDocument());
            throw qvnXmlIoException(CouldNotLoad(productPath, wxS(" (") + limit.GetReason() + wxS(")")));
        }
    }

    expanded.clear();
    bool changed = false;
    try {
        const ReferenceExpander references(local, *m_globalVars);
        EnvironmentLookup environment;
        expanded.reserve(text.size() + text.size() / 8);
        std::string line;
        ForEachLine(text, [&](std::string_view original) {
            // What is left of the file's limit.
            const size_t left = MAX_EXPANDED_FILE_BYTES - std::min(expanded.size(), MAX_EXPANDED_FILE_BYTES);
            line.assign(original);
            references.Expand(line, left);
            ExpandEnvironment(line, environment, left);
            changed = changed || line != original;
            expanded += line;
            // Line ends as a text copy of the file would have them; the
            // parser reads every kind alike.
            expanded += "\r\n";
            if (expanded.size() > MAX_EXPANDED_FILE_BYTES) {
                throw FileGrowsBeyondLimit(wxS("references"));
            }
        });
    } catch (const XmlLimitExceeded& limit) {
        wxXmlDocument::operator=(wxXmlDocument());
        throw qvnXmlIoException(CouldNotLoad(productPath, wxS(" (") + limit.GetReason() + wxS(")")));
    } catch (...) {
        wxXmlDocument::operator=(wxXmlDocument());
        throw;
    }
    if (changed || partial) {
        wxXmlDocument::operator=(wxXmlDocument());
    }
    return changed;
}

void XmlData::LoadProduct(const wxString& path, const std::string* productBytes) {
    const LoadPaths paths = SplitLoadPath(path);
    std::string expanded;
    const bool changed = ExpandProduct(paths.product, productBytes, paths.answers, paths.answersNamed, expanded);
    // Nothing was expanded and the file was parsed for its variables: that
    // tree is the one to keep.
    if (changed || !GetRoot()) {
        wxString why;
        if (!ParseInto(*this, expanded, &why)) {
            wxXmlDocument::operator=(wxXmlDocument());
            throw qvnXmlIoException(CouldNotLoad(paths.product, why));
        }
    }
    m_appIndex.reset();
    AssignIds();
    ApplyApplicationsDisableContinue();
}

void XmlData::LoadFile(const wxString& path) { LoadProduct(path, nullptr); }

void XmlData::AppendFile(const wxString& path) {
    // A path without an answer file is read once, for validation and load
    // alike, so both see the same bytes.
    const bool oneFile = path.Find(wxS(';')) == wxNOT_FOUND;
    std::string bytes;
    simwin::ReadFailure failure = simwin::ReadFailure::None;
    const bool read =
        oneFile && simwin::readFile(ToUtf8(path), &bytes, &failure, MAX_FILE_BYTES) == simwin::ERROR_SUCCESS;
    if (!ValidateAgainstSchema(path, read ? &bytes : nullptr, failure)) {
        throw wxString(wxS("XML document (") + path + wxS(") is invalid: schema validation failed"));
    }

    XmlData appended;
    appended.ImportGlobals(*m_globalVars);
    try {
        appended.LoadProduct(path, read ? &bytes : nullptr);
    } catch (const qvnXmlIoException& e) {
        throw qvnXmlIoException(e.GetMessage());
    }

    if (!GetRoot()) {
        // The appended model's tree is adopted whole, not copied.
        SetRoot(appended.DetachRoot());
        m_idCounter = appended.m_idCounter;
        m_appIndex.reset();
        return;
    }

    wxXmlNode* ours = nullptr;
    wxXmlNode* theirs = nullptr;
    if (!FindElement(XmlKeys::XML_APPLICATIONS, ours) || !appended.FindElement(XmlKeys::XML_APPLICATIONS, theirs)) {
        throw wxString(wxS("Could not append data. No applications found"));
    }
    // Moved from the appended model, which is thrown away: nothing is
    // copied, and nothing can fail once the first has moved.
    wxXmlNode* last = nullptr;
    for (wxXmlNode* child = ours->GetChildren(); child; child = child->GetNext()) {
        last = child;
    }
    wxXmlNode* app = FirstChildElement(theirs);
    while (app) {
        wxXmlNode* next = NextSiblingElement(app);
        theirs->RemoveChild(app);
        NumberApps(app, true);
        ours->InsertChildAfter(app, last);
        last = app;
        app = next;
    }
    m_appIndex.reset();
}

}  // namespace quorvane
