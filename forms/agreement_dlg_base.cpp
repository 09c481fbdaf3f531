/*
 * Builds the agreement dialog: a read-only text panel above Agree and Decline buttons and a Close
 * button, centred in a dark window. The constructor lays out nested box sizers, then wire(true)
 * connects the close, init, size and button events. The destructor calls wire(false) over the same
 * list to disconnect them, so any handler added belongs in wire so both directions stay paired.
 */
#include "forms/agreement_dlg_base.h"

#include <wx/sizer.h>

#include "forms/dialog_keys.h"
#include "widgets/wxt_colorbutton.h"

agreement_dlg_base::agreement_dlg_base(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style) {
    // Two-phase creation: the window exists only after Create, so every child, font and colour
    // call has to follow it.
    Create(parent, id, title, pos, size, style, "dialog");
    // Minimum height of 520 pixels; the width is left free.
    SetSizeHints(wxSize(-1, 520), wxDefaultSize);
    SetFont(form_font(wxFONTFAMILY_MODERN));
    SetBackgroundColour(wxColour(60, 60, 60));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // Stretch spacers of weight 1 on either side and the body's weight of 50 give the body 50/52
    // of the width.
    top->Add(0, 0, 1, wxEXPAND, 5);
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(0, 20, 0, wxEXPAND, 5);
    agreement_text = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxBORDER_NONE, wxDefaultValidator, "text");
    agreement_text->SetForegroundColour(wxColour(255, 255, 255));
    agreement_text->SetBackgroundColour(wxColour(0, 0, 0));
    // Proportion 6 against the button block's 0 gives all extra height to the text.
    body->Add(agreement_text, 6, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(0, 10, 1, wxEXPAND, 5);
    auto* answer_row = new wxBoxSizer(wxHORIZONTAL);
    answer_row->Add(0, 0, 1, wxEXPAND, 5);
    agree_button = new wxt_colorbutton(this, wxID_ANY, tr("Agree"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                                       wxDefaultValidator, "button");
    // Row weights are spacer 1, Agree 2, spacer 1, Decline 2, spacer 1, so each answer button
    // takes 2/7 of the row's width.
    answer_row->Add(agree_button, 2, wxALL | wxEXPAND, 0);
    answer_row->Add(0, 0, 1, wxEXPAND, 5);
    decline_button = new wxt_colorbutton(this, wxID_ANY, tr("Decline"), wxDefaultPosition, wxDefaultSize,
                                         wxBORDER_NONE, wxDefaultValidator, "button");
    answer_row->Add(decline_button, 2, wxALL | wxEXPAND, 0);
    answer_row->Add(0, 0, 1, wxEXPAND, 5);
    buttons->Add(answer_row, 2, wxEXPAND, 5);
    auto* close_row = new wxBoxSizer(wxHORIZONTAL);
    close_row->Add(0, 0, 1, wxEXPAND, 5);
    // wxID_CANCEL makes wxWidgets treat this as the dialog's cancel button, and SetDefault makes
    // it respond to Enter.
    close_button = new wxt_colorbutton(this, wxID_CANCEL, tr("Close"), wxDefaultPosition, wxDefaultSize,
                                       wxBORDER_NONE, wxDefaultValidator, "button");
    close_button->SetDefault();
    // Weight 3 between spacers of 1 gives Close 3/5 of its row.
    close_row->Add(close_button, 3, wxALL | wxEXPAND, 0);
    close_row->Add(0, 0, 1, wxEXPAND, 5);
    buttons->Add(close_row, 2, wxEXPAND, 5);
    buttons->Add(0, 0, 1, wxEXPAND, 5);
    // The buttons take the height they need and the text the rest: a share
    // of the height would make the window's minimum seven times the buttons'
    // height, taller than a screen at 200 %.
    body->Add(buttons, 0, wxEXPAND, 5);

    top->Add(body, 50, wxEXPAND, 5);
    top->Add(0, 0, 1, wxEXPAND, 5);

    // Passing true deletes any sizer set before.
    SetSizer(top, true);
    Layout();
    Centre(wxBOTH);
    wire(true);
    answer_dialog_keys(this);
}

agreement_dlg_base::~agreement_dlg_base() { wire(false); }

void agreement_dlg_base::wire(bool c) {
    form_link(c, this, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(agreement_dlg_base::on_close));
    form_link(c, this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(agreement_dlg_base::on_init_dialog));
    form_link(c, this, wxEVT_SIZE, wxSizeEventHandler(agreement_dlg_base::on_size));
    // The event sink is the dialog, so button handlers run as its members.
    form_link(c, agree_button, wxEVT_BUTTON, wxCommandEventHandler(agreement_dlg_base::on_agree), this);
    form_link(c, decline_button, wxEVT_BUTTON, wxCommandEventHandler(agreement_dlg_base::on_decline), this);
    form_link(c, close_button, wxEVT_BUTTON, wxCommandEventHandler(agreement_dlg_base::on_close_button), this);
}
