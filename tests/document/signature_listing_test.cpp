// Listing the signature fields of hostile field trees (a field listed twice,
// a field that is its own kid, loops, a 40-level DAG, a very deep chain,
// tens of thousands of fields), verifying and signing such files, the
// signatures a later update freed or unlinked, and signing a file whose
// later revision is written with a cross-reference stream after a classic
// table. How long the large cases take is printed, never asserted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/encoding.h"
#include "crypto/cert_loading.h"
#include "crypto/crypto_init.h"
#include "crypto/trust_list.h"
#include "document/doc_pdfium.h"
#include "document/pdf_layer_mupdf.h"
#include "document/pdf_sign.h"
#include "document/sig_result.h"
#include "document/sign_params.h"
#include "document/sigcheck.h"
#include "document/signing_suite.h"
#include "support/test_support.h"
#include "support/verification_scratch.h"
#include "tests/document/pdf_test_util.h"
#include "tests/document/signed_pdf_fixture.h"

using namespace testsupport;

namespace {

// ---- hand-made field trees -----------------------------------------------------

// Objects 1 catalog (its /Fields as given), 2 pages, 3 the page (listing
// `annots`), then `fields` from object 4 on.
std::string form_pdf(const std::string& top_fields, const std::vector<std::string>& fields,
                     const std::string& annots = "") {
    // The three fixed objects go first, so their places in the vector are objects 1 to 3, which
    // the references 2 0 R and 3 0 R inside them depend on.
    std::vector<std::string> objs{
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + top_fields + "] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>",
    };
    // Appending keeps the callers' order, so fields[k] becomes object 4 + k; every ref(4 + ...) in
    // the builders below relies on this numbering.
    objs.insert(objs.end(), fields.begin(), fields.end());
    return pdftest::build_pdf(objs);
}

// The trailing space lets references be joined straight into an array: ref(4) + ref(5) gives "4 0
// R 5 0 R ".
std::string ref(int num) { return std::to_string(num) + " 0 R "; }

// A signed-looking value: enough for a record, not a sound signature.
const char* const kValue =
    "/V << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 1 2 3] /Contents <3000> >>";

// Each widget points back at page object 3 through /P and has an empty /Rect. `extra` is pasted
// inside the dictionary, so callers add /V or /Kids as raw dictionary text.
std::string sig_widget(const std::string& name, const std::string& extra = "") {
    return "<< /FT /Sig /T (" + name + ") /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R " + extra + " >>";
}

// `levels` levels of two fields each, every field of a level holding both
// fields of the next; the last level two signature widgets. Without a
// visited set the walk would take 2^levels steps.
std::string dag_pdf(int levels) {
    std::vector<std::string> fields;
    // Level i takes objects 4 + 2i and 5 + 2i, and both name 6 + 2i and 7 + 2i, the pair one level
    // down. With levels 2, objects 4 and 5 both hold 6 and 7, and 6 and 7 both hold the leaves 8
    // and 9.
    for (int i = 0; i < levels; ++i) {
        const std::string kids = "/Kids [" + ref(6 + 2 * i) + ref(7 + 2 * i) + "]";
        // Only the top level carries /FT /Sig. The lower fields and the leaves have no /FT of
        // their own, so they are signature fields only by inheritance down the tree.
        const std::string ft = i == 0 ? "/FT /Sig " : "";
        fields.push_back("<< " + ft + "/T (L" + std::to_string(i) + "a) " + kids + " >>");
        fields.push_back("<< " + ft + "/T (L" + std::to_string(i) + "b) " + kids + " >>");
    }
    // After the 2 * levels level objects, the two leaves are 4 + 2 * levels and the next number.
    // For 40 levels these are objects 84 and 85, and the page's /Annots lists them.
    const int leaf = 4 + 2 * levels;
    fields.push_back("<< /T (LeafA) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R " + std::string(kValue) + " >>");
    // LeafB has no /V, which is why the verify test accepts an empty field as its last record.
    fields.push_back("<< /T (LeafB) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>");
    return form_pdf(ref(4) + ref(5), fields, ref(leaf) + ref(leaf + 1));
}

// `depth` fields each the only kid of the one before, a signature at the bottom.
std::string chain_pdf(int depth) {
    std::vector<std::string> fields;
    // Field i is object 4 + i, and its only kid is 5 + i. The bottom widget is therefore object 4
    // + depth; for 20,000 links that is object 20004.
    for (int i = 0; i < depth; ++i)
        fields.push_back("<< " + std::string(i == 0 ? "/FT /Sig " : "") + "/T (C" + std::to_string(i) + ") /Kids [" +
                         ref(5 + i) + "] >>");
    fields.push_back("<< /T (Bottom) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R " + std::string(kValue) + " >>");
    // Only the top of the chain is in /Fields and only the bottom widget is on the page, so
    // reaching the signature means following every link.
    return form_pdf(ref(4), fields, ref(4 + depth));
}

// `count` signature fields with values, all on the one page.
std::string many_fields_pdf(int count) {
    std::vector<std::string> fields;
    std::string top;
    fields.reserve(static_cast<std::size_t>(count));
    // Field i is object 4 + i. The same reference list serves as /Fields and as the page's
    // /Annots, so every field is both a top-level field and a widget on page 0.
    for (int i = 0; i < count; ++i) {
        fields.push_back(sig_widget("S" + std::to_string(i), kValue));
        top += ref(4 + i);
    }
    return form_pdf(top, fields, top);
}

// The files that verifying and signing must get through: the 40-level DAG,
// then 10,000 signature fields and more, up to `most`.
struct hostile_file {
    std::string name;
    std::string pdf;
    // The number of signature records verifying the file should give: 2 for the DAG's two leaves,
    // n for a file of n fields.
    int fields;
};
std::vector<hostile_file> hostile_files(int most) {
    // The DAG always comes first. n grows tenfold and stops once past `most`, so 100000 adds the
    // 10,000- and 100,000-field files, and 10000 adds only the first.
    std::vector<hostile_file> files{{"dag40.pdf", dag_pdf(40), 2}};
    for (int n = 10000; n <= most; n *= 10)
        files.push_back({"fields" + std::to_string(n) + ".pdf", many_fields_pdf(n), n});
    return files;
}

// Names come back in the order of the listing's indices, so the expected vectors in the tests also
// pin that order.
std::vector<std::string> listed_names(FPDF_DOCUMENT doc) {
    std::vector<std::string> names;
    for (int i = 0, n = FPDF_GetSignatureCount(doc); i < n; ++i)
        names.push_back(pdftest::read_utf16(FPDFSignatureObj_GetFieldName, FPDF_GetSignatureObject(doc, i)));
    return names;
}

// A steady clock keeps the printed times free of wall-clock changes.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SignatureListing, EveryShapeOfFieldTreeIsListedOnceAndEnds) {
    struct shape_case {
        const char* what;
        std::string pdf;
        // The names expected, in listing order; a field reached by two paths must appear once.
        std::vector<std::string> names;
    } cases[] = {
        {"a field listed twice in /Fields", form_pdf(ref(4) + ref(4), {sig_widget("Twice", kValue)}, ref(4)),
         {"Twice"}},
        {"a field listed twice among its parent's kids",
         form_pdf(ref(4), {"<< /FT /Sig /T (Parent) /Kids [5 0 R 5 0 R] >>", sig_widget("Kid", kValue)}, ref(5)),
         {"Kid"}},
        {"a signed field that is its own kid", form_pdf(ref(4), {sig_widget("Self", std::string(kValue) + " /Kids [4 0 R]")}, ref(4)),
         {"Self"}},
        {"a signed field whose kid holds it again",
         form_pdf(ref(4), {sig_widget("Top", std::string(kValue) + " /Kids [5 0 R]"), "<< /T (Back) /Kids [4 0 R] >>"}, ref(4)),
         {"Top", "Back"}},
        {"a 40-level field DAG", dag_pdf(40), {"LeafA", "LeafB"}},
        {"a chain of 20,000 fields", chain_pdf(20000), {"Bottom"}},
        {"a kid that is no dictionary, and no /Fields at all",
         form_pdf(ref(4) + "(text) 99 0 R", {sig_widget("Only", kValue)}, ref(4)), {"Only"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case loads from memory with an empty password.
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(c.pdf.data(), c.pdf.size(), "");
        ASSERT_NE(doc, nullptr);
        // Only the listing is timed, and the time is printed, never checked.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(listed_names(doc), c.names);
        std::cout << "[ listing ] " << c.what << ": " << seconds_since(start) << " s\n";
        // Asking again gives the same handles: the list is kept.
        if (FPDF_GetSignatureCount(doc) > 0) {
            FPDF_SIGNATURE first = FPDF_GetSignatureObject(doc, 0);
            EXPECT_EQ(FPDF_GetSignatureObject(doc, 0), first);
            // The first listed signature is expected to belong to the document as it stands, not
            // to an earlier revision.
            EXPECT_EQ(FPDFSignatureObj_IsFromEarlierRevision(first), 0);
        }
        // An index equal to the count is one past the end and must give null.
        EXPECT_EQ(FPDF_GetSignatureObject(doc, FPDF_GetSignatureCount(doc)), nullptr);
        FPDF_CloseDocument(doc);
    }
}

TEST(SignatureListing, TheListFollowsTheDocumentWhenAFieldIsAdded) {
    const std::string pdf = form_pdf(ref(4), {sig_widget("First", kValue)}, ref(4));
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    ASSERT_NE(doc, nullptr);
    // The count is taken before the new field exists, so the later listing shows whether the kept
    // list follows the change.
    ASSERT_EQ(FPDF_GetSignatureCount(doc), 1);
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    ASSERT_NE(page, nullptr);
    // FS_RECTF is left, top, right, bottom, so this is a 50 by 40 box with its lower left corner
    // at 10, 10.
    const FS_RECTF rect{10, 50, 60, 10};
    FPDF_ANNOTATION annot = FPDFPage_CreateSignatureField(page, "Second", "", "", "", "D:20240101000000Z", &rect,
                                                          nullptr, 0, 0, 0, 0, 0, 0, 4096);
    ASSERT_NE(annot, nullptr);
    // The annotation handle is closed before listing; the field itself stays in the document.
    FPDFPage_CloseAnnot(annot);
    // The new field comes after the existing one in the listing.
    EXPECT_EQ(listed_names(doc), (std::vector<std::string>{"First", "Second"}));
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
}

// An earlier revision whose catalog entry points at no object, mended by
// the update after it: reading that revision fails, and must neither hide
// the signatures of the document as it stands nor make MuPDF rebuild it.
TEST(SignatureListing, ABrokenEarlierRevisionIsLeftUnread) {
    std::string pdf = pdftest::build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"});
    // The free entry for object 0 is exactly 20 bytes including its line end, so adding 20 lands
    // on the offset digits of object 1's entry.
    const std::size_t first_entry = pdf.find("0000000000 65535 f \n") + 20;
    // Only the 10 offset digits are overwritten, so every entry keeps its 20 bytes. Object 1 now
    // starts nowhere, and the first revision has no readable catalog.
    pdf.replace(first_entry, 10, "0000000003");  // object 1 "at" the header's second line
    // The number after the last startxref (9 characters on) is the first revision's xref offset,
    // and the update's /Prev points to it.
    const long long prev = std::stoll(pdf.substr(pdf.rfind("startxref") + 9));
    // Each appended object's offset is the string's size just before it is written.
    const std::size_t catalog_at = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>\nendobj\n";
    const std::size_t field_at = pdf.size();
    pdf += "4 0 obj\n" + sig_widget("Later", kValue) + "\nendobj\n";
    const std::size_t xref_at = pdf.size();
    // Two one-entry subsections, for objects 1 and 4. %010zu pads each offset to the 10 digits an
    // entry needs, and 96 bytes hold both entries and their headers.
    char entries[96];
    std::snprintf(entries, sizeof entries, "1 1\n%010zu 00000 n \n4 1\n%010zu 00000 n \n", catalog_at, field_at);
    // The update repeats object 0's free entry and sets /Size 5 to cover objects 0 to 4. Through
    // /Prev it chains back, so both revisions stay in the file.
    pdf += "xref\n0 1\n0000000000 65535 f \n" + std::string(entries) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
           std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";

    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(listed_names(doc), std::vector<std::string>{"Later"});
    {
        PDF_LAYER_GUARD;
        fz_context* ctx = pdf_layer_context();
        // A repair rebuilds the cross-reference from a scan of the file. No repair, with both
        // versions still counted, shows the broken revision was simply left unread.
        EXPECT_EQ(pdf_was_repaired(ctx, pdf_layer_document(doc)), 0);
        EXPECT_EQ(pdf_count_versions(ctx, pdf_layer_document(doc)), 2) << "both revisions are still there";
    }
    FPDF_CloseDocument(doc);
}

// ---- verifying them -----------------------------------------------------------

class SignatureListingVerify : public ::testing::Test {
protected:
    // The scratch area, the PKI and the verification services are shared by every test in the
    // suite. The services in place before are saved so teardown can put them back.
    static void SetUpTestSuite() {
        data = new verification_scratch;
        p = new sigfix::pki;
        // The root is trusted only when the PKI was built. A failed build is reported by each
        // test's SetUp, not here.
        if (p->ok) p->trust_root();
        saved_services = doc_services();
        install_verification_services();
    }
    static void TearDownTestSuite() {
        // Services are restored before the objects they may use are deleted. The pointers are
        // nulled so no later test reaches freed memory.
        doc_services() = saved_services;
        delete p;
        p = nullptr;
        delete data;
        data = nullptr;
    }
    // Every test needs the PKI, so each one stops at once, with the PKI's log, when it was not
    // built.
    void SetUp() override { ASSERT_TRUE(p->ok) << p->log; }

    static std::string sign(const std::string& pdf, const std::string& name) {
        sigfix::field_options o;
        o.name = name;
        // The suite PKI's "rsa" key signs, with ca.pem passed as an extra certificate. An empty
        // result means signing failed, and callers report p->log.
        return sigfix::sign_pdf(pdf, o, [](const std::string& d) { return sigfix::cms_sign(*p, "rsa", d, "-certfile ca.pem"); });
    }

    // Verifies the bytes as the verify worker does, timing it.
    static std::unique_ptr<doc_pdfium> verify_timed(const std::string& pdf, const std::string& name) {
        const auto start = std::chrono::steady_clock::now();
        // The printed time covers loading the bytes as well as checking the signatures.
        auto doc = data->verify_bytes(pdf, name);
        std::cout << "[ verify  ] " << name << ": " << seconds_since(start) << " s\n";
        return doc;
    }

    // These are static, so the static suite setup and the capture-free lambda in sign can reach
    // them.
    static inline verification_scratch* data = nullptr;
    static inline sigfix::pki* p = nullptr;
    static inline document_services saved_services;
};

TEST_F(SignatureListingVerify, HostileFieldTreesAreVerifiedField_by_field) {
    // With 100000 this covers the DAG and the 10,000- and 100,000-field files.
    for (const auto& c : hostile_files(100000)) {
        SCOPED_TRACE(c.name);
        auto doc = verify_timed(c.pdf, c.name);
        // One record per signature field, so 2 for the DAG and n for the others.
        ASSERT_EQ(doc->swis_num, c.fields);
        // Each value is read and judged: unsound ranges make each one
        // invalid (the DAG's second leaf holds none).
        EXPECT_EQ(doc->swis[0].status, sigerr_invalid);
        const sigcheck_record& last = doc->swis[c.fields - 1];
        // For the DAG the last record is LeafB, which holds no value, so an empty field counts as
        // the expected result. Every other file's last field has a value and must be judged
        // invalid itself.
        EXPECT_EQ(last.empty_field ? sigerr_invalid : last.status, sigerr_invalid);
        // Every field in these files is a widget on the single page.
        EXPECT_EQ(last.page_index, 0);
    }
}

TEST_F(SignatureListingVerify, ASignatureInALoopingFieldTreeIsFoundAndJudged) {
    // The signature's field is made its own kid by a later update.
    const std::string signed_pdf = sign(read_file(write_minimal_pdf(data->file("loop_src.pdf"))), "Looped");
    ASSERT_FALSE(signed_pdf.empty()) << p->log;
    // The change runs inside update_pdf as a later revision. Throwing from the lambda is how it
    // reports that the field was not found.
    const std::string looped = sigfix::update_pdf(signed_pdf, [](fz_context* ctx, pdf_document*, FPDF_DOCUMENT h) {
        pdf_obj* field = pdf_layer_field(FPDF_GetSignatureObject(h, 0));
        if (!field) fz_throw(ctx, FZ_ERROR_GENERIC, "no field");
        // A one-element /Kids holding the field itself makes the cycle the listing must not follow
        // forever.
        pdf_obj* kids = pdf_dict_put_array(ctx, field, PDF_NAME(Kids), 1);
        pdf_array_push(ctx, kids, field);
    });
    ASSERT_FALSE(looped.empty());
    auto doc = verify_timed(looped, "looped.pdf");
    // The cycle must not yield a second record for the same field.
    ASSERT_EQ(doc->swis_num, 1);
    EXPECT_STREQ(doc->swis[0].field_name, "Looped");
    EXPECT_EQ(doc->swis[0].status, sigerr_okay) << "its own bytes are sound";
    ASSERT_EQ(doc->topsigs.size(), 1u);
    EXPECT_EQ(doc->topsigs[0]->sig->status, sigerr_modified) << "a signed field changed after signing";
}

// The object number of what `pick` finds from the signature field `index`.
int number_of(fz_context* ctx, FPDF_DOCUMENT h, int index, const char* key) {
    // With a key, this gives the number of the object the field's entry refers to, as for /V. With
    // null, it gives the field's own number.
    pdf_obj* field = pdf_layer_field(FPDF_GetSignatureObject(h, index));
    if (!field) fz_throw(ctx, FZ_ERROR_GENERIC, "no field");
    return pdf_to_num(ctx, key ? pdf_dict_gets(ctx, field, key) : field);
}

// Removes the field `num` from /Fields and from every page's /Annots.
void unlink_field(fz_context* ctx, pdf_document* d, int num) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, d), PDF_NAME(Root));
    // The form's field list and page 0's annotation list are handled alike.
    pdf_obj* lists[2] = {pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(AcroForm)), PDF_NAME(Fields)),
                         pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, d, 0), PDF_NAME(Annots))};
    // Walking each array from the end keeps the unvisited indices valid after a delete, so a field
    // listed twice is removed both times.
    for (pdf_obj* list : lists)
        for (int i = pdf_array_len(ctx, list) - 1; i >= 0; --i)
            if (pdf_to_num(ctx, pdf_array_get(ctx, list, i)) == num) pdf_array_delete(ctx, list, i);
}

TEST_F(SignatureListingVerify, ASignatureALaterUpdateRemovedIsListedAndReadAsModified) {
    const std::string base = read_file(write_minimal_pdf(data->file("removed_src.pdf")));
    // Signing twice gives two revisions: First is signed in the earlier one and Second in the
    // later.
    const std::string once = sign(base, "First");
    ASSERT_FALSE(once.empty()) << p->log;
    const std::string twice = sign(once, "Second");
    ASSERT_FALSE(twice.empty()) << p->log;
    {
        // Before any removal, neither record is marked as removed.
        auto doc = verify_timed(twice, "twice.pdf");
        ASSERT_EQ(doc->swis_num, 2);
        EXPECT_EQ(doc->swis[0].removed_later, 0);
        EXPECT_EQ(doc->swis[1].removed_later, 0);
    }
    struct removal_case {
        const char* what;
        sigfix::document_change change;
        int current;  // signature fields the document as it stands still lists
    } cases[] = {
        {"the signature dictionary freed",
         [](fz_context* ctx, pdf_document* d, FPDF_DOCUMENT h) { pdf_delete_object(ctx, d, number_of(ctx, h, 0, "V")); },
         2},
        {"the field freed",
         [](fz_context* ctx, pdf_document* d, FPDF_DOCUMENT h) { pdf_delete_object(ctx, d, number_of(ctx, h, 0, nullptr)); },
         1},
        {"the field unlinked from the form and the page",
         [](fz_context* ctx, pdf_document* d, FPDF_DOCUMENT h) { unlink_field(ctx, d, number_of(ctx, h, 0, nullptr)); },
         1},
        {"the value taken out of the field",
         [](fz_context* ctx, pdf_document*, FPDF_DOCUMENT h) {
             pdf_dict_del(ctx, pdf_layer_field(FPDF_GetSignatureObject(h, 0)), PDF_NAME(V));
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same twice-signed bytes, so removals never pile up.
        const std::string changed = sigfix::update_pdf(twice, c.change);
        ASSERT_FALSE(changed.empty());
        auto doc = verify_timed(changed, "removed.pdf");
        // The fields as they stand first, then the removed signature.
        ASSERT_EQ(doc->swis_num, c.current + 1);
        // The removed signature follows the current fields, so its index equals current. That is 2
        // when only the value went, and 1 when the field itself was freed or unlinked.
        const sigcheck_record& removed = doc->swis[c.current];
        EXPECT_EQ(removed.removed_later, 1);
        EXPECT_STREQ(removed.field_name, "First");
        EXPECT_EQ(removed.status, sigerr_okay) << "its own revision is signed soundly";
        EXPECT_EQ(removed.page_index, 0);
        // Results point back at their records, so the removed signature's result is found by
        // address.
        const sig_result* judged = nullptr;
        for (const sig_result* x : doc->topsigs)
            if (x->record == &removed) judged = x;
        ASSERT_NE(judged, nullptr) << "a removed signature still gets a result";
        EXPECT_EQ(judged->sig->status, sigerr_modified);
        // The removing update is no permitted later change. At least one revision follows the one
        // First signed.
        EXPECT_FALSE(judged->later.permitted);
        EXPECT_GE(judged->later.later_revisions, 1);
        // The other signature is no removed one.
        for (int i = 0; i < c.current; ++i) EXPECT_EQ(doc->swis[i].removed_later, 0);
    }
}

// ---- signing them ---------------------------------------------------------------

class SigningHostileFiles : public signing_suite {
protected:
    // Every path lives in this test's own scratch directory.
    std::string f(const std::string& name) const { return dir.file(name); }

    // Signs src into dst with the test PKI's leaf; "Succeed" or the failure text.
    std::string sign_file(const std::string& src, const std::string& dst) {
        sign_params params;
        // Zeroing first leaves every parameter not set below empty.
        std::memset(&params, 0, sizeof params);
        set_param_text(params.reason, "Approved");
        set_param_text(params.signing_time, pdf_signing_time_text(std::time(nullptr)));
        const auto start = std::chrono::steady_clock::now();
        // Only a thrown exception sets the result, so the "Succeed" the tests expect must arrive
        // as an exception's text. A plain return is reported as this string.
        std::string result = "returned without a result";
        try {
            sign_with_pfx(utf8_to_wide(src), pki->f("leaf.p12").c_str(), "pw", nullptr, utf8_to_wide(dst), &params);
        } catch (const std::exception& ex) {
            result = ex.what();
        }
        std::cout << "[ sign    ] " << src << ": " << seconds_since(start) << " s\n";
        return result;
    }

    // Our verifier's verdict on the last field, and the number of fields.
    static std::pair<int, int32_t> last_verdict(const std::string& path) {
        FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), nullptr);
        // -1 marks a file that would not load; -99 marks one with no records.
        if (!doc) return {-1, -99};
        sigcheck_record* records = nullptr;
        int32_t count = 0;
        verify_all_signatures(doc, &records, utf8_to_wide(path), &count);
        // The last status is copied out before the records are freed and the document is closed.
        std::pair<int, int32_t> out{count, count > 0 ? records[count - 1].status : -99};
        free_sigcheck_records(&records, &count);
        FPDF_CloseDocument(doc);
        return out;
    }

    testsupport::scratch_dir dir;
};

// An update that adds an /Info dictionary, its cross-reference section a
// stream or a classic table whatever the sections before it are.
std::string with_info_update(const std::string& pdf, bool xref_stream) {
    // The offset after the last startxref is the newest section, and the update's /Prev points
    // there.
    const std::size_t at = pdf.rfind("startxref");
    const long long prev = std::stoll(pdf.substr(at + 9));
    std::smatch m;
    // Only the last 2048 bytes are searched, where the newest trailer or stream dictionary sits.
    // That makes /Root and /Size come from the newest section.
    const std::string tail = pdf.substr(pdf.size() > 2048 ? pdf.size() - 2048 : 0);
    if (!std::regex_search(tail, m, std::regex(R"(/Root (\d+) 0 R)"))) return "";
    const std::string root = m[1];
    std::regex size_re(R"(/Size (\d+))");
    int size = 0;
    // The last /Size in the tail wins. The new /Info object takes that number, the first unused
    // one.
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), size_re); it != std::sregex_iterator(); ++it)
        size = std::stoi((*it)[1]);
    std::string out = pdf;
    const std::size_t info_at = out.size();
    out += std::to_string(size) + " 0 obj\n<< /Producer (a later tool) >>\nendobj\n";
    const std::size_t xref_at = out.size();
    const std::string trailer_keys = "/Root " + root + " 0 R /Info " + std::to_string(size) + " 0 R /Prev " +
                                     std::to_string(prev);
    if (!xref_stream) {
        char line[64];
        // One subsection for the new object, after object 0's free entry. %010zu gives the
        // 10-digit offset an entry needs.
        std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", size, info_at);
        out += "xref\n0 1\n0000000000 65535 f \n" + std::string(line) + "trailer\n<< /Size " +
               std::to_string(size + 1) + " " + trailer_keys + " >>\n";
    } else {
        // Rows follow /W [1 4 2]: type 1 (in use), a 4-byte big-endian offset, and a 2-byte
        // generation left at zero. Offset 0x1234 gives the bytes 01 00 00 12 34 00 00.
        auto row = [](std::size_t offset) {
            std::string r(7, '\0');
            r[0] = 1;
            for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<char>((offset >> (8 * (3 - i))) & 0xFF);
            return r;
        };
        // There are two rows, for /Info and for the stream object itself at xref_at, matching
        // /Index [size 2]. /Size is size + 2 to cover both, and the rows are stored unfiltered.
        const std::string rows = row(info_at) + row(xref_at);
        out += std::to_string(size + 1) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size + 2) + " /Index [" +
               std::to_string(size) + " 2] /W [1 4 2] " + trailer_keys + " /Length " + std::to_string(rows.size()) +
               " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    }
    // startxref points at the table or the stream object, both of which begin at xref_at.
    return out + "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
}

TEST_F(SigningHostileFiles, FieldDagsAndThousandsOfFieldsAreSigned) {
    // With 10000, only the DAG and the 10,000-field file are signed.
    for (const auto& c : hostile_files(10000)) {
        SCOPED_TRACE(c.name);
        write_file(f(c.name), c.pdf);
        const std::string out = f("signed_" + c.name);
        ASSERT_EQ(sign_file(f(c.name), out), "Succeed");
        const auto verdict = last_verdict(out);
        // Signing adds one field, so the count is the file's fields plus one. The new signature,
        // listed last, must check out.
        EXPECT_EQ(verdict.first, c.fields + 1);
        EXPECT_EQ(verdict.second, sigerr_okay);
    }
}

// MuPDF appends no update to a file whose sections mix the two kinds; the
// signature's update is written in the kind of the newest section.
TEST_F(SigningHostileFiles, FilesMixingXrefTablesAndStreamsAreSigned) {
    const std::string plain = write_minimal_pdf(f("plain.pdf"));
    // Rewriting with object streams gives the copy a cross-reference stream, so each case's
    // sections mix the two kinds.
    ASSERT_EQ(run_command("qpdf --object-streams=generate " + shell_quote(plain) + " " + shell_quote(f("streamed.pdf")))
                  .status,
              0);
    struct mixed_case {
        const char* what;
        std::string pdf;
        bool stream_update;
    } cases[] = {
        {"a table, then a stream", with_info_update(read_file(plain), true), true},
        {"a stream, then a table", with_info_update(read_file(f("streamed.pdf")), false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.pdf.empty());
        write_file(f("mixed.pdf"), c.pdf);
        // The hand-made update is checked as well formed before any signing.
        ASSERT_EQ(run_command("qpdf --check " + shell_quote(f("mixed.pdf"))).status, 0);
        ASSERT_EQ(sign_file(f("mixed.pdf"), f("mixed_signed.pdf")), "Succeed");
        const auto verdict = last_verdict(f("mixed_signed.pdf"));
        EXPECT_EQ(verdict.first, 1);
        EXPECT_EQ(verdict.second, sigerr_okay);
        const std::string out = read_file(f("mixed_signed.pdf"));
        // Signing must only append, leaving the source bytes as they were.
        ASSERT_EQ(out.compare(0, c.pdf.size(), c.pdf), 0) << "the source stays an unchanged prefix";
        const std::string update = out.substr(c.pdf.size());
        // /XRef appears in the appended part only when its cross-reference section is a stream.
        EXPECT_EQ(update.find("/XRef") != std::string::npos, c.stream_update) << "the newest section's kind";
        // Outside tools judge the result too: pdfsig with certificate and OCSP checks off, then
        // mutool's verification.
        auto judge = run_command("pdfsig -nocert -no-ocsp " + shell_quote(f("mixed_signed.pdf")));
        EXPECT_NE(judge.output.find("Signature is Valid"), std::string::npos) << judge.output;
        EXPECT_NE(judge.output.find("Total document signed"), std::string::npos) << judge.output;
        auto mu = run_command("mutool sign -v " + shell_quote(f("mixed_signed.pdf")));
        EXPECT_NE(mu.output.find("The document is unchanged since signing."), std::string::npos) << mu.output;
        EXPECT_EQ(run_command("qpdf --check " + shell_quote(f("mixed_signed.pdf"))).status, 0);
    }
}

}  // namespace
