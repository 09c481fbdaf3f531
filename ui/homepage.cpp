/*
 * Builds the home page's sidebar and switches its page book. The constructor colours the six
 * navigation buttons from the theme, enlarges them and swaps in larger pictures at high screen
 * scales, and registers each button in page_of_button with its position as the page index. Hover,
 * leave and click are bound to each button; clicks go through select_page, which repaints every
 * button and changes the book's page. on_size splits the width and fit_column shrinks the buttons
 * to the column's height. A key hook drives the recent-files list, and on_donate shows a modal
 * dialog sized for the screen.
 */
#include "ui/homepage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/simplebook.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/screen_layout.h"
#include "app/theme_colours.h"
#include "forms/dynamic_resource.h"
#include "ui/donate_dlg.h"
#include "ui/home_calls.h"
#include "ui/recent_panel.h"
#include "widgets/wxt_bmpbutton_nofocus.h"
#include "widgets/wxt_colorbutton.h"

homepage* home_page = nullptr;

wxBEGIN_EVENT_TABLE(homepage, homepage_base)
    EVT_CHAR_HOOK(homepage::on_char_hook)
wxEND_EVENT_TABLE()

homepage::homepage(wxWindow* parent, const wxString& name)
    : homepage_base(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name) {
    home_page = this;
    // The order of this array is the order of the book's pages: each button's position becomes its
    // page number in page_of_button, so reordering it changes which page a button opens.
    wxButton* const buttons[] = {recent_button,  settings_button, trustlist_button,
                                 certstore_button, shortcut_button, about_button};

    nav_panel->SetForegroundColour(theme_text_colour);
    nav_panel->SetBackgroundColour(theme_panel_colour);
    for (wxButton* b : buttons) {
        b->SetForegroundColour(theme_text_colour);
        b->SetBackgroundColour(theme_panel_colour);
    }
    donate_label->SetForegroundColour(theme_text_colour);
    donate_button->SetBackgroundColour(theme_panel_colour);

    // The scaling applies only at or above the doubled-picture scale. The height is multiplied by
    // the scale percent, so a 40-pixel button at 200 % becomes 80 pixels. The larger pictures are
    // used only when dynamic_resources exists.
    if (screen_scale_percent >= doubled_picture_scale) {
        const int height = recent_button->GetMinSize().y * screen_scale_percent / 100;
        for (wxButton* b : buttons) b->SetMinSize(wxSize(-1, height));
        if (dynamic_resources) {
            logo_bitmap->SetBitmap(dynamic_resources->logo_bitmap_2x->GetBitmap());
            announce_bitmap->SetBitmap(dynamic_resources->announce_bitmap->GetBitmap());
            donate_button->SetBitmap(dynamic_resources->donate_button->GetBitmap(), wxLEFT);
            donate_button->SetBitmapCurrent(dynamic_resources->donate_button->GetBitmapCurrent());
            donate_button->SetBitmapFocus(dynamic_resources->donate_button->GetBitmapCurrent());
        }
    }

    // Read after the scaling above, so it holds the full, possibly enlarged, height that
    // fit_column never exceeds.
    nav_button_height = recent_button->GetMinSize().y;
    donate_label->SetLabel(wxGetTranslation(L"Velkorant Application") + L" - " + donate_label->GetLabel());
    // Six buttons under the logo need more height than a 200 % screen leaves
    // the home page: the column scrolls rather than losing About below the edge.
    scroll_content(nav_panel);

    // The handlers are bound per button rather than in the event table; the destructor unbinds the
    // same three through nav_buttons.
    int index = 0;
    for (wxButton* b : buttons) {
        b->Bind(wxEVT_ENTER_WINDOW, &homepage::on_nav_enter, this);
        b->Bind(wxEVT_LEAVE_WINDOW, &homepage::on_nav_leave, this);
        b->Bind(wxEVT_LEFT_UP, &homepage::on_nav_click, this);
        nav_buttons.push_back(b);
        page_of_button[b] = index++;
    }
    // Starting on Recent also paints the other buttons plain and focuses the Recent page.
    select_page(recent_button);
}

homepage::~homepage() {
    for (wxButton* b : nav_buttons) {
        b->Unbind(wxEVT_ENTER_WINDOW, &homepage::on_nav_enter, this);
        b->Unbind(wxEVT_LEAVE_WINDOW, &homepage::on_nav_leave, this);
        b->Unbind(wxEVT_LEFT_UP, &homepage::on_nav_click, this);
    }
}

// Gives a button the hover or plain look only. select_page sets the selected button's
// white-on-accent look, and the hover handlers skip the selected button, so hovering never erases
// that look.
void homepage::paint_button(wxButton* button, bool hovered) {
    button->SetForegroundColour(theme_text_colour);
    button->SetBackgroundColour(hovered ? theme_hover_colour : theme_panel_colour);
    button->Refresh();
}

void homepage::select_page(wxButton* button) {
    const auto page = page_of_button.find(button);
    // A button missing from page_of_button is ignored, and the selection stays as it was.
    if (page == page_of_button.end()) return;
    for (wxButton* b : nav_buttons)
        if (b != button) paint_button(b, false);
    button->SetForegroundColour(*wxWHITE);
    button->SetBackgroundColour(accent_colour);
    button->Refresh();
    selected_button = button;
    page_book->ChangeSelection(page->second);
    // Moves focus into the shown page so that its keys work at once.
    if (wxWindow* shown = page_book->GetPage(page->second)) shown->SetFocus();
}

// Gives null for any event object that is not a registered sidebar button, so the handlers below
// act only on those buttons.
wxButton* homepage::button_of(wxEvent& event) const {
    auto* b = dynamic_cast<wxButton*>(event.GetEventObject());
    return page_of_button.count(b) ? b : nullptr;
}

void homepage::on_nav_enter(wxMouseEvent& event) {
    wxButton* b = button_of(event);
    if (b && b != selected_button) paint_button(b, true);
    event.Skip();
}

void homepage::on_nav_leave(wxMouseEvent& event) {
    wxButton* b = button_of(event);
    if (b && b != selected_button) paint_button(b, false);
    event.Skip();
}

void homepage::on_nav_click(wxMouseEvent& event) {
    if (wxButton* b = button_of(event)) select_page(b);
    event.Skip();
}

// The sidebar gets a sixth of the width and the book five sixths: 1200 pixels give 200 and 1000.
// fit_column runs after Layout so that it reads the column's new client height.
void homepage::on_size(wxSizeEvent& event) {
    const int w = event.GetSize().GetWidth();
    nav_panel->SetMinSize(wxSize(w / 6, -1));
    page_book->SetMinSize(wxSize(5 * w / 6, -1));
    Layout();
    fit_column();
    event.Skip();
}

void homepage::fit_column() {
    // The buttons keep their full height where the column has room; in a
    // lower page (a 200 % screen) they give up height, never below what
    // their text needs, so that About stays in sight without scrolling.
    wxWindow* column = recent_button->GetParent();
    wxSizer* sizer = column->GetSizer();
    const int room = column->GetClientSize().y;
    if (!sizer || room <= 0) return;
    int buttons = 0, text = 0;
    for (wxButton* b : nav_buttons) {
        buttons += b->GetMinSize().y;
        // The text's own height and a little air (the toolkit's preferred
        // size is the minimum set here).
        text = std::max(text, b->GetTextExtent(b->GetLabel()).y + 8);
    }
    // The minimum height of everything in the column except the buttons.
    const int others = sizer->CalcMin().y - buttons;
    // With room 600 and others 240, six buttons get a share of 60 each. With nav_button_height 80
    // and a text height of 24, the height is max(24, min(80, 60)) = 60.
    const int share = (room - others) / static_cast<int>(nav_buttons.size());
    const int height = std::max(text, std::min(nav_button_height, share));
    // Only the first button is compared because every button gets the same height; an unchanged
    // height skips the relayout.
    if (height == nav_buttons.front()->GetMinSize().y) return;
    for (wxButton* b : nav_buttons) b->SetMinSize(wxSize(-1, height));
    column->Layout();
    // When the column is a scrolled window, its scroll range is updated to the new content height.
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(column)) scrolled->FitInside();
}

void homepage::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Only these four keys are acted upon. They count only while the Recent page is selected and
    // the recent list exists, and while the home page is in view; a missing in_view hook counts as
    // in view.
    const bool ours = key == WXK_SPACE || key == WXK_DELETE || key == WXK_UP || key == WXK_DOWN;
    const auto& in_view = home_calls().home_page_in_view;
    if (ours && ::recent_page && selected_button == recent_button && (!in_view || in_view())) {
        if (key == WXK_UP || key == WXK_DOWN) {
            ::recent_page->move_selection(key == WXK_UP);
        } else if (listrow* row = ::recent_page->selected_row) {
            // The path is copied before any removal. Delete removes the row found by that path;
            // Space opens the path only when an open_file hook is set.
            const wxString path = row->path;
            if (key == WXK_DELETE)
                ::recent_page->remove_row(::recent_page->find_row(path));
            else if (home_calls().open_file)
                home_calls().open_file(path);
        }
    }
    // Every key, handled or not, goes on to the other handlers.
    event.Skip();
}

void homepage::on_donate(wxCommandEvent&) {
    donate_dlg dialog(wxGetTopLevelParent(this), wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(761, 600), 0);
    dialog.SetForegroundColour(theme_text_colour);
    dialog.SetBackgroundColour(theme_dialog_colour);
    dialog.style_for_theme();
    // The scale is read again from the dialog's own DPI and stored globally. The dialog is then
    // scaled by 130 at or above the doubled-picture scale and by 100 below it.
    screen_scale_percent = dpi_scale_percent(&dialog);
    scale_dialog(&dialog, screen_scale_percent < doubled_picture_scale ? 100 : 130);
    dialog.Layout();
    dialog.Centre(wxBOTH);
    // Runs after centring, so the centred position is moved back onto the display if needed.
    keep_on_screen(&dialog);
    dialog.ShowModal();
}
