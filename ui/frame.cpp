/*
 * Runs the main window: the tool bar, the switch between the home page and the content page, page
 * navigation and zoom, opening files, the worker threads' events, keyboard shortcuts and shutdown.
 * A document file goes through close_document and load_document, which sets load_pending and
 * starts load_worker. The worker reports its path through set_main_document_path into loaded_path.
 * The evt_loadend branch copies that path into document_path and shared_document_path under
 * path_mutex, then starts verify_worker, and evt_verifyend installs the results and rebuilds the
 * tree. Files that are not documents are read as a certificate or as signature data and shown in
 * dialogs.
 */
#include "ui/frame.h"
#include "app/diagnostics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <regex>
#include <thread>

#include <wx/accel.h>
#include <wx/colordlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/tooltip.h>

#include "app/exceptionex.h"
#include "app/file_buffers.h"
#include "app/process_exit.h"
#include "app/screen_layout.h"
#include "app/settings.h"
#include "app/theme_colours.h"
#include "app/thread_event.h"
#include "app/worker_flags.h"
#include "crypto/cert_loading.h"
#include "crypto/certstore.h"
#include "crypto/trust_list.h"
#include "document/doc_base.h"
#include "document/doc_image.h"
#include "document/doc_pdfium.h"
#include "document/doc_services.h"
#include "document/doc_text.h"
#include "document/doc_workers.h"
#include "document/file_types.h"
#include "document/pdf_conversion.h"
#include "document/sig_result.h"
#include "document/sigdata.h"
#include "forms/pictures.h"
#include "ui/dialog_calls.h"
#include "ui/expandbar.h"
#include "ui/homepage.h"
#include "ui/infobar.h"
#include "ui/left_panel.h"
#include "ui/page_glcanvas.h"
#include "ui/recent_panel.h"
#include "ui/sign_panel.h"
#include "ui/view_hooks.h"
#include "forms/stamp_panel_base.h"
#include "widgets/form_support.h"
#include "widgets/theme_bitmaps.h"
#include "widgets/wxt_hyperlink.h"

// The window that the document services and other code reach; the constructor sets it and the
// destructor clears it only while it still points at this frame.
frame* main_frame = nullptr;
// When set, load_document builds every document through it instead of choosing a class by file
// type; it is empty unless something assigns it.
std::function<doc_base*(const std::wstring& path)> frame::document_maker;

namespace {

// The path the load worker reports; it reaches document_path on the main
// thread when the window handles the load's end.
std::mutex path_mutex;
// Written under path_mutex by the set_main_document_path hook and read under it by the evt_loadend
// branch of on_thread_event.
std::wstring loaded_path;
// A copy of document_path for readers on other threads.
std::wstring shared_document_path;

// The last path component with its extension, e.g. "/tmp/a.pdf" gives "a.pdf"; it is used for the
// title and the dialog captions.
wxString file_name_part(const std::wstring& path) { return wxFileName(wxString(path)).GetFullName(); }

// Joins two translated parts with a translated ". "; the flag picks the password text in place of
// the unsupported-or-damaged text.
wxString open_error_text(bool encrypted = false) {
    return tr("Open File Error") + tr(". ") +
           (encrypted ? tr("The document is encrypted and needs a password to open")
                      : tr("File type is unsupported, or file is damaged"));
}

// Pins a 64-bit value into int, e.g. 3000000000 becomes INT_MAX and -3000000000 becomes INT_MIN.
int clamp_to_int(long long v) {
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

// Decimal digits from `pos`, clamped to the int range.
long long read_digits(const std::string& text, size_t pos, bool negative) {
    // The value is capped at INT_MAX + 1 on each digit so that a long digit run cannot overflow
    // long long. Negated, that cap is exactly INT_MIN, and a positive cap later clamps to INT_MAX.
    // Reading stops at the first non-digit, and with no digits the result is 0.
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    return negative ? -value : value;
}

// The event's payload as it is stored, whatever its type (GetPayload needs
// the type up front and asserts on a wrong one).
struct payload_access : wxThreadEvent {
    // A pointer to the protected m_payload member, taken through this derived struct, reads the
    // stored wxAny of any wxThreadEvent without knowing its type.
    static const wxAny& of(const wxThreadEvent& event) {
        constexpr auto member = &payload_access::m_payload;
        return event.*member;
    }
};

// A payload of a tag this window does not handle still belongs to it.
void free_payload(wxThreadEvent& event) {
    // Deletes only the three pointer types listed and leaves any other payload untouched.
    const wxAny& payload = payload_access::of(event);
    if (payload.CheckType<x509ui*>())
        delete payload.As<x509ui*>();
    else if (payload.CheckType<trust_cert_info*>())
        delete payload.As<trust_cert_info*>();
    else if (payload.CheckType<certstore_sumfile_entry*>())
        delete payload.As<certstore_sumfile_entry*>();
}

// The status of a field record that has no signer chain worth showing.
bool field_status_without_chain(int32_t status) {
    // Five status codes, -1 among them, count as having no chain; on_char_hook uses this to skip
    // the Alt+C chain dialog.
    return status == 2 || status == 3 || status == 6 || status == 7 || status == -1;
}

}  // namespace

// ---- pure rules -------------------------------------------------------------

int parse_page_box(const std::string& text) {
    // Skips leading blanks and tabs, takes one optional sign and then digits, and ignores whatever
    // follows. For example " -12x" gives -12, "abc" gives 0 and "99999999999" gives INT_MAX.
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    return clamp_to_int(read_digits(text, pos, negative));
}

// The whole text must be digits ending in a percent sign, or at least two digits without one.
// "150%" and "150" both give 150, "5%" gives 5, but "5" is rejected. On a mismatch zoom is left
// unchanged and false is returned; read_digits stops at the '%'.
bool parse_zoom_box(const std::string& text, int& zoom) {
    // The regexes are static, so they are compiled once on the first call.
    static const std::regex with_percent("^\\d+%$");
    static const std::regex digits_only("^\\d+\\d$");
    if (!std::regex_match(text, with_percent) && !std::regex_match(text, digits_only)) return false;
    zoom = clamp_to_int(read_digits(text, 0, false));
    return true;
}

// ---- construction -------------------------------------------------------------

wxBEGIN_EVENT_TABLE(frame, frame_base)
    EVT_CHAR_HOOK(frame::on_char_hook)
    EVT_THREAD(wxID_ANY, frame::on_thread_event)
    EVT_DPI_CHANGED(frame::on_dpi_changed)
    EVT_DISPLAY_CHANGED(frame::on_display_changed)
wxEND_EVENT_TABLE()

frame::frame(const wxPoint& pos, const wxSize& size)
    : frame_base(nullptr, wxID_ANY, tr("Velkorant application"), pos, size, wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
    // Set before the controls are built, so the services' main_window hook and anything else
    // reading main_frame find this window.
    main_frame = this;
    document_path.clear();
    {
        // The path globals belong to the file and outlive a window, so a new frame starts with
        // both of them empty.
        std::lock_guard<std::mutex> lock(path_mutex);
        shared_document_path.clear();
        loaded_path.clear();
    }
    wxPoint p = pos;
    wxSize s = size;
    // Works on copies of pos and size, so the placement helper gets its own values rather than the
    // caller's const ones.
    place_main_window(this, p, s);
    setup_controls();
    Layout();
    // The window takes ownership of the drop target, so it is not deleted here.
    SetDropTarget(new dndfiles(this));
    install_accelerators();

    // Hooks for document code on other threads: whether a page was painted, reporting the loaded
    // path, reading the current path, and the window to post events to. The destructor resets all
    // four to nullptr.
    document_services& services = doc_services();
    // Reads the global page_canvas and its atomic painted flag, not canvas(), so the hook works
    // without the frame's members.
    services.page_painted = [] { return page_canvas != nullptr && page_canvas->painted.load(); };
    services.set_main_document_path = [](const std::wstring& path) {
        std::lock_guard<std::mutex> lock(path_mutex);
        loaded_path = path;
    };
    services.main_document_path = [] {
        std::lock_guard<std::mutex> lock(path_mutex);
        return shared_document_path;
    };
    services.main_window = []() -> wxEvtHandler* { return main_frame; };
    connect_views();
}

// The views are disconnected first, and then the hooks are cleared so that no worker calls into a
// window being destroyed.
frame::~frame() {
    disconnect_views();
    document_services& services = doc_services();
    services.page_painted = nullptr;
    services.set_main_document_path = nullptr;
    services.main_document_path = nullptr;
    services.main_window = nullptr;
    if (main_frame == this) main_frame = nullptr;
}

infobar* frame::info() { return static_cast<infobar*>(info_bar); }
homepage* frame::home() { return static_cast<homepage*>(home_page); }
left_panel* frame::signatures() { return static_cast<left_panel*>(signatures_panel); }
expandbar* frame::left_bar() { return static_cast<expandbar*>(left_expandbar); }
expandbar* frame::right_bar() { return static_cast<expandbar*>(right_expandbar); }
page_glcanvas* frame::canvas() { return static_cast<page_glcanvas*>(page_view); }
sign_panel* frame::signer() { return static_cast<sign_panel*>(signing_panel); }

// apply_sizes scales the sizes the controls have at that point, so it runs last, after the
// pictures and the theme are in place.
void frame::setup_controls() {
    // Tooltips appear, and appear again, after 1000 ms.
    wxToolTip::SetDelay(1000);
    wxToolTip::SetReshow(1000);
    apply_hidpi_pictures();
    apply_theme();
    new_version_link->Hide();
    zoom_combo->Clear();
    // The box lists each entry of zoom_levels as "N%"; it starts empty and hidden.
    for (int level : zoom_levels) zoom_combo->Append(wxString::Format("%d%%", level));
    zoom_combo->SetValue(wxEmptyString);
    zoom_combo->Hide();
    // doc_bgcolor is 0x..RRGGBB.
    colour_button->SetBackgroundColour(
        wxColour((doc_bgcolor >> 16) & 0xff, (doc_bgcolor >> 8) & 0xff, doc_bgcolor & 0xff));
    // The panes open or closed as the saved expand flags say.
    left_bar()->set_expanded(is_expand_left);
    right_bar()->set_expanded(is_expand_right);
    apply_sizes();
}

void frame::apply_hidpi_pictures() {
    // 199 and above counts as 200 %, which allows for rounding of the scale; below that the
    // buttons keep the pictures they already have.
    if (screen_scale_percent >= 199) {
        // Both the focused picture and the hovered picture use the hover bitmap.
        const auto set = [](wxBitmapButton* b, const wxBitmap& normal, const wxBitmap& hover) {
            b->SetBitmap(normal, wxLEFT);
            b->SetBitmapFocus(hover);
            b->SetBitmapCurrent(hover);
        };
        set(home_button, bitmap_home_57x56(), bitmap_home_hover_57x56());
        set(document_button, bitmap_document_64(), bitmap_document_hover_64());
        set(open_button, bitmap_open_60(), bitmap_open_hover_60());
        set(previous_page_button, bitmap_previous_page_64(), bitmap_previous_page_hover_64());
        set(next_page_button, bitmap_next_page_64(), bitmap_next_page_hover_64());
        set(fit_page_button, bitmap_fit_page_56(), bitmap_fit_page_hover_56());
        set(fit_width_button, bitmap_fit_width_56(), bitmap_fit_width_hover_56());
        set(fit_height_button, bitmap_fit_height_56(), bitmap_fit_height_hover_56());
        set(zoom_in_button, bitmap_zoom_in_64(), bitmap_zoom_in_hover_64());
        set(zoom_out_button, bitmap_zoom_out_64(), bitmap_zoom_out_hover_64());
        set(sign_panel_button, sign_panel_picture(false, true), sign_panel_picture(true, true));
        set(feedback_button, bitmap_feedback_56(), bitmap_feedback_hover_56());
    }
    toolbar_panel->Layout();
}

void frame::apply_theme() {
    // Only the page box, the page count and the zoom box switch between white and black text; the
    // other controls take theme colours.
    const wxColour text = is_dark_theme ? *wxWHITE : *wxBLACK;
    toolbar_panel->SetBackgroundColour(theme_window_colour);
    page_text->SetForegroundColour(text);
    page_text->SetBackgroundColour(theme_window_colour);
    page_count_label->SetForegroundColour(text);
    page_count_label->SetBackgroundColour(theme_window_colour);
    new_version_link->SetBackgroundColour(theme_window_colour);
    new_version_link->set_action_colour(ok_colour, true);
    for (wxBitmapButton* b : {home_button, document_button, open_button, previous_page_button, next_page_button,
                              fit_page_button, fit_width_button, fit_height_button, zoom_in_button, zoom_out_button,
                              feedback_button, sign_panel_button})
        theme_bitmap_button(b, theme_window_colour);
    zoom_combo->SetForegroundColour(text);
    zoom_combo->SetBackgroundColour(theme_window_colour);
    info_bar->SetForegroundColour(theme_text_colour);
    info_bar->SetBackgroundColour(theme_window_colour);
    home_page->SetBackgroundColour(theme_panel_colour);
    content_panel->SetBackgroundColour(theme_panel_colour);
    signatures_panel->SetBackgroundColour(theme_dialog_colour);
    signing_panel->SetBackgroundColour(theme_dialog_colour);
    stamp_editor->SetBackgroundColour(theme_dialog_colour);
    left_expandbar->SetBackgroundColour(theme_bar_colour);
    right_expandbar->SetBackgroundColour(theme_bar_colour);
}

void frame::apply_sizes() {
    // On a 1920 x 1080 work area the minimum is 1280 x (1080 minus the decorations). On a 3840 x
    // 2160 area at 200 % it is 2048 x 2000.
    const int s = screen_scale_percent;
    // A window off every display falls back to the first display.
    int index = wxDisplay::GetFromWindow(this);
    if (index == wxNOT_FOUND) index = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    const int min_w = area.width <= 1920 ? 2 * area.width / 3 : s * 1024 / 100;
    // A minimum as tall as the work area holds the window past it by the
    // part of the decorations the toolkit's estimate misses: leave room for
    // the decorations it knows of.
    const int decorations = std::max(0, GetSize().y - GetClientSize().y);
    const int min_h = area.height <= 1080 ? area.height - decorations : s * 1000 / 100;
    SetMinSize(wxSize(min_w, min_h));

    // Scales the height the bar has at the time of the call: at 200 % a 40-pixel bar gets a
    // minimum height of 80.
    toolbar_panel->SetMinSize(wxSize(-1, toolbar_panel->GetSize().y * s / 100));
    if (s >= 199) {
        const wxSize box = page_text->GetSize();
        // At 200 % a 100 x 24 box becomes 200 x 36, because the height is divided by 130 rather
        // than 100.
        page_text->SetMinSize(wxSize(box.x * s / 100, box.y * s / 130));
        wxFont font = page_text->GetFont();
        // At 200 % a 9-point font becomes 12 points in the page box (9*200/145) and 11 points in
        // the count label (9*200/155).
        font.SetPointSize(font.GetPointSize() * s / 145);
        page_text->SetFont(font);
        wxFont label_font = page_count_label->GetFont();
        label_font.SetPointSize(label_font.GetPointSize() * s / 155);
        page_count_label->SetFont(label_font);
        page_count_label->SetMinSize(wxSize(page_count_label->GetSize().x * s / 100, -1));
    }
    colour_panel->SetMinSize(colour_panel->GetSize() * s / 100);

    for (wxWindow* bar : {static_cast<wxWindow*>(left_expandbar), static_cast<wxWindow*>(right_expandbar)}) {
        // Minimum and maximum are equal, so each expand bar has a fixed width: 40 pixels at 200 %.
        bar->SetMinSize(wxSize(s * 20 / 100, -1));
        bar->SetMaxSize(wxSize(s * 20 / 100, -1));
    }
    size_panes();
    // A small minimum lets the page view give way to the panes when the window is narrow.
    page_view->SetMinSize(wxSize(100, -1));
    toolbar_panel->Layout();
    signatures_panel->Layout();
    side_book->Layout();
    content_panel->Layout();
}

void frame::size_panes() {
    const int s = screen_scale_percent;
    int left = s * 400 / 100, right = s * 415 / 100;
    // The panes keep their own widths while the window is wide enough; in a
    // narrower one (a 1920-pixel screen at 200 % is 960 logical pixels wide)
    // they give way, so that with both open the page keeps a third of the
    // width instead of a strip. The signature tree scrolls sideways by
    // itself, the signing panel's rows do not: the tree gives way first.
    const int room = GetClientSize().x - 2 * (s * 20 / 100);
    // For example, at 200 % with a client width of 960, room is 880 and the right pane is capped
    // at 396. The left pane becomes 880-396-293=191, and the page keeps 293. Before the window has
    // a width, room is not positive and the scaled widths stand.
    if (room > 0) {
        right = std::min(right, room * 9 / 20);
        left = std::max(0, std::min(left, room - right - room / 3));
    }
    // Minimum equal to maximum fixes each pane's width, so the sizer cannot stretch it.
    signatures_panel->SetMinSize(wxSize(left, -1));
    signatures_panel->SetMaxSize(wxSize(left, -1));
    side_book->SetMinSize(wxSize(right, -1));
    side_book->SetMaxSize(wxSize(right, -1));
}

// ---- tool bar and pages ----------------------------------------------------------

bool frame::home_page_shown() const { return main_book->GetSelection() == 0; }

// home says whether the home page is the target. The page box and the count are enabled only on
// the content page with a loaded document.
void frame::update_toolbar(bool home) {
    previous_page_button->Enable(!home);
    next_page_button->Enable(!home);
    const bool loaded = !home && current_document != nullptr && current_document->loaded;
    page_text->Enable(loaded);
    page_count_label->Enable(loaded);
    for (wxWindow* w : std::initializer_list<wxWindow*>{fit_page_button, fit_width_button, fit_height_button,
                                                        zoom_in_button, zoom_out_button, zoom_combo, colour_panel,
                                                        colour_button, sign_panel_button})
        w->Enable(!home);
    // On the home page with a document open, the home button is swapped for a document button that
    // leads back to it.
    const bool offer_document = home && !document_path.empty();
    home_button->Show(!offer_document);
    document_button->Show(offer_document);
    toolbar_panel->Layout();
}

// The canvas counts pages from zero, so the box shows requested_page + 1. ChangeValue, unlike
// SetValue, sends no text event.
void frame::update_page_number() {
    page_count_label->Enable(true);
    page_text->Enable(true);
    const int count = current_document ? current_document->page_count.load() : 0;
    page_count_label->SetLabel(wxString::Format("/ %d", count));
    page_text->ChangeValue(wxString::Format("%d", canvas()->requested_page + 1));
}

// Page 1 of main_book is the content. The panes follow the saved expand flags, and the page view
// takes the focus so that keys reach it.
void frame::show_content_page() {
    update_toolbar(false);
    main_book->SetSelection(1);
    left_expandbar->Show();
    right_expandbar->Show();
    signatures_panel->Show(is_expand_left);
    side_book->Show(is_expand_right);
    page_view->SetCanFocus(true);
    page_view->SetFocus();
    Layout();
}

// The info bar is hidden on the home page; on_home_page and on_document_page show it again on the
// way back.
void frame::go_to_home_page() {
    update_toolbar(true);
    info_bar->Hide();
    main_book->SetSelection(0);
    Layout();
}

void frame::show_home_page() { go_to_home_page(); }

// An empty text gives the translated product name alone; "a.pdf" gives "a.pdf - " followed by that
// name.
void frame::SetTitle(const wxString& text) {
    const wxString name = tr("Velkorant");
    wxFrame::SetTitle(text.empty() ? name : text + " - " + name);
}

// From the home page it goes back to the content only once a page has been painted; otherwise the
// home page stays.
void frame::on_home_page(wxCommandEvent&) {
    if (home_page_shown()) {
        if (canvas()->painted) {
            info_bar->Show();
            show_content_page();
        }
    } else {
        go_to_home_page();
    }
}

// Unlike on_home_page, it also goes to the home page when the home page is shown but nothing has
// been painted yet.
void frame::on_document_page(wxCommandEvent&) {
    if (home_page_shown() && canvas()->painted) {
        info_bar->Show();
        show_content_page();
    } else {
        go_to_home_page();
    }
    Layout();
}

// value is a zero-based page when absolute and an offset when not. There is no bounds check here:
// the target goes to the canvas as computed.
void frame::go_to_page(int value, bool absolute) {
    if (home_page_shown()) return;
    page_glcanvas* view = canvas();
    // A one-page document only resets the box to "1", whatever was typed.
    if (current_document != nullptr && current_document->page_count == 1) {
        page_text->ChangeValue("1");
        return;
    }
    int target;
    if (absolute) {
        target = value;
        // Typing the current page again does nothing.
        if (target == view->page) return;
    } else {
        target = view->page + value;
    }
    view->go_to_page(target);
}

void frame::on_previous_page(wxCommandEvent&) { go_to_page(-1, false); }
void frame::on_next_page(wxCommandEvent&) { go_to_page(1, false); }

void frame::on_page_number(wxCommandEvent&) {
    // Typed text "12" gives 11, the zero-based page.
    const int number = parse_page_box(page_text->GetValue().ToStdString());
    // number - 1 without overflow at the bottom of the range
    go_to_page(number == INT_MIN ? INT_MIN : number - 1, true);
}

void frame::on_fit_page(wxCommandEvent&) {
    if (home_page_shown()) return;
    canvas()->fit_page();
    page_view->Refresh(false);
}

// Fit width and fit height differ only in the rule that sizes the page.
void frame::apply_fit(fit_result (*rule)(int, int, float, float)) {
    if (home_page_shown()) return;
    page_glcanvas* v = canvas();
    // The rule receives the client size and the page box's width and height, and its result goes
    // to the canvas whole.
    v->take_fit(rule(v->client_width, v->client_height, v->page_box.x1 - v->page_box.x0,
                     v->page_box.y1 - v->page_box.y0));
    page_view->Refresh(false);
}

void frame::on_fit_width(wxCommandEvent&) { apply_fit(fit_to_width); }

void frame::on_fit_height(wxCommandEvent&) { apply_fit(fit_to_height); }

void frame::on_zoom_in(wxCommandEvent&) {
    if (home_page_shown()) return;
    // Each step adds 15 to the zoom last painted, e.g. 100 becomes 115.
    canvas()->set_zoom(canvas()->painted_zoom + 15);
    page_view->Refresh(false);
}

void frame::on_zoom_out(wxCommandEvent&) {
    if (home_page_shown()) return;
    canvas()->set_zoom(canvas()->painted_zoom - 15);
    page_view->Refresh(false);
}

void frame::on_zoom_select(wxCommandEvent& event) {
    int zoom = 0;
    // Text that is not a zoom value is left to the default handling through Skip.
    if (!parse_zoom_box(zoom_combo->GetValue().ToStdString(), zoom)) {
        event.Skip();
        return;
    }
    // With the mouse outside the window's screen rectangle, the canvas pointer is zeroed, so a
    // position left over from the mouse's last time over the page is not carried into set_zoom.
    if (!GetScreenRect().Contains(wxGetMousePosition())) {
        canvas()->pointer_x = 0;
        canvas()->pointer_y = 0;
    }
    canvas()->set_zoom(zoom);
    page_view->Refresh(false);
}

// Enter in the zoom box takes the same path as picking an entry.
void frame::on_zoom_enter(wxCommandEvent& event) { on_zoom_select(event); }

void frame::on_background_colour(wxCommandEvent&) {
    if (home_page_shown()) return;
    wxColourDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxColour c = dialog.GetColourData().GetColour();
    colour_button->SetBackgroundColour(c);
    // Packs the colour back into 0x..RRGGBB, e.g. (0x33, 0x66, 0x99) gives 0x336699, and saves it
    // at once.
    doc_bgcolor = (static_cast<uint32_t>(c.Red()) << 16) | (static_cast<uint32_t>(c.Green()) << 8) | c.Blue();
    save_ui_status();
    page_view->Refresh(false);
}

void frame::on_sign_panel(wxCommandEvent&) {
    if (home_page_shown()) return;
    // Toggles the right pane from whether it is shown now.
    right_bar()->set_expanded(!side_book->IsShown());
}

void frame::on_feedback(wxCommandEvent&) { show_feedback(this); }

void frame::on_new_version(wxMouseEvent&) { show_version(this, 1); }

void frame::remember_geometry(const wxSize& size) {
    // Position comes from the window, size from the argument: on_size passes the event's new size,
    // which may differ from GetSize during a resize.
    if (!is_rem_possize) return;
    const wxPoint p = GetPosition();
    frame_x = p.x;
    frame_y = p.y;
    frame_w = size.x;
    frame_h = size.y;
}

void frame::on_size(wxSizeEvent& event) {
    remember_geometry(event.GetSize());
    // The panes are resized before Layout so that the layout uses their new widths.
    size_panes();
    Layout();
}

void frame::on_move(wxMoveEvent&) {
    remember_geometry(GetSize());
    Layout();
}

// ---- opening and closing ----------------------------------------------------------

void frame::open_file(const std::wstring& path, int page) {
    // A signing reads the open document and reopens its output itself.
    if (doc_loading || doc_verifying || load_pending || doc_signing) return;
    // Decided before anything is closed; the same flag picks the branch and, in the catch, whether
    // the info bar is hidden.
    const bool document = is_supported_document(wxString(path));
    try {
        // The old document goes first, so a missing file or a non-document leaves nothing stale in
        // view.
        close_document();
        if (!wxFileName::FileExists(wxString(path))) {
            info()->show_error(infobar_status_icon, tr("File is deleted or moved"));
            post_file_missing(path);
            clear_views();
        } else if (document) {
            load_document(path, page);
        } else {
            clear_views();
            open_by_content(path);
        }
        // Every path ends in the catch: throw_succeed raises an exception that
        // is_success_exception recognises, so the title and the content page are set up in one
        // place for success and failure alike.
        throw_succeed();
    } catch (const std::exception& ex) {
        SetTitle(file_name_part(path));
        if (!is_success_exception(ex)) {
            show_open_error();
        } else if (!document && wxFileName::FileExists(wxString(path))) {
            // Only an existing non-document hides the bar: a missing file
            // keeps its error line in view.
            info_bar->Hide();
        }
        // Shown whether the open succeeded or not, so an error line or the file's contents are
        // visible.
        show_content_page();
    }
}

void frame::close_document() {
    // Nothing happens without a document, or while a signing is using it.
    if (document_path.empty() || doc_signing) return;
    // Dialogs that read this document's results go first.
    if (dialog_calls().close_document_dialogs) dialog_calls().close_document_dialogs();
    // The document is freed under document_mutex, so a worker holding the lock never sees it half
    // deleted.
    document_lock lock(document_mutex);
    delete current_document;
    current_document = nullptr;
    document_path.clear();
    {
        std::lock_guard<std::mutex> guard(path_mutex);
        shared_document_path.clear();
    }
    // keep_zoom records whether a page had been painted before reset clears that state.
    canvas()->keep_zoom = canvas()->painted.load();
    canvas()->reset();
    SetTitle(wxEmptyString);
    info()->show_info(wxEmptyString, 0);
}

void frame::load_document(const std::wstring& path, int page) {
    const wxString wpath(path);
    SetTitle(file_name_part(path));
    add_recent_file(path);
    if (recent_page) recent_page->add_file(path);
    // The signature panel stays disabled until evt_loadend enables it again.
    signatures_panel->Enable(false);
    canvas()->requested_page = page;
    {
        // A document whose load failed is still current: free it first.
        document_lock lock(document_mutex);
        delete current_document;
        current_document = nullptr;
        if (document_maker) {
            current_document = document_maker(path);
        } else if (is_pdf_file(wpath)) {
            current_document = new doc_pdfium();
        } else if (is_image_file(wpath)) {
            current_document = new doc_image();
        } else if (is_text_file(wpath)) {
            auto* text = new doc_text();
            text->set_text_layout(kTextFontPath, txt_font_style);
            current_document = text;
        }
    }
    info()->show_info(tr("Loading document"), infobar_busy);
    // Marked here, before the worker claims doc_loading, so that a second
    // open queued behind this one cannot replace the document under it.
    load_pending = true;
    try {
        // If the thread cannot start, load_pending is restored and the exception goes on to
        // open_file's catch.
        start_counted_thread([this, path] { load_worker(this, path); });
    } catch (...) {
        load_pending = false;
        throw;
    }
}

void frame::show_open_dialog() {
    wxFileDialog dialog(this, tr("Open PDF / Image / Certificate"), wxEmptyString, wxEmptyString,
                        "pdf/txt/image/cer files (*.pdf, *.txt, *.jpg, *.cer, *.md, *.png, *.bmp, *.crt, *.asn)|"
                        "*.pdf;*.PDF;*.txt;*.TXT;*.jpg;*.JPG;*.cer;*.CER;*.md;*.MD;*.png;*.PNG;*.bmp;*.BMP;"
                        "*.crt;*.CRT;*.asn;*.ASN",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    // wxFD_FILE_MUST_EXIST means a path that comes back names an existing file; the filter lists
    // both cases of each extension.
    if (dialog.ShowModal() == wxID_CANCEL) return;
    open_file(dialog.GetPath().ToStdWstring(), 0);
}

void frame::on_open_document(wxCommandEvent&) {
    // No dialog is offered during a verification; open_file also refuses while a load, a signing
    // or a pending load is under way.
    if (!doc_verifying) show_open_dialog();
}

void frame::open_by_content(const std::wstring& path) {
    // The loaders take a narrow UTF-8 path.
    const std::string utf8 = wxString(path).utf8_string();
    // The file is read as a certificate here only as a test; open_certificate_file loads it again
    // for the chain.
    if (X509* cert = load_certificate_file(utf8.c_str())) {
        X509_free(cert);
        open_certificate_file(path);
        return;
    }
    auto* record = new sigdata_record();
    unsigned char* bytes = nullptr;
    uint32_t size = 0;
    bool parsed = false;
    // The buffer from file2buffw is freed whether or not parsing succeeded.
    if (file2buffw(path, &bytes, &size) && bytes != nullptr) parsed = parse_sigdata_any(bytes, size, *record);
    free(bytes);
    if (!parsed) {
        free_sigdata_record(record);
        // The throw reaches open_file's catch, which shows the open error.
        throw_ex_fmt("%s(), parse asn failed: %s", "", utf8.c_str());
    }
    // Data of this type is dropped without a message.
    if (record->type == "dstn_unsup") {
        free_sigdata_record(record);
        return;
    }
    // On this path the record is handed to show_signature_file and is not freed here.
    show_signature_file(this, record, file_name_part(path));
}

void frame::open_certificate_file(const std::wstring& path) {
    const std::string utf8 = wxString(path).utf8_string();
    X509* cert = load_certificate_file(utf8.c_str());
    if (cert == nullptr) throw_ex_fmt("%s(), parse cert failed: %s", "", utf8.c_str());
    cert_chain_ui chain;
    // The chain is built before the certificate is freed.
    verify_certchain_ui(cert, chain);
    X509_free(cert);
    show_certificate_chain(this, chain, file_name_part(path), false);
}

void frame::show_open_error(bool encrypted) {
    info()->show_error(infobar_status_icon, open_error_text(encrypted));
    clear_views();
}

// hold stays true until the evt_loadend branch clears it for a document that loaded.
void frame::clear_views() {
    page_count_label->SetLabel(wxEmptyString);
    page_text->ChangeValue(wxEmptyString);
    page_count_label->Enable(false);
    page_text->Enable(false);
    signatures()->clear();
    canvas()->reset();
    canvas()->hold = true;
    page_view->Refresh(false);
}

// Asks the recent-files page to drop the entry for a missing file; the payload is the path as a
// wxString.
void frame::post_file_missing(const std::wstring& path) {
    if (!is_supported_document(wxString(path)) || recent_page == nullptr) return;
    wxThreadEvent event(wxEVT_THREAD, wxID_ANY);
    event.SetString(wxString(evt_delete));
    event.SetPayload(wxString(path));
    post_thread_event(recent_page, event);
}

// Only the first dropped name is opened, and the drop is always reported as accepted.
bool dndfiles::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
    try {
        if (frame_ != nullptr && !names.empty()) frame_->open_file(names[0].ToStdWstring(), 0);
        throw_succeed();
    } catch (const std::exception& ex) {
        // The same success-exception pattern as in open_file: an error is shown only for a real
        // failure.
        if (!is_success_exception(ex) && frame_ != nullptr) frame_->info()->show_error(infobar_status_icon, open_error_text());
    }
    return true;
}

// ---- events, keyboard, shutdown ----------------------------------------------------------

void frame::on_thread_event(wxThreadEvent& event) {
    // Workers identify their events by the string tag.
    const wxString tag = event.GetString();
    if (tag == evt_loadend) {
        // The load is over, so a new open may start.
        load_pending = false;
        signatures_panel->Enable(true);
        if (current_document != nullptr && current_document->loaded) {
            {
                std::lock_guard<std::mutex> lock(path_mutex);
                // The path becomes the document's only after the load succeeded; both copies are
                // updated under the one lock.
                document_path = loaded_path;
                shared_document_path = loaded_path;
            }
            canvas()->hold = false;
            page_view->Refresh(false);
            info()->show_info(tr("Verifying document"), infobar_busy);
            start_counted_thread([this] { verify_worker(this); });
        } else {
            // An int equal to load_end_encrypted picks the password message.
            show_open_error(event.GetInt() == load_end_encrypted);
        }
        page_view->SetCanFocus(true);
        page_view->SetFocus();
    } else if (tag == evt_newtip) {
        new_version_link->Show(newer_version_found());
        toolbar_panel->Layout();
    } else if (tag == evt_addtrust || tag == evt_deltrust) {
        // A trust change matters only for a painted document that has signatures; otherwise the
        // payload pointer is freed here, since the event carries ownership of it.
        if (canvas()->painted && current_document != nullptr && current_document->signed_num > 0)
            apply_trust_change(event);
        else
            free_payload(event);
    } else if (tag == evt_update) {
        // An online update replaced approved roots: any chain may end
        // differently now. A signing verifies its output when it ends.
        if (canvas()->painted && current_document != nullptr && current_document->signed_num > 0 && !doc_signing)
            reverify_document();
    } else if (tag == evt_verifyend) {
        // The new results replace the document's here, on the main thread;
        // a set made for a document that is gone is dropped with the event.
        if (std::shared_ptr<sig_results> fresh = verified_results(event))
            if (current_document != nullptr) install_sig_results(*current_document, std::move(fresh));
        // A verification run after a trust change may end while the home page
        // is in view: the bar is updated but stays hidden there.
        info()->suppress_show = home_page_shown();
        info()->show_summary();
        info()->suppress_show = false;
        signatures()->build_tree();
        page_view->Refresh(false);
        signer()->on_verify_end();
    } else {
        free_payload(event);
    }
}

// Shown as busy even from the home page, where suppress_show keeps the bar hidden.
void frame::reverify_document() {
    info()->suppress_show = home_page_shown();
    info()->show_info(tr("Verifying document"), infobar_busy);
    info()->suppress_show = false;
    start_counted_thread([this] { verify_worker(this); });
}

void frame::apply_trust_change(wxThreadEvent& event) {
    const bool added = event.GetString() == evt_addtrust;
    const wxAny& payload = payload_access::of(event);
    // Only x509ui* payloads are handled; any other is freed by type, and a null pointer is
    // ignored.
    if (!payload.CheckType<x509ui*>()) {
        free_payload(event);
        return;
    }
    x509ui* cert = payload.As<x509ui*>();
    if (cert == nullptr) return;
    // A verification is under way: the results must not be touched while it
    // rebuilds them, and it may have read the trust list before the change.
    // A further run, which waits for the current one, gives the final verdict.
    bool reverify = doc_verifying.load();
    if (!reverify && current_document != nullptr)
        for (sig_result* result : current_document->topsigs) {
            if (result == nullptr) continue;
            if (added && result->chain_completed_by(*cert)) reverify = true;
            // Trust in a time stamp's authority decides whether its time
            // counts for the signing-time verdict, which only a new
            // verification gives.
            if (result->timestamp_chain_holds(*cert)) reverify = true;
            // Each result is marked, even when a new verification follows.
            result->set_cert_trust(*cert, added);
        }
    // The certificate is freed on every path past the null check.
    delete cert;
    // A signing reopens and verifies its output when it ends; meanwhile the
    // document may be deleted under a verification started now.
    if (reverify && doc_signing) return;
    if (reverify) {
        // Also when the newly trusted certificate is the missing issuer of a
        // chain left broken: marking entries cannot repair it, verifying can.
        reverify_document();
        return;
    }
    if (home_page_shown()) {
        info()->suppress_show = true;
        info()->show_summary();
        info()->suppress_show = false;
    } else {
        info()->show_summary();
    }
    signatures()->build_tree();
    page_view->Refresh(false);
}

namespace {

// One shortcut: the modifier flags, the key, and the id of the control it triggers.
struct accelerator_key {
    int flags;
    int key;
    int id;
};

// Ctrl+"=" sits on the "+" key without Shift on most layouts, so it zooms in too.
const accelerator_key accelerator_keys[] = {
    {wxACCEL_CTRL, 'H', 1000}, {wxACCEL_CTRL, 'D', 1001}, {wxACCEL_CTRL, 'O', 1002}, {wxACCEL_CTRL, 'J', 1017},
    {wxACCEL_CTRL, 'K', 1010}, {wxACCEL_CTRL, 'P', 1003}, {wxACCEL_CTRL, 'N', 1004}, {wxACCEL_ALT, 'F', 1007},
    {wxACCEL_ALT, 'W', 1008},  {wxACCEL_ALT, 'H', 1009},  {wxACCEL_CTRL, '+', 1005}, {wxACCEL_CTRL, '-', 1006},
    {wxACCEL_CTRL, 'L', 1011}, {wxACCEL_CTRL, 'R', 1012}, {wxACCEL_ALT, 'S', 1015},  {wxACCEL_ALT, 'T', 1016},
    {wxACCEL_CTRL, '=', 1005},
};

}  // namespace

void frame::install_accelerators() {
    std::vector<wxAcceleratorEntry> entries;
    // Copies the table into wxAcceleratorEntry objects, since wxAcceleratorTable takes a plain
    // array.
    for (const accelerator_key& k : accelerator_keys) entries.emplace_back(k.flags, k.key, k.id);
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
    // GTK delivers accelerators as menu events on the frame.
    Bind(wxEVT_MENU, &frame::on_menu_accelerator, this, 1000, 1017);
}

void frame::on_menu_accelerator(wxCommandEvent& event) {
    const int id = event.GetId();
    wxWindow* target = nullptr;
    // Ids 1015 to 1017 belong to controls in the info bar; every other id is looked up in the tool
    // bar.
    if (id == 1015 || id == 1016 || id == 1017)
        target = info_bar->FindWindow(id);
    else
        target = toolbar_panel->FindWindow(id);
    // An id with no control is passed on through Skip.
    if (target == nullptr) {
        event.Skip();
        return;
    }
    // The control acts as if clicked (the zoom box as if chosen from), even
    // when disabled or hidden: its handler makes its own checks.
    wxCommandEvent forwarded(id == 1011 ? wxEVT_COMBOBOX : wxEVT_BUTTON, id);
    forwarded.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(forwarded);
}

void frame::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Ctrl+Tab on the home page moves to the next navigation button. With three buttons and the
    // second selected it picks the third, then wraps to the first; an unknown selection picks the
    // first.
    if (key == WXK_TAB) {
        if (home_page_shown() && event.GetModifiers() == wxMOD_CONTROL) {
            homepage* h = home();
            const auto& buttons = h->nav_buttons;
            if (!buttons.empty()) {
                auto it = std::find(buttons.begin(), buttons.end(), h->selected_button);
                size_t next = it == buttons.end() ? 0 : (static_cast<size_t>(it - buttons.begin()) + 1) % buttons.size();
                h->select_page(buttons[next]);
            }
        }
        event.Skip();
        return;
    }
    if (key == 'C' || key == 'c') {
        // Alt+C shows the chain of the first top-level signature; the key is consumed even when
        // nothing is shown.
        if (event.AltDown() && !home_page_shown() && !document_busy()) {
            doc_base* doc = current_document;
            if (doc != nullptr && !document_path.empty() && doc->signed_num > 0 && !doc->topsigs.empty()) {
                sig_result* first = doc->topsigs.front();
                // A result without a chain (or an empty one) has nothing to show.
                if (first != nullptr && first->record != nullptr && !field_status_without_chain(first->record->status) &&
                    first->signer_chain != nullptr && !first->signer_chain->empty())
                    show_certificate_chain(this, *first->signer_chain, wxEmptyString, true);
            }
            event.StopPropagation();
            return;
        }
        event.Skip();
        return;
    }
    // Other keys go to the canvas unless the focus is in the page box, the zoom box, or within
    // eight ancestors of either pane. The event is then skipped as well.
    if (!home_page_shown()) {
        wxWindow* focus = wxWindow::FindFocus();
        bool elsewhere = focus != page_view && focus != page_text && focus != zoom_combo;
        wxWindow* ancestor = focus ? focus->GetParent() : nullptr;
        for (int level = 0; elsewhere && ancestor != nullptr && level < 8; ++level, ancestor = ancestor->GetParent())
            if (ancestor == signatures_panel || ancestor == side_book) elsewhere = false;
        if (elsewhere && focus != nullptr && (focus == signatures_panel || focus == side_book)) elsewhere = false;
        if (elsewhere) {
            page_view->SetCanFocus(true);
            page_view->SetFocus();
            canvas()->on_key(event);
        }
    }
    event.Skip();
}

// Both events are accepted and nothing is done for them.
void frame::on_dpi_changed(wxDPIChangedEvent&) {}
void frame::on_display_changed(wxDisplayChangedEvent&) {}

void frame::on_close(wxCloseEvent&) {
    SetTitle(tr("exiting"));
    diag_print("\n %s", "begin: exit all threads");
    // Flushed so that each line reaches stdout before a wait that may take long.
    std::fflush(stdout);
    // Every counted wait also ends on the stop flag; the limit only guards
    // against a worker stuck in a task that cannot be interrupted.
    stop_and_wait_workers();
    diag_print("\n %s", "end: exit all threads");
    std::fflush(stdout);
    // The close event is neither vetoed nor skipped; shutdown continues through run_exit_handler
    // and then final_exit.
    run_exit_handler();
    final_exit();
}
