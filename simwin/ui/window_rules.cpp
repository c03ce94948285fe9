#include "window_rules.h"

#include "dialog_controls.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace simwin::detail {

namespace {

// How often the windows are looked at, and how many looks to leave out
// after an action so that what it started (a window closing later, a
// posted event) has happened before the next rule is tried.
constexpr int kTickMs = 20;
constexpr int kSettleTicks = 5;

// Destroyed, or about to be: a top-level window's Destroy only schedules
// its deletion for the next idle time, and leaves it shown when no other
// window is. Its handlers may rely on what its owner has freed by then.
bool goingAway(wxWindow* window) {
    return window->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(window));
}

bool modalDialogOpen() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) return true;
    }
    return false;
}

class WindowRuleWatcher : public wxTimer {
public:
    void use(const DialogScript& script) {
        if (!script.hasWindowRules()) {
            script_.reset();
            Stop();
            return;
        }
        script_ = script;
        if (!IsRunning()) Start(kTickMs);
    }

    void Notify() override {
        if (busy_ || !script_) return;
        busy_ = true;
        ++looks_;
        if (settle_ > 0) {
            --settle_;
        } else {
            look();
        }
        busy_ = false;
    }

    // A look out of turn, for tests: what the next one after the pause
    // would do.
    void lookNow() {
        if (busy_ || !script_) return;
        busy_ = true;
        settle_ = 0;
        look();
        busy_ = false;
    }

    int looks() const { return looks_; }

private:
    // Acts on the first idle window that a window rule names: one action a
    // look, nothing while a modal dialog is open.
    void look() {
        std::erase_if(acting_, [](const wxWeakRef<wxWindow>& w) { return !w; });
        if (modalDialogOpen()) return;
        for (wxWindow* each : wxTopLevelWindows) {
            auto* window = dynamic_cast<wxTopLevelWindow*>(each);
            if (!window || !idle(window)) continue;
            const DialogRule* rule = script_->matchWindow(toUtf8(window->GetTitle()));
            if (!rule) continue;
            act(window, *rule);
            settle_ = kSettleTicks;
            return;
        }
    }

    // Shown, enabled, no modal dialog of its own, not on its way out and not
    // still busy with what an earlier rule made it do.
    bool idle(wxWindow* window) const {
        if (!window->IsShown() || !window->IsEnabled() || goingAway(window)) return false;
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) return false;
        return std::none_of(acting_.begin(), acting_.end(),
                            [&](const wxWeakRef<wxWindow>& w) { return w.get() == window; });
    }

    void act(wxTopLevelWindow* window, const DialogRule& rule) {
        UiEntry entry;
        entry.dialogClass = dialogClassName(*window);
        entry.title = toUtf8(window->GetTitle());
        entry.message = dialogMessage(window);
        entry.controls = describeControls(window);

        wxButton* button = nullptr;
        if (sameLabel("close", rule.answer)) {
            entry.answer = "close";
        } else if (!(button = findButton(window, rule.answer))) {
            entry.answer = "missing:" + rule.answer;
            warn("window \"" + entry.title + "\" has no button " + rule.answer + "; closed instead");
        } else if (!button->IsEnabled() || !button->IsShown()) {
            // A person could not press it: the window is closed, so that
            // nothing waits for a press that never comes.
            entry.answer = "disabled:" + buttonLabel(*button);
            button = nullptr;
        } else {
            entry.answer = buttonLabel(*button);
        }
        // Journal first: what the action opens comes after it.
        journal(entry);

        // The action runs from the event loop, as a person's click would,
        // not from inside this timer; until it returns, the window counts
        // as busy (a click handler may run a whole job, letting events
        // through meanwhile).
        acting_.emplace_back(window);
        const wxWeakRef<wxWindow> target(window);
        const wxWeakRef<wxButton> pressed(button);
        const bool press = button != nullptr;
        wxTheApp->CallAfter([this, target, pressed, press] {
            // A window destroyed in between, or a button gone with what
            // the window did meanwhile, is acted on no more.
            if (target && !goingAway(target.get())) {
                if (press) {
                    if (pressed) pressButton(pressed.get());
                } else {
                    target->Close();  // the close command: the window may refuse
                }
            }
            std::erase_if(acting_, [&](const wxWeakRef<wxWindow>& w) { return !w || w.get() == target.get(); });
            settle_ = kSettleTicks;
        });
    }

    std::optional<DialogScript> script_;
    std::vector<wxWeakRef<wxWindow>> acting_;
    int settle_ = 0;
    int looks_ = 0;
    bool busy_ = false;
};

// Made when a script first has window rules (a timer needs the running
// application); never destroyed, as the dialog hook: it may be needed until
// the end.
WindowRuleWatcher* g_watcher = nullptr;

}  // namespace

void useWindowRules(const DialogScript& script) {
    if (!g_watcher && !script.hasWindowRules()) return;
    if (!g_watcher) g_watcher = new WindowRuleWatcher;
    g_watcher->use(script);
}

int windowRuleLooks() { return g_watcher ? g_watcher->looks() : 0; }

void lookWithWindowRulesNow() {
    if (g_watcher) g_watcher->lookNow();
}

}  // namespace simwin::detail
