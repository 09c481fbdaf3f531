// The views of the verdict: the status texts of result codes, the info bar's
// summary, the signature tree and the expand bars, on scripted results; and
// in the gallery on the results of verifying real corpus PDFs, in English
// and in Chinese.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <memory>
#include <vector>

#include <openssl/x509.h>
#include <wx/animate.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/translation.h>

#include "app/data_dirs.h"
#include "app/screen_layout.h"
#include "app/settings.h"
#include "app/text_utils.h"
#include "app/theme_colours.h"
#include "app/ui_language.h"
#include "app/worker_flags.h"
#include "crypto/cert_loading.h"
#include "crypto/crypto_init.h"
#include "crypto/trust_list.h"
#include "dialogs/sig_infodlg.h"
#include "dialogs/simple_sigdlg.h"
#include "document/doc_pdfium.h"
#include "document/pdf_layer_mupdf.h"
#include "gui/fake_document.h"
#include "gui/field_time_rows.h"
#include "gui/gui_harness.h"
#include "support/test_support.h"
#include "support/verification_scratch.h"
#include "ui/expandbar.h"
#include "ui/infobar.h"
#include "ui/left_panel.h"
#include "ui/page_glcanvas.h"
#include "ui/status_texts.h"
#include "ui/view_hooks.h"

namespace {

std::string u8(const wxString& w) { return w.utf8_string(); }

using chinese_ui = gui_test::chinese_interface;

// ---------------------------------------------------------------- status texts

TEST(status_texts, every_code_has_its_text_and_unknown_codes_the_last_row) {
    const struct {
        int code;
        const char* text;
    } signature[] = {
        {-1, "Signatrue can not been verified"}, {0, "Signature is VALID"}, {1, "Signature is INVALID"},
        {2, "There are errors in the formatting or information contained in this signature"},
        {3, "Unsupported Signatrue"}, {4, "File is MODIFIED since signed"}, {5, "File is not modified since signed"},
        {6, "File have no signatures"}, {7, "Signature have no certificates"},
        {8, "Signature's certificate is not allowed by electronic seal"},
        {9, "Electronic seal's signature is INVALID"}, {10, "Electronic seal's identify is INVALID"},
        {11, "Signature is expired"}, {12, "Signature is added when certificate is invalid"},
        {13, "Signature is VALID"},
        {14, "There are errors in the formatting or information contained in this signature"},
        {15, "Unsupported algorithm"}, {16, "Signing operation is need"},
        {17, "Signatrue can not been verified"}, {-5, "Signatrue can not been verified"},
        {INT_MIN, "Signatrue can not been verified"}, {INT_MAX, "Signatrue can not been verified"},
    };
    for (const auto& row : signature) EXPECT_EQ(u8(signature_status_text(row.code)), row.text) << row.code;
    const struct {
        int code;
        const char* text;
    } certificate[] = {
        {0, "The certificate is VALID"}, {1, "The certificate is INVALID"},
        {2, "The certificate can not be verified"}, {3, "The certificate's was Modified"},
        {4, "The certificate's have no issuer"}, {5, "The certificate's signatrue is invalid"},
        {6, "The certificate is self signed"}, {7, "The certificate identity is NOT TRUSTED"},
        {8, "The certificate is not valid yet"}, {9, "The certificate is expired"},
        {10, "The certificate is revoked"}, {11, "The certificate chain is broken"},
        {12, "The certificate have invalid signature algorithm"}, {13, "The certificate can not be verified"},
        {14, "The certificate can not be verified"}, {15, "The certificate can not be verified"},
        {-1, "The certificate can not be verified"}, {INT_MIN, "The certificate can not be verified"},
    };
    for (const auto& row : certificate) EXPECT_EQ(u8(certificate_status_text(row.code)), row.text) << row.code;
}

TEST(status_texts, summary_line_gives_one_reason_signature_first) {
    EXPECT_EQ(u8(signature_summary_line(13, 0)), "Signature is VALID");
    EXPECT_EQ(u8(signature_summary_line(0, 0)), "Signature is VALID");
    EXPECT_EQ(u8(signature_summary_line(13, 7)), "Signature is INVALID: The certificate identity is NOT TRUSTED");
    EXPECT_EQ(u8(signature_summary_line(4, 7)), "Signature is INVALID: File is MODIFIED since signed");
    EXPECT_EQ(u8(signature_summary_line(5, 0)), "Signature is INVALID: File is not modified since signed");
    EXPECT_EQ(u8(signature_summary_line(99, -3)), "Signature is INVALID: Signatrue can not been verified");
    EXPECT_EQ(u8(signature_summary_line(0, 99)), "Signature is INVALID: The certificate can not be verified");
}

TEST(status_texts, chinese_catalogue_translates_the_pieces) {
    chinese_ui zh;
    ASSERT_TRUE(zh.loaded);
    EXPECT_EQ(u8(signature_status_text(4)), "文件自签名后已被修改");
    EXPECT_EQ(u8(signature_summary_line(13, 7)), "签名无效：证书身份不受信任");
    EXPECT_EQ(u8(certificate_status_text(-1)), "证书无法验证");
}

// ---------------------------------------------------------------- a window with the views

// A frame with the info bar, the signature pane and the two expand bars
// around a page view, laid out as the main window does; the hooks show and
// hide the panes.
class verdict_window {
public:
    verdict_window() {
        // The colour values that the info bar test compares against are set here, before any of
        // the views below are built.
        set_fixed_colours();  // as start-up does
        // As wide as the main window is on a laptop, or the whole work area
        // where that is smaller (1920 x 1200 pixels at 200 %).
        const wxRect area = wxDisplay(0u).GetClientArea();
        frame = new wxFrame(nullptr, wxID_ANY, "Velkorant", wxPoint(0, 0),
                            wxSize(std::min(1280, area.width), std::min(580, area.height)));
        // The column holds the 42-pixel info bar above a row: signature pane, left expand bar,
        // page view, right expand bar and signing panel. Only the page view has a stretch factor
        // (1), so it alone absorbs width changes.
        auto* column = new wxBoxSizer(wxVERTICAL);
        bar = new infobar(frame, wxDefaultPosition, wxSize(-1, 42), "infobar");
        column->Add(bar, 0, wxEXPAND);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        // The minimum size stops the sizer from squeezing the pane below 440 pixels when the frame
        // is narrower than its contents.
        pane = new left_panel(frame, wxDefaultPosition, wxSize(440, -1), "leftpanel");
        pane->SetMinSize(wxSize(440, -1));
        row->Add(pane, 0, wxEXPAND);
        left = new expandbar(frame, wxID_ANY, wxDefaultPosition, wxSize(20, -1), wxTAB_TRAVERSAL, "expandbar-left");
        row->Add(left, 0, wxEXPAND);
        view = new page_glcanvas(frame, wxDefaultPosition, "page_glcanvas_base");
        view->use_own_context();
        row->Add(view, 1, wxEXPAND);
        right = new expandbar(frame, wxID_ANY, wxDefaultPosition, wxSize(20, -1), wxTAB_TRAVERSAL,
                              "expandbar-right");
        row->Add(right, 0, wxEXPAND);
        // A plain fixed-width panel whose visibility the show_pane hook toggles for the right
        // side, so the tests can observe the signing pane opening and closing.
        signing = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(200, -1));
        row->Add(signing, 0, wxEXPAND);
        column->Add(row, 1, wxEXPAND);
        frame->SetSizer(column);
        // The hooks are shared by all views. Routing them into this frame lets pane toggles and
        // relayouts requested by the bar, tree or expand bars land here. The destructor resets
        // them so that nothing later calls into a destroyed frame.
        view_hooks& h = the_view_hooks();
        h.show_pane = [this](bool is_left, bool show) { (is_left ? (wxWindow*)pane : signing)->Show(show); };
        h.layout_content = [this] { frame->Layout(); };
        h.layout_main_window = [this] { frame->Layout(); };
        // set_expanded also writes the shared is_expand_left and is_expand_right flags. Each
        // test's options_scope saves these flags and restores them afterwards. The window starts
        // with the signature pane open and the signing pane closed.
        left->set_expanded(true);
        right->set_expanded(false);
        frame->Show();
        frame->Layout();
    }
    // The hooks are cleared before Destroy because Destroy is deferred by wx. settle then pumps
    // events so the frame is really gone before the next test builds another window with the same
    // names.
    ~verdict_window() {
        the_view_hooks() = view_hooks{};
        frame->Destroy();
        gui_test::settle(std::chrono::milliseconds(50));
    }
    // The texts of the tree, depth-first, indented two spaces per level.
    std::vector<std::string> tree_lines() const {
        // The root is hidden, so walking it at depth -1 gives its children depth 0 and no indent.
        // A tree with no root yields an empty vector rather than a call on an invalid item.
        std::vector<std::string> lines;
        wxTreeCtrl* t = pane->tree();
        if (!t->GetRootItem().IsOk()) return lines;
        walk(t, t->GetRootItem(), -1, lines);
        return lines;
    }
    static void walk(wxTreeCtrl* t, const wxTreeItemId& item, int depth, std::vector<std::string>& lines) {
        // The walk is pre-order: a parent's line comes before its children's lines, and siblings
        // keep their tree order, which is what the expected vectors rely on.
        if (depth >= 0) lines.push_back(std::string(depth * 2, ' ') + t->GetItemText(item).utf8_string());
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = t->GetFirstChild(item, cookie); c.IsOk(); c = t->GetNextChild(item, cookie))
            walk(t, c, depth + 1, lines);
    }
    // This is a depth-first search over an explicit stack that skips the root and matches the
    // whole text exactly. Children are pushed in order and popped in reverse, so when two items
    // share a text the one found may not be the first shown. It returns an invalid id when nothing
    // matches, which callers test with IsOk.
    wxTreeItemId find(const std::string& text) const {
        wxTreeCtrl* t = pane->tree();
        std::vector<wxTreeItemId> stack{t->GetRootItem()};
        while (!stack.empty()) {
            wxTreeItemId i = stack.back();
            stack.pop_back();
            if (i != t->GetRootItem() && t->GetItemText(i).utf8_string() == text) return i;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = t->GetFirstChild(i, cookie); c.IsOk(); c = t->GetNextChild(i, cookie))
                stack.push_back(c);
        }
        return {};
    }

    // The frame owns every child window. These pointers do not own anything and stay valid until
    // the destructor's Destroy takes effect.
    wxFrame* frame;
    infobar* bar;
    left_panel* pane;
    expandbar* left;
    expandbar* right;
    page_glcanvas* view;
    wxPanel* signing;
};

// Saves the two global expand flags on construction and writes them back on destruction. Tests
// declare it before verdict_window, so it is destroyed after the window and restores the flags
// once the window's own changes are done.
class options_scope {
public:
    options_scope() : l(is_expand_left), r(is_expand_right) {}
    ~options_scope() {
        is_expand_left = l;
        is_expand_right = r;
    }

private:
    bool l, r;
};

using spec = fake_document::signature_spec;

// Corner 0 of rect is the x0 that later shows up as highlight_rect.x0 == 50. The page index counts
// from 0, so page 2 is listed as "page 3". Signer name, field name and signing time keep the
// fake's defaults, as the expected tree rows show.
spec valid_with_timestamp() {
    spec s;
    s.timestamp = true;
    s.rect[0] = 50;
    s.rect[1] = 600;
    s.rect[2] = 250;
    s.rect[3] = 700;
    s.page = 2;
    return s;
}

// ---------------------------------------------------------------- info bar

TEST(infobar, summary_of_scripted_results) {
    options_scope options;
    verdict_window w;
    // Three pages of 612 x 792 points. The scope makes this fake the document that show_summary
    // and build_tree read, until the test ends.
    fake_document doc(std::vector<fake_document::page_spec>(3, {612, 792}));
    current_document_scope scope(&doc);

    // Unsigned: orange, black text, only "Add Signature...".
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(),
              "File is NOT signed, the Author is Unknown, the Content of file MAY be Modified.");
    EXPECT_EQ(w.bar->GetBackgroundColour(), warning_colour);
    EXPECT_EQ(w.bar->message_colour(), *wxBLACK);
    EXPECT_TRUE(w.bar->part_shown(infobar_add_signature));
    // Every part bit other than the add-signature button is expected hidden for an unsigned file.
    for (int bit : {0x01, 0x02, 0x04, 0x08, 0x10, 0x80}) EXPECT_FALSE(w.bar->part_shown(bit)) << bit;

    // One valid signature with a valid time stamp: both details buttons.
    doc.set_signatures({valid_with_timestamp()});
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(), "File is signed by: Alice Signer, File is not modified since signed");
    EXPECT_EQ(w.bar->GetBackgroundColour(), info_colour);
    EXPECT_EQ(w.bar->message_colour(), ok_colour);
    // The status icon is kept hidden while the single signature is valid. It appears below only
    // once a code is bad.
    for (int bit : {0x02, 0x04, 0x80}) EXPECT_TRUE(w.bar->part_shown(bit)) << bit;
    EXPECT_FALSE(w.bar->part_shown(infobar_status_icon));

    // A document time stamp: the time-stamp button and the signer with the time.
    spec dts;
    // This type string marks a document time stamp. The bar then names the stamping unit with its
    // time and offers only the time-stamp button.
    dts.type = "dstn_rfc3161ts";
    dts.signer = L"TSA Unit";
    dts.sign_time = "2024-06-01 08:30:00";
    doc.set_signatures({dts});
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(), "Timestamp signer: TSA Unit (2024-06-01 08:30:00)");
    EXPECT_TRUE(w.bar->part_shown(infobar_timestamp_button));
    EXPECT_FALSE(w.bar->part_shown(infobar_signature_button));

    // One invalid: the summary line of its codes, red with the status icon.
    spec untrusted;
    // Signature status stays at its default while certificate code 7 is set, so the summary line
    // takes its one reason from the certificate, as in signature_summary_line(13, 7).
    untrusted.signer_status = 7;
    doc.set_signatures({untrusted});
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(), "Signature is INVALID: The certificate identity is NOT TRUSTED");
    EXPECT_EQ(w.bar->GetBackgroundColour(), error_colour);
    EXPECT_EQ(w.bar->message_colour(), *wxWHITE);
    EXPECT_TRUE(w.bar->part_shown(infobar_status_icon));
    spec no_chain;
    no_chain.signer_status = -100;  // no chain: counted as 14
    doc.set_signatures({no_chain});
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(), "Signature is INVALID: The certificate can not be verified");

    // Two, the second invalid: one line, no signature details button.
    spec modified;
    modified.status = 4;
    // With two signatures no single reason is given, and no details button is shown because no
    // single signature's dialog could be chosen. The pane part stays available.
    doc.set_signatures({valid_with_timestamp(), modified});
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(), "At least one signature is invalid");
    EXPECT_TRUE(w.bar->part_shown(infobar_status_icon));
    EXPECT_TRUE(w.bar->part_shown(infobar_signature_pane));
    EXPECT_FALSE(w.bar->part_shown(infobar_signature_button));
    doc.set_signatures({valid_with_timestamp(), valid_with_timestamp()});
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(), "All signatrues are valid, File is not modified since signed");

    // Progress: grey with the busy animation running.
    w.bar->show_info("Verifying document", infobar_busy);
    EXPECT_TRUE(w.bar->part_shown(infobar_busy));
    EXPECT_TRUE(w.bar->busy_animation->IsPlaying());
    EXPECT_EQ(w.bar->GetBackgroundColour(), button_colour);
    EXPECT_FALSE(w.bar->part_shown(infobar_signature_pane));
    w.bar->show_summary();
    EXPECT_FALSE(w.bar->busy_animation->IsPlaying());

    // A refresh while the bar is suppressed leaves it hidden.
    w.bar->Hide();
    // Hiding the bar and setting suppress_show before the refresh shows that show_summary itself
    // does not call Show while suppressed. The flag is cleared at the end so the window's
    // destruction sees its normal state.
    w.bar->suppress_show = true;
    w.bar->show_summary();
    EXPECT_FALSE(w.bar->IsShown());
    w.bar->suppress_show = false;
}

TEST(infobar, clicks_open_panes_and_the_dialog_of_a_single_signature) {
    options_scope options;
    verdict_window w;
    fake_document doc;
    current_document_scope scope(&doc);
    // Unsigned: a click on the bar toggles the signing pane.
    w.left->set_expanded(false);
    w.bar->show_summary();
    wxMouseEvent click(wxEVT_LEFT_UP);
    // On an unsigned file the click is a toggle: the first opens the signing panel through the
    // show_pane hook, and the second closes it again.
    w.bar->on_bar_click(click);
    EXPECT_TRUE(is_expand_right);
    EXPECT_TRUE(w.signing->IsShown());
    w.bar->on_bar_click(click);
    EXPECT_FALSE(is_expand_right);

    // One signature: the time-stamp button opens the dialog on its page 1.
    int opened_page = -1;
    // The dialog hook is replaced with a recorder. opened_page stays -1 unless a dialog would have
    // opened, which is how the two-signature case proves that none did.
    the_view_hooks().show_sig_infodlg = [&](wxWindow*, sig_result*, int page) { opened_page = page; };
    doc.set_signatures({valid_with_timestamp()});
    w.bar->show_summary();
    wxCommandEvent button(wxEVT_BUTTON);
    w.bar->on_timestamp_details(button);
    EXPECT_EQ(opened_page, 1);
    // Two: the details button acts as a click on the bar (opens the pane).
    opened_page = -1;
    doc.set_signatures({valid_with_timestamp(), valid_with_timestamp()});
    w.bar->show_summary();
    // With two signatures the details button behaves like a click on the bar: it expands the left
    // pane and opens no dialog.
    w.bar->on_signature_details(button);
    EXPECT_EQ(opened_page, -1);
    EXPECT_TRUE(is_expand_left);
    EXPECT_TRUE(w.pane->IsShown());
}

// ---------------------------------------------------------------- signature tree

TEST(signature_tree, texts_of_valid_modified_and_unsupported_signatures) {
    options_scope options;
    verdict_window w;
    fake_document doc(std::vector<fake_document::page_spec>(3, {612, 792}));
    current_document_scope scope(&doc);
    // Building with no signatures leaves only the hidden root, so GetCount, which excludes the
    // root, is 0.
    w.pane->build_tree();
    // Nothing signed: the hidden root has no items.
    EXPECT_EQ(w.pane->tree()->GetCount(), 0u);
    EXPECT_TRUE(w.tree_lines().empty());

    // The email is appended in angle brackets to the signer row. Permission 2 becomes the "Form
    // fill-in and digital signatures" row under the details, and the ltv and timestamp flags add
    // rows under the trust source.
    spec good = valid_with_timestamp();
    good.email = "alice@example.org";
    good.reason = "Approved";
    good.certified = 1;
    good.permission = 2;
    good.ltv = 1;
    spec modified;
    modified.status = 4;
    modified.field = "Sig2";
    // Clearing the time drops the "Signing time" row entirely for this signature, as the expected
    // lines show.
    modified.sign_time = "";
    spec unsupported;
    unsupported.status = 3;
    unsupported.field = "Sig3";
    doc.set_signatures({good, modified, unsupported});
    w.pane->build_tree();
    // The valid signature carries the full set of rows. The modified one lists only its failing
    // reason, with no certificate row. The unsupported one has no signer row, just its status text
    // as the top row and its field.
    const std::vector<std::string> expected = {
        "Signed by Alice Signer<alice@example.org>",
        "  Signature is VALID",
        "    File is not modified since signed",
        "    Certificate's identity is VALID",
        "  Signing time: 2024-05-01 10:00:05",
        "  Source of Trust obtained from Velkorant Approved Trust List(VATL)",
        "    Signature includes an embedded timestamp",
        "    Signature is LTV enabled",
        "  Signature Details...",
        "    Reason: Approved",
        "    Form fill-in and digital signatures",
        "    Certificate Details...",
        "  Field: Signature1 on page 3",
        "Signed by Alice Signer",
        "  Signature is INVALID",
        "    File is MODIFIED since signed",
        "  Source of Trust obtained from Velkorant Approved Trust List(VATL)",
        "  Signature Details...",
        "    Certificate Details...",
        "  Invisible Signature: Sig2",
        "Unsupported Signatrue",
        "  Invisible Signature: Sig3",
    };
    EXPECT_EQ(w.tree_lines(), expected);
    wxTreeCtrl* t = w.pane->tree();
    // The modified signature's top row has image index 1, and its failing verdict and reason rows
    // are drawn in pure red.
    EXPECT_EQ(t->GetItemImage(w.find("Signed by Alice Signer")), 1);
    EXPECT_EQ(t->GetItemTextColour(w.find("Signature is INVALID")), wxColour(255, 0, 0));
    EXPECT_EQ(t->GetItemTextColour(w.find("File is MODIFIED since signed")), wxColour(255, 0, 0));
    // The field item, the details and the certificate are clickable; the
    // invisible field is not.
    EXPECT_EQ(w.pane->item_map.count(w.find("Field: Signature1 on page 3")), 1u);
    EXPECT_EQ(w.pane->item_map.count(w.find("Invisible Signature: Sig2")), 0u);

    // A local signing time is marked so.
    spec local;
    // Unlike the first signature, this one has no timestamp flag. Its time row gains the "(local
    // time)" suffix, written with no space before the parenthesis.
    local.sign_time = "2024-05-02 09:00:00";
    doc.set_signatures({local});
    w.pane->build_tree();
    EXPECT_TRUE(w.find("Signing time: 2024-05-02 09:00:00(local time)").IsOk());
}

// /M read on machines in three zones.
TEST(signature_tree, signing_times_from_the_field_are_shown_in_the_machines_zone) {
    options_scope options;
    verdict_window w;
    fake_document doc;
    current_document_scope scope(&doc);
    // Each row names a zone, an /M value and the line expected under the signature. zone_guard
    // switches the process zone for one iteration only, and the two-space prefix matches the row's
    // depth of 1.
    for (const field_time::row& r : field_time::rows) {
        testsupport::zone_guard zone(r.zone);
        spec from_field;
        from_field.sign_time = "";  // no time of the signature's own: /M is read
        from_field.mtime = r.mtime;
        doc.set_signatures({from_field});
        w.pane->build_tree();
        const std::vector<std::string> lines = w.tree_lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("  ") + r.line), lines.end())
            << r.zone << " " << r.mtime;
    }
}

TEST(signature_tree, what_came_after_a_signature_is_named_under_its_verdict) {
    options_scope options;
    verdict_window w;
    fake_document doc;
    current_document_scope scope(&doc);
    spec filled;
    // signatures_added is 2 while the expected line reads "1 signature added, 1 document time
    // stamp added". The time stamp is therefore counted among the added signatures and taken out
    // of the signature count.
    filled.later.later_revisions = 2;
    filled.later.signatures_added = 2;
    filled.later.timestamps_added = 1;
    filled.later.validation_data = true;
    filled.later.form_filled = true;
    filled.later.empty_fields_added = 2;
    spec changed;
    changed.status = 4;
    changed.later.later_revisions = 1;
    changed.later.other_changes = true;
    changed.later.permitted = false;
    spec removed;
    removed.status = 4;
    removed.removed_later = true;
    removed.later.later_revisions = 1;
    removed.later.permitted = false;
    doc.set_signatures({filled, changed, removed});
    w.pane->build_tree();
    const std::vector<std::string> lines = w.tree_lines();
    // Index 0 is the signer row and index 1 the verdict. Index 2 is the first reason under the
    // verdict, where an untouched file would read "File is not modified since signed".
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "    Later revisions: 1 signature added, 1 document time stamp added, 2 empty signature fields added, "
              "validation data added, form fields filled")
        << "in place of 'File is not modified since signed'";
    // Changes that are not permitted give a red "content changed" row instead of the list of
    // additions.
    ASSERT_TRUE(w.find("Later revisions: content changed").IsOk());
    EXPECT_EQ(w.pane->tree()->GetItemTextColour(w.find("Later revisions: content changed")), wxColour(255, 0, 0));
    // A signature a later update removed says so, whatever else came.
    ASSERT_TRUE(w.find("Later revisions: signature removed").IsOk());
    EXPECT_EQ(w.pane->tree()->GetItemTextColour(w.find("Later revisions: signature removed")), wxColour(255, 0, 0));

    // The bar says it too, and a changed document is never shown as valid.
    doc.set_signatures({filled});
    w.bar->show_summary();
    // message() is compared directly with a narrow literal here. The bar's single line carries the
    // same list of later revisions after the signer name.
    EXPECT_EQ(w.bar->message(), "File is signed by: Alice Signer, Later revisions: 1 signature added, 1 document time "
                                "stamp added, 2 empty signature fields added, validation data added, form fields filled");
    doc.set_signatures({changed});
    w.bar->show_summary();
    // A changed document is reduced on the bar to the plain modified reason, with the status icon
    // shown.
    EXPECT_EQ(w.bar->message(), "Signature is INVALID: File is MODIFIED since signed");
    EXPECT_TRUE(w.bar->part_shown(infobar_status_icon));

    chinese_ui zh;
    ASSERT_TRUE(zh.loaded);
    doc.set_signatures({filled});
    w.pane->build_tree();
    EXPECT_EQ(w.tree_lines()[2], "    后续修订：添加了 1 个签名，添加了 1 个文档时间戳，添加了 2 个空签名域，添加了验证数据，填写了表单域");
    // Once content has changed, the removed signature's row names both facts, the removal first,
    // joined by the catalogue's punctuation.
    removed.later.other_changes = true;
    doc.set_signatures({removed});
    w.pane->build_tree();
    EXPECT_TRUE(w.find("后续修订：签名已被移除，更改了内容").IsOk());
}

TEST(signature_tree, empty_fields_follow_the_signatures_and_prepared_ones_stay_unlisted) {
    options_scope options;
    verdict_window w;
    fake_document doc(std::vector<fake_document::page_spec>(3, {612, 792}));
    current_document_scope scope(&doc);
    spec empty_visible = valid_with_timestamp();
    empty_visible.empty_field = true;
    empty_visible.field = "Approval";
    spec empty_invisible;
    empty_invisible.empty_field = true;
    empty_invisible.field = "Hidden";
    spec prepared = valid_with_timestamp();
    // Status 16 is the code whose text is "Signing operation is need". A field with this code is
    // expected never to appear in the tree.
    prepared.status = 16;
    prepared.field = "Prepared";
    spec good;
    good.field = "Signed";

    // Only empty fields: nothing is signed, yet the fields are listed.
    doc.set_signatures({empty_visible, prepared, empty_invisible});
    w.bar->show_summary();
    EXPECT_EQ(w.bar->message().utf8_string(),
              "File is NOT signed, the Author is Unknown, the Content of file MAY be Modified.");
    w.pane->build_tree();
    EXPECT_EQ(w.tree_lines(), (std::vector<std::string>{"Empty signature field: Approval on page 3",
                                                        "Empty signature field: Hidden"}));

    // Beside a signature, after it; the visible one jumps to its field.
    doc.set_signatures({empty_visible, good, prepared, empty_invisible});
    w.pane->build_tree();
    const std::vector<std::string> lines = w.tree_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Signed by Alice Signer");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"  Invisible Signature: Signed", "Empty signature field: Approval on page 3",
                                        "Empty signature field: Hidden"}));
    EXPECT_FALSE(w.find("Empty signature field: Prepared on page 3").IsOk());
    EXPECT_EQ(w.pane->item_map.count(w.find("Empty signature field: Hidden")), 0u);
    EXPECT_EQ(w.pane->tree()->GetItemImage(w.find("Empty signature field: Hidden")), 2) << "the pen";
    // The view is released and its first paint awaited before the selection, so the requested page
    // and highlight are checked on a view that has already drawn.
    w.view->hold = false;
    ASSERT_TRUE(gui_test::run_until([&] { return w.view->painted.load(); }));
    wxTreeEvent select(wxEVT_TREE_SEL_CHANGED, w.pane->tree(), w.find("Empty signature field: Approval on page 3"));
    w.pane->on_tree_sel_changed(select);
    // The jump uses the zero-based index 2 for the field listed as "page 3", and the outline
    // starts at the field's x0 of 50.
    EXPECT_EQ(w.view->requested_page, 2);
    EXPECT_TRUE(w.view->highlight);
    EXPECT_FLOAT_EQ(w.view->highlight_rect.x0, 50);

    chinese_ui zh;
    ASSERT_TRUE(zh.loaded);
    w.pane->build_tree();
    // In Chinese the hidden field is still last, and the visible field's page is joined with the
    // catalogue's own separator.
    EXPECT_EQ(w.tree_lines().back(), "空签名域：Hidden");
    EXPECT_TRUE(w.find("空签名域：Approval，页码 3").IsOk());
}

// Pages count from 1 in the tree as everywhere else; a widget that no page
// lists (page index -1) gets no page at all rather than "page 0", and a click
// on it goes nowhere.
TEST(signature_tree, field_pages_count_from_1_and_an_unknown_page_is_not_named) {
    options_scope options;
    verdict_window w;
    fake_document doc(std::vector<fake_document::page_spec>(3, {612, 792}));
    current_document_scope scope(&doc);
    const struct {
        int page;
        const char* field;
        const char* empty_field;
        bool clickable;
    } cases[] = {
        {0, "Field: Signature1 on page 1", "Empty signature field: Approval on page 1", true},
        {2, "Field: Signature1 on page 3", "Empty signature field: Approval on page 3", true},
        {-1, "Field: Signature1", "Empty signature field: Approval", false},
    };
    // Index 0 is listed as page 1 and index 2 as page 3. Index -1 gets no page suffix and no
    // item_map entry, for the signed field and the empty field alike.
    for (const auto& c : cases) {
        spec signed_field = valid_with_timestamp();
        signed_field.page = c.page;
        spec empty = valid_with_timestamp();
        empty.page = c.page;
        empty.empty_field = true;
        empty.field = "Approval";
        doc.set_signatures({signed_field, empty});
        w.pane->build_tree();
        const wxTreeItemId field = w.find(c.field), empty_item = w.find(c.empty_field);
        ASSERT_TRUE(field.IsOk()) << c.field;
        ASSERT_TRUE(empty_item.IsOk()) << c.empty_field;
        EXPECT_EQ(w.pane->item_map.count(field), c.clickable ? 1u : 0u) << c.field;
        EXPECT_EQ(w.pane->item_map.count(empty_item), c.clickable ? 1u : 0u) << c.empty_field;
    }
}

TEST(signature_tree, a_field_click_jumps_and_outlines_but_not_while_verifying) {
    options_scope options;
    verdict_window w;
    fake_document doc(std::vector<fake_document::page_spec>(3, {612, 792}));
    current_document_scope scope(&doc);
    doc.set_signatures({valid_with_timestamp()});
    w.pane->build_tree();
    w.view->hold = false;
    ASSERT_TRUE(gui_test::run_until([&] { return w.view->painted.load(); }));
    const wxTreeItemId field = w.find("Field: Signature1 on page 3");
    ASSERT_TRUE(field.IsOk());

    // doc_verifying is cleared before the expectations, so a failing check cannot leave the global
    // set for later tests. requested_page keeps its initial 0 because the selection was ignored.
    doc_verifying = true;
    wxTreeEvent during(wxEVT_TREE_SEL_CHANGED, w.pane->tree(), field);
    w.pane->on_tree_sel_changed(during);
    doc_verifying = false;
    EXPECT_EQ(w.view->requested_page, 0);

    wxTreeEvent select(wxEVT_TREE_SEL_CHANGED, w.pane->tree(), field);
    w.pane->on_tree_sel_changed(select);
    EXPECT_EQ(w.view->requested_page, 2);
    EXPECT_TRUE(w.view->highlight);
    EXPECT_FLOAT_EQ(w.view->highlight_rect.x0, 50);

    // Labels are never edited.
    wxTreeEvent edit(wxEVT_TREE_BEGIN_LABEL_EDIT, w.pane->tree(), field);
    // The handler vetoes the event, so IsAllowed reports false.
    w.pane->on_tree_begin_label_edit(edit);
    EXPECT_FALSE(edit.IsAllowed());

    // A release after an expand click keeps the pane; a plain one closes it.
    w.pane->expand_click = true;
    wxMouseEvent up(wxEVT_LEFT_UP);
    w.pane->on_tree_left_up(up);
    EXPECT_TRUE(is_expand_left);
    w.pane->on_tree_left_up(up);
    EXPECT_FALSE(is_expand_left);
    EXPECT_FALSE(w.pane->IsShown());
}

// ---------------------------------------------------------------- expand bars

TEST(expandbar, sides_arrows_and_refits) {
    options_scope options;
    verdict_window w;
    fake_document doc;
    current_document_scope scope(&doc);
    // Both bars are built with the same arguments apart from the name, so each bar's side is taken
    // from its name.
    EXPECT_TRUE(w.left->is_left);
    EXPECT_FALSE(w.right->is_left);
    w.view->hold = false;
    ASSERT_TRUE(gui_test::run_until([&] { return w.view->painted.load(); }));

    w.left->set_expanded(true);
    EXPECT_TRUE(w.left->first_arrow_shown());
    w.left->set_expanded(false);
    EXPECT_FALSE(w.left->first_arrow_shown());
    EXPECT_FALSE(is_expand_left);

    // Expanding the right pane refits only when the document can be signed.
    // The view keeps its size here, so only the bar decides the refit.
    the_view_hooks().layout_content = [] {};
    int selected = -1;
    the_view_hooks().select_stamp = [&](bool s) { selected = s; };
    // Zoom 400 marks the view's state. Expanding the right pane on a signable document selects the
    // stamp with true and refits, changing the zoom. After a locked signature it does neither, and
    // the arrow is hidden.
    w.view->zoom = 400;
    w.right->set_expanded(true);
    EXPECT_EQ(selected, 1);
    EXPECT_NE(w.view->zoom, 400);
    spec locked;
    locked.locked = 1;
    doc.set_signatures({locked});
    // The pane is collapsed first so the following set_expanded(true) is a real change and not a
    // repeat of the current state.
    w.right->set_expanded(false);
    w.view->zoom = 400;
    w.right->set_expanded(true);
    EXPECT_EQ(w.view->zoom, 400);
    EXPECT_FALSE(w.right->first_arrow_shown());

    // A press that began on the bar does not close the signature pane on release.
    w.left->set_expanded(true);
    // pressed records that the mouse went down on the bar. The tree's release handler must then
    // leave the signature pane open.
    w.left->pressed = true;
    wxMouseEvent up(wxEVT_LEFT_UP);
    w.pane->on_tree_left_up(up);
    EXPECT_TRUE(is_expand_left);
    w.left->pressed = false;
}

// ---------------------------------------------------------------- gallery

// Verifies as the verify worker does, the pyHanko test CA trusted.
class corpus_verification {
public:
    // Verification services are installed and the corpus's root, intermediate and time-stamping CA
    // certificates are added to the trust list. A file that fails to load is skipped, and
    // X509_free accepts a null pointer.
    corpus_verification() {
        install_verification_services();
        const std::string corpus = testsupport::corpus_dir() + "/pyhanko/";
        for (const char* ca : {"ca-root.cert.pem", "ca-interm.cert.pem", "ca-tsa.cert.pem"}) {
            X509* cert = load_certificate_file((corpus + ca).c_str());
            if (cert) trust_list_import_cert(cert);
            X509_free(cert);
        }
    }
    // The document verified, made the current one.
    std::unique_ptr<doc_pdfium> open(const std::string& path) {
        // The caller owns the returned document, while current_document only points at it.
        // shoot_verdicts clears that pointer before the unique_ptr is destroyed.
        auto doc = testsupport::verification_scratch::verify_path(path);
        current_document = doc.get();
        return doc;
    }
    // The scratch directory where the changed copies are written.
    testsupport::verification_scratch dir;
};

// A copy of a signed corpus file in `folder` under `name`, changed by an
// incremental update that MuPDF writes as any editor would.
template <typename Edit>
std::string changed_copy(const std::string& source, const std::string& folder, const std::string& name, Edit edit) {
    const std::string path = folder + "/" + name;
    // copy_file with default options fails if the target exists, so each name can be used once per
    // scratch directory.
    std::filesystem::copy_file(testsupport::corpus_dir() + "/" + source, path);
    // The copy is opened through PDFium and reached as a MuPDF document through the layer. The
    // edit and the save therefore go through MuPDF on the same file.
    FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), "");
    if (!doc) return "";
    fz_context* ctx = pdf_layer_context();
    pdf_document* pdf = pdf_layer_document(doc);
    int saved = 0;
    // fz_var keeps saved reliable across the jump fz_catch makes. Otherwise an error after the
    // assignment could leave a stale value.
    fz_var(saved);
    fz_try(ctx) {
        edit(ctx, pdf, pdf_lookup_page_obj(ctx, pdf, 0));
        pdf_write_options options = pdf_default_write_options;
        // An incremental save appends the change after the signed bytes, so the signature still
        // covers its original revision and the verifier must detect the later update.
        options.do_incremental = 1;
        pdf_save_document(ctx, pdf, path.c_str(), &options);
        saved = 1;
    }
    // Any MuPDF error is swallowed here. saved stays 0 and an empty path is returned, which
    // shoot_verdicts asserts against.
    fz_catch(ctx) {}
    FPDF_CloseDocument(doc);
    return saved ? path : std::string();
}

// The page's text replaced after the signing.
std::string page_text_replaced(const std::string& folder) {
    return changed_copy("pyhanko/pades-with-old-style-signing-cert-attr.pdf", folder, "page-text-replaced.pdf",
                        [](fz_context* ctx, pdf_document* pdf, pdf_obj* page) {
                            // sizeof text - 1 leaves out the terminating NUL, so only the content
                            // operators go into the stream.
                            static const char text[] = "BT /F1 18 Tf 0 0 Td (Goodbye World) Tj ET";
                            fz_buffer* b = fz_new_buffer_from_copied_data(
                                ctx, reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
                            // The page's Contents entry is used as one stream, and its data is
                            // replaced with the text above.
                            pdf_update_stream(ctx, pdf, pdf_dict_get(ctx, page, PDF_NAME(Contents)), b, 0);
                            fz_drop_buffer(ctx, b);
                        });
}

// A second, empty signature field added after the signing.
std::string empty_field_added(const std::string& folder) {
    return changed_copy("pyhanko/pades-with-old-style-signing-cert-attr.pdf", folder, "empty-field-added.pdf",
                        [](fz_context* ctx, pdf_document* pdf, pdf_obj* page) {
                            // The new widget is added to the first page's Annots and to the form's
                            // Fields. F 4 is the annotation Print flag, and Rect places the field
                            // on page index 0, hence "page 1" later.
                            pdf_obj* field = pdf_add_new_dict(ctx, pdf, 8);
                            pdf_dict_put(ctx, field, PDF_NAME(Type), PDF_NAME(Annot));
                            pdf_dict_put(ctx, field, PDF_NAME(Subtype), PDF_NAME(Widget));
                            pdf_dict_put(ctx, field, PDF_NAME(FT), PDF_NAME(Sig));
                            pdf_dict_put_text_string(ctx, field, PDF_NAME(T), "Approval");
                            pdf_dict_put_rect(ctx, field, PDF_NAME(Rect), fz_make_rect(300, 600, 500, 680));
                            pdf_dict_put_int(ctx, field, PDF_NAME(F), 4);
                            pdf_dict_put(ctx, field, PDF_NAME(P), page);
                            pdf_array_push(ctx, pdf_dict_get(ctx, page, PDF_NAME(Annots)), field);
                            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
                            pdf_array_push(ctx, pdf_dict_getp(ctx, root, "AcroForm/Fields"), field);
                            // The local reference is dropped only after both arrays have taken the
                            // object.
                            pdf_drop_obj(ctx, field);
                        });
}

// For each real corpus file and the two changed copies, this verifies the file, builds fresh
// views, checks that every row fits the pane and prints the verdict. It then saves screenshots of
// the window, the full dialog and the short dialog, using suffix to keep the language's files
// apart.
void shoot_verdicts(const std::string& suffix) {
    corpus_verification v;
    options_scope options;
    std::vector<std::string> paths;
    for (const char* name : {"pyhanko/minimal-two-fields-signed-twice.pdf", "pyhanko/pades-lta-dss-indirect-arrs-test.pdf",
                             "dss/pades-ltv.pdf", "dss/test-with-vri.pdf"})
        paths.push_back(testsupport::corpus_dir() + "/" + name);
    paths.push_back(page_text_replaced(v.dir.path()));
    paths.push_back(empty_field_added(v.dir.path()));
    for (const std::string& name : paths) {
        // Each changed copy returns an empty path when it could not be written, so the loop stops
        // here before trying to open "".
        ASSERT_FALSE(name.empty()) << "a changed copy could not be written";
        std::unique_ptr<doc_pdfium> doc;
        ASSERT_NO_THROW(doc = v.open(name)) << name;
        // Each file gets a new window, so tree state and layout carry nothing over from the
        // previous file.
        verdict_window w;
        w.view->hold = false;
        w.bar->show_summary();
        w.pane->build_tree();
        gui_test::run_until([&] { return w.view->painted.load(); });
        // Opened for the picture, so that every line can be read.
        w.pane->tree()->ExpandAll();
        gui_test::settle(std::chrono::milliseconds(100));
        // Every open row is read whole: the pane widened to its rows.
        wxTreeCtrl* tree = w.pane->tree();
        // A breadth-first sweep: items grows while it is read, so children are appended and
        // visited in turn until no item is left unexpanded.
        std::vector<wxTreeItemId> items{tree->GetRootItem()};
        for (size_t n = 0; n < items.size(); ++n) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = tree->GetFirstChild(items[n], cookie); c.IsOk(); c = tree->GetNextChild(items[n], cookie))
                items.push_back(c);
        }
        items.erase(items.begin());  // the hidden root
        for (const wxTreeItemId& item : items) {
            wxRect r;
            // With textOnly set, the rectangle covers the label alone. Its right edge must lie
            // inside the tree's client width, or the row is cut off.
            if (tree->GetBoundingRect(item, r, true)) {
                EXPECT_LE(r.GetRight(), tree->GetClientSize().x) << tree->GetItemText(item).utf8_string();
            }
        }
        const std::string stem = std::filesystem::path(name).stem().string();
        // The bar line and tree rows are printed so the run's log carries each file's verdict
        // alongside its screenshot.
        std::printf("%s: %s\n", stem.c_str(), w.bar->message().utf8_string().c_str());
        for (const std::string& line : w.tree_lines()) std::printf("  %s\n", line.c_str());
        EXPECT_FALSE(w.bar->message().empty());
        if (stem == "page-text-replaced") {
            EXPECT_TRUE(w.find(u8(signature_status_text(sigerr_modified))).IsOk());
        }
        if (stem == "empty-field-added") {
            // The expected texts are assembled from the same catalogue pieces the views use, so
            // these checks hold in both English and Chinese.
            EXPECT_TRUE(w.find(u8(_("Empty signature field: ") + "Approval" + _(" on page ") + "1")).IsOk());
            EXPECT_TRUE(w.find(u8(_("Later revisions: ") + _("1 empty signature field added"))).IsOk());
        }
        EXPECT_FALSE(gui_test::save_screenshot(w.frame, "verdict_" + stem + suffix).empty());
        // The first signature's dialog: what it says about what came after.
        if (!doc->topsigs.empty() && doc->topsigs[0]->sig && doc->topsigs[0]->sig->data) {
            auto* d = new sig_infodlg(nullptr, 0, doc->topsigs[0]);
            d->Move(0, 0);
            d->InitDialog();
            d->Show();
            EXPECT_FALSE(gui_test::save_screenshot(d, "verdict_dialog_" + stem + suffix).empty());
            // Taller than the screen at 200 %: it stays on it and scrolls.
            EXPECT_TRUE(display_client_area(d).Contains(d->GetScreenRect())) << stem;
            d->Destroy();
            gui_test::settle(std::chrono::milliseconds(50));
            // The short form a click on the signature on the page opens.
            auto* brief = new simple_sigdlg(nullptr, doc->topsigs[0]);
            brief->Move(0, 0);
            brief->InitDialog();
            brief->Show();
            EXPECT_FALSE(gui_test::save_screenshot(brief, "verdict_brief_" + stem + suffix).empty());
            brief->Destroy();
            gui_test::settle(std::chrono::milliseconds(50));
        }
        // The view is held again and current_document cleared here. The window and then the
        // document are destroyed afterwards at the end of the iteration, in reverse order of
        // declaration.
        w.view->hold = true;
        current_document = nullptr;
    }
}

// The corpus tests are skipped when the corpus is absent.
TEST(gallery, verdict_on_real_verification_results) {
    REQUIRE_CORPUS();
    shoot_verdicts("");
}

TEST(gallery, verdict_on_real_verification_results_in_chinese) {
    REQUIRE_CORPUS();
    // The Chinese catalogue stays loaded for the whole run of shoot_verdicts, and the "_zh" suffix
    // keeps its screenshots from overwriting the English ones.
    chinese_ui zh;
    ASSERT_TRUE(zh.loaded);
    shoot_verdicts("_zh");
}

}  // namespace
