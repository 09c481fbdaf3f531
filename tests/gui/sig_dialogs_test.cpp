// The signature dialogs driven on verification results built from a small
// PKI: the properties dialog (pages, texts, embedded time stamp and seal,
// trust added from a certificate dialog, standalone signature files, the
// Close button's room) and the small status dialog with its two links.
#include <gtest/gtest.h>

#include <memory>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include "app/thread_event.h"
#include "crypto/cert_loading.h"
#include "crypto/certstore.h"
#include "dialogs/cert_infodlg.h"
#include "dialogs/cert_makedlg.h"
#include "dialogs/cert_select_dlg.h"
#include "dialogs/dialog_support.h"
#include "dialogs/sig_infodlg.h"
#include "dialogs/simple_sigdlg.h"
#include "gui/dialog_expectations.h"
#include "gui/dialog_fixtures.h"
#include "gui/field_time_rows.h"
#include "gui/gui_harness.h"
#include "ui/dialog_calls.h"
#include "widgets/wxt_hyperlink.h"


// Wraps a signature properties dialog by reference, so it must not outlive that dialog. It reads
// the dialog's text members and controls directly, and it calls the button handlers with an event
// built here, so tests can check and drive the dialog without showing it or clicking.
struct sig_infodlg_probe {
    sig_infodlg& d;
    wxString summary() const { return d.summary_text; }
    wxString validity() const { return d.validity_text; }
    wxString validity_caption() const { return d.signature_validity_title_label->GetLabel(); }
    wxString embedded_caption() const { return d.embedded_title_label->GetLabel(); }
    wxString details_label() const { return d.embedded_details_button->GetLabel(); }
    wxString ts_summary() const { return d.ts_summary_text; }
    wxString ts_note() const { return d.ts_validity_text; }
    wxDataViewListCtrl* list() const { return d.embedded_list; }
    wxNotebook* book() const { return d.properties_book; }
    wxButton* close() const { return d.close_button; }
    wxButton* details() const { return d.embedded_details_button; }
    wxButton* signer_button() const { return d.signer_certificate_button; }
    bool embedded_shown() const { return d.embedded_list->IsShown(); }
    // A bare wxEVT_BUTTON command event goes straight to the handler and bypasses the event table;
    // for a result with a time stamp, this turns the book to the Timestamp page.
    void embedded_details() {
        wxCommandEvent e(wxEVT_BUTTON);
        d.on_embedded_details(e);
    }
    void signer_certificate() {
        wxCommandEvent e(wxEVT_BUTTON);
        d.on_show_signer_cert(e);
    }
};

// Declares a static query on a certificate dialog; no test below calls it.
struct cert_infodlg_view {
    static bool shows_status(const cert_infodlg& d);
};

// Wraps a status dialog by reference. Index 0 is the status line, 1 the integrity line and 2 the
// identity line; line and red index a three-element array, so i must be 0, 1 or 2.
struct simple_sigdlg_probe {
    simple_sigdlg& d;
    wxString line(int i) const {
        const wxStaticText* lines[] = {d.status_label, d.integrity_label, d.identity_label};
        return lines[i]->GetLabel();
    }
    // Compares exactly with wxRED, so the default colour or any other shade counts as not red.
    bool red(int i) const {
        const wxStaticText* lines[] = {d.status_label, d.integrity_label, d.identity_label};
        return lines[i]->GetForegroundColour() == *wxRED;
    }
    // True only when both links are visible; any_link_shown below is true when either one is. Used
    // together, they tell a full pair from a single stray link.
    bool links_shown() const { return d.signature_properties_link->IsShown() && d.certificate_link->IsShown(); }
    bool any_link_shown() const { return d.signature_properties_link->IsShown() || d.certificate_link->IsShown(); }
    // The handler gets a fresh left-up mouse event, as a click on the link would end, and nothing
    // else about the event is set.
    void properties() {
        wxMouseEvent e(wxEVT_LEFT_UP);
        d.on_signature_properties(e);
    }
    void certificate() {
        wxMouseEvent e(wxEVT_LEFT_UP);
        d.on_certificate(e);
    }
};

namespace {

using dialog_test::make_result;
using dialog_test::record_of;
using dialog_test::result_spec;
using dialog_test::shared_pki;
using gui_test::run_until;

// Every test builds its results from the two records read from the shared PKI's PEM files. They
// are passed to make_result as leaf then root, except the document time stamp test, which passes
// root twice.
class sig_dialog : public dialog_test::data_folder_test {
protected:
    x509ui leaf = record_of(shared_pki().f("leaf.pem"));
    x509ui root = record_of(shared_pki().f("root.pem"));
};

TEST_F(sig_dialog, a_valid_signature_with_a_time_stamp_fills_both_pages) {
    result_spec spec;
    spec.with_timestamp = true;
    auto r = make_result(spec, leaf, root);
    // The middle argument picks the starting page; 0 opens the first page.
    sig_infodlg d(nullptr, 0, r->result);
    sig_infodlg_probe p{d};
    EXPECT_TRUE(d.timestamp_page_shown());
    // The signing time here is 03:04:06, one second after the 03:04:05 that the other tests show
    // with "(local time)". With a valid token, the time shown is the token's and carries no
    // suffix.
    EXPECT_EQ(p.summary(), "Signature is VALID. \n\nSigner: Alice Signer<alice@example.org>\n\nSigning time: "
                           "2026-01-02 03:04:06\n\nSignature algorithm: sha256WithRSAEncryption\n\n");
    // At least two line breaks, so the validity text runs to more than one paragraph.
    EXPECT_EQ(p.validity().Freq('\n') >= 2, true);
    EXPECT_TRUE(p.validity().StartsWith("File is not modified since signed, The certificate is VALID. "));
    EXPECT_TRUE(p.validity().Contains("Signature includes an embedded timestamp, Timstamp time: 2026-01-02 03:04:06"));
    EXPECT_EQ(p.embedded_caption(), "Timestamp signature");
    EXPECT_EQ(p.details_label(), "Timestamp details...");
    // The one row is the time stamp; column 1 holds its signature algorithm.
    ASSERT_EQ(p.list()->GetItemCount(), 1);
    EXPECT_EQ(p.list()->GetTextValue(0, 1), "sha256WithRSAEncryption");
    EXPECT_TRUE(p.ts_summary().StartsWith("Timestamp is VALID, Singing time is Verified for this signature.\n\n"
                                          "Signer: Velk Test Root"));
    EXPECT_TRUE(p.ts_note().StartsWith("Signature includes an embedded timestamp.\n\nTimestamp are signed just as "
                                       "document are signed."));
    // The details button with the one row: the Timestamp page.
    p.embedded_details();
    // Page index 1 is the Timestamp page, so the details button for a time stamp turns the book
    // rather than opening another dialog.
    EXPECT_EQ(p.book()->GetSelection(), 1);
}

// A token that failed (a copied token's imprint, a broken token signature)
// lends no time: the signing time is the signer's own and the Timestamp page
// names the token's failure, also when the signature fails for want of a
// time; the authority's certificate is named when only it fails.
TEST_F(sig_dialog, a_failed_time_stamp_says_why_and_lends_no_time) {
    // Each row gives the signature, token and token-signer codes, plus the opening that the
    // Timestamp page's summary must have.
    const struct {
        int sig, ts, ts_signer;
        const char* reason;
    } rows[] = {
        {13, 1, 0, "Timestamp is INVALID: The timestamp's signature is INVALID\n\n"},
        {12, 1, 0, "Timestamp is INVALID: The timestamp's signature is INVALID\n\n"},
        {11, 0, 0, "Timestamp is INVALID: The Signature to be timestamp is INVALID\n\n"},
        {13, 0, 7, "Timestamp is INVALID: The certificate identity is NOT TRUSTED\n\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        result_spec spec;
        spec.with_timestamp = true;
        spec.sig_status = row.sig;
        spec.ts_status = row.ts;
        spec.ts_signer_status = row.ts_signer;
        auto r = make_result(spec, leaf, root);
        // Asks for page 1; every row has a token, so the Timestamp page must exist.
        sig_infodlg d(nullptr, 1, r->result);
        sig_infodlg_probe p{d};
        ASSERT_TRUE(d.timestamp_page_shown());
        EXPECT_TRUE(p.ts_summary().StartsWith(row.reason)) << p.ts_summary();
        // The row whose two token codes are both zero has its summary left unchecked. Each other
        // row must show the signer's own time, 03:04:05 with "(local time)", rather than a time
        // from the token.
        if (row.ts_signer == 0 && row.ts == 0) continue;
        EXPECT_TRUE(p.summary().Contains("Signing time: 2026-01-02 03:04:05(local time)")) << p.summary();
    }
}

TEST_F(sig_dialog, without_a_time_stamp_the_page_goes_and_the_time_is_local) {
    auto r = make_result(result_spec{}, leaf, root);
    sig_infodlg d(nullptr, 1, r->result);  // asked for the Timestamp page
    sig_infodlg_probe p{d};
    // With no token the page is absent, so the request for page 1 falls back to page 0.
    EXPECT_FALSE(d.timestamp_page_shown());
    EXPECT_EQ(p.book()->GetSelection(), 0);
    EXPECT_TRUE(p.summary().Contains("Signing time: 2026-01-02 03:04:05(local time)"));
    EXPECT_EQ(p.summary().Freq('\n'), 8);  // always four blank-line separators
    EXPECT_EQ(p.embedded_caption(), "Embedded Signatures( none )");
    // With nothing embedded, the list and its details button are both disabled rather than hidden.
    EXPECT_FALSE(p.list()->IsEnabled());
    EXPECT_FALSE(p.details()->IsEnabled());
}

// The summary of a signature whose only time is its field's /M, read in
// three zones.
TEST_F(sig_dialog, a_field_signing_time_is_shown_in_the_machines_zone) {
    // Each row carries a zone, an /M value and the exact summary line expected on a machine in
    // that zone.
    for (const field_time::row& r : field_time::rows) {
        testsupport::zone_guard zone(r.zone);
        result_spec spec;
        // An empty sign_time leaves the field's /M as the signature's only time.
        spec.sign_time = "";
        spec.mtime = r.mtime;
        auto result = make_result(spec, leaf, root);
        sig_infodlg d(nullptr, 0, result->result);
        sig_infodlg_probe p{d};
        // Appending "\n" makes the expected text match up to the line's end, so a longer line with
        // extra text after it fails.
        EXPECT_TRUE(p.summary().Contains(std::string(r.line) + "\n")) << r.zone << " " << r.mtime << "\n" << p.summary();
    }
}

// Looked at by a person: a signature written at -06'00' read on a machine
// in Shanghai, in English and in Chinese.
TEST_F(sig_dialog, gallery) {
    testsupport::zone_guard zone("Asia/Shanghai");
    result_spec spec;
    spec.sign_time = "";
    spec.mtime = field_time::minus;
    // The second pass keeps a chinese_ui alive for the rest of that iteration, so its dialog is
    // built and captured with it in place.
    for (const char* suffix : {"", "_zh"}) {
        std::unique_ptr<dialog_test::chinese_ui> zh;
        if (*suffix) zh = std::make_unique<dialog_test::chinese_ui>();
        auto result = make_result(spec, leaf, root);
        // Made on the heap and ended with Destroy, because it is shown as a top-level window.
        auto* d = new sig_infodlg(nullptr, 0, result->result);
        d->Move(0, 0);
        d->InitDialog();
        d->Show();
        // Lets the event loop lay out and paint the shown dialog before its summary is read and
        // the screenshot is taken.
        gui_test::settle(std::chrono::milliseconds(100));
        const wxString summary = sig_infodlg_probe{*d}.summary();
        // Both languages must show the same wall-clock time.
        EXPECT_TRUE(summary.Contains("2018-09-16 06:10:35")) << summary;
        // The suffix keeps the two captures from overwriting each other.
        EXPECT_FALSE(gui_test::save_screenshot(d, std::string("sig_dialog_negative_offset_in_shanghai") + suffix).empty());
        d->Destroy();
        // Lets the deferred deletion run before the next pass builds another dialog.
        gui_test::settle(std::chrono::milliseconds(50));
    }
}

TEST_F(sig_dialog, verdict_and_validity_follow_the_codes) {
    // Each row pairs a signature code and a signer code with the expected verdict and opening of
    // the validity text. For example, code 13 with a good certificate still reads VALID, while
    // code 4 turns the verdict INVALID and the text to MODIFIED.
    const struct {
        int sig, cert;
        const char* verdict;
        const char* validity_start;
    } rows[] = {
        {0, 0, "Signature is VALID. ", "File is not modified since signed, The certificate is VALID. "},
        {13, 0, "Signature is VALID. ", "File is not modified since signed, The certificate is VALID. "},
        {4, 0, "Signature is INVALID. ", "File is MODIFIED since signed. The certificate is VALID. "},
        {0, 7, "Signature is INVALID. ", "File is not modified since signed, The certificate identity is NOT TRUSTED. "},
    };
    for (const auto& row : rows) {
        result_spec spec;
        spec.sig_status = row.sig;
        spec.signer_status = row.cert;
        auto r = make_result(spec, leaf, root);
        sig_infodlg d(nullptr, 0, r->result);
        sig_infodlg_probe p{d};
        EXPECT_TRUE(p.summary().StartsWith(row.verdict)) << row.sig << "/" << row.cert << ": " << p.summary();
        EXPECT_TRUE(p.validity().StartsWith(row.validity_start)) << p.validity();
    }
    // No signer chain is no verified certificate, and no certificate to show.
    result_spec spec;
    // Built without a signer chain. Even with both codes at their defaults, the verdict must be
    // INVALID and the signer button disabled.
    spec.with_chain = false;
    auto r = make_result(spec, leaf, root);
    sig_infodlg d(nullptr, 0, r->result);
    sig_infodlg_probe p{d};
    EXPECT_TRUE(p.summary().StartsWith("Signature is INVALID. "));
    EXPECT_TRUE(p.validity().Contains("The certificate can not be verified. "));
    EXPECT_FALSE(p.signer_button()->IsEnabled());
}

TEST_F(sig_dialog, both_dialogs_say_what_came_after_the_signing) {
    // signed_again is one later revision that only added a signature; rewritten is one later
    // revision with other changes that were not permitted.
    revision_changes signed_again;
    signed_again.later_revisions = 1;
    signed_again.signatures_added = 1;
    revision_changes rewritten;
    rewritten.later_revisions = 1;
    rewritten.other_changes = true;
    rewritten.permitted = false;
    const struct {
        int sig;
        const revision_changes* later;
        const char* validity_start;
        const char* status_line;
    } rows[] = {
        {13, &signed_again, "Later revisions: 1 signature added, The certificate is VALID. ",
         "- Later revisions: 1 signature added"},
        {4, &rewritten, "File is MODIFIED since signed. Later revisions: content changed. The certificate is VALID. ",
         "- File is MODIFIED since signed"},
    };
    for (const auto& row : rows) {
        result_spec spec;
        spec.sig_status = row.sig;
        auto r = make_result(spec, leaf, root);
        // Set on the result after it is built, so both dialogs below read the same later
        // revisions.
        r->result->later = *row.later;
        sig_infodlg d(nullptr, 0, r->result);
        EXPECT_TRUE(sig_infodlg_probe{d}.validity().StartsWith(row.validity_start)) << sig_infodlg_probe{d}.validity();
        simple_sigdlg brief(nullptr, r->result);
        EXPECT_EQ(simple_sigdlg_probe{brief}.line(1), row.status_line);
    }
}

TEST_F(sig_dialog, a_certification_signature_and_a_document_time_stamp_say_so) {
    result_spec spec;
    auto r = make_result(spec, leaf, root);
    // Marks the field as certifying with permission 2. With these values, the validity text must
    // end with the paragraph that allows form fill-in and signing.
    r->field.certified = 1;
    r->field.permission = 2;
    {
        sig_infodlg d(nullptr, 0, r->result);
        EXPECT_TRUE(sig_infodlg_probe{d}.validity().EndsWith(
            "\n\nThe certificate has specified Form Fill-in, Signing are allowed for this document. No other changes "
            "are permitted."));
    }
    result_spec dts;
    // A document time stamp type, signed and anchored by root alone; its first page takes the time
    // stamp's title.
    dts.type = "dstn_rfc3161ts";
    auto t = make_result(dts, root, root);
    sig_infodlg d(nullptr, 0, t->result);
    d.InitDialog();
    sig_infodlg_probe p{d};
    EXPECT_EQ(p.book()->GetPageText(0), "Timestamp signature");
    // A document time stamp has no embedded list to show.
    EXPECT_FALSE(p.embedded_shown());
    EXPECT_TRUE(p.validity().EndsWith("\n\nSignature is a document timestamp signature, can prove this file's exist time."))
        << p.validity();
}

TEST_F(sig_dialog, a_seal_takes_the_place_of_the_time_stamp_and_opens_its_maker) {
    result_spec spec;
    spec.with_timestamp = true;
    auto r = make_result(spec, leaf, root);
    // A seal record is built by hand and hung both on the signature's data and on the result's
    // seal cell, with its own chain, which the dialog must open.
    auto* seal = new sigdata_record;
    seal->type = "dstn_gm_ses";
    seal->signer = root;
    seal->sig_alg = "SM3withSM2";
    r->result->sig->data->seal = seal;
    r->result->seal = new sig_status_cell;
    r->result->seal->status = 0;
    r->result->seal->data = seal;
    r->result->seal_chain = dialog_test::new_chain({root}, certerr_okay);
    sig_infodlg d(nullptr, 0, r->result);
    sig_infodlg_probe p{d};
    // The seal fills the embedded section in place of the time stamp, even though this result also
    // has a token.
    EXPECT_EQ(p.embedded_caption(), "Electronic seal");
    EXPECT_EQ(p.details_label(), "Seal maker's Certificate...");
    ASSERT_EQ(p.list()->GetItemCount(), 1);
    EXPECT_EQ(p.list()->GetTextValue(0, 1), "SM3withSM2");
    bool seal_chain = false;
    // wxTEST_DIALOG runs the details handler and expects a modal certificate dialog. The lambda
    // compares the chain pointer it shows with the seal chain, then closes it with OK.
    wxTEST_DIALOG(p.embedded_details(), wxExpectModal<cert_infodlg>([&](cert_infodlg* c) {
                      seal_chain = c->shown_chain() == r->result->seal_chain;
                      return wxID_OK;
                  }));
    EXPECT_TRUE(seal_chain);
    // Unlike the time stamp case, the book stays on page 0.
    EXPECT_EQ(p.book()->GetSelection(), 0);
}

TEST_F(sig_dialog, trust_added_from_the_signer_certificate_refreshes_the_verdict) {
    result_spec spec;
    // An untrusted signer makes the starting verdict INVALID, so the refresh after trust is added
    // can be seen.
    spec.signer_status = certerr_not_trusted;
    auto r = make_result(spec, leaf, root);
    sig_infodlg d(nullptr, 0, r->result);
    sig_infodlg_probe p{d};
    EXPECT_TRUE(p.summary().StartsWith("Signature is INVALID. "));
    // The certificate dialog is opened on the signer chain with status and trust offer; its Add
    // Trust queues "evt_addtrust" to this dialog.
    bool offered = false;
    // The signer button must open a modal certificate dialog on this result's signer chain,
    // compared by pointer.
    wxTEST_DIALOG(p.signer_certificate(), wxExpectModal<cert_infodlg>([&](cert_infodlg* c) {
                      offered = c->shown_chain() == r->result->signer_chain;
                      wxCommandEvent e(wxEVT_BUTTON);
                      c->GetEventHandler()->ProcessEvent(e);  // nothing: a plain command
                      return wxID_OK;
                  }));
    EXPECT_TRUE(offered);
    // Posts evt_addtrust with a new copy of root, as the certificate dialog's Add Trust would. The
    // event is queued, so run_until pumps the loop until the summary turns VALID.
    post_thread_event(&d, wxt_thread_event(evt_addtrust, new x509ui(root)));
    ASSERT_TRUE(run_until([&] { return p.summary().StartsWith("Signature is VALID. "); }));
    // The refresh also rewrites the chain's first entry to certerr_okay.
    EXPECT_EQ(r->result->signer_chain->front().status, certerr_okay);
}

TEST_F(sig_dialog, a_standalone_signature_file_shows_its_data_without_verdict) {
    // Reads the PKI's detached signature and parses it into a bare record, with no verification
    // result.
    const std::string bytes = testsupport::read_file(shared_pki().f("sig.p7s"));
    auto* record = new sigdata_record;
    ASSERT_TRUE(parse_sigdata_any(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size()), *record));
    // The two-argument constructor takes a record alone, so there is no verdict or time stamp
    // page.
    sig_infodlg d(nullptr, record);
    sig_infodlg_probe p{d};
    EXPECT_TRUE(p.summary().StartsWith("Signer: Alice Signer<alice@example.org>")) << p.summary();
    EXPECT_TRUE(p.summary().Contains("\n\nData digest: "));
    EXPECT_EQ(p.validity_caption(), "Validaty Summary( none )");
    EXPECT_FALSE(d.timestamp_page_shown());
    ASSERT_TRUE(p.signer_button()->IsEnabled());  // the chain was built from the record
    bool plain = false;
    wxTEST_DIALOG(p.signer_certificate(), wxExpectModal<cert_infodlg>([&](cert_infodlg* c) {
                      // The shown chain must exist and begin with the record's signer, matched by
                      // certid.
                      plain = c->shown_chain() && c->shown_chain()->front().cert.certid == record->signer.certid;
                      return wxID_OK;
                  }));
    EXPECT_TRUE(plain);
}

TEST_F(sig_dialog, the_close_button_keeps_its_height_in_english_and_chinese) {
    // Without a time stamp the dialog keeps the form's height, where GTK's
    // texts used to squeeze the Close button.
    result_spec spec;
    // An untrusted signer gives the validity text its longer form.
    spec.signer_status = certerr_not_trusted;
    auto r = make_result(spec, leaf, root);
    for (bool chinese : {false, true}) {
        std::unique_ptr<dialog_test::chinese_ui> zh;
        if (chinese) zh = std::make_unique<dialog_test::chinese_ui>();
        auto* d = new sig_infodlg(nullptr, 0, r->result);
        d->InitDialog();
        d->Show();
        gui_test::settle(std::chrono::milliseconds(100));
        sig_infodlg_probe p{*d};
        const wxRect close = p.close()->GetRect();
        // The button may not be squeezed below its best height.
        EXPECT_GE(close.height, p.close()->GetBestSize().y) << chinese;
        // The button's bottom edge must lie inside the client area, so it is not cut off.
        EXPECT_LE(close.GetBottom(), d->GetClientSize().y) << chinese;
        d->Destroy();
        gui_test::settle(std::chrono::milliseconds(50));
    }
}

// ------------------------------------------------------------ status dialog

TEST_F(sig_dialog, status_dialog_lines_follow_the_codes) {
    const struct {
        int sig, cert;
        bool chain, record;
        bool full;
        const char* l0;
        const char* l1;
        const char* l2;
        bool red0, red1, red2;
    } rows[] = {
        {0, 0, true, true, true, "Signature is VALID. Signed by Alice Signer<alice@example.org>",
         "- File is not modified since signed", "- Certificate's identity is VALID", false, false, false},
        {4, 0, true, true, true, "Signature is INVALID! Signed by Alice Signer<alice@example.org>",
         "- File is MODIFIED since signed", "- Certificate's identity is VALID", true, true, false},
        {13, 7, true, true, true, "Signature is INVALID! Signed by Alice Signer<alice@example.org>",
         "- File is not modified since signed", "- The certificate identity is NOT TRUSTED", true, false, true},
        {3, 0, true, true, false, "Unsupported Signatrue", "", "", true, false, false},
        {-1, 0, true, true, false, "Signature is INVALID. Signatrue can not been verified", "", "", true, false, false},
        {0, 0, false, true, false,
         "Signature is INVALID. There are errors in the formatting or information contained in this signature", "", "",
         true, false, false},
        {11, 0, true, false, false,
         "Signature is INVALID. There are errors in the formatting or information contained in this signature", "", "",
         true, false, false},
    };
    for (const auto& row : rows) {
        result_spec spec;
        spec.sig_status = row.sig;
        spec.signer_status = row.cert;
        spec.with_chain = row.chain;
        spec.with_record = row.record;
        auto r = make_result(spec, leaf, root);
        simple_sigdlg d(nullptr, r->result);
        simple_sigdlg_probe p{d};
        SCOPED_TRACE(row.l0);
        EXPECT_EQ(d.full_form(), row.full);
        EXPECT_EQ(p.line(0), row.l0);
        EXPECT_EQ(p.line(1), row.l1);
        EXPECT_EQ(p.line(2), row.l2);
        EXPECT_EQ(p.red(0), row.red0);
        EXPECT_EQ(p.red(1), row.red1);
        EXPECT_EQ(p.red(2), row.red2);
        // Links appear exactly when the full form does.
        EXPECT_EQ(p.links_shown(), row.full);
        if (!row.full) {
            // links_shown being false would still pass with one link visible; this check demands
            // that neither is.
            EXPECT_FALSE(p.any_link_shown());
        }
    }
}

TEST_F(sig_dialog, status_dialog_links_open_document_dialogs_that_close_with_the_document) {
    // The frame is returned through the dialog_receivers hook, and the lambda holds it by
    // reference for the rest of the test.
    auto* main_window = new wxFrame(nullptr, wxID_ANY, "main");
    dialog_receivers().main_window = [&] { return main_window; };
    auto r = make_result(result_spec{}, leaf, root);
    // Pass 0 follows the properties link and pass 1 the certificate link, each from a new status
    // dialog.
    for (int link = 0; link < 2; ++link) {
        auto* d = new simple_sigdlg(nullptr, r->result);
        simple_sigdlg_probe p{*d};
        if (link == 0)
            p.properties();
        else
            p.certificate();
        // Each link must have opened exactly one document dialog.
        EXPECT_EQ(document_dialog_count(), 1u) << link;
        // The status dialog itself must go away: it must no longer be a top-level window, or it
        // must be queued for deletion.
        EXPECT_TRUE(run_until([&] { return d == nullptr || !wxTopLevelWindows.Find(d) || wxPendingDelete.Member(d); }));
        close_document_dialogs();  // the document closes: the opened dialog goes with it
        EXPECT_EQ(document_dialog_count(), 0u);
        gui_test::settle(std::chrono::milliseconds(50));
    }
    // Destroying the frame is deferred, so the settle lets it complete within the test.
    main_window->Destroy();
    gui_test::settle(std::chrono::milliseconds(50));
}

}  // namespace

namespace {

// Labels still in English although the catalogue translates them.
void untranslated_labels(wxWindow* w, std::vector<std::string>& left) {
    // Only controls have labels. A label whose translation differs from itself has a catalogue
    // entry, yet the control still shows the English text; empty labels are skipped.
    if (auto* control = dynamic_cast<wxControl*>(w)) {
        const wxString label = control->GetLabel();
        if (!label.empty() && wxGetTranslation(label) != label) left.push_back(label.utf8_string());
    }
    // Walks all children depth-first, so labels nested in panels and notebook pages are checked
    // too.
    for (wxWindow* child : w->GetChildren()) untranslated_labels(child, left);
}

TEST_F(sig_dialog, chinese_dialogs_leave_no_translatable_label_in_english) {
    dialog_test::chinese_ui chinese;
    // Without the catalogue loaded, every label would pass, since each translation would equal its
    // source.
    ASSERT_TRUE(chinese.loaded);
    result_spec spec;
    spec.with_timestamp = true;
    auto r = make_result(spec, leaf, root);
    std::unique_ptr<cert_chain_ui> chain(dialog_test::new_chain({leaf, root}, certerr_not_trusted));
    // Null output slots for the make and select dialogs; nothing reads them back.
    X509* cert = nullptr;
    certstore_sumfile_entry* entry = nullptr;
    // The dialogs are owned by unique_ptr and are never shown, so they are deleted when the test
    // ends rather than destroyed.
    std::vector<std::unique_ptr<wxDialog>> dialogs;
    dialogs.emplace_back(new sig_infodlg(nullptr, 0, r->result));
    dialogs.emplace_back(new simple_sigdlg(nullptr, r->result));
    dialogs.emplace_back(new cert_infodlg(nullptr, true, chain.get(), true, nullptr));
    dialogs.emplace_back(new cert_makedlg(nullptr, &cert, &entry, nullptr));
    dialogs.emplace_back(new cert_select_dlg(nullptr, &cert, &entry, nullptr));
    for (auto& d : dialogs) {
        // Initialises each dialog so its controls carry their labels before they are scanned.
        d->InitDialog();
        std::vector<std::string> left;
        untranslated_labels(d.get(), left);
        // An empty list means no translatable label stayed in English; the title names the failing
        // dialog.
        EXPECT_EQ(left, std::vector<std::string>()) << d->GetTitle().utf8_string();
        // Every dialog's title keeps the same application prefix in Chinese.
        EXPECT_TRUE(d->GetTitle().StartsWith("Velkorant - ")) << d->GetTitle().utf8_string();
    }
    // The properties dialog's title must end with its Chinese title.
    EXPECT_TRUE(dialogs[0]->GetTitle().EndsWith(wxString::FromUTF8("签名属性")));
}

}  // namespace
