#include "simwin/dialog_hook.h"

#include "dialog_controls.h"
#include "simwin/assert_handler.h"
#include "simwin/dialog_script.h"
#include "simwin/text_wrap.h"
#include "simwin/uijournal.h"
#include "window_rules.h"

#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/generic/msgdlgg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace simwin {

namespace {

using detail::toUtf8;

// How often a shown dialog is looked at, how many looks to give a handler
// that closes its dialog later (CallAfter, a posted event), and how many
// answers a dialog that keeps refusing gets.
constexpr int kTickMs = 10;
constexpr int kSettleTicks = 5;
constexpr int kMaxAnswers = 5;

using detail::journal;
using detail::warn;

// The custom labels of a message box are protected; a derived class may name
// them.
struct MessageBoxLabels : wxMessageDialogBase {
    static wxString custom(const wxMessageDialogBase& box, const wxString& (wxMessageDialogBase::*getter)() const) {
        return (box.*getter)();
    }
    static auto yes() { return &MessageBoxLabels::GetCustomYesLabel; }
    static auto no() { return &MessageBoxLabels::GetCustomNoLabel; }
    static auto ok() { return &MessageBoxLabels::GetCustomOKLabel; }
    static auto cancel() { return &MessageBoxLabels::GetCustomCancelLabel; }
    static auto help() { return &MessageBoxLabels::GetCustomHelpLabel; }
};

struct BoxButton {
    int id;
    std::string name;   // what the button is called in any script
    std::string label;  // what the program wrote on it (wx form), if anything

    std::string shown() const { return label.empty() ? name : stripMnemonics(label); }
};

// GTK keeps custom labels with its own mnemonics ('_' for wx's '&', "__"
// for '_', a plain '&') or as stock names; this gives wx's form back.
std::string wxFormOfGtkLabel(const wxString& custom) {
    if (custom.empty() || custom.StartsWith("gtk-")) return {};
    const std::string raw = toUtf8(custom);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '_') {
            if (i + 1 < raw.size() && raw[i + 1] == '_') {
                out.push_back('_');
                ++i;
            } else {
                out.push_back('&');
            }
        } else if (raw[i] == '&') {
            out += "&&";
        } else {
            out.push_back(raw[i]);
        }
    }
    return out;
}

std::vector<BoxButton> boxButtons(const wxMessageDialogBase& box) {
    const long style = box.GetMessageDialogStyle();
    auto make = [&](int id, const char* name, auto getter) {
        return BoxButton{id, name, wxFormOfGtkLabel(MessageBoxLabels::custom(box, getter))};
    };
    std::vector<BoxButton> buttons;
    if (style & wxYES_NO) {
        buttons.push_back(make(wxID_YES, "Yes", MessageBoxLabels::yes()));
        buttons.push_back(make(wxID_NO, "No", MessageBoxLabels::no()));
    } else {
        buttons.push_back(make(wxID_OK, "OK", MessageBoxLabels::ok()));
    }
    if (style & wxCANCEL) buttons.push_back(make(wxID_CANCEL, "Cancel", MessageBoxLabels::cancel()));
    if (style & wxHELP) buttons.push_back(make(wxID_HELP, "Help", MessageBoxLabels::help()));
    return buttons;
}

// The icon a message box shows, as the journal names it: the one its style
// names, else wx's choice (a question mark in a Yes/No box, else the
// information sign); "none" for wxICON_NONE.
std::string iconName(const wxMessageDialogBase& box) {
    switch (box.GetEffectiveIcon()) {
        case wxICON_ERROR:
            return "error";
        case wxICON_WARNING:
            return "warning";
        case wxICON_QUESTION:
            return "question";
        case wxICON_INFORMATION:
            return "information";
        case wxICON_AUTH_NEEDED:
            return "auth";
        default:
            return "none";
    }
}

#ifdef __WXGTK__
// The style the drawn box gets: the box's own with its icon stated once.
// wx's generic box draws the icon its style names, and none when the style
// names none; it does not know wxICON_NONE (the toolkit asserts and draws
// the error icon), and without a flag a box still gets wx's choice.
long drawnStyle(const wxMessageDialogBase& box) {
    const long icon = box.GetEffectiveIcon();
    long style = box.GetMessageDialogStyle() & ~wxICON_MASK;
    if (icon != wxICON_NONE) style |= icon;
    return style | wxCENTRE;
}

// The text as the box shows it: wx's box puts a line of any length on one
// line, so a long message would run off a small screen. Windows breaks it
// to fit; so does this.
wxString fitToScreen(const wxString& text, const wxWindow* parent) {
    wxScreenDC screen;
    screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    return wrapToWidth(text, messageLineWidth(parent),
                       [&](const wxString& line) { return screen.GetTextExtent(line).x; });
}

// GTK 3 draws no icon in its message dialogs, whatever the style asks for;
// a Windows message box shows it. wx's own message dialog draws the icon:
// a box that is really shown is shown as that one, with the same text,
// caption, style, parent and button labels. Its result is the box's.
int showWithIcon(const wxMessageDialogBase& box) {
    wxGenericMessageDialog drawn(box.GetParent(), fitToScreen(box.GetMessage(), box.GetParent()), box.GetTitle(),
                                 drawnStyle(box));
    drawn.SetExtendedMessage(fitToScreen(box.GetExtendedMessage(), box.GetParent()));
    if (box.HasCustomLabels()) {
        auto label = [&](auto getter, wxWindowID stock) {
            const std::string custom = wxFormOfGtkLabel(MessageBoxLabels::custom(box, getter));
            return custom.empty() ? wxMessageDialogBase::ButtonLabel(stock)
                                  : wxMessageDialogBase::ButtonLabel(wxString::FromUTF8(custom));
        };
        drawn.SetYesNoCancelLabels(label(MessageBoxLabels::yes(), wxID_YES), label(MessageBoxLabels::no(), wxID_NO),
                                   label(MessageBoxLabels::cancel(), wxID_CANCEL));
        drawn.SetOKLabel(label(MessageBoxLabels::ok(), wxID_OK));
        drawn.SetHelpLabel(label(MessageBoxLabels::help(), wxID_HELP));
    }
    return drawn.ShowModal();
}
#endif

class ScriptedDialogHook;

// Watches one dialog from ShowModal until its modal loop ends. Each dialog
// has its own timer: a click may open a nested dialog, and a timer whose
// callback is still running is not called again in the nested loop.
class DialogAnswerer : public wxTimer {
public:
    DialogAnswerer(ScriptedDialogHook& hook, wxDialog* dialog) : hook_(hook), dialog_(dialog) {}

    wxDialog* dialog() const { return dialog_; }
    bool busy() const { return busy_; }
    int answers = 0;
    int settle = 0;

    void Notify() override;

private:
    ScriptedDialogHook& hook_;
    wxDialog* dialog_;
    bool busy_ = false;
};

class ScriptedDialogHook : public wxModalDialogHook {
public:
    void reload() {
        script_.reset();
        detail::useWindowRules(DialogScript());
        const char* path = std::getenv("SIMWIN_UI_SCRIPT");
        if (!path || !*path) return;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        if (in) {
            text << in.rdbuf();
        } else {
            warn(std::string("cannot read ") + path + "; every dialog gets its default answer");
        }
        script_ = DialogScript::parse(text.str());
        for (const std::string& error : script_->errors()) warn(std::string(path) + ": " + error + " (rule ignored)");
        detail::useWindowRules(*script_);
    }

    bool active() const { return script_.has_value(); }

    void tick(DialogAnswerer& answerer);

protected:
    int Enter(wxDialog* dialog) override {
        discardRetired();
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            if (script_) return answerMessageBox(*box);
#ifdef __WXGTK__
            if (!dynamic_cast<wxGenericMessageDialog*>(dialog)) return showWithIcon(*box);
#endif
        }
        // Every modal dialog is tracked, scripted or not, so that only the
        // innermost one is ever answered.
        Modal modal{dialog, nullptr};
        if (script_) {
            modal.answerer = std::make_unique<DialogAnswerer>(*this, dialog);
            modal.answerer->Start(kTickMs);
        }
        modal_.push_back(std::move(modal));
        return wxID_NONE;
    }

    void Exit(wxDialog* dialog) override {
        for (auto it = modal_.rbegin(); it != modal_.rend(); ++it) {
            if (it->dialog != dialog) continue;
            if (it->answerer) {
                it->answerer->Stop();
                if (it->answerer->busy()) retired_.push_back(std::move(it->answerer));
            }
            modal_.erase(std::next(it).base());
            break;
        }
        discardRetired();
    }

private:
    int answerMessageBox(const wxMessageDialogBase& box) {
        UiEntry entry;
        entry.dialogClass = detail::dialogClassName(box);
        entry.title = toUtf8(box.GetTitle());
        entry.message = toUtf8(box.GetMessage());
        if (!box.GetExtendedMessage().empty()) entry.message += "\n\n" + toUtf8(box.GetExtendedMessage());
        entry.controls = "icon=" + iconName(box);

        const std::vector<BoxButton> buttons = boxButtons(box);
        int result = wxID_CANCEL;
        const DialogRule* rule = script_->match(entry.title);
        if (rule && !rule->settings.empty())
            warn("\"" + entry.title + "\" is a message box and has no controls to set");
        if (!rule) {
            const BoxButton& button = buttons.front();  // Yes in a Yes/No box, else OK
            result = button.id;
            entry.answer = "default:" + button.shown();
        } else if (sameLabel("close", rule->answer)) {
            entry.answer = "close";
        } else {
            auto named = std::find_if(buttons.begin(), buttons.end(), [&](const BoxButton& b) {
                return sameLabel(b.name, rule->answer) || (!b.label.empty() && sameLabel(b.label, rule->answer));
            });
            if (named != buttons.end()) {
                result = named->id;
                entry.answer = named->shown();
            } else {
                entry.answer = "missing:" + rule->answer;
                warn("\"" + entry.title + "\" has no button " + rule->answer + "; closed instead");
            }
        }
        journal(entry);
        return result;
    }

    void answerDialog(DialogAnswerer& answerer) {
        wxDialog* dialog = answerer.dialog();
        UiEntry entry;
        entry.dialogClass = detail::dialogClassName(*dialog);
        entry.title = toUtf8(dialog->GetTitle());

        if (++answerer.answers > kMaxAnswers) {
            entry.message = detail::dialogMessage(dialog);
            entry.controls = detail::describeControls(dialog);
            entry.answer = "abandoned";
            warn("\"" + entry.title + "\" is still open after " + std::to_string(kMaxAnswers) +
                 " answers; ended with wxID_CANCEL");
            journal(entry);
            dialog->EndModal(wxID_CANCEL);
            return;
        }

        const DialogRule* rule = script_->match(entry.title);
        if (rule) {
            for (const ControlSetting& setting : rule->settings) {
                std::string error;
                if (!detail::applySetting(dialog, setting, error)) warn("\"" + entry.title + "\": " + error);
            }
        }
        // Read after the settings: the journal shows what the answer was given on.
        entry.message = detail::dialogMessage(dialog);
        entry.controls = detail::describeControls(dialog);

        wxButton* button = nullptr;
        bool closeBox = false;
        if (!rule) {
            button = detail::defaultButton(dialog);
            entry.answer = button ? "default:" + detail::buttonLabel(*button) : "default";
        } else if (sameLabel("close", rule->answer)) {
            closeBox = true;
            entry.answer = "close";
        } else {
            button = detail::findButton(dialog, rule->answer);
            if (button) {
                entry.answer = detail::buttonLabel(*button);
            } else {
                closeBox = true;
                entry.answer = "missing:" + rule->answer;
                warn("\"" + entry.title + "\" has no button " + rule->answer + "; closed instead");
            }
        }
        if (button && (!button->IsEnabled() || !button->IsShown())) {
            closeBox = true;
            entry.answer = "disabled:" + detail::buttonLabel(*button);
            button = nullptr;
        }

        // Journal first: a click may open further dialogs, which come after.
        journal(entry);
        if (closeBox) {
            dialog->Close();
        } else if (button) {
            const int id = button->GetId();
            if (!detail::pressButton(button) && dialog->IsModal()) dialog->EndModal(id);
        } else {
            dialog->EndModal(wxID_OK);
        }
    }

    void discardRetired() {
        std::erase_if(retired_, [](const auto& answerer) { return !answerer->busy(); });
    }

    // A dialog inside ShowModal; it has an answerer when a script was
    // active as its ShowModal began.
    struct Modal {
        wxDialog* dialog;
        std::unique_ptr<DialogAnswerer> answerer;
    };

    std::optional<DialogScript> script_;
    // Outermost first.
    std::vector<Modal> modal_;
    // Answerers whose dialog ended while their own callback still ran.
    std::vector<std::unique_ptr<DialogAnswerer>> retired_;
};

void DialogAnswerer::Notify() {
    if (busy_) return;
    busy_ = true;
    hook_.tick(*this);
    busy_ = false;
}

void ScriptedDialogHook::tick(DialogAnswerer& answerer) {
    if (!script_) return;  // the script was taken away: the dialog waits for a person
    // Only the innermost dialog can be answered; the others wait for it.
    if (modal_.empty() || modal_.back().answerer.get() != &answerer) return;
    wxDialog* dialog = answerer.dialog();
    if (!dialog->IsModal() || !dialog->IsShown()) return;
    if (answerer.settle > 0) {
        --answerer.settle;
        return;
    }
    answerDialog(answerer);
    answerer.settle = kSettleTicks;
}

ScriptedDialogHook& theHook() {
    // Never destroyed: wx's list of hooks may be gone before static
    // destructors run.
    static ScriptedDialogHook* hook = new ScriptedDialogHook;
    return *hook;
}

}  // namespace

void installDialogHook() {
    // GTK's overlay scrollbars show only while the pointer is over them; a
    // Windows scrollbar is always there. Set before any window is made (a
    // user's own setting wins).
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    installAssertHandler();
    static bool registered = false;
    if (!registered) {
        theHook().Register();
        registered = true;
    }
    theHook().reload();
}

void reloadDialogScript() { theHook().reload(); }

bool dialogScriptActive() { return theHook().active(); }

}  // namespace simwin
