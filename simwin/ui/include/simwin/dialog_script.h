// The rules of a dialog script (see dialog_hook.h for the syntax), parsed
// and matched apart from any window so the hook only has to apply them.
#pragma once

#include <string>
#include <vector>

namespace simwin {

// One CONTROL=VALUE setting of a rule.
struct ControlSetting {
    enum class Kind { Named, GridCell };
    Kind kind = Kind::Named;
    std::string name;  // window name (Kind::Named)
    int row = -1;      // cell (Kind::GridCell), 0-based as the grid counts
    int col = -1;
    std::string value;
};

struct DialogRule {
    int line = 0;  // line in the script, for messages
    bool once = false;
    bool window = false;       // "window": for a top-level window, not a dialog
    std::string titlePattern;  // * and ?, ASCII case-insensitive
    std::string answer;        // button label or window name, or "close"
    std::vector<ControlSetting> settings;
};

class DialogScript {
public:
    // Parses the text of a script. Lines that are not rules are skipped and
    // described in errors() ("line N: ...").
    static DialogScript parse(const std::string& text);

    const std::vector<DialogRule>& rules() const { return rules_; }
    const std::vector<std::string>& errors() const { return errors_; }

    // The first dialog rule (window rules: matchWindow) whose pattern
    // matches the title, skipping `once` rules already used; a matching
    // `once` rule is marked used. Null when none.
    const DialogRule* match(const std::string& title);
    // The same among the window rules.
    const DialogRule* matchWindow(const std::string& title);
    bool hasWindowRules() const;

private:
    const DialogRule* matchKind(const std::string& title, bool window);

    std::vector<DialogRule> rules_;
    std::vector<bool> used_;
    std::vector<std::string> errors_;
};

// Wildcard match of a whole text: '*' any run, '?' one character (a UTF-8
// character counts as one), letters compared without case (ASCII).
bool wildcardMatch(const std::string& pattern, const std::string& text);

// The text a person reads on a control: '&' mnemonics removed, "&&" kept
// as one '&'.
std::string stripMnemonics(const std::string& label);
// Whether a script's answer names a button label (as the toolkit holds it,
// with mnemonics): letters in any case, the answer as a person reads the
// label ("Save & Exit") or as the program wrote it ("Save && Exit", "&Retry").
bool sameLabel(const std::string& label, const std::string& answer);

}  // namespace simwin
