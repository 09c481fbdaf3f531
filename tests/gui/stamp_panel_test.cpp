// The stamp editor in a side book of its own, over a scratch data folder and
// the test PKI: a visible PFX stamp made end to end and signing with it, the
// refusals of Save, the server stamp checks and the certificate check's
// results (a stale one dropped).
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <lodepng.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/testing.h>

#include "app/data_dirs.h"
#include "app/report_hooks.h"
#include "app/screen_layout.h"
#include "app/settings.h"
#include "app/sigstampui.h"
#include "app/text_utils.h"
#include "app/worker_flags.h"
#include "crypto/cert_loading.h"
#include "crypto/certstore.h"
#include "crypto/trust_list.h"
#include "crypto/x509ui.h"
#include "document/doc_pdfium.h"
#include "document/sign_operation.h"
#include "document/signing_suite.h"
#include "gui/file_choice.h"
#include "gui/gui_harness.h"
#include "support/test_support.h"
#include "ui/dialog_calls.h"
#include "ui/setting_panel.h"
#include "ui/stamp_panel.h"
#include "ui/status_texts.h"
#include "widgets/wxt_active_textctrl.h"
#include "widgets/wxt_colorbutton.h"

namespace fs = std::filesystem;

namespace {

// The right pane of the main window: 415 pixels and its borders wide, at
// most the work area high.
wxSize pane_size() { return wxSize(425, std::min(1000, display_client_area(nullptr).height - 90)); }

// Whether the window lies within the editor's width (the editor scrolls
// up and down where the screen is lower than it).
bool seen_whole(wxWindow* editor, wxWindow* w) {
    // Compares only left and right edges of the two screen rectangles, so a control scrolled out
    // of view vertically still counts. For example, an editor at x 0 and 425 wide has a right edge
    // of 424, so a control at x 400 and 40 wide (right edge 439) fails.
    const wxRect e = editor->GetScreenRect(), r = w->GetScreenRect();
    return r.x >= e.x && r.GetRight() <= e.GetRight();
}

// Uses using-declarations to lift protected members of stamp_panel and stamp_panel_base into
// public view. Tests can then press controls, read status lines and inspect the check generation
// without a real user.
class editor_probe : public stamp_panel {
public:
    using stamp_panel::stamp_panel;
    using stamp_panel::check_generation;
    using stamp_panel_base::cancel_button;
    using stamp_panel_base::certificate_status_label;
    using stamp_panel_base::cloud_account_radio;
    using stamp_panel_base::cloud_address_text;
    using stamp_panel_base::cloud_password_text;
    using stamp_panel_base::cloud_signing_button;
    using stamp_panel_base::cloud_user_text;
    using stamp_panel_base::invisible_radio;
    using stamp_panel_base::result_tip_label;
    using stamp_panel_base::save_button;
    using stamp_panel_base::select_certificate_button;
    using stamp_panel_base::store_certificate_text;
    using stamp_panel_base::signing_book;
    using stamp_panel_base::stamp_image_button;
    using stamp_panel_base::stamp_image_hint_label;
    using stamp_panel_base::stamp_name_text;
    using stamp_panel_base::stamp_name_tip_label;
    using stamp_panel_base::timestamp_radio;
    using stamp_panel_base::tsurl_combo;
    using stamp_panel_base::visible_radio;

    // Builds a command event carrying the control's id and object and processes it through the
    // control's own handler, so bound handlers finish before click returns. For radio events the
    // button is first set on, because a synthesized event does not change the button itself and a
    // handler reading it would otherwise see the old choice.
    void click(wxWindow* control, wxEventType type = wxEVT_BUTTON) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        if (type == wxEVT_RADIOBUTTON) static_cast<wxRadioButton*>(control)->SetValue(true);
        control->GetEventHandler()->ProcessEvent(event);
    }
    void radio(wxRadioButton* button) { click(button, wxEVT_RADIOBUTTON); }
    void save() { click(save_button); }
    // What a status line says, also in the dark half of a blink.
    static wxString said(const wxt_active_textctrl* line) {
        // While the blink timer runs, the visible label may be blanked, so the remembered
        // saved_label is returned instead; otherwise the label itself.
        return line->timer->IsRunning() ? line->saved_label : line->GetLabel();
    }
    wxString state_text() const { return said(certificate_status_label); }
};

// What the dialogs hand back when the user picks a certificate.
struct picked_certificate {
    // Path of the PEM file that the fake dialogs load the certificate from.
    std::string pem;
    // Store entry copied into a freshly allocated entry each time a dialog hands the pick back.
    certstore_sumfile_entry entry;
};
// Read by the fake dialogs installed in SetUp: null means they return nothing and the certificate
// count is zero. Tests point it at a local pick, and TearDown nulls it.
picked_certificate* next_pick = nullptr;

// The "make-stamp" reports.
int stamp_reports = 0;
// Reflects only the most recent report, overwritten by each call.
bool report_had_certificate = false;
// Installed in place of service_hooks().make_stamp, so each saved stamp bumps the count instead of
// going to the real service.
void record_stamp_report(const sigstampui&, const x509ui* cert) {
    ++stamp_reports;
    report_had_certificate = cert != nullptr;
}

// A self-signed EC certificate valid from `from_days` to `to_days` around now.
X509* make_self_signed(const char* cn, long from_days, long to_days) {
    // Version value 2 is X509 v3, since the field is zero-based. The validity bounds are offsets
    // from now in seconds: from_days -30 and to_days -1 give a window that closed a day ago.
    // Issuer is set to subject and the certificate is signed with its own key, so it is
    // self-signed. The key is freed here; the caller owns the returned X509 and must free it.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 4242);
    X509_gmtime_adj(X509_getm_notBefore(cert), from_days * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), to_days * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    EVP_PKEY_free(key);
    return cert;
}

// Wraps signing_suite, whose pki supplies the test PKI files and URLs. Each test gets a scratch
// data root, fake certificate dialogs, a counting report hook and a stamp_saved link that moves
// stamps into stamp_list. Each test also gets a frame whose book shows a placeholder list on page
// 0 and the editor on page 1.
class StampEditor : public signing_suite {
protected:
    void SetUp() override {
        signing_suite::SetUp();
        // Stops here if the base setup already failed, so nothing below runs against a missing
        // PKI.
        if (HasFatalFailure()) return;
        // Points the data root into the scratch folder so settings and picture copies never touch
        // the PKI's data folder, which TearDown restores.
        set_data_root(dir_.file("home"));
        app_data_dir();
        // The folder must exist because configs_pngs walks it with a directory_iterator, which
        // throws on a missing path.
        fs::create_directories(wide_to_utf8(configs_dir));
        // Settings are reset and reloaded from the new root, and the stamp and server lists start
        // empty for every test.
        settings_document = wxXmlDocument();
        load_settings();
        stamp_list.clear();
        timestamp_urls.clear();
        trust_list_ready = true;
        // The PKI's authorities are trusted, so its signers' chains verify.
        for (const char* name : {"root.pem", "inter.pem"}) {
            // Each authority is loaded, added to the trust list and freed here after the import.
            X509* ca = load_certificate_file(pki->f(name).c_str());
            trust_list_import_cert(ca);
            X509_free(ca);
        }

        // The whole table is copied so TearDown can put every replaced dialog back.
        saved_calls_ = dialog_calls();
        // Reports one stored certificate exactly when a pick is queued.
        dialog_calls().collect_client_certificates = [] { return size_t(next_pick ? 1 : 0); };
        // With no pick, both outputs are left untouched. Otherwise the certificate is loaded from
        // the pick's PEM, and a heap copy of its entry is handed to the caller.
        auto hand_back = [](X509** cert, certstore_sumfile_entry** entry) {
            if (!next_pick) return;
            *cert = load_certificate_file(next_pick->pem.c_str());
            *entry = new certstore_sumfile_entry(next_pick->entry);
        };
        // Select and make both go through the same hand_back, so either path yields the queued
        // pick.
        dialog_calls().select_certificate = [hand_back](wxWindow*, X509** cert, certstore_sumfile_entry** entry,
                                                        const wxRect*, bool) { hand_back(cert, entry); };
        dialog_calls().make_certificate = [hand_back](wxWindow*, X509** cert, certstore_sumfile_entry** entry,
                                                      const wxRect*) { hand_back(cert, entry); };
        // Keeps the real hook so TearDown can restore it.
        saved_report_ = service_hooks().make_stamp;
        service_hooks().make_stamp = record_stamp_report;
        stamp_reports = 0;
        // Takes ownership of the saved stamp into stamp_list, records whether it was new, and
        // writes the stamps out so the settings file can be checked.
        stamp_editor_calls().stamp_saved = [this](sigstampui* stamp, bool is_new) {
            saved_new_ = is_new;
            stamp_list.push_back(std::unique_ptr<sigstampui>(stamp));
            // Nulling the slot keeps TearDown's delete slot_ from freeing the stamp the list now
            // owns.
            slot_ = nullptr;  // the list owns it now
            save_sigstampuis();
        };

        frame_ = new wxFrame(nullptr, wxID_ANY, "stamp", wxPoint(0, 0), pane_size());
        book_ = new wxSimplebook(frame_, wxID_ANY);
        // Page 0 stands for the stamp list; tests read GetSelection() to see whether Save or
        // Cancel left the editor.
        book_->AddPage(new wxPanel(book_), "list");
        editor_ = new editor_probe(book_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "stamppanel");
        book_->AddPage(editor_, "editor");
        book_->SetSelection(1);
        frame_->Show();
        // Lets layout and pending events run before a test starts pressing controls.
        gui_test::settle(std::chrono::milliseconds(50));
    }
    void TearDown() override {
        // Waits for any background certificate check before the frame and editor are destroyed.
        if (editor_) editor_->wait_certificate_check();
        if (frame_) frame_->Destroy();
        gui_test::settle(std::chrono::milliseconds(50));
        dialog_calls() = saved_calls_;
        service_hooks().make_stamp = saved_report_;
        stamp_editor_calls() = stamp_editor_links();
        // Frees a stamp left in the slot that never reached the list.
        delete slot_;
        stamp_list.clear();
        timestamp_urls.clear();
        trust_list.clear();
        trust_list_ready = false;
        next_pick = nullptr;
        // The document used by the signing test lives on that test's stack, so the global must not
        // outlive it.
        current_document = nullptr;
        settings_document = wxXmlDocument();
        // Restores the data root to the PKI's own data folder for later suites.
        set_data_root(pki->dir() + "/data/");
    }

    // Builds a PFX pick from the PKI's name.pem and name.p12 with the password "pw", filling the
    // entry's info from the PEM certificate.
    picked_certificate pfx_pick(const std::string& name) {
        picked_certificate pick;
        pick.pem = pki->f(name + ".pem");
        X509* cert = load_certificate_file(pick.pem.c_str());
        fill_cert_info(cert, pick.entry.info);
        X509_free(cert);
        pick.entry.access.cert_type = cert_type_pfx;
        pick.entry.access.pfx.certfname = utf8_to_wide(pick.pem);
        pick.entry.access.pfx.pfxfname = utf8_to_wide(pki->f(name + ".p12"));
        pick.entry.access.pfx.pswd = "pw";
        return pick;
    }
    // The picture dialog answered with `path` (or cancelled when empty).
    void choose_picture(const std::string& path) {
        // wxTEST_DIALOG presses the picture button and answers the modal file dialog it opens,
        // with Cancel when no path is given.
        if (path.empty()) {
            wxTEST_DIALOG(editor_->click(editor_->stamp_image_button), file_choice("", wxID_CANCEL));
        } else {
            wxTEST_DIALOG(editor_->click(editor_->stamp_image_button), file_choice(path));
        }
    }
    std::string write_png(const std::string& name) {
        // 60 × 30 pixels × 4 bytes is 7200 bytes, all 255. Zeroing green and blue in each pixel
        // leaves opaque red. The 60 × 30 size is checked later in the signed PDF's image list.
        std::vector<unsigned char> rgba(60 * 30 * 4, 255);
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = rgba[i + 2] = 0;  // red
        const std::string path = dir_.file(name);
        lodepng_encode32_file(path.c_str(), rgba.data(), 60, 30);
        return path;
    }
    // Lists only file names with a .png extension directly inside configs_dir, not subfolders.
    std::vector<std::string> configs_pngs() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(wide_to_utf8(configs_dir)))
            if (e.path().extension() == ".png") out.push_back(e.path().filename().string());
        return out;
    }
    // Polls until the status line no longer shows the translated "verifying..." text; ASSERT_TRUE
    // on the result fails the test if the check never settles.
    bool wait_checked() {
        return gui_test::run_until([this] { return editor_->state_text() != wxGetTranslation(L"verifying..."); });
    }

    testsupport::scratch_dir dir_;
    dialog_call_table saved_calls_;
    void (*saved_report_)(const sigstampui&, const x509ui*) = nullptr;
    wxFrame* frame_ = nullptr;
    wxSimplebook* book_ = nullptr;
    editor_probe* editor_ = nullptr;
    // The slot handed to new_stamp and open_stamp, which the editor and stamp_saved write to and
    // clear.
    sigstampui* slot_ = nullptr;
    // Set by stamp_saved to the editor's new-or-existing flag.
    bool saved_new_ = false;
};

TEST_F(StampEditor, makes_a_visible_pfx_stamp_that_signs) {
    editor_->new_stamp(&slot_, "Approval");
    EXPECT_EQ(editor_->stamp_name_text->GetValue(), "Approval");
    choose_picture(write_png("red.png"));
    // The chosen picture is copied into configs_dir under a generated name rather than its own.
    const std::vector<std::string> copies = configs_pngs();
    ASSERT_EQ(copies.size(), 1u);
    // Eight, four, four, four and twelve hex digits plus ".png" make 40 characters, matching
    // random_picture_name's length.
    EXPECT_TRUE(std::regex_match(copies[0], std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png")))
        << copies[0];
    // The draft holds the full path in configs_dir, while the settings file keeps only the bare
    // name.
    EXPECT_EQ(editor_->current_draft().imgfname, configs_dir + utf8_to_wide(copies[0]));

    picked_certificate pick = pfx_pick("leaf");
    next_pick = &pick;
    editor_->click(editor_->select_certificate_button);
    ASSERT_TRUE(wait_checked());
    EXPECT_EQ(editor_->state_text(), certificate_status_text(0));
    // Status 0 is shown in green.
    EXPECT_EQ(editor_->certificate_status_label->GetForegroundColour(), wxColour(13, 147, 45));
    ASSERT_FALSE(editor_->checked_chain().empty());

    // A successful save of a new stamp calls stamp_saved with is_new true, returns the book to
    // page 0 and sends one report with a certificate.
    editor_->save();
    ASSERT_EQ(stamp_list.size(), 1u);
    EXPECT_TRUE(saved_new_);
    EXPECT_EQ(book_->GetSelection(), 0);
    EXPECT_EQ(stamp_reports, 1);
    EXPECT_TRUE(report_had_certificate);
    const sigstampui& stamp = *stamp_list.front();
    EXPECT_TRUE(stamp.is_localsign && stamp.is_visible && !stamp.is_tsmode);
    EXPECT_EQ(stamp.access.cert_type, cert_type_pfx);

    // The settings file keeps the picture's bare name.
    const std::string settings = testsupport::read_file(wide_to_utf8(settings_path));
    EXPECT_NE(settings.find("<imgfname>" + copies[0] + "</imgfname>"), std::string::npos) << settings;

    // And the stamp signs (its time stamp from the test PKI's authority).
    timestamp_urls = {utf8_to_wide(pki->url("/tsa"))};
    const std::string src = testsupport::write_minimal_pdf(dir_.file("doc.pdf"));
    doc_pdfium doc;
    doc.load(utf8_to_wide(src));
    // The global points at the local document only for the signing below.
    current_document = &doc;
    sign_task task;
    task.stamp = stamp_list.front().get();
    task.source = utf8_to_wide(src);
    task.output = utf8_to_wide(dir_.file("signed.pdf"));
    // build_sign_params reports success by throwing with the message "Succeed". If it returns
    // instead, this text stays and the expectation shows it.
    std::string outcome = "returned without a result";
    try {
        build_sign_params(task, stamp_placement{true, 50, 50, 170, 110});
    } catch (const std::exception& ex) {
        outcome = ex.what();
    }
    EXPECT_EQ(outcome, "Succeed");
    // pdfsig with -nocert checks the signature, and its output must say the signature is valid.
    auto sig = testsupport::run_command("pdfsig -nocert " + testsupport::shell_quote(dir_.file("signed.pdf")));
    EXPECT_NE(sig.output.find("Signature is Valid"), std::string::npos) << sig.output;
    auto img = testsupport::run_command("pdfimages -list " + testsupport::shell_quote(dir_.file("signed.pdf")));
    // The embedded image must be listed as 60 by 30, the PNG's own pixel size.
    EXPECT_NE(img.output.find("   60    30 "), std::string::npos) << img.output;
}

TEST_F(StampEditor, refuses_a_jpeg_picture_and_saves_nothing_without_a_png) {
    editor_->new_stamp(&slot_, "Approval");
    wxImage jpeg(40, 20);
    // The content is JPEG, so a refusal here rests on the bytes, not the file extension.
    const std::string path = dir_.file("photo.png");  // a JPEG whatever its name says
    ASSERT_TRUE(jpeg.SaveFile(path, wxBITMAP_TYPE_JPEG));
    choose_picture(path);
    // Nothing is kept: neither a path in the draft nor a copy in configs_dir.
    EXPECT_TRUE(editor_->current_draft().imgfname.empty());
    EXPECT_TRUE(configs_pngs().empty());

    picked_certificate pick = pfx_pick("leaf");
    next_pick = &pick;
    editor_->click(editor_->select_certificate_button);
    ASSERT_TRUE(wait_checked());
    // With a certificate but no picture, a visible stamp is refused: the slot stays null, nothing
    // is listed and the editor stays on page 1.
    editor_->save();
    EXPECT_EQ(slot_, nullptr);
    EXPECT_TRUE(stamp_list.empty());
    EXPECT_EQ(book_->GetSelection(), 1);

    // A cancelled dialog changes nothing; a PNG then lets it save.
    choose_picture("");
    EXPECT_TRUE(editor_->current_draft().imgfname.empty());
    choose_picture(write_png("ok.png"));
    editor_->save();
    EXPECT_EQ(stamp_list.size(), 1u);
}

// An empty name makes Save show both tips; setting text in the name box hides them again without
// another Save.
TEST_F(StampEditor, empty_name_blinks_until_typed_and_invisible_needs_no_picture) {
    editor_->new_stamp(&slot_, "");
    editor_->save();
    EXPECT_TRUE(editor_->result_tip_label->IsShown());
    EXPECT_TRUE(editor_->stamp_name_tip_label->IsShown());
    editor_->stamp_name_text->SetValue("Quiet");
    EXPECT_FALSE(editor_->result_tip_label->IsShown());
    EXPECT_FALSE(editor_->stamp_name_tip_label->IsShown());

    picked_certificate pick = pfx_pick("leaf");
    next_pick = &pick;
    editor_->click(editor_->select_certificate_button);
    ASSERT_TRUE(wait_checked());
    // An invisible stamp disables the picture button and saves with an empty picture path.
    editor_->radio(editor_->invisible_radio);
    EXPECT_FALSE(editor_->stamp_image_button->IsEnabled());
    editor_->save();
    ASSERT_EQ(stamp_list.size(), 1u);
    EXPECT_FALSE(stamp_list.front()->is_visible);
    EXPECT_TRUE(stamp_list.front()->imgfname.empty());
}

TEST_F(StampEditor, refuses_an_expired_certificate) {
    // The window from 30 days ago to 1 day ago has already closed.
    X509* cert = make_self_signed("Old Signer", -30, -1);
    // Trusting the certificate leaves its dates as the point being checked.
    trust_list_import_cert(cert);
    const std::string pem = dir_.file("old.pem");
    FILE* out = std::fopen(pem.c_str(), "w");
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, cert);
    std::fclose(out);
    picked_certificate pick;
    pick.pem = pem;
    fill_cert_info(cert, pick.entry.info);
    X509_free(cert);
    pick.entry.access.cert_type = cert_type_pfx;
    pick.entry.access.pfx.certfname = utf8_to_wide(pem);
    pick.entry.access.pfx.pfxfname = utf8_to_wide(pem);  // exists: the access check looks no further
    next_pick = &pick;

    editor_->new_stamp(&slot_, "Old");
    // Invisible, so no picture is needed and the refusal can only come from the certificate.
    editor_->radio(editor_->invisible_radio);
    editor_->click(editor_->select_certificate_button);
    ASSERT_TRUE(wait_checked());
    EXPECT_TRUE(editor_->is_certificate_expired());
    // An expired certificate flashes red, and Save is refused with nothing stored.
    EXPECT_EQ(editor_->certificate_status_label->flash_colour, wxColour(255, 0, 0));
    editor_->save();
    EXPECT_EQ(slot_, nullptr);
    EXPECT_TRUE(stamp_list.empty());

    // A valid certificate chosen afterwards replaces the verdict.
    picked_certificate good = pfx_pick("leaf");
    next_pick = &good;
    editor_->click(editor_->select_certificate_button);
    ASSERT_TRUE(wait_checked());
    EXPECT_FALSE(editor_->is_certificate_expired());
    editor_->save();
    EXPECT_EQ(stamp_list.size(), 1u);
}

TEST_F(StampEditor, server_stamp_checks) {
    // Each case gives the name, whether it uses a time-stamp server or a cloud account, the
    // account fields, whether Save should store it, and the refusal text.
    struct server_case {
        const wchar_t* name;
        bool timestamp;
        const char* addr;
        const char* user;
        const char* pswd;
        bool passes;
        const wchar_t* message;  // the result line's text when refused
    };
    const server_case cases[] = {
        {L"My timestamp", true, "", "", "", true, nullptr},
        {L"a cloud stamp", true, "", "", "", false, L"Don't name Timestamp with \"cloud stamp\""},
        {L"\u6211\u7684\u65f6\u95f4\u6233", false, "https://c", "u", "p", false,
         L"Don't name Cloud stamp with \"timestamp\""},
        {L"Cloud", false, "https://c", "u", "", false, L"Please fill cloud signing infomation"},
        {L"Cloud", false, "https://c", "u", "p", true, nullptr},
    };
    for (const server_case& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.name));
        editor_->new_stamp(&slot_, c.name);
        // The cloud signing button turns the signing book to its server page, index 1.
        editor_->click(editor_->cloud_signing_button);
        EXPECT_EQ(editor_->signing_book->GetSelection(), 1);
        if (c.timestamp) {
            editor_->radio(editor_->timestamp_radio);
            editor_->tsurl_combo->SetValue("");  // an empty box: the public service
        } else {
            editor_->radio(editor_->cloud_account_radio);
            editor_->cloud_address_text->SetValue(c.addr);
            editor_->cloud_user_text->SetValue(c.user);
            editor_->cloud_password_text->SetValue(c.pswd);
        }
        // The list must grow by one only for passing cases, whatever earlier cases added.
        const size_t before = stamp_list.size();
        editor_->save();
        EXPECT_EQ(stamp_list.size(), before + (c.passes ? 1 : 0));
        if (c.message) {
            // said is used because a refusal may be blinking.
            EXPECT_EQ(editor_probe::said(editor_->result_tip_label), wxGetTranslation(c.message));
        }
        if (c.passes && c.timestamp) {
            const sigstampui& s = *stamp_list.back();
            EXPECT_TRUE(s.is_tsmode);
            EXPECT_FALSE(s.is_localsign);
            EXPECT_FALSE(s.is_visible);
            // The empty server box is saved as the default time-stamp URL.
            EXPECT_EQ(s.tsurl, wide_to_utf8(setting_panel::default_timestamp_url));
        }
        if (c.passes && !c.timestamp) {
            // A passing cloud stamp keeps the typed password.
            EXPECT_EQ(stamp_list.back()->pswd, "p");
        }
        // Frees whatever the slot holds before the next new_stamp; deleting a null slot is a
        // no-op.
        delete slot_;
        slot_ = nullptr;
    }
}

TEST_F(StampEditor, server_list_defaults_and_a_chosen_server_goes_first) {
    editor_->new_stamp(&slot_, "ts");
    // A new stamp with an empty server list seeds it with just the default URL, and the combo
    // shows that one entry.
    EXPECT_EQ(timestamp_urls, std::vector<std::wstring>{setting_panel::default_timestamp_url});
    EXPECT_EQ(editor_->tsurl_combo->GetCount(), 1u);

    timestamp_urls = {L"http://a.example", L"http://b.example"};
    // Refills the combo from the two-entry list set just before.
    editor_->fill_server_list();
    editor_->tsurl_combo->SetSelection(1);
    // Choosing index 1 moves that server to the front: {a, b} becomes {b, a}.
    editor_->click(editor_->tsurl_combo, wxEVT_COMBOBOX);
    EXPECT_EQ(timestamp_urls, (std::vector<std::wstring>{L"http://b.example", L"http://a.example"}));

    // An existing time-stamp stamp keeps its kind: the kind buttons do nothing.
    sigstampui* existing = new sigstampui;
    existing->name = L"Stamp";
    existing->is_localsign = false;
    existing->is_visible = false;
    existing->is_tsmode = true;
    existing->tsurl = "http://a.example";
    delete slot_;
    slot_ = existing;
    // Opening an existing time-stamp stamp shows the server page.
    editor_->open_stamp(&slot_, "");
    EXPECT_EQ(editor_->signing_book->GetSelection(), 1);
    editor_->click(editor_->cloud_signing_button);
    editor_->save();
    // Saving an opened stamp reports it as not new.
    EXPECT_FALSE(saved_new_);
}

TEST_F(StampEditor, check_results_stale_empty_and_failed) {
    editor_->new_stamp(&slot_, "x");
    // Sends a thread event carrying the tag, the check generation and an optional chain, processed
    // synchronously so its effect is visible at once.
    auto post = [this](const wchar_t* tag, long generation, std::shared_ptr<cert_chain_ui> chain) {
        wxThreadEvent event(wxEVT_THREAD, wxID_ANY);
        event.SetString(tag);
        event.SetExtraLong(generation);
        if (chain) event.SetPayload(chain);
        editor_->GetEventHandler()->ProcessEvent(event);
    };
    // Builds a one-entry chain with the given status and an end date far in the future.
    auto one_entry = [](int32_t status) {
        auto chain = std::make_shared<cert_chain_ui>(1);
        chain->front().status = status;
        chain->front().cert.not_after = "20991231235959Z";
        return chain;
    };
    // Results tagged with this generation count as current; any other is stale.
    const long now = long(editor_->check_generation);
    // Sets a known status so a dropped result can be seen to leave it alone.
    editor_->certificate_status_label->set_message(*wxBLACK, "verifying...");

    // A result started for an earlier certificate is dropped with its chain.
    std::weak_ptr<cert_chain_ui> stale_watch;
    {
        // The only strong reference lives in this block, so the chain expires once the event is
        // dropped, showing the editor kept nothing from a stale result.
        auto stale = one_entry(5);
        stale_watch = stale;
        post(L"Completed", now - 1, stale);
    }
    EXPECT_TRUE(stale_watch.expired());
    EXPECT_EQ(editor_->state_text(), "verifying...");
    EXPECT_TRUE(editor_->checked_chain().empty());

    // A current but empty chain means the check failed, shown in red.
    post(L"Completed", now, std::make_shared<cert_chain_ui>());
    EXPECT_EQ(editor_->state_text(), wxGetTranslation(L"Failed to verify the certificate"));
    EXPECT_EQ(editor_->certificate_status_label->flash_colour, wxColour(255, 0, 0));

    // A one-entry chain with status 0 is accepted and kept as the checked chain.
    post(L"Completed", now, one_entry(0));
    EXPECT_EQ(editor_->state_text(), certificate_status_text(0));
    EXPECT_EQ(editor_->checked_chain().size(), 1u);

    // This tag needs no payload; the status then asks to import the certificate again.
    post(L"certaccess_failed", now, nullptr);
    EXPECT_EQ(editor_->state_text(), wxGetTranslation(L"Certificate is not in store") + ", " +
                                         wxGetTranslation(L"you can import it again"));

    // A certificate whose reference cannot be reached at check time.
    picked_certificate pick = pfx_pick("leaf");
    // A PFX path that does not exist makes the real check end with the same not-in-store message.
    pick.entry.access.pfx.pfxfname = utf8_to_wide(dir_.file("missing.p12"));
    next_pick = &pick;
    editor_->click(editor_->select_certificate_button);
    ASSERT_TRUE(wait_checked());
    EXPECT_EQ(editor_->state_text(), wxGetTranslation(L"Certificate is not in store") + ", " +
                                         wxGetTranslation(L"you can import it again"));
    // No worker threads are left running once the check has reported.
    EXPECT_EQ(running_workers.load(), 0);
}

TEST_F(StampEditor, cancel_keeps_the_stamp_and_the_copied_picture) {
    std::vector<sigstampui*> kept;
    // Collects stamps handed back unchanged by Cancel.
    stamp_editor_calls().stamp_kept = [&kept](sigstampui* stamp) { kept.push_back(stamp); };
    // A new stamp: nothing reaches the signing panel, the copied picture stays.
    editor_->new_stamp(&slot_, "Draft");
    choose_picture(write_png("red.png"));
    editor_->click(editor_->cancel_button);
    EXPECT_EQ(book_->GetSelection(), 0);
    EXPECT_EQ(slot_, nullptr);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(configs_pngs().size(), 1u);

    // An existing stamp edited and cancelled is unchanged and handed back.
    auto* existing = new sigstampui;
    existing->name = L"Kept";
    existing->is_visible = false;
    slot_ = existing;
    // The first Cancel switched to the list, so the editor page is selected again.
    book_->SetSelection(1);
    editor_->open_stamp(&slot_, "");
    // The change goes to the draft; after Cancel the stamp keeps its old name and is handed back
    // through stamp_kept.
    editor_->stamp_name_text->SetValue("Changed");
    editor_->click(editor_->cancel_button);
    EXPECT_EQ(existing->name, L"Kept");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], existing);
    EXPECT_EQ(book_->GetSelection(), 0);
}

TEST_F(StampEditor, random_picture_names_differ) {
    const std::wstring a = random_picture_name(), b = random_picture_name();
    // 40 characters, the same as the generated copy names checked earlier.
    EXPECT_EQ(a.size(), 40u);
    EXPECT_NE(a, b);
}

// Screenshots of both pages, filled in, in English and Chinese.
TEST_F(StampEditor, gallery) {
    picked_certificate pick = pfx_pick("leaf");
    next_pick = &pick;
    const std::string png = write_png("red.png");
    // An ASSERT inside this lambda returns only from the lambda, so the remaining shots in the
    // call are skipped and the next language still runs.
    auto shoot = [&](const std::string& language) {
        editor_->new_stamp(&slot_, "Approval");
        choose_picture(png);
        editor_->click(editor_->select_certificate_button);
        ASSERT_TRUE(wait_checked());
        // Forces a fresh layout so the width and height checks below see the settled sizes.
        editor_->SendSizeEvent();
        gui_test::settle(std::chrono::milliseconds(100));
        EXPECT_TRUE(seen_whole(editor_, editor_->select_certificate_button)) << language;
        EXPECT_TRUE(seen_whole(editor_, editor_->store_certificate_text)) << language;
        // One line, as tall as the other fields, however often the pane was resized.
        EXPECT_LE(editor_->store_certificate_text->GetSize().y, editor_->stamp_name_text->GetSize().y) << language;
        EXPECT_FALSE(gui_test::save_screenshot(editor_, "stamp_editor_local_" + language).empty());
        editor_->click(editor_->cloud_signing_button);
        editor_->radio(editor_->cloud_account_radio);
        editor_->SendSizeEvent();
        EXPECT_FALSE(gui_test::save_screenshot(editor_, "stamp_editor_cloud_" + language).empty());
        // An empty name and Save capture the refusal state for the third shot.
        editor_->stamp_name_text->SetValue("");
        editor_->save();
        EXPECT_FALSE(gui_test::save_screenshot(editor_, "stamp_editor_empty_name_" + language).empty());
    };
    shoot("en");
    {
        // The Chinese interface holds only inside this block.
        gui_test::chinese_interface chinese;
        // The pending check is waited for before the frame goes, then the editor is rebuilt so its
        // labels come from the Chinese translations.
        editor_->wait_certificate_check();
        frame_->Destroy();
        gui_test::settle(std::chrono::milliseconds(50));
        frame_ = new wxFrame(nullptr, wxID_ANY, "stamp", wxPoint(0, 0), pane_size());
        book_ = new wxSimplebook(frame_, wxID_ANY);
        book_->AddPage(new wxPanel(book_), "list");
        editor_ = new editor_probe(book_);
        book_->AddPage(editor_, "editor");
        book_->SetSelection(1);
        frame_->Show();
        shoot("zh");
        // Waits for the second check before the Chinese interface ends and TearDown runs.
        editor_->wait_certificate_check();
    }
}

}  // namespace
