/*
 * Edits one signing stamp inside a page of its parent book: either a local stamp tied to a
 * certificate and an optional picture, or a server stamp that uses a timestamp address or a cloud
 * account. new_stamp or open_stamp must be called first. They record the caller's slot and call
 * reset, and for an existing stamp they copy it into draft, the working copy that every handler
 * edits. Choosing a certificate replaces the owned X509 and starts a background check; its thread
 * event carries a generation number, so results for a replaced certificate are dropped. on_save
 * checks the draft by kind, writes it into the slot, reports it to the editor hook or the signing
 * panel, and then selects page 0. fit_to_width recomputes minimum sizes and wraps from the pane's
 * width after each change to text or visibility.
 */
#include "ui/stamp_panel.h"

#include <wx/settings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include <openssl/rand.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/valtext.h>

#include "app/data_dirs.h"
#include "app/report_hooks.h"
#include "app/screen_layout.h"
#include "app/settings.h"
#include "app/text_utils.h"
#include "app/theme_colours.h"
#include "app/thread_event.h"
#include "app/ui_language.h"
#include "app/worker_flags.h"
#include "crypto/cert_loading.h"
#include "crypto/certstore.h"
#include "crypto/local_time.h"
#include "crypto/system_store.h"
#include "crypto/trust_list.h"
#include "forms/pictures.h"
#include "ui/dialog_calls.h"
#include "ui/frame.h"
#include "ui/homepage.h"
#include "ui/setting_panel.h"
#include "ui/sign_panel.h"
#include "ui/status_texts.h"
#include "widgets/text_wrap.h"
#include "widgets/wxt_active_textctrl.h"
#include "widgets/wxt_colorbutton.h"
#include "widgets/wxt_hyperlink.h"

namespace {

// Fixed colours used whatever the theme: red for flashed errors, the dark green for success
// messages and actions, the bright green for the selected kind button and the save button.
const wxColour red(255, 0, 0);
const wxColour success_green(13, 147, 45);
const wxColour bright_green(1, 202, 73);
const wxColour grey(216, 216, 216);

// The certificate check's own tags.
constexpr wchar_t check_completed[] = L"Completed";
// Tags carried in the thread event's string; on_certificate_checked branches on them. Any tag it
// does not know is shown as its own translated text, so the failure tag is written as a readable
// sentence.
constexpr wchar_t check_access_failed[] = L"certaccess_failed";
constexpr wchar_t check_failed[] = L"Failed to verify the certificate";

// The result a check hands to the main thread: the chain it built (owned by
// the payload, so a dropped or undelivered event frees it too) and the
// generation it was started for.
using chain_payload = std::shared_ptr<cert_chain_ui>;

// Passed to certificate_status_text when the leaf's validity has run out, both by
// show_check_result and by check_local_stamp.
constexpr int expired_status = 9;

// Hints shown in the note above the kind buttons; every caller passes them through tr, so a
// catalogue translation takes their place.
const wchar_t* local_hint() { return L"Local Signing sign document totally in your local machine.\n"; }
const wchar_t* cloud_hint() {
    return L"Cloud Signing won't upload your document to server,\n"
           L"it only caculate a digest and request a signature from server.";
}

// wxGetTranslation hands back the text itself when the catalogue has no entry for it.
wxString tr(const wchar_t* text) { return wxGetTranslation(text); }

// The picture scaled to fit a square of `size` pixels, its aspect kept.
wxBitmap fitted_picture(const std::wstring& path, int size) {
    // An empty path, a missing file or a file that cannot be decoded gives an invalid bitmap,
    // which show_picture_file tests with IsOk.
    wxImage image;
    if (path.empty() || !wxFileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_ANY) || !image.IsOk())
        return wxBitmap();
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w <= 0 || h <= 0) return wxBitmap();
    // The smaller factor wins so that both sides fit. For example, a 400x200 picture with size 128
    // gives f = min(0.32, 0.64) = 0.32, and the result is 128x64; each side stays at least 1
    // pixel.
    const double f = std::min(double(size) / w, double(size) / h);
    const int nw = std::max(1, int(w * f)), nh = std::max(1, int(h * f));
    image.Rescale(nw, nh, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

// A PNG file by its signature and by decoding as PNG.
bool is_png_file(const std::wstring& path) {
    // The file is opened through its UTF-8 path. Fewer than eight bytes, a signature that does not
    // match, or a failed decode each give false.
    std::ifstream in(wide_to_utf8(path), std::ios::binary);
    char head[8] = {};
    if (!in.read(head, 8)) return false;
    static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (std::memcmp(head, png_signature, 8) != 0) return false;
    // The PNG handler is added only when it is absent, so the decode below works whether or not
    // image handlers were set up elsewhere.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    return image.LoadFile(path, wxBITMAP_TYPE_PNG) && image.IsOk();
}

bool contains(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

}  // namespace

// One table of callbacks, made on first use. on_save and on_cancel call its members only when they
// are set, and otherwise fall back to the signing panel.
stamp_editor_links& stamp_editor_calls() {
    static stamp_editor_links links;
    return links;
}

// Sixteen random bytes are written as lowercase hex in 8-4-4-4-12 groups with ".png" added, 40
// characters in all. When RAND_bytes fails the name is empty, and on_stamp_image treats that as a
// failed copy.
std::wstring random_picture_name() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::wstring();
    char text[48];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x.png", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return utf8_to_wide(text);
}

// ---- construction ------------------------------------------------------------

stamp_panel::stamp_panel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxString& name)
    : stamp_panel_base(parent, id, pos, size, style | wxTAB_TRAVERSAL, name) {
    // The form's texts and sizes are captured before any wrap or resize changes them. fit_to_width
    // rewraps from these originals and keeps the certificate field at this first height.
    picture_hint_text = stamp_image_hint_label->GetLabel();
    certificate_field_height = store_certificate_text->GetBestSize().y;
    name_width = stamp_name_text->GetMinSize().x;
    store_caption = store_certificate_label->GetLabelText();
    set_picture_sizes();
    apply_colours();
    // Check results and the certificate dialog's add-trust notice both reach the panel as thread
    // events.
    Bind(wxEVT_THREAD, &stamp_panel::on_certificate_checked, this);
}

stamp_panel::~stamp_panel() {
    // The check thread is joined first, because its lambda posts to this panel. The check holds
    // its own reference, so freeing the panel's certificate afterwards leaves nothing dangling.
    wait_certificate_check();
    if (certificate) X509_free(certificate);
    certificate = nullptr;
    Unbind(wxEVT_THREAD, &stamp_panel::on_certificate_checked, this);
}

void stamp_panel::set_picture_sizes() {
    // At 199 percent scale or more the 256 and 64 pixel pictures replace the form's own; below
    // that the form's pictures stay.
    if (screen_scale_percent >= 199) {
        stamp_image_button->SetBitmap(bitmap_add_stamp_256());
        stamp_image_button->SetBitmapCurrent(bitmap_add_stamp_hover_256());
        stamp_image_button->SetBitmapDisabled(bitmap_add_stamp_disabled_256());
        stamp_name_bitmap->SetBitmap(bitmap_user_64());
        stamp_image_bitmap->SetBitmap(bitmap_stamp_64());
        certificate_bitmap->SetBitmap(bitmap_certificate_64());
        other_bitmap->SetBitmap(bitmap_flag_64());
        certificate_info_bitmap->SetBitmap(bitmap_info_64());
    }
    // The placeholder pictures are remembered so that show_placeholder can bring them back after a
    // chosen picture has replaced them.
    placeholder_normal = stamp_image_button->GetBitmap();
    placeholder_hover = stamp_image_button->GetBitmapCurrent();
    // A square of 128 pixels scaled by the screen percentage, for example 192 at 150 percent.
    // fitted_picture scales chosen pictures into the same square.
    picture_size = 128 * screen_scale_percent / 100;
    stamp_image_button->SetMinSize(wxSize(picture_size, picture_size));
    stamp_image_button->SetMaxSize(wxSize(picture_size, picture_size));
    Layout();
}

void stamp_panel::apply_colours() {
    // The form's own grey only suits a dark theme: the panel takes the theme's
    // so that its texts (theme_text_colour) stay readable in both.
    for (wxWindow* w : std::initializer_list<wxWindow*>{this, scroll_panel, local_page, cloud_page,
                                                        stamp_image_panel, cloud_services_panel})
        w->SetBackgroundColour(theme_dialog_colour);
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             title_label, cloud_note_label, stamp_name_label, stamp_image_label, visible_radio, invisible_radio,
             certificate_label, store_certificate_label, certificate_state_label, timestamp_radio, tsurl_label,
             cloud_account_radio, cloud_address_label, cloud_user_label, cloud_password_label, cloud_services_label,
             other_label, expand_other_check, reason_label, location_label, contact_label, contact_hint_label,
             stamp_image_hint_label, certificate_hint_label, certificate_status_label})
        w->SetForegroundColour(theme_text_colour);
    // The local kind starts highlighted and the cloud kind grey, which matches the page that reset
    // selects.
    local_signing_button->set_colours(bright_green);
    cloud_signing_button->preset_grey();
    stamp_image_button->SetBackgroundColour(theme_panel_colour);
    create_import_link->set_action_colour(success_green, true);
    timestamp_setting_link->set_action_colour(theme_text_colour, true);
    select_certificate_button->preset_grey();
    cancel_button->preset_grey();
}

int stamp_panel::book_width() const {
    // The width of the parent book's client area is used; the panel's own width is the fallback
    // when there is no parent or the parent reports zero.
    const wxWindow* book = GetParent();
    int w = book ? book->GetClientSize().GetWidth() : GetClientSize().GetWidth();
    if (w <= 0) w = GetClientSize().GetWidth();
    // The scrolled part is narrower than the pane by its border and by the
    // vertical scroll bar it shows where the pane is lower than the form:
    // rows as wide as the pane pushed their right ends ("Select", the
    // address field) past its edge.
    const int bar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    // For example, a 600 pixel pane with a 15 pixel bar gives 575. The result is at least 1 when
    // the pane has any width; zero or negative widths pass through unchanged, so that fit_to_width
    // can skip them.
    return w > 0 ? std::max(1, w - bar - 10) : w;
}

void stamp_panel::fit_to_width() {
    const int w = book_width();
    // Before the first layout the width can be zero, and then nothing is sized.
    if (w <= 0) return;
    // Each kind button takes 0.4 of the pane, and never less than its text.
    for (wxt_colorbutton* kind : {local_signing_button, cloud_signing_button}) {
        const int text = kind->GetTextExtent(kind->GetLabel()).x + 10;
        // With w = 575, each button's minimum is max(230, its text width) wide and 41 high.
        kind->SetMinSize(wxSize(std::max(w * 4 / 10, text), w / 14));
    }
    // The name field keeps its width beside its caption where there is room.
    const int name_room = w - stamp_name_bitmap->GetBestSize().x - stamp_name_label->GetBestSize().x - 40;
    stamp_name_text->SetMinSize(wxSize(std::max(50, std::min(name_width, name_room)), -1));
    // Notes and hints wrap at four fifths of the width; the picture hint wraps at half of it.
    const int wrap = w * 4 / 5;
    wrap_label(cloud_note_label, cloud_note_label->GetLabelText(), wrap);
    wrap_label(stamp_image_hint_label, stamp_image_hint_label->GetLabelText(), w / 2);
    wrap_label(certificate_hint_label, certificate_hint_label->GetLabelText(), wrap);
    cloud_services_label->Wrap(wrap);
    result_tip_label->Wrap(wrap);
    // The rows of the certificate share the pane's width: the field and the
    // state take what their label, the picture and "Select" leave, so that
    // "Select" is never pushed past the pane's edge.
    // The field keeps the height it had before any layout: asked again for
    // its best size, GTK's entry answers with more than its current height,
    // and at every resize the field grew (to twice a line in Chinese).
    store_certificate_text->SetMinSize(wxSize(50, certificate_field_height));
    // Its caption takes two lines where one would push "Select" off the pane.
    const int caption_room = w - 50 - select_certificate_button->GetBestSize().x - 40;
    // The wrap always starts from store_caption, the unwrapped caption, so the text rewraps
    // correctly when the pane narrows and when it widens.
    wrap_label(store_certificate_label, store_caption, std::max(50, caption_room));
    // The info picture takes a sixth of the width, or its own width if that is larger. For
    // example, with w = 600, a 100 pixel state caption and 100 pixel info, the room is 360, which
    // is not below 200. The state label is then min(300, 360) = 300 wide and wraps at min(360,
    // 360) = 360.
    const int info_width = std::max(w / 6, certificate_info_bitmap->GetBestSize().x);
    int state_room = w - certificate_state_label->GetBestSize().x - info_width - 40;
    // Too little beside the caption for a sentence: the state takes the
    // next line, as wide as the pane.
    if (state_room < w / 3) state_room = w - info_width - 40;
    certificate_status_label->SetMinSize(wxSize(std::max(50, std::min(w / 2, state_room)), -1));
    certificate_status_label->Wrap(std::max(50, std::min(w * 3 / 5, state_room)));
    certificate_info_bitmap->SetMinSize(wxSize(info_width, -1));
    // 0.8w, but never past the panel's edge beside its label.
    const int address_room = w - cloud_address_label->GetBestSize().x - 40;
    cloud_address_text->SetMinSize(wxSize(std::max(50, std::min(w * 8 / 10, address_room)), -1));
    cloud_user_text->SetMinSize(wxSize(w / 2, -1));
    cloud_password_text->SetMinSize(wxSize(w / 2, -1));
    // The save button's best height is read once, on the first call, into a function static. Later
    // calls scale that first height and do not compound the minimum they set themselves.
    static int save_height = 0;
    if (save_height == 0) save_height = save_button->GetBestSize().y;
    const int h = save_height * screen_scale_percent / 100;
    save_button->SetMinSize(wxSize(-1, h));
    cancel_button->SetMinSize(wxSize(-1, h));
    // The scrolled part is laid out, and its virtual size taken from its contents, before the
    // panel's own layout, so the scroll range follows the new minimum sizes.
    scroll_panel->Layout();
    scroll_panel->FitInside();
    Layout();
}

void stamp_panel::on_size(wxSizeEvent& event) {
    fit_to_width();
    // Skip lets the default size handling run after the controls have been resized.
    event.Skip();
}

// ---- showing a stamp -----------------------------------------------------------

void stamp_panel::reset() {
    // Returns the draft and every control to a new local stamp. new_stamp and open_stamp call this
    // first, so an opened stamp starts from these defaults and overrides only what it holds.
    draft = sigstampui();
    // Clearing the certificate waits for any running check and bumps the generation, so a late
    // result for the previous stamp is dropped.
    set_certificate(nullptr);
    chain.clear();
    certificate_expired = false;

    title_label->SetLabel(tr(L"Stamp Make Panel"));
    new_stamp_local = true;
    cloud_note_label->SetLabel(tr(local_hint()));
    cloud_note_label->Show();
    local_signing_button->GetContainingSizer()->ShowItems(true);
    local_signing_button->set_colours(bright_green);
    cloud_signing_button->preset_grey();

    // proposed_name is set by new_stamp or open_stamp just before reset runs.
    stamp_name_text->ChangeValue(proposed_name);
    stamp_name_tip_label->Hide();
    stamp_image_hint_label->set_message(theme_text_colour, picture_hint_text);
    certificate_hint_label->set_message(theme_text_colour, certificate_hint_label->GetLabel());

    visible_radio->SetValue(true);
    invisible_radio->SetValue(false);
    signing_book->ChangeSelection(0);
    stamp_image_button->Enable();
    show_placeholder();
    show_picture_state(true, false);
    certificate_status_label->set_message(theme_text_colour, wxEmptyString);
    store_certificate_text->ChangeValue(wxEmptyString);

    timestamp_radio->SetValue(true);
    cloud_account_radio->SetValue(false);
    tsurl_combo->Enable();
    // The server address field accepts only ASCII characters.
    tsurl_combo->SetValidator(wxTextValidator(wxFILTER_ASCII));
    fill_server_list();
    // The account fields start empty and disabled, since the timestamp choice is selected above.
    for (wxTextCtrl* t : {cloud_address_text, cloud_user_text, cloud_password_text}) {
        t->ChangeValue(wxEmptyString);
        t->Disable();
    }

    // Whether reason, location and contact are open here depends on the display height; see
    // show_other_info.
    show_other_info(true);
    for (wxTextCtrl* t : {reason_text, location_text, contact_text}) t->ChangeValue(wxEmptyString);
    result_tip_label->Hide();
    save_button->set_colours(bright_green);
    local_page->Layout();
    cloud_page->Layout();
    signing_book->Layout();
    // The pages are laid out before fit_to_width so that it measures their current contents.
    fit_to_width();
}

void stamp_panel::new_stamp(sigstampui** slot, const wxString& name) {
    // Whether the stamp is new is judged later from *slot being null, not from which of new_stamp
    // or open_stamp was called.
    stamp_slot = slot;
    proposed_name = name;
    reset();
}

void stamp_panel::open_stamp(sigstampui** slot, const wxString& name) {
    stamp_slot = slot;
    proposed_name = name;
    reset();
    // A null slot, or a slot holding null, leaves the panel as a new stamp.
    if (!slot || !*slot) return;
    const sigstampui& stamp = **slot;
    cloud_note_label->Hide();
    // The kind buttons are hidden because an existing stamp keeps its kind; on_local_signing and
    // on_cloud_signing also return early in that case.
    local_signing_button->GetContainingSizer()->ShowItems(false);
    title_label->SetLabel(tr(stamp.is_localsign ? L"Stamp Setting" : L"Cloud Stamp Setting"));
    // The stamp is copied into the draft, so edits reach the stored stamp only through on_save.
    draft = stamp;
    stamp_name_text->ChangeValue(draft.name);
    signing_book->ChangeSelection(draft.is_localsign ? 0 : 1);
    new_stamp_local = draft.is_localsign;
    if (draft.is_localsign) {
        show_local_stamp();
        save_button->preset_green();
    } else {
        show_server_stamp();
        save_button->preset_blue();
    }
    fit_to_width();
}

void stamp_panel::show_local_stamp() {
    cloud_note_label->SetLabel(tr(local_hint()));
    local_signing_button->set_colours(bright_green);
    visible_radio->SetValue(draft.is_visible);
    invisible_radio->SetValue(!draft.is_visible);
    show_picture_state(draft.is_visible, draft.is_visible);
    store_certificate_text->ChangeValue(draft.info.subject);
    store_certificate_text->SetInsertionPoint(0);
    reason_text->ChangeValue(draft.reason);
    location_text->ChangeValue(draft.location);
    contact_text->ChangeValue(draft.contact);

    // The certificate is loaded again from where the access record says it lives: the system store
    // (with "My" as the default) by issuer and serial number, or the certificate file of a PFX
    // pair. Any other access type leaves it null.
    X509* cert = nullptr;
    if (draft.access.cert_type == cert_type_sysstore) {
        const std::string store = draft.access.sysstore.store.empty() ? "My" : draft.access.sysstore.store;
        cert = load_store_certificate(store.c_str(), draft.access.sysstore.issuer, draft.access.sysstore.sn.c_str());
    } else if (draft.access.cert_type == cert_type_pfx) {
        cert = load_certificate_file(wide_to_utf8(draft.access.pfx.certfname).c_str());
    }
    set_certificate(cert);
    // A certificate that is found starts the background check. A missing one is reported at once
    // and leaves the chain empty, and on_certificate_info then opens nothing.
    if (certificate) {
        certificate_status_label->set_message(theme_text_colour, tr(L"verifying..."));
        start_certificate_check();
    } else {
        certificate_status_label->flash_message(red, tr(L"Certifcate is not exist in store, Import it again"));
    }
}

void stamp_panel::show_server_stamp() {
    cloud_note_label->SetLabel(tr(cloud_hint()));
    cloud_signing_button->preset_light_blue();
    timestamp_radio->SetValue(draft.is_tsmode);
    cloud_account_radio->SetValue(!draft.is_tsmode);
    set_timestamp_mode(draft.is_tsmode);
    // In the Chinese interface a timestamp stamp's name is shown translated. on_save reads this
    // field back, so saving stores the name as shown.
    if (draft.is_tsmode && is_chinese_ui()) stamp_name_text->ChangeValue(wxGetTranslation(wxString(draft.name)));
    tsurl_combo->SetValue(wxString::FromUTF8(draft.tsurl));
    cloud_address_text->ChangeValue(wxString::FromUTF8(draft.addr));
    cloud_user_text->ChangeValue(wxString::FromUTF8(draft.user));
    cloud_password_text->ChangeValue(wxString::FromUTF8(draft.pswd));
    reason_text->ChangeValue(draft.reason);
    location_text->ChangeValue(draft.location);
    contact_text->ChangeValue(draft.contact);
}

void stamp_panel::show_placeholder() {
    stamp_image_button->SetBitmap(placeholder_normal);
    stamp_image_button->SetBitmapFocus(placeholder_normal);
    stamp_image_button->SetBitmapCurrent(placeholder_hover);
}

void stamp_panel::show_picture_file(const std::wstring& path) {
    const wxBitmap picture = fitted_picture(path, picture_size);
    // A file that cannot be loaded falls back to the placeholder. The same fitted bitmap is used
    // for the normal, focus and hover states, so the picture does not change under the pointer.
    if (!picture.IsOk()) {
        show_placeholder();
        return;
    }
    stamp_image_button->SetBitmap(picture);
    stamp_image_button->SetBitmapFocus(picture);
    stamp_image_button->SetBitmapCurrent(picture);
}

void stamp_panel::show_picture_state(bool visible, bool load) {
    if (visible) {
        stamp_image_hint_label->set_message(theme_text_colour, picture_hint_text);
        // The radio handlers pass load as false, so switching back to visible keeps whatever
        // picture the button already shows.
        if (load) show_picture_file(draft.imgfname);
    } else {
        stamp_image_hint_label->set_message(
            theme_text_colour, tr(L"For invisible signature, don't need stamp image. \n"
                                  L"after signing a document, no stamp image on page."));
    }
    stamp_image_button->Enable(visible);
    fit_to_width();
}

void stamp_panel::fill_server_list() {
    // When the shared URL list is empty, the settings panel's default URL is added, so entry 0
    // always exists for SetSelection.
    if (timestamp_urls.empty()) timestamp_urls.push_back(setting_panel::default_timestamp_url);
    tsurl_combo->Clear();
    for (const std::wstring& url : timestamp_urls) tsurl_combo->Append(url);
    tsurl_combo->SetSelection(0);
}

void stamp_panel::show_other_info(bool shown) {
    wxSizer* row = other_label->GetContainingSizer();
    wxSizer* grid = reason_label->GetContainingSizer();
    wxSizer* outer = scroll_panel->GetSizer();
    if (!shown) {
        // Hiding covers both the expand check's row and the grid; the third argument makes Show
        // search nested sizers.
        outer->Show(row, false, true);
        outer->Show(grid, false, true);
        return;
    }
    outer->Show(row, true, true);
    // The display's height decides the layout. Below 1080 pixels the reason, location and contact
    // grid is folded behind the expand check; at exactly 1080 it is folded only for a new stamp;
    // above that it is shown with no check.
    int index = wxDisplay::GetFromWindow(this);
    if (index == wxNOT_FOUND) index = 0;
    const int h = wxDisplay(unsigned(index)).GetGeometry().GetHeight();
    const bool is_new = !stamp_slot || !*stamp_slot;
    if (h < 1080 || (h == 1080 && is_new)) {
        expand_other_check->Show();
        expand_other_check->SetValue(false);
        outer->Show(grid, false, true);
    } else {
        expand_other_check->Hide();
        outer->Show(grid, true, true);
    }
}

void stamp_panel::set_timestamp_mode(bool ts) {
    // Timestamp mode enables only the server list, and account mode enables only the three account
    // fields. The other info shows only in account mode, and on_save keeps no reason, location or
    // contact for a timestamp stamp.
    tsurl_combo->Enable(ts);
    for (wxTextCtrl* t : {cloud_address_text, cloud_user_text, cloud_password_text}) t->Enable(!ts);
    cloud_page->Layout();
    show_other_info(!ts);
    fit_to_width();
}

// ---- handlers -------------------------------------------------------------------

void stamp_panel::on_local_signing(wxCommandEvent&) {
    // An opened stamp cannot change its kind.
    if (stamp_slot && *stamp_slot) return;
    new_stamp_local = true;
    cloud_note_label->SetLabel(tr(local_hint()));
    local_signing_button->set_colours(bright_green);
    cloud_signing_button->preset_grey();
    signing_book->ChangeSelection(0);
    show_other_info(true);
    result_tip_label->Hide();
    save_button->preset_green();
    fit_to_width();
}

void stamp_panel::on_cloud_signing(wxCommandEvent&) {
    if (stamp_slot && *stamp_slot) return;
    new_stamp_local = false;
    cloud_note_label->SetLabel(tr(cloud_hint()));
    cloud_note_label->Wrap(book_width() * 4 / 5);
    cloud_signing_button->preset_light_blue();
    local_signing_button->preset_grey();
    signing_book->ChangeSelection(1);
    // The cloud page opens in whichever of timestamp or account the radio last held.
    set_timestamp_mode(timestamp_radio->GetValue());
    result_tip_label->Hide();
    save_button->preset_blue();
    fit_to_width();
}

void stamp_panel::on_stamp_name(wxCommandEvent&) {
    // Typing clears the empty-name tip. The result tip is hidden with it only when the name tip
    // was showing, so other result messages stay.
    if (stamp_name_tip_label->IsShown()) result_tip_label->Hide();
    stamp_name_tip_label->Hide();
}

void stamp_panel::on_visible(wxCommandEvent&) {
    // A radio event also comes for the button being turned off; only the button turned on acts.
    if (!visible_radio->GetValue()) return;
    draft.is_visible = true;
    show_picture_state(true, false);
}

void stamp_panel::on_invisible(wxCommandEvent&) {
    if (!invisible_radio->GetValue()) return;
    draft.is_visible = false;
    show_picture_state(false, false);
}

void stamp_panel::on_stamp_image(wxCommandEvent&) {
    wxFileDialog dialog(this, tr(L"Select a image file"), wxEmptyString, wxEmptyString,
                        tr(L"image files") + " (*.png)|*.png;", wxFD_OPEN, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK) {
        // A cancelled dialog puts the placeholder picture back.
        show_placeholder();
        return;
    }
    draft.is_visible = true;
    // GTK can report the path only through directory and name until the
    // chooser has loaded its folder.
    wxString path = dialog.GetPath();
    if (path.empty() && !dialog.GetFilename().empty())
        path = wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath();
    const std::wstring chosen = path.ToStdWstring();
    // The chosen file is copied under a fresh random name in the configs directory, drawing again
    // while a file of that name exists. A failed draw gives an empty target, which ends the loop.
    std::wstring name = random_picture_name();
    std::wstring target = name.empty() ? std::wstring() : configs_dir + name;
    while (!target.empty() && wxFileExists(target)) {
        name = random_picture_name();
        target = name.empty() ? std::wstring() : configs_dir + name;
    }
    // An empty target, a file that is not a PNG, or a failed copy flashes the picture hint and
    // clears the draft's picture, so check_local_stamp then refuses a visible stamp.
    if (target.empty() || !is_png_file(chosen) || !wxCopyFile(chosen, target, true)) {
        stamp_image_hint_label->flash_message(red, picture_hint_text);
        draft.imgfname.clear();
        return;
    }
    show_picture_file(target);
    // The draft refers to the copy in the configs directory, not to the file the user picked.
    draft.imgfname = target;
    stamp_image_hint_label->set_message(theme_text_colour, picture_hint_text);
    fit_to_width();
}

void stamp_panel::on_create_import(wxMouseEvent& event) {
    event.Skip();
    // false skips the selection dialog and always opens the make-or-import dialog.
    choose_certificate(false);
    local_page->Layout();
}

void stamp_panel::on_select_certificate(wxCommandEvent&) {
    choose_certificate(true);
    local_page->Layout();
}

void stamp_panel::choose_certificate(bool select) {
    wxRect opener;
    if (GetParent()) opener = wxRect(GetParent()->GetScreenPosition(), GetParent()->GetSize());
    X509* cert = nullptr;
    certstore_sumfile_entry* entry = nullptr;
    dialog_call_table& calls = dialog_calls();
    // With select set and at least one client certificate, the selection dialog opens; otherwise
    // the make-or-import dialog opens. Either dialog hands back a certificate and an entry, and
    // this function takes ownership of both.
    const bool have_any =
        select && calls.collect_client_certificates && calls.collect_client_certificates() > 0;
    if (have_any && calls.select_certificate)
        calls.select_certificate(this, &cert, &entry, &opener, false);
    else if (calls.make_certificate)
        calls.make_certificate(this, &cert, &entry, &opener);
    // The entry is freed on every way out. If either the certificate or the entry is missing, the
    // certificate is freed and the draft stays as it was.
    std::unique_ptr<certstore_sumfile_entry> owned_entry(entry);
    if (!cert || !entry) {
        if (cert) X509_free(cert);
        return;
    }
    certificate_hint_label->set_message(theme_text_colour, certificate_hint_label->GetLabel());
    // The access record must be in the draft before the check starts, because
    // start_certificate_check copies draft.access.
    draft.access = entry->access;
    draft.info = entry->info;
    set_certificate(cert);
    store_certificate_text->ChangeValue(draft.info.subject);
    store_certificate_text->SetInsertionPoint(0);
    certificate_status_label->set_message(theme_text_colour, tr(L"verifying..."));
    start_certificate_check();
}

void stamp_panel::on_certificate_info(wxMouseEvent& event) {
    event.Skip();
    // The dialog needs both a shown subject and a built chain.
    if (store_certificate_text->GetValue().empty() || chain.empty()) return;
    if (dialog_calls().certificate_chain) {
        wxRect opener;
        if (GetParent()) opener = wxRect(GetParent()->GetScreenPosition(), GetParent()->GetSize());
        // The modal dialog writes a status it changes (Add Trust) back into the chain.
        dialog_calls().certificate_chain(this, &chain, true, true, &opener, dialog_show::modal, wxString());
        // After the modal dialog returns, the status line is rebuilt from the chain's statuses,
        // which the dialog may have changed.
        show_check_result();
    }
}

void stamp_panel::on_timestamp_mode(wxCommandEvent&) {
    if (!timestamp_radio->GetValue()) return;
    set_timestamp_mode(true);
    // Going back to timestamp mode empties the account fields and selects the first server, which
    // is the one chosen most recently.
    for (wxTextCtrl* t : {cloud_address_text, cloud_user_text, cloud_password_text}) t->ChangeValue(wxEmptyString);
    if (tsurl_combo->GetCount() > 0) tsurl_combo->SetSelection(0);
    cloud_page->Layout();
    result_tip_label->Hide();
}

void stamp_panel::on_timestamp_setting(wxMouseEvent& event) {
    event.Skip();
    if (main_frame) main_frame->show_home_page();
    // Shows the home page, then its second navigation page when one exists.
    if (home_page && home_page->nav_buttons.size() > 1) home_page->select_page(home_page->nav_buttons[1]);
}

void stamp_panel::on_tsurl_select(wxCommandEvent&) {
    const int index = tsurl_combo->GetSelection();
    if (index == wxNOT_FOUND) return;
    // Moves the chosen URL to the front of the shared list and removes its old place, so each URL
    // appears once. For example, [a, b, c] with c chosen becomes [c, a, b], and the next
    // fill_server_list puts c first.
    const std::wstring url = tsurl_combo->GetString(unsigned(index)).ToStdWstring();
    auto found = std::find(timestamp_urls.begin(), timestamp_urls.end(), url);
    if (found != timestamp_urls.end()) timestamp_urls.erase(found);
    timestamp_urls.insert(timestamp_urls.begin(), url);
}

void stamp_panel::on_tsurl_dropdown(wxCommandEvent&) { fill_server_list(); }

void stamp_panel::on_cloud_account(wxCommandEvent&) {
    if (!cloud_account_radio->GetValue()) return;
    set_timestamp_mode(false);
    cloud_page->Layout();
    result_tip_label->Hide();
}

void stamp_panel::on_expand_other(wxCommandEvent&) {
    // The check's state shows or folds the reason, location and contact grid.
    scroll_panel->GetSizer()->Show(reason_label->GetContainingSizer(), expand_other_check->GetValue(), true);
    fit_to_width();
}

// ---- certificate check -------------------------------------------------------------

void stamp_panel::set_certificate(X509* cert) {
    // A running check holds its own reference; waiting for it keeps one
    // check at a time and its result is dropped by the generation test.
    wait_certificate_check();
    // Bumping the generation before the swap marks any result already posted for the old
    // certificate as stale.
    ++check_generation;
    // The panel takes ownership of cert; a null cert only clears the current one.
    if (certificate) X509_free(certificate);
    certificate = cert;
    chain.clear();
    certificate_expired = false;
}

void stamp_panel::wait_certificate_check() {
    if (check_thread.joinable()) check_thread.join();
}

void stamp_panel::start_certificate_check() {
    wait_certificate_check();
    if (!certificate) return;
    // The thread gets its own reference and frees it on each of its paths, so the panel's copy can
    // be replaced or freed while the check runs.
    X509_up_ref(certificate);
    X509* cert = certificate;
    // The access record and the generation are copied now, so later edits to the draft do not
    // reach the thread.
    const cert_access access = draft.access;
    const std::uint64_t generation = check_generation;
    // Counted from before the thread starts, so shutdown never misses it.
    running_workers.fetch_add(1);
    check_thread = std::thread([this, cert, access, generation] {
        struct uncount {
            // The count drops whenever the lambda ends, whether by the early return, by the normal
            // end, or after a caught exception.
            ~uncount() { running_workers.fetch_sub(1); }
        } counted;
        wxThreadEvent event(wxEVT_THREAD, wxID_ANY);
        // The generation travels in the event's extra long for the staleness test in
        // on_certificate_checked.
        event.SetExtraLong(long(generation));
        try {
            // When the trust list is not ready, no event is posted at all.
            if (!wait_trust_list_ready()) {
                X509_free(cert);
                return;
            }
            if (access.check_access()) {
                auto result = std::make_shared<cert_chain_ui>();
                {
                    // The chain is built under the trust list's recursive lock, which other users
                    // of the list share.
                    std::lock_guard<std::recursive_mutex> lock(trust_list_mutex);
                    verify_certchain_ui(cert, *result);
                }
                event.SetString(check_completed);
                event.SetPayload(chain_payload(result));
            } else {
                event.SetString(check_access_failed);
            }
        } catch (...) {
            event.SetString(check_failed);  // translated on the main thread
        }
        X509_free(cert);
        post_thread_event(this, event);
    });
}

void stamp_panel::show_check_result() {
    // Four cases: an empty chain, a nonzero leaf status, an unexpired leaf, or an expired leaf.
    // Only the expired case sets certificate_expired, which check_local_stamp refuses. Each path
    // ends with a layout pass because the message length changes.
    if (chain.empty()) {
        certificate_status_label->flash_message(red, tr(L"Failed to verify the certificate"));
    } else if (chain.front().status != 0) {
        certificate_status_label->flash_message(red, certificate_status_text(chain.front().status));
    } else if (time_text_not_passed(chain.front().cert.not_after)) {
        certificate_expired = false;
        certificate_status_label->set_message(success_green, certificate_status_text(0));
    } else {
        certificate_expired = true;
        certificate_status_label->flash_message(red, certificate_status_text(expired_status));
    }
    fit_to_width();
}

void stamp_panel::on_certificate_checked(wxThreadEvent& event) {
    const wxString tag = event.GetString();
    // evt_addtrust comes from the certificate dialog, not from the check, so it skips the
    // generation test.
    if (tag == evt_addtrust) {
        // The certificate dialog's notice: its record is ours to free; the
        // statuses it changed are in the chain already.
        delete event.GetPayload<x509ui*>();
        show_check_result();
        return;
    }
    // A result for a certificate that has been replaced since: dropped (its
    // chain goes with the payload).
    if (std::uint64_t(event.GetExtraLong()) != std::uint64_t(long(check_generation))) return;
    if (tag == check_completed) {
        chain_payload result = event.GetPayload<chain_payload>();
        // A null payload gives an empty chain, which show_check_result reports as a failed
        // verification.
        chain = result ? std::move(*result) : cert_chain_ui();
        show_check_result();
    } else if (tag == check_access_failed) {
        certificate_status_label->flash_message(
            red, tr(L"Certificate is not in store") + ", " + tr(L"you can import it again"));
    } else {
        // Any other tag, such as the check's failure sentence, is shown translated.
        certificate_status_label->flash_message(red, wxGetTranslation(tag));
    }
    fit_to_width();
}

// ---- save and cancel ------------------------------------------------------------------

bool stamp_panel::check_local_stamp() {
    draft.is_tsmode = false;
    draft.is_visible = visible_radio->GetValue();
    // An invisible stamp keeps no picture path.
    if (!draft.is_visible) draft.imgfname.clear();
    if (draft.is_visible && draft.imgfname.empty()) {
        stamp_image_hint_label->flash_message(red, picture_hint_text);
        return false;
    }
    // The certificate counts as chosen only when its access record is complete for its type:
    // location, subject, issuer and serial number for the system store, or both file names for a
    // PFX pair. Any other type fails.
    bool complete = false;
    if (draft.access.cert_type == cert_type_sysstore) {
        const cert_sysstore& s = draft.access.sysstore;
        complete = !s.location.empty() && !s.subject.empty() && !s.issuer.empty() && !s.sn.empty();
    } else if (draft.access.cert_type == cert_type_pfx) {
        complete = !draft.access.pfx.certfname.empty() && !draft.access.pfx.pfxfname.empty();
    }
    if (!complete) {
        certificate_hint_label->flash_message(red, certificate_hint_label->GetLabel());
        return false;
    }
    // certificate_expired is set only by show_check_result and cleared by set_certificate.
    if (certificate_expired) {
        certificate_status_label->flash_message(red, certificate_status_text(expired_status));
        return false;
    }
    return true;
}

bool stamp_panel::check_server_stamp() {
    draft.is_visible = false;
    const std::wstring& name = draft.name;
    // The name is searched, case-sensitively, for each of the listed words. A timestamp stamp may
    // not carry a cloud stamp word, and an account stamp may not carry a timestamp word.
    const bool ts_name = contains(name, L"timestamp") || contains(name, L"\u65f6\u95f4\u6233");
    const bool cloud_name = contains(name, L"cloud stamp") || contains(name, L"\u4e91\u7b7e\u7ae0");
    draft.is_tsmode = timestamp_radio->GetValue();
    if (draft.is_tsmode) {
        if (cloud_name) {
            result_tip_label->Show();
            result_tip_label->flash_message(red, tr(L"Don't name Timestamp with \"cloud stamp\""));
            return false;
        }
        std::string url = tsurl_combo->GetValue().ToStdString(wxConvUTF8);
        // An empty server field falls back to the settings panel's default URL.
        if (url.empty()) url = wide_to_utf8(setting_panel::default_timestamp_url);
        // A fresh stamp keeps only the name and the server, so any picture, certificate, account
        // details or other info left in the draft is dropped.
        sigstampui stamp;
        stamp.name = draft.name;
        stamp.is_tsmode = true;
        stamp.tsurl = url;
        stamp.is_localsign = false;
        stamp.is_visible = false;
        draft = stamp;
        return true;
    }
    if (ts_name) {
        result_tip_label->Show();
        result_tip_label->flash_message(red, tr(L"Don't name Cloud stamp with \"timestamp\""));
        return false;
    }
    draft.addr = cloud_address_text->GetValue().ToStdString(wxConvUTF8);
    draft.user = cloud_user_text->GetValue().ToStdString(wxConvUTF8);
    draft.pswd = cloud_password_text->GetValue().ToStdString(wxConvUTF8);
    // All three account fields are required.
    if (draft.addr.empty() || draft.user.empty() || draft.pswd.empty()) {
        result_tip_label->Show();
        result_tip_label->flash_message(red, tr(L"Please fill cloud signing infomation"));
        return false;
    }
    return true;
}

void stamp_panel::on_save(wxCommandEvent&) {
    draft.name = stamp_name_text->GetValue().ToStdWstring();
    if (draft.name.empty()) {
        result_tip_label->Show();
        result_tip_label->flash_message(red, tr(L"Please fill stamp's name"));
        stamp_name_tip_label->Show();
        stamp_name_tip_label->flash_message(red, tr(L"Empty"));
        fit_to_width();
        return;
    }
    // New is judged by the slot's content. A null *slot receives a new stamp; otherwise the
    // existing stamp is overwritten in place, so pointers already held to it stay pointing at the
    // saved values.
    const bool is_new = !stamp_slot || !*stamp_slot;
    // An existing stamp keeps its own kind, and a new one takes the kind button chosen last.
    const bool local = is_new ? new_stamp_local : (*stamp_slot)->is_localsign;
    draft.is_localsign = local;
    if (!(local ? check_local_stamp() : check_server_stamp())) {
        fit_to_width();
        return;
    }
    // A timestamp stamp keeps no reason, location or contact.
    if (!draft.is_tsmode) {
        draft.reason = reason_text->GetValue().ToStdWstring();
        draft.location = location_text->GetValue().ToStdWstring();
        draft.contact = contact_text->GetValue().ToStdWstring();
    }
    if (!stamp_slot) return;  // nowhere to save to
    if (is_new) *stamp_slot = new sigstampui(draft);
    else **stamp_slot = draft;
    sigstampui* saved = *stamp_slot;
    // Only a local stamp with a built chain passes its leaf certificate to the hook; otherwise the
    // hook receives null.
    const x509ui* leaf = local && !chain.empty() ? &chain.front().cert : nullptr;
    if (service_hooks().make_stamp) service_hooks().make_stamp(*saved, leaf);
    // When the editor hook is set, it learns of the save and whether the stamp is new. Otherwise
    // the signing panel takes the stamp, adopting it when no row holds it yet.
    if (stamp_editor_calls().stamp_saved) stamp_editor_calls().stamp_saved(saved, is_new);
    else if (the_sign_panel) the_sign_panel->stamp_saved(saved);
    return_to_list();
}

void stamp_panel::on_cancel(wxCommandEvent&) {
    // A new stamp that was never saved needs no report; an existing one is handed back unchanged.
    if (stamp_slot && *stamp_slot) {
        if (stamp_editor_calls().stamp_kept) stamp_editor_calls().stamp_kept(*stamp_slot);
        // The stamp belongs to one of the panel's rows: it is found there, and
        // the stamps are stored, its row refreshed and selected again.
        else if (the_sign_panel) the_sign_panel->stamp_saved(*stamp_slot);
    }
    return_to_list();
}

void stamp_panel::return_to_list() {
    // Selects page 0 when the parent is a simple book; with any other parent nothing changes.
    if (auto* book = dynamic_cast<wxSimplebook*>(GetParent())) book->SetSelection(0);
}
