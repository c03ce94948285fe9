#include "simwin/dialog_script.h"

#include <cctype>
#include <sstream>

namespace simwin {

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Code points of a UTF-8 text, so that '?' stands for one character. Bytes
// that are not valid UTF-8 count one each.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (!ok) {
            out.push_back(0xDC00 + c);  // keep the byte, distinct from real text
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : (c & (0x7F >> len));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    for (auto& cp : out)
        if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
    return out;
}

// Splits at `sep` outside double quotes.
std::vector<std::string> splitOutsideQuotes(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (c == sep && !quoted) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    parts.push_back(cur);
    return parts;
}

// A value in double quotes is taken as written ("" stands for one quote), so
// it may hold ';', '#' and blanks at its ends.
bool unquote(const std::string& raw, std::string& out) {
    std::string v = trim(raw);
    if (v.empty() || v.front() != '"') {
        out = v;
        return true;
    }
    if (v.size() < 2 || v.back() != '"') return false;
    out.clear();
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == '"') {
            if (i + 2 < v.size() && v[i + 1] == '"') {
                out.push_back('"');
                ++i;
            } else {
                return false;
            }
        } else {
            out.push_back(v[i]);
        }
    }
    return true;
}

// '#' starts a comment at the start of a line or after a blank, outside
// quotes, so that titles such as "Item#2" stay usable.
std::string stripComment(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') quoted = !quoted;
        if (c == '#' && !quoted && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
            return line.substr(0, i);
    }
    return line;
}

bool parseNonNegative(const std::string& text, int& out) {
    std::string t = trim(text);
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::stoi(t);
    return true;
}

// "grid(ROW,COL)" -> the cell; false when the name is not of that form.
bool parseGridCell(const std::string& name, int& row, int& col, bool& malformed) {
    malformed = false;
    std::string lower;
    for (char c : name) lower.push_back(lowerAscii(c));
    if (lower.rfind("grid", 0) != 0) return false;
    std::string rest = trim(name.substr(4));
    if (rest.empty() || rest.front() != '(') return false;
    malformed = true;
    if (rest.back() != ')') return false;
    std::string inner = rest.substr(1, rest.size() - 2);
    size_t comma = inner.find(',');
    if (comma == std::string::npos) return false;
    if (!parseNonNegative(inner.substr(0, comma), row) || !parseNonNegative(inner.substr(comma + 1), col)) return false;
    malformed = false;
    return true;
}

bool parseSetting(const std::string& text, ControlSetting& setting, std::string& error) {
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
        error = "setting \"" + trim(text) + "\" has no '='";
        return false;
    }
    std::string name = trim(text.substr(0, eq));
    if (name.empty()) {
        error = "setting \"" + trim(text) + "\" names no control";
        return false;
    }
    if (!unquote(text.substr(eq + 1), setting.value)) {
        error = "unbalanced quotes in the value of " + name;
        return false;
    }
    bool malformed = false;
    if (parseGridCell(name, setting.row, setting.col, malformed)) {
        setting.kind = ControlSetting::Kind::GridCell;
        return true;
    }
    if (malformed) {
        error = "\"" + name + "\" is not a cell: write grid(ROW,COL) with numbers from 0";
        return false;
    }
    setting.kind = ControlSetting::Kind::Named;
    setting.name = name;
    return true;
}

// Takes a leading keyword (any case) followed by a blank off the text.
bool takeKeyword(std::string& text, const std::string& keyword) {
    if (text.size() <= keyword.size() || !std::isspace(static_cast<unsigned char>(text[keyword.size()]))) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (lowerAscii(text[i]) != keyword[i]) return false;
    text = trim(text.substr(keyword.size()));
    return true;
}

bool parseRule(const std::string& text, DialogRule& rule, std::string& error) {
    size_t arrow = text.find("=>");
    if (arrow == std::string::npos) {
        error = "no \"=>\" between title pattern and answer";
        return false;
    }
    std::string pattern = trim(text.substr(0, arrow));
    if (takeKeyword(pattern, "once")) rule.once = true;
    if (takeKeyword(pattern, "window")) rule.window = true;
    if (pattern.empty()) {
        error = "empty title pattern";
        return false;
    }
    rule.titlePattern = pattern;

    std::vector<std::string> parts = splitOutsideQuotes(text.substr(arrow + 2), ';');
    if (!unquote(parts[0], rule.answer)) {
        error = "unbalanced quotes in the answer";
        return false;
    }
    if (rule.answer.empty()) {
        error = "empty answer";
        return false;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        if (trim(parts[i]).empty()) continue;  // a trailing ';' is harmless
        ControlSetting setting;
        if (!parseSetting(parts[i], setting, error)) return false;
        rule.settings.push_back(std::move(setting));
    }
    if (rule.window && !rule.settings.empty()) {
        error = "a window rule presses a button or closes the window; it sets no controls";
        return false;
    }
    return true;
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& text) {
    const std::u32string p = decodeUtf8(pattern), t = decodeUtf8(text);
    size_t pi = 0, ti = 0;
    size_t starP = std::u32string::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == U'*') {
            starP = pi++;
            starT = ti;
        } else if (starP != std::u32string::npos) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

std::string stripMnemonics(const std::string& label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&') {
            if (i + 1 < label.size() && label[i + 1] == '&') {
                out.push_back('&');
                ++i;
            }
            continue;
        }
        out.push_back(label[i]);
    }
    return out;
}

namespace {
bool equalsNoCase(const std::string& x, const std::string& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (lowerAscii(x[i]) != lowerAscii(y[i])) return false;
    return true;
}
}  // namespace

bool sameLabel(const std::string& label, const std::string& answer) {
    const std::string shown = stripMnemonics(label);
    return equalsNoCase(shown, answer) || equalsNoCase(shown, stripMnemonics(answer));
}

DialogScript DialogScript::parse(const std::string& text) {
    DialogScript script;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string body = trim(stripComment(line));
        if (body.empty()) continue;
        DialogRule rule;
        rule.line = number;
        std::string error;
        if (parseRule(body, rule, error)) {
            script.rules_.push_back(std::move(rule));
        } else {
            script.errors_.push_back("line " + std::to_string(number) + ": " + error);
        }
    }
    script.used_.assign(script.rules_.size(), false);
    return script;
}

const DialogRule* DialogScript::match(const std::string& title) { return matchKind(title, false); }

const DialogRule* DialogScript::matchWindow(const std::string& title) { return matchKind(title, true); }

bool DialogScript::hasWindowRules() const {
    for (const DialogRule& rule : rules_)
        if (rule.window) return true;
    return false;
}

const DialogRule* DialogScript::matchKind(const std::string& title, bool window) {
    for (size_t i = 0; i < rules_.size(); ++i) {
        if (rules_[i].window != window) continue;
        if (rules_[i].once && used_[i]) continue;
        if (!wildcardMatch(rules_[i].titlePattern, title)) continue;
        if (rules_[i].once) used_[i] = true;
        return &rules_[i];
    }
    return nullptr;
}

}  // namespace simwin
