// The certificate dialogs driven as a user would: the certificate properties
// dialog (chain and file modes, Add Trust, the path tree and the field list,
// Save as DER), the make-or-import dialog (RSA into the system store, SM2
// into the program's store, PFX import) and the select dialog; and the
// window layer's call table. Screenshots go to the gallery.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "app/screen_layout.h"
#include "crypto/cert_loading.h"
#include "crypto/certstore.h"
#include "crypto/pfx.h"
#include "crypto/system_store.h"
#include "crypto/trust_list.h"
#include "dialogs/cert_details.h"
#include "dialogs/cert_infodlg.h"
#include "dialogs/cert_makedlg.h"
#include "dialogs/cert_select_dlg.h"
#include "dialogs/dialog_support.h"
#include "dialogs/install_dialogs.h"
#include "gui/dialog_expectations.h"
#include "gui/dialog_fixtures.h"
#include "gui/file_choice.h"
#include "gui/gui_harness.h"
#include "ui/dialog_calls.h"
#include "widgets/wxt_active_textctrl.h"
#include "widgets/wxt_hyperlink.h"


// The message a status line shows, also while it blinks.
static wxString shown_message(const wxt_active_textctrl* line) {
    // While the line's timer runs the message is read from saved_label instead of the label, so a
    // check gives the same text whenever it happens to land during the blink.
    return line->timer->IsRunning() ? line->saved_label : line->GetLabel();
}

// Reaches the dialogs' controls and handlers as the toolkit would.
struct cert_infodlg_probe {
    // Held by reference, so a probe must not outlive its dialog; every test builds one right after
    // the dialog and lets both go together.
    cert_infodlg& d;
    // The texts with the line breaks of wrapping (and their own) as blanks.
    static wxString flat(wxString text) {
        // Each "\n" becomes one blank, so a wrapped "Key\nEncipherment" compares as "Key
        // Encipherment" whatever width the dialog wrapped at.
        text.Replace("\n", " ");
        return text;
    }
    wxString status() const { return flat(d.purpose_label->GetLabel()); }
    wxString purposes() const { return flat(d.usage_label->GetLabel()); }
    // Both buttons must be visible here, while the next helper is true if either is; tests use the
    // first before Add Trust and the negation of the second after it.
    bool trust_buttons_shown() const { return d.add_trust_button->IsShown() && d.add_trust_details_button->IsShown(); }
    bool any_trust_button_shown() const { return d.add_trust_button->IsShown() || d.add_trust_details_button->IsShown(); }
    wxTreeCtrl* tree() const { return d.chain_tree; }
    wxDataViewListCtrl* fields() const { return d.fields_list; }
    wxString value_box() const { return d.value_text->GetValue(); }
    wxString valid_dates() const { return d.valid_from_value_label->GetLabel(); }
    wxString information() const { return shown_message(d.information_label); }
    wxNotebook* book() const { return d.properties_book; }
    // Calls the handler directly with a fresh button event, without going through the toolkit's
    // event dispatch.
    void add_trust() {
        wxCommandEvent e(wxEVT_BUTTON);
        d.on_add_trust(e);
    }
    void select_tree(const wxTreeItemId& item) {
        // The tree's own selection is set first so the handler, which gets the item through the
        // event, sees a consistent control; the handler is then called directly, whether or not
        // SelectItem itself sent an event.
        d.chain_tree->SelectItem(item);
        wxTreeEvent e(wxEVT_TREE_SEL_CHANGED, d.chain_tree, item);
        d.on_chain_sel_changed(e);
    }
    void select_row(int row) {
        d.fields_list->SelectRow(row);
        // RowToItem turns the row number into the item the selection event must carry.
        wxDataViewEvent e(wxEVT_DATAVIEW_SELECTION_CHANGED, d.fields_list, d.fields_list->RowToItem(row));
        d.on_field_selected(e);
    }
    void save() {
        wxCommandEvent e(wxEVT_BUTTON);
        d.on_save_certificate(e);
    }
    // The deepest item and the root of the path tree.
    wxTreeItemId root() const { return d.chain_tree->GetRootItem(); }
    // Follows the first child from the root until an item has none; in a path tree with one child
    // per level this ends at the leaf, while a branching tree would end at the first branch's
    // bottom.
    wxTreeItemId deepest() const {
        wxTreeItemId item = root();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = d.chain_tree->GetFirstChild(item, cookie); child.IsOk();
             child = d.chain_tree->GetFirstChild(item, cookie))
            item = child;
        return item;
    }
};

// Sets the controls of the make and import tabs and calls the dialog's handlers directly; filling
// the fields alone creates or imports nothing.
struct cert_makedlg_probe {
    cert_makedlg& d;
    void fill_make(const wxString& name, const wxString& password, const wxString& algorithm, bool keep) {
        d.name_text->SetValue(name);
        d.password_text->SetValue(password);
        d.algorithm_combo->SetValue(algorithm);
        d.save_password_check->SetValue(keep);
    }
    void create() {
        wxCommandEvent e(wxEVT_BUTTON);
        d.on_create(e);
    }
    // The three import controls are filled before on_import runs, so the handler reads this path,
    // password and keep-password choice.
    void import(const std::string& path, const std::string& password, bool keep) {
        d.pfx_path_text->SetValue(wxString::FromUTF8(path));
        d.pfx_password_text->SetValue(wxString::FromUTF8(password));
        d.save_pfx_password_check->SetValue(keep);
        wxCommandEvent e(wxEVT_BUTTON);
        d.on_import(e);
    }
    wxString create_line() const { return shown_message(d.create_result_label); }
    wxString import_line() const { return shown_message(d.import_result_label); }
    wxComboBox* combo() const { return d.algorithm_combo; }
};

// Reads the select dialog's list, details panel and labels, and sends OK, Create/Import and
// double-click to its handlers.
struct cert_select_dlg_probe {
    cert_select_dlg& d;
    wxDataViewListCtrl* list() const { return d.cert_list; }
    bool details_shown() const { return d.details_panel->IsShown(); }
    wxString subject() const { return d.subject_label->GetLabel(); }
    wxString title() const { return d.title_label->GetLabel(); }
    void ok() {
        wxCommandEvent e(wxEVT_BUTTON);
        d.on_ok(e);
    }
    void create_import() {
        // The Create/Import handler takes a mouse event, so a left-button release is what gets
        // sent.
        wxMouseEvent e(wxEVT_LEFT_UP);
        d.on_create_import(e);
    }
    void activate(int row) {
        // A double-click is sent as an item-activated event for the row's item.
        wxDataViewEvent e(wxEVT_DATAVIEW_ITEM_ACTIVATED, d.cert_list, d.cert_list->RowToItem(row));
        d.on_item_activated(e);
    }
};

namespace {

using dialog_test::event_recorder;
using dialog_test::new_chain;
using dialog_test::record_of;
using dialog_test::shared_pki;
using gui_test::run_until;
using testsupport::shell_quote;

// Google Test builds a fresh fixture for each test, so each one gets its own leaf and root records
// and may change a copy freely.
class cert_dialog : public dialog_test::data_folder_test {
protected:
    x509ui leaf = record_of(shared_pki().f("leaf.pem"));
    x509ui root = record_of(shared_pki().f("root.pem"));
};

TEST_F(cert_dialog, add_trust_trusts_the_top_of_the_path_and_tells_three_windows) {
    // A two-certificate path, leaf first and root last, every entry marked not trusted.
    std::unique_ptr<cert_chain_ui> chain(new_chain({leaf, root}, certerr_not_trusted));
    auto* main_window = new event_recorder(event_recorder::payload::x509);
    auto* opener = new event_recorder(event_recorder::payload::x509);
    auto* trust_page = new event_recorder(event_recorder::payload::trust_entry);
    // These hooks hand the dialog the recorders, so its notifications to the main window and the
    // trust page land where the test can count them.
    dialog_receivers().main_window = [&] { return main_window; };
    dialog_receivers().trust_page = [&] { return trust_page; };
    {
        // The dialog lives in this block so it is gone before the recorders are destroyed at the
        // end of the test.
        cert_infodlg d(opener, true, chain.get(), true, nullptr);
        cert_infodlg_probe p{d};
        EXPECT_TRUE(p.trust_buttons_shown());
        EXPECT_EQ(p.status(), "The certificate identity is NOT TRUSTED, it is intended for the following purpose(s): ");
        EXPECT_EQ(p.purposes(), "- Digital Signature, Non Repudiation, Key Encipherment - Client Authentication, "
                                "Email Protection");
        // The path: the top is the root item, the leaf the deepest.
        EXPECT_EQ(p.tree()->GetItemText(p.root()), "Velk Test Root");
        EXPECT_EQ(p.tree()->GetItemText(p.deepest()), "Alice Signer");

        // The leaf is selected on purpose: Add Trust must still put the root, not the selected
        // certificate, into the trust list.
        p.select_tree(p.deepest());  // a selected leaf must not change what is trusted
        p.add_trust();
        EXPECT_TRUE(trust_list_find(root.certid));
        EXPECT_FALSE(trust_list_find(leaf.certid));
        // After trusting the root, every entry of the opener's chain has been set to okay, not
        // just the selected one.
        for (const chain_cert_entry& e : *chain) EXPECT_EQ(e.status, certerr_okay);
        EXPECT_FALSE(p.any_trust_button_shown());
        EXPECT_EQ(p.status(), "The certificate is VALID, it is intended for the following purpose(s): ");
        // The notifications arrive through the event loop after add_trust returns, so the test
        // waits until each of the three recorders holds exactly one.
        ASSERT_TRUE(run_until([&] {
            return main_window->events.size() == 1 && opener->events.size() == 1 && trust_page->events.size() == 1;
        }));
        EXPECT_EQ(main_window->events[0].tag, "evt_addtrust");
        EXPECT_EQ(main_window->events[0].id, root.certid);
        EXPECT_EQ(opener->events[0].id, root.certid);
        EXPECT_EQ(trust_page->events[0].id, root.certid);
    }
    // The recorders are destroyed only after the dialog's block has ended, so the dialog never
    // outlives the windows it notifies.
    for (wxWindow* w : {static_cast<wxWindow*>(main_window), static_cast<wxWindow*>(opener),
                        static_cast<wxWindow*>(trust_page)})
        w->Destroy();
}

TEST_F(cert_dialog, without_status_every_certificate_reads_valid_and_zeros_reach_the_chain) {
    std::unique_ptr<cert_chain_ui> chain(new_chain({leaf, root}, certerr_build_chain));
    // With false in the second position the status-less text is shown, no trust button appears,
    // and the chain built with certerr_build_chain comes back with status 0 in every entry.
    cert_infodlg d(nullptr, false, chain.get(), true, nullptr);
    cert_infodlg_probe p{d};
    EXPECT_FALSE(p.any_trust_button_shown());
    EXPECT_EQ(p.status(), "This certificate is intended for the following purpose(s): ");
    for (const chain_cert_entry& e : *chain) EXPECT_EQ(e.status, 0);
}

TEST_F(cert_dialog, an_expired_certificate_of_status_zero_reads_expired) {
    // A copy of the leaf with a past not_after and no key usages; the chain status stays okay, yet
    // the dialog reads the date and shows expired, with an empty purposes text.
    x509ui old = leaf;
    old.not_after = "2001-01-01 00:00:00";
    old.ext_key_usages.clear();
    old.key_usage.clear();
    std::unique_ptr<cert_chain_ui> chain(new_chain({old}, certerr_okay));
    cert_infodlg d(nullptr, true, chain.get(), true, nullptr);
    cert_infodlg_probe p{d};
    EXPECT_EQ(p.status(), "The certificate is expired, it is intended for the following purpose(s): ");
    EXPECT_EQ(p.purposes(), "");
    EXPECT_FALSE(p.any_trust_button_shown());
}

TEST_F(cert_dialog, a_field_row_stays_chosen_across_certificates_of_the_path) {
    std::unique_ptr<cert_chain_ui> chain(new_chain({leaf, root}, certerr_okay));
    cert_infodlg d(nullptr, true, chain.get(), true, nullptr);
    cert_infodlg_probe p{d};
    // The leaf gives 18 field rows; the root's count comes from certificate_detail_rows and is
    // checked after switching.
    ASSERT_EQ(p.fields()->GetItemCount(), 18);
    const auto root_rows = certificate_detail_rows(root);
    // Row 4 is the serial number, so the box shows the leaf's serial in hex.
    p.select_row(4);  // the leaf's serial number
    EXPECT_EQ(p.value_box(), wxString::FromUTF8(leaf.serial_hex));
    p.select_tree(p.root());
    EXPECT_EQ(p.fields()->GetItemCount(), static_cast<int>(root_rows.size()));
    // Switching certificates keeps the row index: the box now shows the root's row 4 value, though
    // the list itself is left with no selected row.
    EXPECT_EQ(p.value_box(), root_rows[4].value);  // the same row of the other certificate
    EXPECT_EQ(p.fields()->GetSelectedRow(), wxNOT_FOUND);
    // The public-key row shows the description in the list and the key's bytes in the box.
    const int key_row = 7;
    ASSERT_EQ(root_rows[key_row].name, "Public key");
    p.select_row(key_row);
    EXPECT_EQ(p.value_box(), wxString::FromUTF8(root.public_key_hex));
    EXPECT_EQ(p.fields()->GetTextValue(key_row, 1), wxString::FromUTF8(root.key_text));
    // A row beyond the next certificate's list falls back to row 0.
    p.select_tree(p.deepest());
    p.select_row(17);
    p.select_tree(p.root());
    EXPECT_EQ(p.value_box(), "V3");
}

TEST_F(cert_dialog, save_writes_the_selected_certificate_as_der) {
    std::unique_ptr<cert_chain_ui> chain(new_chain({leaf, root}, certerr_okay));
    cert_infodlg d(nullptr, true, chain.get(), true, nullptr);
    cert_infodlg_probe p{d};
    // The root is selected first, so the saved file must be the root's DER and not the leaf's.
    p.select_tree(p.root());
    const std::string out = env->scratch->file("saved.cer");
    // wxTEST_DIALOG runs save and answers the file dialog it opens with the scratch path.
    wxTEST_DIALOG(p.save(), file_choice(wxString::FromUTF8(out)));
    const std::string expected = env->scratch->file("expected.der");
    // openssl converts root.pem to DER as the reference; the command must succeed before the byte
    // comparison means anything, and shell_quote keeps paths with spaces intact.
    ASSERT_EQ(testsupport::run_command("openssl x509 -in " + shell_quote(shared_pki().f("root.pem")) +
                                       " -outform DER -out " + shell_quote(expected))
                  .status,
              0);
    EXPECT_EQ(testsupport::read_file(out), testsupport::read_file(expected));
    // Cancel writes nothing.
    const std::string none = env->scratch->file("none.cer");
    // The same file dialog answered with cancel must leave no file behind.
    wxTEST_DIALOG(p.save(), file_choice(wxString::FromUTF8(none), wxID_CANCEL));
    EXPECT_FALSE(testsupport::file_exists(none));
}

TEST_F(cert_dialog, file_mode_reads_the_file_and_survives_a_damaged_one) {
    {
        // File mode takes a path instead of a chain; the title with the file name appears only
        // after InitDialog.
        cert_infodlg d(wxString::FromUTF8(shared_pki().f("leaf.pem")));
        cert_infodlg_probe p{d};
        EXPECT_FALSE(d.load_failed());
        EXPECT_EQ(p.status(), "This certificate is intended for the following purpose(s): ");
        d.InitDialog();
        EXPECT_EQ(d.GetTitle(), "Velkorant - leaf.pem");
        EXPECT_EQ(p.fields()->GetItemCount(), 18);
    }
    const std::string bad = env->scratch->file("bad.cer");
    testsupport::write_file(bad, "not a certificate");
    // A file that does not parse still builds a dialog: load_failed is true, 9 field rows, empty
    // dates, a single tree item, and the message shows after InitDialog.
    cert_infodlg d(wxString::FromUTF8(bad));
    cert_infodlg_probe p{d};
    EXPECT_TRUE(d.load_failed());
    EXPECT_EQ(p.fields()->GetItemCount(), 9);
    EXPECT_EQ(p.valid_dates(), "");
    EXPECT_EQ(p.tree()->GetCount(), 1u);
    d.InitDialog();
    EXPECT_EQ(p.information(), "File type is unsupported, or file is damaged");
}

TEST(dialog_placement, beside_the_opener_else_left_else_unmoved) {
    wxDialog d(nullptr, wxID_ANY, "", wxPoint(7, 9), wxSize(400, 300));
    // screen_scale_percent is global, so it is saved and restored at the end; the checks are
    // EXPECTs, so the restore always runs.
    const int saved = screen_scale_percent;
    screen_scale_percent = 100;
    // At 100 percent the dialog overlaps the opener's right edge by 15: x = 100 + 200 - 15 = 285,
    // and it is centred on the opener vertically: y = 100 + (100 - 300) / 2 = 0.
    EXPECT_TRUE(place_beside_opener(&d, wxRect(100, 100, 200, 100), 1920));
    EXPECT_EQ(d.GetPosition(), wxPoint(100 + 200 - 15, 100 + (100 - 300) / 2));
    screen_scale_percent = 200;  // the overlap doubles
    // At 200 percent the overlap is 30; on the right the 400-wide dialog would end at 1800 - 30 +
    // 400 = 2170, past 1920, so it goes left of the opener: x = 1600 + 30 - 400 = 1230.
    EXPECT_TRUE(place_beside_opener(&d, wxRect(1600, 100, 200, 100), 1920));
    EXPECT_EQ(d.GetPosition().x, 1600 + 30 - 400);
    d.Move(7, 9);
    // An opener 1750 wide leaves room on neither side of a 1920 screen, so the call returns false
    // and the dialog stays at (7, 9).
    EXPECT_FALSE(place_beside_opener(&d, wxRect(100, 100, 1750, 100), 1920));
    EXPECT_EQ(d.GetPosition(), wxPoint(7, 9));
    screen_scale_percent = saved;
}

// Shown dialogs of a kind (not those already on their way out).
template <class T>
size_t open_dialogs() {
    // Destroy on a top-level window only queues it in wxPendingDelete, so such windows are
    // skipped; otherwise a closed dialog would still be counted until the next idle time.
    size_t n = 0;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<T*>(w) && !w->IsBeingDeleted() && !wxPendingDelete.Member(w)) ++n;
    return n;
}

TEST_F(cert_dialog, the_call_table_opens_nothing_for_a_missing_chain_and_closes_document_dialogs) {
    // A default-built table has an empty certificate_chain function, which the next check relies
    // on.
    dialog_calls() = dialog_call_table();
    EXPECT_FALSE(dialog_calls().certificate_chain);  // empty until the dialogs are installed
    install_dialogs();
    // Pending events are processed so the installed dialogs start from a settled state.
    gui_test::settle();
    // A null chain and an empty chain both return false and open no dialog, in either show mode.
    EXPECT_FALSE(dialog_calls().certificate_chain(nullptr, nullptr, true, true, nullptr, dialog_show::modal, ""));
    cert_chain_ui empty;
    EXPECT_FALSE(dialog_calls().certificate_chain(nullptr, &empty, true, true, nullptr, dialog_show::with_document, ""));
    EXPECT_EQ(open_dialogs<cert_infodlg>(), 0u);

    std::unique_ptr<cert_chain_ui> chain(new_chain({leaf, root}, certerr_okay));
    // with_document registers the dialog with the document, so document_dialog_count goes to 1 and
    // close_document_dialogs removes it again.
    ASSERT_TRUE(dialog_calls().certificate_chain(nullptr, chain.get(), true, true, nullptr, dialog_show::with_document,
                                                 "leaf.cer"));
    EXPECT_EQ(document_dialog_count(), 1u);
    EXPECT_EQ(open_dialogs<cert_infodlg>(), 1u);
    dialog_calls().close_document_dialogs();  // the document is closing
    EXPECT_EQ(document_dialog_count(), 0u);
    EXPECT_EQ(open_dialogs<cert_infodlg>(), 0u);

    // A dialog with its own copy outlives the opener's chain; closing it destroys it.
    ASSERT_TRUE(dialog_calls().certificate_chain(nullptr, chain.get(), true, true, nullptr, dialog_show::own_copy, ""));
    chain.reset();
    cert_infodlg* shown = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<cert_infodlg*>(w); d && !wxPendingDelete.Member(w)) shown = d;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->shown_chain()->front().cert.certid, leaf.certid);
    EXPECT_EQ(document_dialog_count(), 0u);
    shown->Close();
    EXPECT_EQ(open_dialogs<cert_infodlg>(), 0u);
    // The table is emptied again and pending deletions processed, so later tests start with no
    // installed dialogs.
    dialog_calls() = dialog_call_table();
    gui_test::settle();
}

// ------------------------------------------------------------------ make

class make_dialog : public dialog_test::data_folder_test {
protected:
    void SetUp() override {
        data_folder_test::SetUp();
        // reports is static because the hooks below are lambdas without captures; it is cleared
        // here so each test sees only its own reports.
        reports = {};
        // Each report is one string, such as "made stored /CN=Bob Maker sha256WithRSA" or "- -
        // ..." when nothing was made or stored.
        dialog_reports().create_cert = [](bool made, bool stored, const std::wstring& subject, const std::string& alg,
                                          const std::string&) {
            reports.push_back(std::string(made ? "made" : "-") + (stored ? " stored " : " - ") +
                              wxString(subject).utf8_string() + " " + alg);
        };
        dialog_reports().import_pfx = [](bool stored, const x509ui& cert, const std::string&) {
            reports.push_back(std::string("import ") + (stored ? "stored " : "- ") + wxString(cert.subject_cn).utf8_string());
        };
        // Recorders stand where the trust page and the program store page would be, so their
        // notifications can be counted.
        trust_page = new event_recorder(event_recorder::payload::trust_entry);
        store_page = new event_recorder(event_recorder::payload::store_entry);
        dialog_receivers().trust_page = [this] { return trust_page; };
        dialog_receivers().certstore_page = [this] { return store_page; };
    }
    void TearDown() override {
        // Hooks are reset before the recorders go, then the certificate and entry a dialog handed
        // back are freed; both start null, so tests that got nothing back are fine.
        dialog_reports() = dialog_report_hooks();
        trust_page->Destroy();
        store_page->Destroy();
        X509_free(cert);
        delete entry;
        data_folder_test::TearDown();
    }
    static std::vector<std::string> reports;
    event_recorder* trust_page = nullptr;
    event_recorder* store_page = nullptr;
    X509* cert = nullptr;
    certstore_sumfile_entry* entry = nullptr;
};
// The static member's single definition, shared by this fixture and select_dialog.
std::vector<std::string> make_dialog::reports;

TEST_F(make_dialog, an_rsa_certificate_goes_to_the_system_store_and_the_trust_list) {
    cert_makedlg d(nullptr, &cert, &entry, nullptr);
    d.InitDialog();
    cert_makedlg_probe p{d};
    // The algorithm box offers two choices, RSA first and preselected.
    EXPECT_EQ(p.combo()->GetCount(), 2u);
    EXPECT_EQ(p.combo()->GetValue(), "RSA");
    p.fill_make("Bob Maker", "secret", "RSA", false);
    const std::string path = env->scratch->file("bob.pfx");
    // Create asks for a PFX path with a file dialog, answered here with a scratch file.
    wxTEST_DIALOG(p.create(), file_choice(wxString::FromUTF8(path)));
    ASSERT_NE(cert, nullptr);
    ASSERT_NE(entry, nullptr);
    // An RSA certificate is handed back as a system-store entry in "My", and the program's own
    // store stays empty.
    EXPECT_EQ(entry->access.cert_type, cert_type_sysstore);
    EXPECT_EQ(entry->access.sysstore.store, "My");
    EXPECT_TRUE(entry->access.check_access());  // certificate and key reachable in the store
    EXPECT_TRUE(certstore_entries.empty());
    EXPECT_EQ(p.create_line(), "Create Succeed, and Import Succeed.");
    x509ui made;
    build_x509ui(cert, made);
    EXPECT_TRUE(trust_list_find(made.certid));
    EXPECT_EQ(made.ext_key_usages, std::vector<int32_t>{2});
    // The two copies in the store folder.
    EXPECT_TRUE(std::filesystem::exists(wxString(certstore_pfx_path(entry->info)).utf8_string()));
    EXPECT_TRUE(std::filesystem::exists(wxString(certstore_cer_path(entry->info)).utf8_string()));
    EXPECT_EQ(reports, std::vector<std::string>{"made stored /CN=Bob Maker sha256WithRSA"});
    // The trust page gets the new certificate's id and the store page an evt_addcert, both through
    // the event loop.
    ASSERT_TRUE(run_until([&] { return trust_page->events.size() == 1 && store_page->events.size() == 1; }));
    EXPECT_EQ(trust_page->events[0].id, made.certid);
    EXPECT_EQ(store_page->events[0].tag, "evt_addcert");
}

TEST_F(make_dialog, an_sm2_certificate_goes_to_the_program_store_with_its_password_when_asked) {
    cert_makedlg d(nullptr, &cert, &entry, nullptr);
    d.InitDialog();
    cert_makedlg_probe p{d};
    // The last argument keeps the password, so the program-store entry for this SM2 certificate
    // holds "secret".
    p.fill_make("Sm Two", "secret", "SM2", true);
    wxTEST_DIALOG(p.create(), file_choice(wxString::FromUTF8(env->scratch->file("sm.pfx"))));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->access.cert_type, cert_type_pfx);
    ASSERT_EQ(certstore_entries.size(), 1u);
    EXPECT_EQ(certstore_entries[0].access.pfx.pswd, "secret");
    EXPECT_EQ(reports, std::vector<std::string>{"made stored /CN=Sm Two sm3WithSM2"});
}

TEST_F(make_dialog, importing_an_sm2_pfx_twice_keeps_the_last_password_choice) {
    cert_makedlg d(nullptr, &cert, &entry, nullptr);
    d.InitDialog();
    cert_makedlg_probe p{d};
    // The first import keeps "pw"; the second import of the same file replaces the entry instead
    // of adding one, and with keep off the stored password becomes empty.
    p.import(shared_pki().f("sm2.p12"), "pw", true);
    EXPECT_EQ(p.import_line(), "Import Succeed!");
    ASSERT_EQ(certstore_entries.size(), 1u);
    EXPECT_EQ(certstore_entries[0].access.pfx.pswd, "pw");
    p.import(shared_pki().f("sm2.p12"), "pw", false);
    EXPECT_EQ(p.import_line(), "Import Succeed!");
    ASSERT_EQ(certstore_entries.size(), 1u);
    EXPECT_EQ(certstore_entries[0].access.pfx.pswd, "");
    EXPECT_EQ(reports, (std::vector<std::string>{"import stored SM2 Signer", "import stored SM2 Signer"}));
}

TEST_F(make_dialog, failures_say_what_went_wrong_and_make_nothing) {
    cert_makedlg d(nullptr, &cert, &entry, nullptr);
    d.InitDialog();
    cert_makedlg_probe p{d};
    p.fill_make("", "secret", "RSA", false);
    // Called outside wxTEST_DIALOG, since an empty name stops the handler before any file dialog
    // opens.
    p.create();  // no file dialog: the name is missing
    EXPECT_EQ(p.create_line(), "Please fill fields: name/password.");
    p.fill_make("Carol", "secret", "RSA", false);
    // Cancelling the file dialog leaves the result line empty and sends no report.
    wxTEST_DIALOG(p.create(), file_choice("", wxID_CANCEL));
    EXPECT_EQ(p.create_line(), "");
    EXPECT_TRUE(reports.empty());
    // A wrong PFX password gives the failure text and hands back neither a certificate nor an
    // entry.
    p.import(shared_pki().f("leaf.p12"), "wrong", false);
    EXPECT_EQ(p.import_line(), "Import Failed!, Please check pfx file and password.");
    EXPECT_EQ(cert, nullptr);
    EXPECT_EQ(entry, nullptr);
}

// ---------------------------------------------------------------- select

class select_dialog : public make_dialog {};

TEST_F(select_dialog, lists_the_store_selects_the_top_row_and_ok_returns_it) {
    {
        cert_makedlg make(nullptr, &cert, &entry, nullptr);
        // The make dialog imports the SM2 PFX into the program store and is gone at the end of
        // this block.
        cert_makedlg_probe{make}.import(shared_pki().f("sm2.p12"), "pw", true);
    }
    // What the import handed back is freed and reset, so the select dialog's results start from
    // null.
    X509_free(cert);
    cert = nullptr;
    delete entry;
    entry = nullptr;
    // collect_client_certificates fills the list the select dialog shows; it must run before the
    // dialog is built.
    ASSERT_EQ(collect_client_certificates(), 1u);
    cert_select_dlg d(nullptr, &cert, &entry, nullptr);
    d.InitDialog();
    cert_select_dlg_probe p{d};
    EXPECT_EQ(p.list()->GetItemCount(), 1);
    EXPECT_EQ(p.list()->GetSelectedRow(), 0);
    EXPECT_TRUE(p.details_shown());
    EXPECT_EQ(p.subject(), "SM2 Signer");
    EXPECT_EQ(p.title(), "Select a Digital Certificate");
    // OK hands back the selected row's certificate and entry, here the program-store PFX.
    p.ok();
    ASSERT_NE(cert, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->access.cert_type, cert_type_pfx);
}

TEST_F(select_dialog, a_trusted_store_certificate_is_offered_and_a_new_one_joins_at_the_top) {
    // The leaf PFX goes into the system store with no UI, but is not offered until its root is in
    // the trust list.
    ASSERT_TRUE(import_pfx_to_store(wxString::FromUTF8(shared_pki().f("leaf.p12")).ToStdWstring(), L"pw",
                                    pfx_import_no_ui));
    EXPECT_EQ(collect_client_certificates(), 0u);  // its chain is not trusted yet
    X509* root_cert = load_certificate_file(shared_pki().f("root.pem").c_str());
    trust_list_import_cert(root_cert);
    X509_free(root_cert);
    ASSERT_EQ(collect_client_certificates(), 1u);
    EXPECT_EQ(select_cert_entries[0].access.cert_type, cert_type_sysstore);

    cert_select_dlg d(nullptr, &cert, &entry, nullptr);
    d.InitDialog();
    cert_select_dlg_probe p{d};
    ASSERT_EQ(p.list()->GetItemCount(), 1);
    // Create/Import: the make dialog imports an SM2 PFX; the list grows at its
    // front, and the row and details shown are the new certificate's.
    auto import_sm2 = [](cert_makedlg* m) {
        cert_makedlg_probe{*m}.import(shared_pki().f("sm2.p12"), "pw", false);
        return wxID_OK;
    };
    wxTEST_DIALOG(p.create_import(), wxExpectModal<cert_makedlg>(import_sm2));
    // The new certificate is inserted at row 0 and selected, so the store certificate moves to row
    // 1.
    ASSERT_EQ(p.list()->GetItemCount(), 2);
    EXPECT_EQ(select_cert_entries.size(), 2u);
    EXPECT_EQ(p.list()->GetSelectedRow(), 0);
    EXPECT_EQ(p.subject(), "SM2 Signer");
    EXPECT_EQ(d.selected_entry(), 0);
    // The same certificate again only selects its row.
    wxTEST_DIALOG(p.create_import(), wxExpectModal<cert_makedlg>(import_sm2));
    EXPECT_EQ(p.list()->GetItemCount(), 2);
    // Double-click on the store certificate: selected and OK.
    p.activate(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->access.cert_type, cert_type_sysstore);
    ASSERT_NE(cert, nullptr);
}

TEST_F(select_dialog, ok_without_a_selection_returns_no_entry) {
    // With the store empty nothing is collected, so the list has no rows and the details panel is
    // hidden.
    collect_client_certificates();
    cert_select_dlg d(nullptr, &cert, &entry, nullptr);
    d.InitDialog();
    cert_select_dlg_probe p{d};
    EXPECT_EQ(p.list()->GetItemCount(), 0);
    EXPECT_FALSE(p.details_shown());
    // OK with no selected row leaves both outputs null.
    p.ok();
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(cert, nullptr);
}

}  // namespace
