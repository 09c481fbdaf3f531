/*
 * A static text that shows a steady message or blinks one. flash_message saves the text, reserves
 * its size and starts the owned timer. Each tick of on_timer shows or blanks the saved text until
 * toggle_limit ticks have passed, then restores it. set_message stops any blink in progress and
 * shows its text at once.
 */
#include "widgets/wxt_active_textctrl.h"

#include <wx/sizer.h>

wxt_active_textctrl::wxt_active_textctrl(wxWindow* parent, wxWindowID, const wxString& label, const wxPoint&,
                                         const wxSize& size, long style, const wxString& name)
    : wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, size, style, name) {
    timer = new wxTimer(this);
    Bind(wxEVT_TIMER, &wxt_active_textctrl::on_timer, this, timer->GetId());
}

wxt_active_textctrl::~wxt_active_textctrl() {
    timer->Stop();
    delete timer;
}

bool wxt_active_textctrl::SetForegroundColour(const wxColour& colour) {
    const bool changed = wxStaticText::SetForegroundColour(colour);
    Refresh();
    return changed;
}

void wxt_active_textctrl::relayout() {
    if (wxSizer* sizer = GetContainingSizer()) sizer->Layout();
}

void wxt_active_textctrl::set_message(const wxColour& colour, const wxString& text) {
    if (timer->IsRunning()) timer->Stop();
    // Clearing the reserved size and laying out with the saved text undoes a stopped blink's hold
    // on the row before the new text goes in.
    SetMinSize(wxDefaultSize);
    SetLabel(saved_label);
    relayout();
    SetLabel(text);
    SetForegroundColour(colour);
    Refresh();
    Show();
}

void wxt_active_textctrl::flash_message(const wxColour& colour, const wxString& text, int, long long_blink) {
    if (timer->IsRunning()) {
        timer->Stop();
        SetLabel(saved_label);
        relayout();
    }
    flash_colour = colour;
    // An empty text blinks the label already shown.
    saved_label = text.empty() ? GetLabel() : text;
    toggle_count = 0;
    // Six ticks give three shown-then-blank pairs; long_blink keeps toggling for 999 ticks.
    toggle_limit = long_blink ? 999 : 6;
    timer->Start(interval);
    // The line keeps the room of its text while the text blinks: the row it
    // sits in neither shifts nor gives the room to its neighbours.
    SetMinSize(wxDefaultSize);
    SetLabel(saved_label);
    SetMinSize(GetBestSize());
    // The blink starts blank; the first tick, with toggle_count 0, shows the text in flash_colour.
    SetLabel(wxString());
    relayout();
    Refresh();
    Show();
}

void wxt_active_textctrl::on_timer(wxTimerEvent&) {
    if (toggle_count < toggle_limit) {
        if (toggle_count % 2 == 0) {
            SetForegroundColour(flash_colour);
            SetLabel(saved_label);
        } else {
            SetLabel(wxString());
        }
        ++toggle_count;
    } else {
        timer->Stop();
        // After the last blank tick, the reserved size is dropped and the saved text stays shown.
        SetMinSize(wxDefaultSize);
        SetLabel(saved_label);
        relayout();
    }
    relayout();
}
