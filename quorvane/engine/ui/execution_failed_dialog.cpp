#include "execution_failed_dialog.h"

#include <algorithm>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "simwin/resources.h"
#include "simwin/toolkit.h"

namespace quorvane {

const wxWindowID ExecutionFailedDialog::ID_STATICTEXT1 = wxNewId();
const wxWindowID ExecutionFailedDialog::ID_BTN_RETRY = wxNewId();
const wxWindowID ExecutionFailedDialog::ID_BTN_CONTINUE = wxNewId();
const wxWindowID ExecutionFailedDialog::ID_BTN_CANCEL = wxNewId();

wxBEGIN_EVENT_TABLE(ExecutionFailedDialog, wxDialog)
    EVT_BUTTON(ExecutionFailedDialog::ID_BTN_RETRY, ExecutionFailedDialog::OnRetry)
    EVT_BUTTON(ExecutionFailedDialog::ID_BTN_CANCEL, ExecutionFailedDialog::OnCancel)
    EVT_BUTTON(ExecutionFailedDialog::ID_BTN_CONTINUE, ExecutionFailedDialog::OnContinue)
wxEND_EVENT_TABLE()

namespace {

constexpr size_t SHOWN_TEXT_LENGTH = 45;

}  // namespace

wxString ExecutionFailedDialog::MakeTitle(const wxString& titleSuffix) {
    wxString title = wxS("Installation Error");
    if (!titleSuffix.empty()) {
        title += wxS(" - ") + titleSuffix;
    }
    return title;
}

wxBitmap ExecutionFailedDialog::LoadDeleteIcon() {
    simwin::HRSRC resource = simwin::findResource("del_icon", "PNG");
    simwin::HGLOBAL loaded = resource ? simwin::loadResource(resource) : nullptr;
    const uint32_t size = resource ? simwin::sizeofResource(resource) : 0;
    const void* data = loaded ? simwin::lockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) {
        return wxBitmap();
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxMemoryInputStream stream(data, size);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

ExecutionFailedDialog::ExecutionFailedDialog(wxWindow* parent, const wxString& titleSuffix, wxWindowID id,
                                             const wxString& applicationText, bool disableContinue,
                                             const wxPoint& /*pos*/, const wxSize& /*size*/)
    : m_bitmap(std::make_unique<wxBitmap>(LoadDeleteIcon())) {
    // Replaced as text, so percent signs of the path are shown as they are.
    wxString message = wxS("An error occurred during installation of : \n'%s'\nDo you want to continue?");
    message.Replace(wxS("%s"), ShortenForDisplay(applicationText), true);

    Create(parent, id, MakeTitle(titleSuffix), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, wxS("id"));
    SetClientSize(340, 140);

    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
    auto* icon = new wxStaticBitmap(this, wxID_ANY, *m_bitmap);
    messageRow->Add(icon, 0, wxALL, 10);
    m_messageText =
        new wxStaticText(this, ID_STATICTEXT1, message, wxDefaultPosition, wxDefaultSize, 0, wxS("ID_STATICTEXT1"));
    messageRow->Add(m_messageText, 0, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    column->Add(messageRow, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_retryButton = new wxButton(this, ID_BTN_RETRY, wxS("Retry"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, wxS("ID_BTN_RETRY"));
    m_continueButton = new wxButton(this, ID_BTN_CONTINUE, wxS("Continue"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, wxS("ID_BTN_CONTINUE"));
    m_cancelButton = new wxButton(this, ID_BTN_CANCEL, wxS("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, wxS("ID_BTN_CANCEL"));
    for (wxButton* button : {m_retryButton, m_continueButton, m_cancelButton}) {
        buttonRow->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    }
    column->Add(buttonRow, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

    if (disableContinue) {
        m_continueButton->Disable();
    }
    // Cancel has the focus and is the default button: Enter takes the
    // answer that decides nothing for good (the run stops at this
    // application and can be resumed from it).
    m_cancelButton->SetDefault();
    m_cancelButton->SetFocus();
    simwin::showFocusFromTheStart(*this);
    // Escape closes the question as its close box does; GTK's toolkit only
    // maps it to a button with a standard id, which this dialog has none of.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
        } else {
            event.Skip();
        }
    });
    // The dialog keeps its client size of 340 by 140 unless its controls need
    // more: GTK's buttons and text are larger than the ones this size was
    // chosen for, and squeezed buttons could not be read or clicked.
    SetSizer(column, false);
    const wxSize needed = column->CalcMin();
    SetClientSize(wxSize(std::max(340, needed.x), std::max(140, needed.y)));
    Layout();
}

ExecutionFailedDialog::~ExecutionFailedDialog() = default;

wxString ExecutionFailedDialog::ShortenForDisplay(const wxString& text) const {
    if (text.length() <= SHOWN_TEXT_LENGTH) {
        return text;
    }
    return wxS("...") + text.Right(SHOWN_TEXT_LENGTH);
}

void ExecutionFailedDialog::OnRetry(wxCommandEvent& /*event*/) { EndModal(ID_BTN_RETRY); }

void ExecutionFailedDialog::OnContinue(wxCommandEvent& /*event*/) { EndModal(ID_BTN_CONTINUE); }

void ExecutionFailedDialog::OnCancel(wxCommandEvent& /*event*/) { EndModal(ID_BTN_CANCEL); }

}  // namespace quorvane
