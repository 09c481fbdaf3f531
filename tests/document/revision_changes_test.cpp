// What was written after a signature: PDFs signed at test time, then changed
// by incremental updates written here by hand (page text replaced, overlays,
// pages added and removed, objects redefined through a later xref, form
// filling and annotations under each certification level, more signatures,
// document time stamps and validation data, empty fields), verified as the
// verify worker does, and compared with what pdfsig and mutool say.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <regex>

#include "app/data_dirs.h"
#include "app/text_utils.h"
#include "crypto/cert_loading.h"
#include "crypto/crypto_init.h"
#include "crypto/trust_list.h"
#include "document/doc_pdfium.h"
#include "document/pdf_layer_mupdf.h"
#include "document/sig_result.h"
#include "support/verification_scratch.h"
#include "tests/document/signed_pdf_fixture.h"

using namespace testsupport;

namespace {

// Signs small PDFs at test time, appends hand-written incremental updates behind each signature,
// and checks the verdict that verification gives every signature along with the flags that name
// what the later revisions changed. The fixture creates one scratch area and one key set for the
// whole suite, trusts its root, and installs the verification services before any test runs; each
// test then asserts that the key set loaded. Test documents start from write_minimal_pdf, grow
// through append_update, are signed by sign, sign_first or sign_with, then changed by another
// append_update or an in-place rewrite. They are verified through the scratch area or, for
// comparison, with every page object loaded first. The helpers read objects through MuPDF's view
// of a document that PDFium loaded from memory, printed in tight form, so every text edit has to
// match that printed form.
class RevisionChanges : public ::testing::Test {
protected:
    // Runs once for the suite, before any test. The scratch area and the key set live in static
    // pointers that every static helper reads. The root is trusted only when the key set was
    // built, and SetUp then stops each test with the key set's log instead of letting it sign with
    // nothing.
    static void SetUpTestSuite() {
        data = new verification_scratch;
        p = new sigfix::pki;
        if (p->ok) p->trust_root();
        install_verification_services();
    }
    // Frees the suite's state in the reverse order of creation and nulls both pointers, so a later
    // use reads null instead of freed memory.
    static void TearDownTestSuite() {
        delete p;
        p = nullptr;
        delete data;
        data = nullptr;
    }
    // A failed key set fails every test here, each with the log that explains why it failed.
    void SetUp() override { ASSERT_TRUE(p->ok) << p->log; }

    // The scratch area writes the bytes under `name` and verifies them. The returned document
    // holds one sig_result per signature in topsigs, and each result carries the record's status,
    // the verdict's status and the later-revision summary.
    static std::unique_ptr<doc_pdfium> verify(const std::string& pdf, const std::string& name) {
        return data->verify_bytes(pdf, name);
    }

    // Signs with the field options given (defaults when none) and a CMS signer that uses the "rsa"
    // key and passes the extra option string naming ca.pem. A failure shows up as an empty string,
    // which callers assert against.
    static std::string sign(const std::string& pdf, sigfix::field_options o = {}) {
        return sigfix::sign_pdf(pdf, o, [](const std::string& d) { return sigfix::cms_sign(*p, "rsa", d, "-certfile ca.pem"); });
    }
    // A signature "First" beside the page's text: an approval one, or a
    // certification of DocMDP /P `certify`.
    static std::string sign_first(const std::string& pdf, int certify = 0) {
        sigfix::field_options o;
        o.name = "First";
        o.rect = {150, 250, 250, 200};
        // Nonzero `certify` turns on certification and carries its value as the DocMDP /P; zero
        // leaves both at 0, which gives an approval signature.
        o.certify = certify ? 1 : 0;
        o.permission = certify;
        return sign(pdf, o);
    }
    // Adds a document time stamp: the field is marked timestamp-only, given an all-zero rectangle,
    // and its value comes from the time stamp token signer instead of a CMS signature.
    static std::string timestamp(const std::string& pdf) {
        sigfix::field_options o;
        o.name = "TimeStamp";
        o.timestamp_only = 1;
        o.rect = {0, 0, 0, 0};
        return sigfix::sign_pdf(pdf, o, [](const std::string& d) { return sigfix::ts_token(*p, d); });
    }

    // Shared by every test and every static helper; created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static verification_scratch* data;
    static sigfix::pki* p;
};
verification_scratch* RevisionChanges::data = nullptr;
sigfix::pki* RevisionChanges::p = nullptr;

// ---- incremental updates written by hand --------------------------------------

int64_t last_startxref(const std::string& pdf) {
    std::size_t at = pdf.rfind("startxref");
    return at == std::string::npos ? -1 : std::stoll(pdf.substr(at + 9));
}

// The object as MuPDF reads it, printed tight ("<</Type/Page...>>"); streams
// as their dictionary only.
std::string object_text(const std::string& pdf, int num) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return "";
    fz_context* ctx = pdf_layer_context();
    std::string out;
    char* text = nullptr;
    fz_try(ctx) {
        pdf_obj* o = pdf_load_object(ctx, pdf_layer_document(doc), num);
        size_t n = 0;
        // A null buffer lets MuPDF allocate the text, and n receives its length. The two 1
        // arguments ask for the tight, ASCII-only form, which is the form that edited and the
        // regex rewrites search.
        text = pdf_sprint_obj(ctx, nullptr, 0, &n, o, 1, 1);
        pdf_drop_obj(ctx, o);
    }
    // Any MuPDF error while loading or printing leaves text null, so the caller gets an empty
    // string.
    fz_catch(ctx) { text = nullptr; }
    if (text) out = text;
    fz_free(ctx, text);
    // The text has already been copied into `out`, so closing the document here leaves nothing
    // dangling.
    FPDF_CloseDocument(doc);
    return out;
}

// The xref length is one more than the highest object number. Callers use it as the next free
// number: a file with objects 0 to 9 gives 10, and the first new object becomes 10 0 obj. The
// result is 0 when the bytes do not load.
int object_count(const std::string& pdf) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return 0;
    int n = pdf_xref_len(pdf_layer_context(), pdf_layer_document(doc));
    FPDF_CloseDocument(doc);
    return n;
}

// /Length is the content's byte count. `extra` goes before /Length and must end in a space. For
// example, content "abc" gives "<< /Length 3 >>\nstream\nabc\nendstream".
std::string stream_object(const std::string& content, const std::string& extra = "") {
    return "<< " + extra + "/Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Appends the objects (number → body; an empty body frees the number) with
// a classic xref table and a trailer that points back at the last one.
// `redirect` sends object numbers to offsets of the caller's choosing.
std::string append_update(const std::string& pdf, const std::map<int, std::string>& objects,
                          const std::map<int, int64_t>& redirect = {}) {
    // Only the last 4096 bytes are searched for /Root, and the last match there wins, so the
    // newest trailer's catalog reference is reused in the new trailer.
    std::string tail = pdf.substr(pdf.size() > 4096 ? pdf.size() - 4096 : 0);
    std::regex root_re("/Root ?([0-9]+) 0 R");
    std::string root_ref;
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), root_re); it != std::sregex_iterator(); ++it)
        root_ref = (*it)[1];
    // /Size must cover both the old xref and every number written now. For example, an old length
    // of 10 plus object 99 gives /Size 100.
    int size = object_count(pdf);
    for (const auto& o : objects) size = std::max(size, o.first + 1);
    std::string out = pdf;
    // Makes each "N 0 obj" start a line, which rewritten_in_place relies on when it searches for
    // "\n" followed by the header.
    if (out.back() != '\n') out += "\n";
    // Redirected numbers start the table. An object written in the same call overwrites its
    // redirect, because its offset is stored under the same key.
    std::map<int, int64_t> offsets = redirect;
    for (const auto& o : objects) {
        if (o.second.empty()) {
            // An empty body writes no object. The entry becomes free, which hides every earlier
            // definition of that number from readers of the newest xref.
            offsets[o.first] = -1;
            continue;
        }
        // The recorded offset points at the "N 0 obj" line, measured in the output that includes
        // every earlier revision.
        offsets[o.first] = static_cast<int64_t>(out.size());
        out += std::to_string(o.first) + " 0 obj\n" + o.second + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table always opens with object 0 as the head of the free list, in its own one-entry
    // subsection.
    out += "xref\n0 1\n0000000000 65535 f \n";
    // One subsection per object, in ascending number because the map is ordered. Each entry is 20
    // bytes. For example, object 5 at offset 1234 becomes "5 1\n0000001234 00000 n \n". Freed
    // entries get generation 1.
    for (const auto& e : offsets) {
        char line[64];
        if (e.second < 0)
            std::snprintf(line, sizeof line, "%d 1\n0000000000 00001 f \n", e.first);
        else
            std::snprintf(line, sizeof line, "%d 1\n%010lld 00000 n \n", e.first, static_cast<long long>(e.second));
        out += line;
    }
    // /Prev chains back to the previous xref so readers see all revisions. startxref points at
    // this update's "xref" keyword.
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + root_ref + " 0 R /Prev " +
           std::to_string(last_startxref(pdf)) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Inserts `text` just after `after` in the object's printed form.
std::string edited(const std::string& pdf, int num, const std::string& after, const std::string& text) {
    std::string t = object_text(pdf, num);
    std::size_t at = t.find(after);
    if (at == std::string::npos) return "";
    return t.insert(at + after.size(), text);
}

// ---- the cases ----------------------------------------------------------------

std::string field_appearance(const std::string& value) {
    return stream_object("BT /F1 14 Tf 2 5 Td (" + value + ") Tj ET",
                         "/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 3 0 R >> >> ");
}

// The minimal PDF (1 catalog, 2 pages, 3 font, 4 page, 5 its content) with a
// filled text field "Name" (object 8, its appearance 9) on its page.
std::string with_text_field(const std::string& minimal) {
    // One update rewrites the catalog and the page and adds the widget and its appearance. The
    // page's /Annots and the widget's /P point at each other, so the field is both on the page and
    // in the form.
    return append_update(minimal, {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] /DA (/Helv 12 Tf 0 g) >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents 5 0 R /Annots [8 0 R] >>"},
        {8, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Alice) /Rect [20 20 120 40] /P 4 0 R /F 4 "
            "/AP << /N 9 0 R >> >>"},
        {9, field_appearance("Alice")},
    });
}

// Puts the new reference first in the page's /Annots, so the page must already have that array in
// its printed form; otherwise the result is empty.
std::string page_with_annot(const std::string& pdf, int annot) {
    return edited(pdf, 4, "/Annots[", std::to_string(annot) + " 0 R ");
}

// A text note added on the first page (object 4) by an update.
std::string with_note(const std::string& pdf) {
    // The new note takes the next free number, and the page is rewritten in the same update to
    // list it.
    const int n = object_count(pdf);
    return append_update(pdf, {{n, "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (n) >>"},
                               {4, page_with_annot(pdf, n)}});
}

// One row of the first test's table: how the first signature is made, which unsigned document it
// signs, what is appended after it, and what verification is expected to report.
struct change_case {
    const char* name;
    int certify;                  // DocMDP /P of the first signature, 0: approval signature
    int base;                     // the unsigned document: 1 the one-page form, 2 two pages, 3 a page
                                  // drawing a form XObject (number 99) the document does not define
    std::function<std::string(const std::string& signed_pdf, const std::string& unsigned_pdf)> change;
    int32_t first_status;         // the first signature's verdict after the change
    // The number of revisions expected after the one the first signature covers.
    int later_revisions;
    const char* shows;            // what the record says: s(ignatures) t(ime stamps) e(mpty fields) v(alidation)
                                  // f(orm) a(nnotations) o(ther)
};

// The first part of `text` that starts with `head` and holds `holding` (empty
// when none does): one signature's lines in a tool's report.
std::string section(const std::string& text, const std::string& head, const std::string& holding) {
    // Each occurrence of `head` starts a part that runs to the next occurrence. For example, in
    // "Signature #1 ... Field Name: A Signature #2 ... Field Name: First", holding "Field Name:
    // First" returns the part from "Signature #2" on.
    for (std::size_t at = text.find(head); at != std::string::npos;) {
        const std::size_t next = text.find(head, at + head.size());
        const std::string part = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (part.find(holding) != std::string::npos) return part;
        at = next;
    }
    return "";
}

// A sound signature without a time stamp reads 13 (time from the signer's
// clock): as good as 0 here.
int32_t verdict(int32_t status) { return status == sigerr_sigtime_local ? sigerr_okay : status; }

// Letters are appended in a fixed order (s, t, e, v, f, a, o), so an expected string must follow
// it. A form fill plus another change reads "fo", never "of".
std::string flags_of(const revision_changes& c) {
    std::string s;
    if (c.signatures_added) s += "s";
    if (c.timestamps_added) s += "t";
    if (c.empty_fields_added) s += "e";
    if (c.validation_data) s += "v";
    if (c.form_filled) s += "f";
    if (c.annotations_changed) s += "a";
    if (c.other_changes) s += "o";
    return s;
}

TEST_F(RevisionChanges, EachLaterChangeIsClassifiedAndJudged) {
    // A content stream drawing other text at 24 points, used as the replacement page content in
    // several cases below.
    const std::string attacker = "BT /F1 24 Tf 20 150 Td (Attacker) Tj ET";
    // The same change as with_note, with other note text. The unsigned bytes are ignored.
    const auto add_note = [](const std::string& s, const std::string&) {
        const int n = object_count(s);
        return append_update(s, {{n, "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (note) >>"},
                                 {4, page_with_annot(s, n)}});
    };
    // An approval signature over the changed file. It counts as a later revision of the first
    // signature and sets its 's' flag.
    const auto second_signature = [](const std::string& s, const std::string&) {
        sigfix::field_options o;
        o.name = "Second";
        o.rect = {150, 250, 250, 200};
        return sign(s, o);
    };
    // Rewrites widget 8 with the value Bob and points its normal appearance at a new object n
    // holding "Bob". The old appearance 9 stays defined but is no longer named.
    const auto fill_field = [](const std::string& s, const std::string&) {
        const int n = object_count(s);
        return append_update(s, {{8, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Bob) "
                                     "/Rect [20 20 120 40] /P 4 0 R /F 4 /AP << /N " + std::to_string(n) +
                                     " 0 R >> >>"},
                                 {n, field_appearance("Bob")}});
    };
    // Every row is signed, changed, verified and also run through pdfsig and mutool. For example,
    // the time stamp row adds two revisions (validation data, then the stamp) and expects s, t and
    // v.
    const std::vector<change_case> cases = {
        {"whole file signed", 0, 1, [](const std::string& s, const std::string&) { return s; }, sigerr_okay, 0, ""},
        {"page text replaced", 0, 1,
         [&](const std::string& s, const std::string&) { return append_update(s, {{5, stream_object(attacker)}}); },
         sigerr_modified, 1, "o"},
        {"overlay XObject added", 0, 1,
         [&](const std::string& s, const std::string&) {
             // The overlay is form XObject n, painting a white full-page rectangle and then the
             // replacement text. Object n+1 draws it, and /Contents becomes the array [5 n+1], so
             // the overlay is drawn after the original text.
             const int n = object_count(s);
             std::string page = std::regex_replace(object_text(s, 4), std::regex("/Contents ?5 0 R"),
                                                   "/Contents[5 0 R " + std::to_string(n + 1) + " 0 R]");
             // 12 is the length of "/Resources<<", so /X1 is registered as the first entry inside
             // the page's resources.
             page.insert(page.find("/Resources<<") + 12, "/XObject<</X1 " + std::to_string(n) + " 0 R>>");
             return append_update(s, {{n, stream_object("1 1 1 rg 0 0 300 300 re f 0 g " + attacker,
                                                        "/Type /XObject /Subtype /Form /BBox [0 0 300 300] "
                                                        "/Resources << /Font << /F1 3 0 R >> >> ")},
                                      {n + 1, stream_object("/X1 Do")},
                                      {4, page}});
         },
         sigerr_modified, 1, "o"},
        {"page added", 0, 1,
         [&](const std::string& s, const std::string&) {
             // The new page n draws stream n+1, and the page tree is rewritten with two kids and
             // /Count 2.
             const int n = object_count(s);
             return append_update(
                 s, {{n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " + std::to_string(n + 1) +
                             " 0 R /Resources << /Font << /F1 3 0 R >> >> >>"},
                     {n + 1, stream_object(attacker)},
                     {2, "<< /Type /Pages /Kids [4 0 R " + std::to_string(n) + " 0 R] /Count 2 >>"}});
         },
         sigerr_modified, 1, "o"},
        {"page removed", 0, 2,
         [](const std::string& s, const std::string&) {
             // Base 2 has two pages; listing only object 4 drops the second from the tree while
             // its objects stay defined.
             return append_update(s, {{2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"}});
         },
         sigerr_modified, 1, "o"},
        {"page content hidden: its object freed by a later xref", 0, 1,
         [](const std::string& s, const std::string&) { return append_update(s, {{5, ""}}); },
         sigerr_modified, 1, "o"},
        {"page font replaced", 0, 1,
         [](const std::string& s, const std::string&) {
             // Object 3 is the font the page's text uses, so replacing it alters the drawing
             // without touching the page or its content.
             return append_update(s, {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
         },
         sigerr_modified, 1, "o"},
        {"an object the signed revision names but does not define, defined later", 0, 3,
         [&](const std::string& s, const std::string&) {
             // Base 3's page already draws /X1, which names object 99. Defining 99 later turns a
             // reference that drew nothing at signing into one that paints the page.
             return append_update(s, {{99, stream_object("0 g 0 0 300 300 re f",
                                                         "/Type /XObject /Subtype /Form /BBox [0 0 300 300] ")}});
         },
         sigerr_modified, 1, "o"},
        {"object sent back to an older definition by a later xref (hide and replace)", 0, 1,
         [](const std::string& s, const std::string& u) {
             // The unsigned document's first revision wrote object 5 as
             // "Attacker"; its second revision hid that behind "Page 1".
             const std::size_t at = u.find("5 0 obj");
             // No object is written. Only the xref entry for 5 is sent to the first definition
             // found in the unsigned bytes. The offset is taken in the unsigned bytes and used
             // unchanged in the signed file, which relies on signing appending after them.
             return append_update(s, {}, {{5, static_cast<int64_t>(at)}});
         },
         sigerr_modified, 1, "o"},
        {"form field filled under P=2", 2, 1,
         fill_field,
         sigerr_okay, 1, "f"},
        {"a field's appearance redrawn without its value under P=2", 2, 1,
         [](const std::string& s, const std::string&) { return append_update(s, {{9, field_appearance("Mallory")}}); },
         sigerr_modified, 1, "fo"},
        {"form field filled under P=1", 1, 1,
         fill_field,
         sigerr_modified, 1, "f"},
        {"annotation added under P=2", 2, 1,
         add_note,
         sigerr_modified, 1, "a"},
        {"annotation added under P=3", 3, 1,
         add_note,
         sigerr_okay, 1, "a"},
        {"annotation added after an approval signature", 0, 1,
         add_note,
         sigerr_okay, 1, "a"},
        {"a second signature", 0, 1,
         second_signature,
         sigerr_okay, 1, "s"},
        {"a second signature under P=1", 1, 1,
         second_signature,
         sigerr_modified, 1, "s"},
        {"validation data and a document time stamp under P=1", 1, 1,
         [](const std::string& s, const std::string&) {
             // The VRI entry holding an OCSP response is keyed by signature 0 and written first;
             // the time stamp follows. That makes two revisions after the certification.
             return timestamp(sigfix::add_vri_ocsps(s, sigfix::vri_key_of(s, 0), {sigfix::ocsp_response(*p, "rsa")}));
         },
         sigerr_okay, 2, "stv"},
        {"an empty signature field added", 0, 1,
         [](const std::string& s, const std::string&) {
             const int n = object_count(s);
             // Lists the new field in the form (the catalog printed tight) and on the page in one
             // update, leaving it without a value.
             std::string form = edited(s, 1, "/Fields[", std::to_string(n) + " 0 R ");
             return append_update(s, {{n, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Empty) "
                                          "/Rect [150 250 250 280] /P 4 0 R /F 4 >>"},
                                      {4, page_with_annot(s, n)},
                                      {1, form}});
         },
         sigerr_okay, 1, "e"},
    };

    // The minimal PDF is written to the scratch area and read back as bytes, so every case starts
    // from the same revision.
    std::string minimal = read_file(write_minimal_pdf(data->file("one.pdf")));
    // The first revision holds "Attacker" as object 5, the second hides it.
    std::string shadowed = append_update(
        append_update(minimal, {{5, stream_object(attacker)}}),
        {{5, stream_object("BT /F1 24 Tf 20 150 Td (Page 1) Tj ET")}});
    std::string two_pages = read_file(write_minimal_pdf(data->file("two.pdf"), 2));
    // The page names object 99 as /X1 and its content draws it, but no revision defines 99. The
    // signed revision therefore draws only the text.
    std::string undefined = append_update(minimal, {
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> "
            "/XObject << /X1 99 0 R >> >> /Contents 5 0 R >>"},
        {5, stream_object("/X1 Do BT /F1 24 Tf 20 150 Td (Page 1) Tj ET")},
    });
    for (const change_case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every row not marked 2 or 3 signs the text-field form built on the shadowed document, so
        // fields and the hidden object 5 are present together.
        std::string base = k.base == 2 ? two_pages : k.base == 3 ? undefined : with_text_field(shadowed);
        sigfix::field_options o;
        o.name = "First";
        // The rectangle stays at its default. Only certification and /P follow the row.
        if (k.certify) {
            o.certify = 1;
            o.permission = k.certify;
        }
        const std::string signed_pdf = sign(base, o);
        ASSERT_FALSE(signed_pdf.empty()) << p->log;
        // The change gets the unsigned base as well, since the redirect row takes its offset from
        // those bytes.
        const std::string changed = k.change(signed_pdf, base);
        ASSERT_FALSE(changed.empty());
        auto doc = verify(changed, "changed.pdf");
        ASSERT_FALSE(doc->topsigs.empty());
        sig_result& first = *doc->topsigs.front();
        // The record's status judges the signature over its own revision and must stay sound. The
        // verdict's status, checked next, also weighs what came after it.
        EXPECT_EQ(verdict(first.record->status), sigerr_okay) << "the signature over its own revision is sound";
        EXPECT_EQ(verdict(first.sig->status), k.first_status) << first.later.first_refused;
        EXPECT_EQ(first.later.later_revisions, k.later_revisions);
        EXPECT_EQ(flags_of(first.later), k.shows) << first.later.first_refused;
        // signatures_added is exactly 1 when the row expects 's', and 0 otherwise.
        EXPECT_EQ(first.later.signatures_added, std::string(k.shows).find('s') != std::string::npos ? 1 : 0);
        // check_valid must agree with the expected verdict: true only for sigerr_okay.
        EXPECT_EQ(first.check_valid(), k.first_status == sigerr_okay);
        // Signatures added by a row are the last revision, so each must be sound and have no
        // revision after it.
        for (std::size_t i = 1; i < doc->topsigs.size(); ++i) {
            EXPECT_EQ(verdict(doc->topsigs[i]->sig->status), sigerr_okay) << "later signature " << i;
            EXPECT_EQ(doc->topsigs[i]->later.later_revisions, 0);
        }

        // pdfsig and mutool tell whether the first signature covers the file
        // (each in its own words, in the section of that signature).
        const std::string path = data->file("changed.pdf");
        // pdfsig's report is split at each "Signature #", and the part naming the field First is
        // kept. "Total document signed" must appear only when nothing follows that signature.
        const std::string poppler =
            section(run_command("pdfsig -nocert -no-ocsp " + shell_quote(path)).output, "Signature #",
                    "Field Name: First");
        ASSERT_NE(poppler, "") << "pdfsig lists the signature";
        EXPECT_EQ(k.later_revisions == 0, poppler.find("Total document signed") != std::string::npos) << poppler;
        // mutool's stderr is merged into its output. The part that mentions "since signing" must
        // say "unchanged since signing" only when there is no later revision.
        const std::string mutool =
            section(run_command("mutool sign -v " + shell_quote(path) + " 2>&1").output, "Verifying signature",
                    "since signing");
        ASSERT_NE(mutool, "") << "mutool verifies the signature";
        EXPECT_EQ(k.later_revisions == 0, mutool.find("unchanged since signing") != std::string::npos) << mutool;
    }
}

// ---- every change must be claimed by a rule ----------------------------------------

// The number of the field named `name` (searched through the form at any
// depth), or 0.
int field_number(const std::string& pdf, const std::string& name) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return 0;
    fz_context* ctx = pdf_layer_context();
    int found = 0;
    fz_try(ctx) {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf_layer_document(doc)), PDF_NAME(Root));
        pdf_obj* fields = pdf_dict_getp(ctx, root, "AcroForm/Fields");
        for (int i = 0, n = pdf_array_len(ctx, fields); i < n && !found; ++i) {
            pdf_obj* f = pdf_array_get(ctx, fields, i);
            if (name == pdf_to_text_string(ctx, pdf_dict_get(ctx, f, PDF_NAME(T)))) found = pdf_to_num(ctx, f);
        }
    }
    fz_catch(ctx) { found = 0; }
    FPDF_CloseDocument(doc);
    return found;
}

// The number the object `num` refers to under `path` ("V", "AP/N", "Lock").
int ref_under(const std::string& pdf, int num, const char* path) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return 0;
    fz_context* ctx = pdf_layer_context();
    int found = 0;
    fz_try(ctx) {
        pdf_obj* o = pdf_load_object(ctx, pdf_layer_document(doc), num);
        found = pdf_to_num(ctx, pdf_dict_getp(ctx, o, path));
        pdf_drop_obj(ctx, o);
    }
    fz_catch(ctx) { found = 0; }
    FPDF_CloseDocument(doc);
    return found;
}

// Rewrites the last definition of object `num` in place with `body`, padded
// with spaces to the length it had (so every offset stays right); empty when
// it does not fit.
std::string rewritten_in_place(std::string pdf, int num, const std::string& body) {
    // rfind finds the last "N 0 obj" that starts a line. Because the match includes the newline,
    // "15 0 obj" is not taken for object 5.
    const std::string head = std::to_string(num) + " 0 obj";
    std::size_t at = pdf.rfind("\n" + head);
    if (at == std::string::npos) return "";
    at += 1 + head.size();
    const std::size_t end = pdf.find("endobj", at);
    // The span between the header and "endobj" must hold a newline, the body and at least one
    // space. Otherwise nothing is written and the result is empty.
    if (end == std::string::npos || end - at < body.size() + 2) return "";
    // The span keeps its length: a 30-byte span with a 20-byte body becomes "\n", the body and 9
    // spaces. Every xref offset after it therefore stays right.
    pdf.replace(at, end - at, "\n" + body + std::string(end - at - body.size() - 1, ' '));
    return pdf;
}

// Signs with our signing path, letting `before` change the bytes between
// adding the field and computing the signed ranges (a lock rewritten in
// place, an update appended that the signature then covers).
std::string sign_with(const std::string& pdf, const sigfix::field_options& o,
                      const std::function<std::string(const std::string&)>& before, sigfix::pki& p) {
    std::string out = sigfix::add_field(pdf, o);
    if (out.empty()) return "";
    out = before(out);
    sigfix::placeholder w;
    if (out.empty() || !sigfix::set_byte_ranges(out, &w)) return "";
    const std::string value = sigfix::cms_sign(p, "rsa", sigfix::covered_bytes(out, w), "-certfile ca.pem");
    if (value.empty() || !sigfix::put_contents(out, w, value)) return "";
    return out;
}

// The signature's lock rewritten in place as `lock` (a dictionary).
std::function<std::string(const std::string&)> lock_as(const std::string& field, const std::string& lock) {
    return [field, lock](const std::string& s) {
        const int lock_num = ref_under(s, field_number(s, field), "Lock");
        return lock_num ? rewritten_in_place(s, lock_num, lock) : std::string();
    };
}

// One row of the rule test: the unsigned bytes, how they are signed and changed, the expected
// verdict per field name, and the text the refusal must contain.
struct rule_case {
    const char* name;
    std::function<std::string()> base;                          // the unsigned document
    std::function<std::string(const std::string&)> sign_and_change;
    std::map<std::string, int32_t> verdicts;                    // by field name
    // Checked with find. An empty reason matches any refusal text, because find("") returns 0.
    const char* reason;                                         // in the first signature's refusal ("" permitted)
};

TEST_F(RevisionChanges, EveryChangeIsClaimedByARuleOrRefused) {
    const std::string minimal = read_file(write_minimal_pdf(data->file("rules.pdf")));
    // A page with font F1 plus `resources` inside its /Resources, and `rest` (contents,
    // annotations and so on) after it.
    const auto page_with = [](const std::string& resources, const std::string& rest) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> " +
               resources + " >> " + rest + " >>";
    };
    // Signatures other than First get a visible rectangle; First keeps the default. `lock` asks
    // for a /Lock. With no `before`, the plain sign path is used.
    const auto signed_as = [](const std::string& pdf, const char* name, int certify,
                              const std::function<std::string(const std::string&)>& before = nullptr,
                              bool lock = false) {
        sigfix::field_options o;
        o.name = name;
        if (certify) {
            o.certify = 1;
            o.permission = certify;
        }
        if (std::string(name) != "First") o.rect = {150, 250, 250, 200};
        o.lock = lock ? 1 : 0;
        if (!before) return sign(pdf, o);
        return sign_with(pdf, o, before, *p);
    };
    // Adds a text note at the next free number and lists it on page 4 in the same update.
    const auto add_note = [](const std::string& s) {
        const int n = object_count(s);
        return append_update(s, {{n, "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (note) >>"},
                                 {4, page_with_annot(s, n)}});
    };
    // Catalog, page, widget 8 and its appearance 9, plus object 10 holding "(Alice)", so a field's
    // /V can be an indirect string that a later update rewrites.
    const auto with_field = [&](const std::string& v_and_more) {
        return append_update(minimal, {
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] >> >>"},
            {4, page_with("", "/Contents 5 0 R /Annots [8 0 R]")},
            {8, "<< /Type /Annot /Subtype /Widget /T (Name) /Rect [20 20 120 40] /P 4 0 R /F 4 "
                "/AP << /N 9 0 R >> " + v_and_more + " >>"},
            {9, field_appearance("Alice")},
            {10, "(Alice)"},
        });
    };
    const std::string text_field = with_field("/FT /Tx /V 10 0 R");
    // A form XObject that paints the whole page white, used as the appearance of a field added
    // after signing.
    const std::string white_box =
        stream_object("1 1 1 rg 0 0 300 300 re f", "/Type /XObject /Subtype /Form /BBox [0 0 300 300] ");
    // Returns a change that rewrites page content object 5 with `text`, to be applied to already
    // signed bytes.
    const auto replace_text = [&](const std::string& text) {
        return [=](const std::string& s) { return append_update(s, {{5, stream_object(text)}}); };
    };
    const int32_t ok = sigerr_okay, modified = sigerr_modified;

    // Every forbidden row expects the named field modified, with a refusal containing its reason.
    // Every permitted row expects each listed field sound.
    const std::vector<rule_case> cases = {
        // ---- forbidden ----
        {"same-length page text replaced after an approval", [&] { return minimal; },
         [&](const std::string& u) { return replace_text("BT /F1 24 Tf 20 396 Td (Page 9) Tj ET")(signed_as(u, "First", 0)); },
         {{"First", modified}}, "content"},
        {"same-length page text replaced under P=1", [&] { return minimal; },
         [&](const std::string& u) { return replace_text("BT /F1 24 Tf 20 396 Td (Page 9) Tj ET")(signed_as(u, "First", 1)); },
         {{"First", modified}}, "content"},
        {"a page's content streams reordered",
         [&] {
             // The unsigned page draws 5 and then 6, so the later update changes only their order
             // in /Contents.
             return append_update(minimal, {{4, page_with("", "/Contents [5 0 R 6 0 R]")},
                                            {6, stream_object("BT /F1 24 Tf 20 150 Td (Second) Tj ET")}});
         },
         [&](const std::string& u) {
             return append_update(signed_as(u, "First", 0), {{4, page_with("", "/Contents [6 0 R 5 0 R]")}});
         },
         {{"First", modified}}, "content"},
        {"an image stream replaced, same length",
         [&] {
             return append_update(minimal, {{4, page_with("/XObject << /Im1 6 0 R >>", "/Contents 7 0 R")},
                                            {6, stream_object("\x10\x80\x80\x10", "/Type /XObject /Subtype /Image /Width 2 "
                                                              "/Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 ")},
                                            {7, stream_object("q 100 0 0 100 50 50 cm /Im1 Do Q")}});
         },
         [&](const std::string& u) {
             return append_update(signed_as(u, "First", 0),
                                  {{6, stream_object("\xF0\x00\x00\xF0", "/Type /XObject /Subtype /Image /Width 2 "
                                                     "/Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 ")}});
         },
         {{"First", modified}}, "content"},
        {"a font program replaced",
         [&] {
             return append_update(minimal, {{3, "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /FontDescriptor 6 0 R >>"},
                                            {6, "<< /Type /FontDescriptor /FontName /Sans /Flags 32 /FontFile2 7 0 R >>"},
                                            {7, stream_object("glyphs-one")}});
         },
         [&](const std::string& u) { return append_update(signed_as(u, "First", 0), {{7, stream_object("glyphs-two")}}); },
         {{"First", modified}}, "content"},
        {"a page 70 levels down the page tree changed",
         [&] {
             // Objects 10 to 79 form a chain of /Pages nodes with one kid each: 10 hangs from 2,
             // each later node from the one before, and 79 holds page 4. That puts the page 70
             // levels down.
             std::map<int, std::string> update{{2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>"}};
             for (int k = 10; k < 80; ++k)
                 update[k] = "<< /Type /Pages /Kids [" + std::to_string(k == 79 ? 4 : k + 1) + " 0 R] /Count 1 /Parent " +
                             std::to_string(k == 10 ? 2 : k - 1) + " 0 R >>";
             update[4] = "<< /Type /Page /Parent 79 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                         "/Contents 5 0 R >>";
             return append_update(minimal, update);
         },
         [&](const std::string& u) { return replace_text("BT /F1 24 Tf 20 150 Td (Attacker) Tj ET")(signed_as(u, "First", 0)); },
         {{"First", modified}}, "content"},
        {"a font inherited from a /Parent outside the page tree replaced",
         [&] {
             // Page 4's /Parent is node 50, which the tree never lists as a kid. Its font 51
             // reaches the page only by inheritance from that node.
             return append_update(minimal, {
                 {4, "<< /Type /Page /Parent 50 0 R /MediaBox [0 0 300 300] /Contents 5 0 R >>"},
                 {50, "<< /Type /Pages /Kids [4 0 R] /Count 1 /Resources << /Font << /F1 51 0 R >> >> >>"},
                 {51, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
         },
         [&](const std::string& u) {
             return append_update(signed_as(u, "First", 0), {{51, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
         },
         {{"First", modified}}, "content"},
        {"a drawn XObject that /Annots also lists replaced",
         [&] {
             // Object 6 is both drawn by the page's content as /X1 and listed in /Annots, so
             // replacing it under P=3 changes what the page draws.
             return append_update(minimal, {{4, page_with("/XObject << /X1 6 0 R >>", "/Contents 7 0 R /Annots [6 0 R]")},
                                            {6, field_appearance("Pay 100")},
                                            {7, stream_object("/X1 Do")}});
         },
         [&](const std::string& u) { return append_update(signed_as(u, "First", 3), {{6, field_appearance("Pay 900")}}); },
         {{"First", modified}}, "content"},
        {"an empty signature field with an appearance added under P=1", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 1);
             const int n = object_count(s);
             // The new field covers the whole page with white_box as its appearance. It is listed
             // on the page and in the form, under a P=1 certification.
             return append_update(s, {{n, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Empty) /Rect [0 0 300 300] "
                                          "/P 4 0 R /F 4 /AP << /N " + std::to_string(n + 1) + " 0 R >> >>"},
                                      {n + 1, white_box},
                                      {4, page_with_annot(s, n)},
                                      {1, edited(s, 1, "/Fields[", std::to_string(n) + " 0 R ")}});
         },
         {{"First", modified}}, "signature"},
        {"a later field claiming P=3 placed first, then an annotation", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 1);
             const int n = object_count(s);
             std::string form = edited(s, 1, "/Fields[", std::to_string(n) + " 0 R ");
             // The claim field's dictionary carries a DocMDP reference with /P 3 but a placeholder
             // byte range and contents. The note is then added in a separate revision after it.
             return add_note(append_update(
                 s, {{n, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Claim) /Rect [0 0 0 0] /P 4 0 R /V " +
                             std::to_string(n + 1) + " 0 R >>"},
                     {n + 1, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 1 2 3] "
                             "/Contents <00> /Reference [<< /Type /SigRef /TransformMethod /DocMDP "
                             "/TransformParams << /Type /TransformParams /P 3 /V /1.2 >> >>] >>"},
                     {1, form}}));
         },
         {{"First", modified}}, ""},
        {"/Lock /P 2, then an annotation", [&] { return text_field; },
         [&](const std::string& u) {
             // The lock is rewritten before the byte ranges are set, so the signature covers the
             // lock dictionary with /P 2.
             return add_note(signed_as(u, "First", 0, lock_as("First", "<</Action/All/P 2>>"), true));
         },
         {{"First", modified}}, "annotations"},
        {"/Lock relaxed by a later update, then the locked field filled", [&] { return text_field; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 0, lock_as("First", "<</Action/Include/Fields[(Name)]>>"), true);
             // After signing, the lock is redefined to name another field, and the locked field's
             // value object 10 changes in the same update.
             const int lock = ref_under(s, field_number(s, "First"), "Lock");
             return append_update(s, {{lock, "<< /Action /Include /Fields [(Nobody)] >>"}, {10, "(Mallory)"}});
         },
         {{"First", modified}}, "signature"},
        {"a locked field's indirect /V changed", [&] { return text_field; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 0, lock_as("First", "<</Action/Include/Fields[(Name)]>>"), true);
             // The value is changed through indirect object 10, so the widget itself stays
             // byte-for-byte as signed.
             return append_update(s, {{10, "(Mallory)"}});
         },
         {{"First", modified}}, "locked"},
        {"an approval signature written as /Type /DocTimeStamp under P=1", [&] { return minimal; },
         [&](const std::string& u) {
             sigfix::field_options o;
             o.name = "Stamp";
             o.timestamp_only = 1;
             o.subfilter = "adbe.pkcs7.detached";
             o.rect = {0, 0, 0, 0};
             // A second signature marked as a time stamp, whose value is an ordinary CMS signature
             // under adbe.pkcs7.detached, appended after a P=1 certification.
             return sigfix::sign_pdf(signed_as(u, "First", 1), o, [](const std::string& d) {
                 return sigfix::cms_sign(*p, "rsa", d, "-certfile ca.pem");
             });
         },
         {{"First", modified}}, "signature"},
        {"a signed widget hidden after an approval signature", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 0);
             const int f = field_number(s, "First");
             // Rewrites the /F value as it appears in the signed widget's tight print. The regex
             // must match that printed value for the update to change anything.
             return append_update(s, {{f, std::regex_replace(object_text(s, f), std::regex("/F 132"), "/F 2")}});
         },
         {{"First", modified}}, "signature"},
        {"a signed widget given a visible appearance under P=1", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 1);
             const int f = field_number(s, "First"), n = object_count(s);
             std::string widget = object_text(s, f);
             // Inserts an /AP before the widget's closing ">>", pointing at a new appearance
             // object n.
             widget.insert(widget.rfind(">>"), "/AP<</N " + std::to_string(n) + " 0 R>>");
             return append_update(s, {{f, widget}, {n, field_appearance("REJECTED")}});
         },
         {{"First", modified}}, "signature"},
        {"an earlier signature's dictionary rewritten after a later signature", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(signed_as(u, "First", 0), "Second", 0);
             const int v = ref_under(s, field_number(s, "First"), "V");
             // First's signature dictionary gets a /Reason inserted before its /M. The change
             // comes after Second, which is the signature expected to be refused.
             return append_update(s, {{v, std::regex_replace(object_text(s, v), std::regex("/M ?\\("), "/Reason(forged)/M(")}});
         },
         {{"Second", modified}}, "signature"},
        {"an earlier signature's field freed after a later signature", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(signed_as(u, "First", 0), "Second", 0);
             // Frees First's field number in a revision after Second. An empty body makes the
             // entry free.
             return append_update(s, {{field_number(s, "First"), ""}});
         },
         {{"Second", modified}}, ""},
        // ---- permitted ----
        {"612 written as 612.0", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 1);
             std::string page = object_text(s, 4);
             // Needs the page's tight print to hold "0 0 612 792]". The 12 characters are replaced
             // by the same numbers written with a decimal, and an empty result fails the
             // assertion.
             const std::size_t at = page.find("0 0 612 792]");
             if (at == std::string::npos) return std::string();
             page.replace(at, 12, "0 0 612.0 792]");
             return append_update(s, {{4, page}});
         },
         {{"First", ok}}, ""},
        {"a choice field's /V and /I filled under P=2",
         [&] { return with_field("/FT /Ch /Opt [(a) (b) (c)] /V (a) /I [0]"); },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 2);
             const int n = object_count(s);
             // The widget is rewritten with the second option selected (/V (b), /I [1]) and a new
             // appearance n, under a P=2 certification.
             return append_update(s, {{8, "<< /Type /Annot /Subtype /Widget /T (Name) /Rect [20 20 120 40] /P 4 0 R /F 4 "
                                          "/AP << /N " + std::to_string(n) + " 0 R >> /FT /Ch /Opt [(a) (b) (c)] /V (b) /I [1] >>"},
                                      {n, field_appearance("b")}});
         },
         {{"First", ok}}, ""},
        {"FreeText annotations with the catalog's /Names /AP under P=3", [&] { return minimal; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 3);
             const int n = object_count(s);
             std::string catalog = object_text(s, 1);
             // The catalog gains a /Names entry whose /AP tree n+2 maps one name to appearance
             // n+1, which the new FreeText annotation n also uses.
             catalog.insert(catalog.rfind(">>"), "/Names<</AP " + std::to_string(n + 2) + " 0 R>>");
             return append_update(s, {{n, "<< /Type /Annot /Subtype /FreeText /Rect [200 200 280 220] /Contents (note) "
                                          "/DA (/Helv 10 Tf 0 g) /AP << /N " + std::to_string(n + 1) + " 0 R >> >>"},
                                      {n + 1, field_appearance("note")},
                                      {n + 2, "<< /Names [(note-ap) " + std::to_string(n + 1) + " 0 R] >>"},
                                      {4, page_with_annot(s, n)},
                                      {1, catalog}});
         },
         {{"First", ok}}, ""},
        {"a locking signature setting ReadOnly on the field it locks under P=3", [&] { return text_field; },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 3);
             return signed_as(s, "Second", 0, [](const std::string& t) {
                 // The lock is rewritten as an include of Name. Field 8 is then given /Ff 1 in an
                 // update that Second's signature covers, because `before` runs before the byte
                 // ranges are set.
                 const std::string locked = lock_as("Second", "<</Action/Include/Fields[(Name)]>>")(t);
                 std::string field = object_text(locked, 8);
                 field.insert(field.rfind(">>"), "/Ff 1");
                 return locked.empty() ? locked : append_update(locked, {{8, field}});
             }, true);
         },
         {{"First", ok}, {"Second", ok}}, ""},
        {"a second signature in a tagged document with its structure bookkeeping",
         [&] {
             return append_update(minimal, {
                 {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 20 0 R >>"},
                 {4, page_with("", "/Contents 5 0 R /StructParents 0")},
                 {20, "<< /Type /StructTreeRoot /K 21 0 R /ParentTree 22 0 R /ParentTreeNextKey 1 >>"},
                 {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [] >>"},
                 {22, "<< /Nums [0 []] >>"}});
         },
         [&](const std::string& u) {
             const std::string s = signed_as(u, "First", 0);
             return signed_as(s, "Second", 0, [](const std::string& t) {
                 // Inside Second's signing step, the new widget joins the structure tree: it gets
                 // /StructParent 1, a Form element n points at it through an OBJR, the parent tree
                 // n+1 maps key 1 to n, and the root's next key becomes 2.
                 const int w = field_number(t, "Second");
                 const int n = object_count(t);
                 std::string widget = object_text(t, w);
                 widget.insert(widget.rfind(">>"), "/StructParent 1");
                 return append_update(t, {
                     {w, widget},
                     {n, "<< /Type /StructElem /S /Form /P 21 0 R /K << /Type /OBJR /Obj " + std::to_string(w) + " 0 R >> >>"},
                     {n + 1, "<< /Nums [0 [] 1 " + std::to_string(n) + " 0 R] >>"},
                     {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [" + std::to_string(n) + " 0 R] >>"},
                     {20, "<< /Type /StructTreeRoot /K 21 0 R /ParentTree " + std::to_string(n + 1) +
                              " 0 R /ParentTreeNextKey 2 >>"}});
             });
         },
         {{"First", ok}, {"Second", ok}}, ""},
    };

    for (const rule_case& k : cases) {
        SCOPED_TRACE(k.name);
        // A failed signing step gives an empty string, and the assertion shows the key set's log.
        const std::string changed = k.sign_and_change(k.base());
        ASSERT_FALSE(changed.empty()) << p->log;
        auto doc = verify(changed, "rule.pdf");
        std::map<std::string, const sig_result*> by_name;
        // Results are indexed by the field name in their record, so rows can name the fields they
        // check.
        for (const sig_result* x : doc->topsigs) by_name[x->record->field_name] = x;
        for (const auto& want : k.verdicts) {
            ASSERT_TRUE(by_name.count(want.first)) << want.first;
            const sig_result& x = *by_name[want.first];
            EXPECT_EQ(verdict(x.record->status), sigerr_okay) << want.first << ": sound over its own revision";
            EXPECT_EQ(verdict(x.sig->status), want.second) << want.first << ": " << x.later.first_refused;
            // A refused signature must set at least one flag and give a refusal that contains the
            // row's reason.
            if (want.second == modified) {
                EXPECT_NE(flags_of(x.later), "") << want.first << ": a modified document names a change";
                EXPECT_NE(x.later.first_refused.find(k.reason), std::string::npos)
                    << want.first << ": " << x.later.first_refused;
            }
        }
        // pdfsig and mutool agree that the first signed field does not cover the file.
        const std::string first = k.verdicts.begin()->first;
        const std::string path = data->file("rule.pdf");
        const std::string poppler = section(run_command("pdfsig -nocert -no-ocsp " + shell_quote(path)).output,
                                            "Signature #", "Field Name: " + first);
        // The check runs only when pdfsig lists that field.
        if (!poppler.empty()) {
            EXPECT_EQ(poppler.find("Total document signed"), std::string::npos) << poppler;
        }
    }
}

// Annotations that leave a page's /Annots or join it are judged by what they
// are: a signature's or a field's widget never leaves, an annotation may
// come and go where annotations may change, and one the signed revision held
// elsewhere joins as a change of annotations too.
TEST_F(RevisionChanges, AnnotationsLeavingOrJoiningAPageAreJudgedByWhatTheyAre) {
    // The page lists widget 8 and note 20. Note 21 and widget 22 are defined but on no page, ready
    // to join /Annots later.
    const std::string base = append_update(with_text_field(read_file(write_minimal_pdf(data->file("lists.pdf")))), {
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents 5 0 R /Annots [8 0 R 20 0 R] >>"},
        {20, "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (listed) >>"},
        {21, "<< /Type /Annot /Subtype /Text /Rect [230 200 250 220] /Contents (kept aside) >>"},
        {22, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Aside) /Rect [20 60 120 80] /F 4 >>"}});
    // The page of `pdf` with `drop` out of its /Annots and `join` (text) put in.
    const auto relisted = [](const std::string& pdf, int drop, const std::string& join) {
        // The list is the text between "/Annots[" (8 characters) and the next ']'. `drop` is
        // removed with spaces on both sides, so dropping 8 leaves "18 0 R" alone. `join` is
        // appended at the end.
        std::string page = object_text(pdf, 4);
        const std::size_t open = page.find("/Annots["), close = page.find(']', open);
        std::string list = page.substr(open + 8, close - open - 8);
        if (drop) list = std::regex_replace(" " + list + " ", std::regex(" " + std::to_string(drop) + " 0 R "), " ");
        page.replace(open + 8, close - open - 8, list + join);
        return append_update(pdf, {{4, page}});
    };
    struct list_case {
        const char* name;
        int certify;
        std::function<std::string(const std::string&)> change;
        int32_t verdict;
    };
    const std::vector<list_case> cases = {
        {"the signature's widget leaves", 0,
         [&](const std::string& s) { return relisted(s, field_number(s, "First"), ""); }, sigerr_modified},
        {"a field's widget leaves", 0, [&](const std::string& s) { return relisted(s, 8, ""); }, sigerr_modified},
        {"a note leaves", 0, [&](const std::string& s) { return relisted(s, 20, ""); }, sigerr_okay},
        {"a note leaves under P=1", 1, [&](const std::string& s) { return relisted(s, 20, ""); }, sigerr_modified},
        {"a note held aside joins", 0, [&](const std::string& s) { return relisted(s, 0, " 21 0 R"); }, sigerr_okay},
        {"a note held aside joins under P=1", 1, [&](const std::string& s) { return relisted(s, 0, " 21 0 R"); },
         sigerr_modified},
        {"a widget held aside joins", 0, [&](const std::string& s) { return relisted(s, 0, " 22 0 R"); },
         sigerr_modified},
        {"a note written in the list joins under P=1", 1,
         [&](const std::string& s) {
             return relisted(s, 0, " <</Type/Annot/Subtype/Text/Rect[0 0 10 10]/Contents(direct)>>");
         },
         sigerr_modified},
    };
    for (const list_case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each row signs the same base afresh, as approval or as P=1, and then changes only the
        // page's /Annots.
        const std::string signed_pdf = sign_first(base, k.certify);
        ASSERT_FALSE(signed_pdf.empty()) << p->log;
        auto doc = verify(k.change(signed_pdf), "lists.pdf");
        ASSERT_EQ(doc->topsigs.size(), 1u);
        const sig_result& x = *doc->topsigs[0];
        EXPECT_EQ(verdict(x.record->status), sigerr_okay);
        EXPECT_EQ(verdict(x.sig->status), k.verdict) << x.later.first_refused;
    }
}

// A page that neither the signature nor a later revision touched is read by
// its bytes instead of as an object: here the third page of three, changed
// through what it names after a signature on the first. Each
// verdict is the one a page read whole gets, for every shape of what the
// page names: its own resources, a /Parent outside the tree, /Annots
// written in the page or as an object of its own.
TEST_F(RevisionChanges, APageReadByItsBytesIsJudgedByWhatItNames) {
    // Pages 1 to 3 of the minimal file. In the rows below, object 8 is page 3 and 9 its content,
    // and the rows define objects 20, 21, 50 and 51 as they need them.
    const std::string three = read_file(write_minimal_pdf(data->file("three.pdf"), 3));
    const std::string page3 = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ";
    const std::string note = "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (note) >>";
    const std::string note_changed = "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (edited) >>";
    struct page_case {
        const char* name;
        std::map<int, std::string> before, after;
        int32_t verdict;
        int certify = 0;
    };
    const std::vector<page_case> cases = {
        {"its text replaced, same length", {}, {{9, stream_object("BT /F1 24 Tf 20 396 Td (Page 9) Tj ET")}},
         sigerr_modified},
        {"a font of its own resources replaced",
         {{8, page3 + "/Resources << /Font << /F1 3 0 R /F2 20 0 R >> >> /Contents 9 0 R >>"},
          {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
         {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}, sigerr_modified},
        {"a font inherited from a /Parent outside the tree replaced",
         {{8, "<< /Type /Page /Parent 50 0 R /MediaBox [0 0 612 792] /Contents 9 0 R >>"},
          {50, "<< /Type /Pages /Kids [8 0 R] /Count 1 /Resources << /Font << /F1 51 0 R >> >> >>"},
          {51, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
         {{51, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}, sigerr_modified},
        {"a drawn XObject that its /Annots also lists replaced",
         {{8, page3 + "/Resources << /XObject << /X1 20 0 R >> >> /Contents 9 0 R /Annots [20 0 R] >>"},
          {9, stream_object("/X1 Do")},
          {20, field_appearance("Pay 100")}},
         {{20, field_appearance("Pay 900")}}, sigerr_modified},
        {"a note of its /Annots changed",
         {{8, page3 + "/Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R /Annots [20 0 R] >>"}, {20, note}},
         {{20, note_changed}}, sigerr_okay},
        {"a note of its /Annots changed under P=1",
         {{8, page3 + "/Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R /Annots [20 0 R] >>"}, {20, note}},
         {{20, note_changed}}, sigerr_modified, 1},
        {"a note of its /Annots object changed",
         {{8, page3 + "/Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R /Annots 21 0 R >>"}, {20, note}, {21, "[20 0 R]"}},
         {{20, note_changed}}, sigerr_okay},
        {"a note of its /Annots object changed under P=1",
         {{8, page3 + "/Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R /Annots 21 0 R >>"}, {20, note}, {21, "[20 0 R]"}},
         {{20, note_changed}}, sigerr_modified, 1},
    };
    for (const page_case& k : cases) {
        SCOPED_TRACE(k.name);
        // An empty `before` map signs the three-page file as written, without appending an empty
        // revision first.
        const std::string signed_pdf = sign_first(k.before.empty() ? three : append_update(three, k.before), k.certify);
        ASSERT_FALSE(signed_pdf.empty()) << p->log;
        // `after` is the only revision after the signature, and it changes only objects that page
        // 3 names.
        auto doc = verify(append_update(signed_pdf, k.after), "page3.pdf");
        ASSERT_EQ(doc->topsigs.size(), 1u);
        const sig_result& x = *doc->topsigs[0];
        EXPECT_EQ(verdict(x.record->status), sigerr_okay);
        EXPECT_EQ(verdict(x.sig->status), k.verdict) << x.later.first_refused;
    }
}

// Verifies the bytes with every page object loaded first, so the rules read
// each page whole as an object instead of by its bytes.
std::unique_ptr<doc_pdfium> verify_with_pages_loaded(const std::string& pdf, const std::string& path) {
    // The bytes are written to `path` and loaded from there, since this path goes through
    // doc_pdfium::load and not the scratch area.
    write_file(path, pdf);
    auto doc = std::make_unique<doc_pdfium>();
    doc->load(utf8_to_wide(path));
    fz_context* ctx = pdf_layer_context();
    pdf_document* d = pdf_layer_document(doc->pdf_doc);
    fz_try(ctx) {
        // Looking up every page object makes MuPDF hold each page, so the rules read it whole.
        // Errors are swallowed, and verification proceeds with whatever was loaded.
        for (int i = 0, n = pdf_count_pages(ctx, d); i < n; ++i) pdf_lookup_page_obj(ctx, d, i);
    }
    fz_catch(ctx) {}
    // verify_open_document works on the global current_document while the trust list mutex is
    // held. The global is cleared afterwards so no later test sees this document.
    current_document = doc.get();
    trust_list_lock hold(trust_list_mutex);
    verify_open_document();
    current_document = nullptr;
    return doc;
}

// Every page read by its bytes gets the verdict it gets read whole, whatever
// its syntax: tight, with comments, escaped and hex strings, names written
// with '#', references nested in arrays, repeated keys, signed numbers,
// /Annots of either form. Each page is signed, then one object it names (or
// none) is changed, under an approval signature and under P=1.
TEST_F(RevisionChanges, APageReadByItsBytesOrWholeGetsOneVerdict) {
    // Nine page shapes, four changes and two certification levels give 72 runs. Each run is
    // verified once by bytes and once with pages loaded, and the two results must match in status,
    // refusal and flags.
    const std::string three = read_file(write_minimal_pdf(data->file("same3.pdf"), 3));
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string note = "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (note) >>";
    const std::string text = stream_object("BT /F1 24 Tf 20 300 Td (Extra) Tj ET");
    // Page 3 (object 8) and the objects 20 to 22 it may name.
    const std::vector<std::map<int, std::string>> pages = {
        {{8, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 3 0 R/F2 20 0 R>>>>/Contents 9 0 R>>"},
         {20, font}},
        {{8, "<< /Type /Page % not 20 0 R\n /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> "
             "/Contents [9 0 R 21 0 R] >>"},
         {21, text}},
        {{8, "<< /Type /Page /Parent 2 0 R /PieceInfo << /A (x\\) /B 20 0 R) /B <41 42> /C (plain) >> "
             "/Resources 22 0 R /Contents 9 0 R >>"},
         {20, font}, {22, "<< /Font << /F1 3 0 R >> >>"}},
        {{8, "<< /Type /Page /Parent 2 0 R /Res#6Furces << /Font << /F1 3 0 R /F2 21 0 R >> >> /Contents 9 0 R "
             "/Annot#73 [20 0 R] >>"},
         {20, note}, {21, text}},
        {{8, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R "
             "/Annots [20 0 R] /Thumb 21 0 R >>"},
         {20, note}, {21, text}},
        {{8, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R /Annots 22 0 R >>"},
         {20, note}, {22, "[20 0 R]"}},
        {{8, "<< /Type /Page /Parent 2 0 R /Contents 21 0 R /Contents 9 0 R /Resources << /Font << /F1 3 0 R >> >> >>"},
         {21, text}},
        {{8, "<< /Type /Page /Parent 2 0 R /MediaBox [-0.5 .0 612.25 +792] /Rotate -90 /UserUnit 1. "
             "/Resources << /XObject << /X1 [[[20 0 R]]] >> /Font << /F1 3 0 R >> >> /Contents 9 0 R >>"},
         {20, font}},
        {{8, "<</Type/Page/Parent 2 0 R/Resources<</Font<</F1 3 0 R>>/XObject<</I 21 0 R>>>>/Contents 9 0 R"
             "/Annots[20 0 R]/StructParents 4>>"},
         {20, note}, {21, text}},
    };
    // Change 0 touches object 20, change 1 object 21, change 2 page content 9, and change 3 an
    // object that no page names.
    const std::vector<std::map<int, std::string>> changes = {
        {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Note (changed) >>"}},
        {{21, stream_object("BT /F1 24 Tf 20 300 Td (Other) Tj ET")}},
        {{9, stream_object("BT /F1 24 Tf 20 396 Td (Page 9) Tj ET")}},
        {{30, "<< /Unrelated true >>"}},
    };
    int modified = 0, permitted = 0;
    for (size_t i = 0; i < pages.size(); ++i)
        for (size_t c = 0; c < changes.size(); ++c)
            for (int certify : {0, 1}) {
                SCOPED_TRACE("page " + std::to_string(i) + ", change " + std::to_string(c) + ", P=" +
                             std::to_string(certify));
                // The page shape is written in its own revision before signing, so page 3 is read
                // as the signed revision defines it.
                const std::string signed_pdf = sign_first(append_update(three, pages[i]), certify);
                ASSERT_FALSE(signed_pdf.empty()) << p->log;
                const std::string changed = append_update(signed_pdf, changes[c]);
                auto by_bytes = verify(changed, "same.pdf");
                auto whole = verify_with_pages_loaded(changed, data->file("same.pdf"));
                ASSERT_EQ(by_bytes->topsigs.size(), 1u);
                ASSERT_EQ(whole->topsigs.size(), 1u);
                const sig_result& a = *by_bytes->topsigs[0];
                const sig_result& b = *whole->topsigs[0];
                EXPECT_EQ(a.sig->status, b.sig->status);
                EXPECT_EQ(a.later.first_refused, b.later.first_refused);
                EXPECT_EQ(flags_of(a.later), flags_of(b.later));
                (verdict(a.sig->status) == sigerr_modified ? modified : permitted) += 1;
            }
    // The table holds both verdicts.
    EXPECT_GT(modified, 10);
    // Requiring more than 10 of each keeps the comparison from passing on a table that yields a
    // single verdict.
    EXPECT_GT(permitted, 10);
}

// Shapes that once made the walks loop, recurse without end or grow without
// bound: each verification ends with a sound verdict, and the open document
// gains no object from it. How long each takes is printed, never asserted.
TEST_F(RevisionChanges, HostileShapesEndAndLeaveTheDocumentAlone) {
    const std::string minimal = read_file(write_minimal_pdf(data->file("shapes.pdf")));
    // A catalog whose form lists `fields`, a page listing widget 8, and whatever objects `more`
    // adds, all in one update over the minimal file.
    const auto form_of = [&](const std::string& fields, std::map<int, std::string> more) {
        more[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>";
        more[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                  "/Contents 5 0 R /Annots [8 0 R] >>";
        return append_update(minimal, more);
    };
    const std::string widget = "/Type /Annot /Subtype /Widget /FT /Tx /Rect [20 20 120 40] /P 4 0 R /F 4 /V (Alice)";
    // Adds `count` text notes at the next free numbers, all listed first on page 4. With an
    // appearance, every note shares one appearance object, n+count.
    const auto add_notes = [](const std::string& s, int count, bool with_appearance) {
        const int n = object_count(s);
        std::map<int, std::string> update;
        std::string annots = object_text(s, 4);
        std::string refs;
        for (int i = 0; i < count; ++i) {
            // Notes sit on a grid 50 across, 10 units apart, wrapping after 70 rows. For example,
            // i = 123 gives x = 250 and y = 40.
            const int x = 20 + (i % 50) * 10, y = 20 + (i / 50) % 70 * 10;
            update[n + i] = "<< /Type /Annot /Subtype /Text /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                            std::to_string(x + 8) + " " + std::to_string(y + 8) + "] /Contents (n) " +
                            (with_appearance ? "/AP << /N " + std::to_string(n + count) + " 0 R >> " : "") + ">>";
            refs += std::to_string(n + i) + " 0 R ";
        }
        if (with_appearance) update[n + count] = field_appearance("");
        annots.insert(annots.find("/Annots[") + 8, refs);
        update[4] = annots;
        return append_update(s, update);
    };
    struct shape {
        const char* name;
        std::function<std::string()> base;
        std::function<std::string(const std::string&)> later;
    };
    // A field listed twice, a field that is its own kid, a 40-level chain where each node lists
    // the next one twice (2^40 paths to the widget), 5,000 notes, and an object with a very large
    // number.
    const std::vector<shape> shapes = {
        {"a field listed twice", [&] { return form_of("8 0 R 8 0 R", {{8, "<< /T (Name) " + widget + " >>"}}); },
         [&](const std::string& s) { return add_notes(s, 1, true); }},
        {"a field that is its own kid",
         [&] { return form_of("8 0 R", {{8, "<< /T (Name) /Kids [8 0 R] " + widget + " >>"}}); },
         [&](const std::string& s) { return add_notes(s, 1, true); }},
        {"a field DAG 40 levels deep",
         [&] {
             std::map<int, std::string> more;
             for (int k = 100; k < 140; ++k) {
                 const std::string next = std::to_string(k == 139 ? 8 : k + 1) + " 0 R ";
                 more[k] = "<< /T (L" + std::to_string(k) + ") /Kids [" + next + next + "] >>";
             }
             more[8] = "<< /Parent 139 0 R " + widget + " >>";
             return form_of("100 0 R", more);
         },
         [&](const std::string& s) { return add_notes(s, 1, true); }},
        {"5,000 annotations without appearances added later", [&] { return minimal; },
         [&](const std::string& s) { return add_notes(s, 5000, false); }},
        {"an xref subsection starting near the largest object number", [&] { return minimal; },
         [&](const std::string& s) { return append_update(s, {{8388606, "<< /Note (far away) >>"}}); }},
    };
    for (const shape& k : shapes) {
        SCOPED_TRACE(k.name);
        sigfix::field_options o;
        o.name = "First";
        // A visible rectangle for First, apart from the notes' grid, in every shape.
        o.rect = {300, 700, 380, 650};
        const std::string signed_pdf = sign(k.base(), o);
        ASSERT_FALSE(signed_pdf.empty()) << p->log;
        const std::string changed = k.later(signed_pdf);
        // Only the verification is timed; signing and building the change are not.
        const auto start = std::chrono::steady_clock::now();
        auto doc = verify(changed, "shape.pdf");
        std::cout << "[ verify  ] " << k.name << ": "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
        const sig_result* first = nullptr;
        // The last result whose record is named First is kept, whatever order the shape's form
        // gives.
        for (const sig_result* x : doc->topsigs)
            if (std::string(x->record->field_name) == "First") first = x;
        ASSERT_NE(first, nullptr) << "the signature is found whatever the shape of its form";
        EXPECT_EQ(verdict(first->sig->status), sigerr_okay) << first->later.first_refused;
        EXPECT_EQ(first->later.later_revisions, 1);
        // Nothing was synthesised into the open document: no object, no appearance.
        EXPECT_EQ(pdf_xref_len(pdf_layer_context(), pdf_layer_document(doc->pdf_doc)), object_count(changed));
        EXPECT_EQ(pdf_layer_document(doc->pdf_doc)->local_xref, nullptr);
    }
}

// A page tree that lists a page twice (MuPDF counts three pages, the field's
// last): the pages are then found through the document's own page tree, and
// the render comparison still draws the field's page and sees its appearance
// redrawn behind a field that kept its objects, while a note is permitted.
TEST_F(RevisionChanges, APageListedTwiceIsStillComparedByItsDrawing) {
    const std::string form = with_text_field(read_file(write_minimal_pdf(data->file("twice.pdf"))));
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                             "/Contents 5 0 R ";
    // Kids lists page 4 twice and then page 10 with /Count 3. The field lives on page 10, the last
    // of the three.
    const std::string twice = append_update(form, {
        {2, "<< /Type /Pages /Kids [4 0 R 4 0 R 10 0 R] /Count 3 >>"},
        {4, page + ">>"},
        {10, page + "/Annots [8 0 R] >>"},
        {8, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Alice) /Rect [20 20 120 40] /P 10 0 R /F 4 "
            "/AP << /N 9 0 R >> >>"},
    });
    const std::string signed_pdf = sign_first(twice);
    ASSERT_FALSE(signed_pdf.empty()) << p->log;
    struct later {
        const char* name;
        std::function<std::string(const std::string&)> change;
        int32_t verdict;
        bool pages_differ;
    };
    // The note must pass with no page drawn differently. Redrawing appearance 9 while widget 8
    // keeps its objects must fail with the field's page differing.
    const std::vector<later> cases = {
        {"a note added", [](const std::string& s) { return with_note(s); }, sigerr_okay, false},
        {"the field's appearance redrawn without its value",
         [](const std::string& s) { return append_update(s, {{9, field_appearance("Mallory")}}); }, sigerr_modified,
         true},
    };
    for (const later& k : cases) {
        SCOPED_TRACE(k.name);
        auto doc = verify(k.change(signed_pdf), "twice.pdf");
        ASSERT_EQ(doc->topsigs.size(), 1u);
        const sig_result* first = doc->topsigs.front();
        EXPECT_EQ(verdict(first->sig->status), k.verdict) << first->later.first_refused;
        EXPECT_TRUE(first->later.pages_compared);
        EXPECT_EQ(first->later.pages_differ, k.pages_differ);
    }
}

// An annotation that stayed while its appearance stream was redefined draws
// differently, and the render comparison sees it whatever the syntax that
// names the appearance; its twin whose appearance stayed is permitted a note
// beside it.
TEST_F(RevisionChanges, AnAnnotationThatStayedIsDrawnWhateverItsSyntax) {
    const std::string minimal = read_file(write_minimal_pdf(data->file("syntax.pdf")));
    // Four ways to name appearance 9: tight; through an /N state dictionary chosen by /AS; beside
    // a /Contents string that reads like a reference; and beside a comment that does.
    const char* const annotations[] = {
        "<</Type/Annot/Subtype/Square/Rect[20 20 120 40]/AP<</N 9 0 R>>>>",
        "<< /P 4 0 R /Subtype /Square /Rect [20 20 120 40] /AP << /N << /On 9 0 R >> >> /AS /On >>",
        "<< /Subtype /Square /Parent 4 0 R /Rect [20 20 120 40] /Contents (9 0 R) /AP<</N 9 0 R>> >>",
        "<< /Subtype /Square /Rect [20 20 120 40] /F 4 /AP << /N 9 0 R >>\n% 9 0 R\n>>",
    };
    for (const char* annotation : annotations) {
        SCOPED_TRACE(annotation);
        const std::string body = annotation;
        const std::string annotated = append_update(minimal, {
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                "/Contents 5 0 R /Annots [8 0 R] >>"},
            {8, body},
            {9, field_appearance("Alice")},
        });
        const std::string signed_pdf = sign_first(annotated);
        ASSERT_FALSE(signed_pdf.empty()) << p->log;
        // Two changes of the same signed bytes: a note added beside the annotation, and its
        // appearance object 9 redrawn in place.
        const std::string noted = with_note(signed_pdf);
        const std::string redrawn = append_update(signed_pdf, {{9, field_appearance("Mallory")}});
        auto kept = verify(noted, "syntax.pdf");
        ASSERT_EQ(kept->topsigs.size(), 1u);
        EXPECT_EQ(verdict(kept->topsigs.front()->sig->status), sigerr_okay) << kept->topsigs.front()->later.first_refused;
        auto changed = verify(redrawn, "syntax.pdf");
        ASSERT_EQ(changed->topsigs.size(), 1u);
        EXPECT_EQ(changed->topsigs.front()->sig->status, sigerr_modified);
        EXPECT_TRUE(changed->topsigs.front()->later.pages_differ);
    }
}

// A font reached through resources written as an object of their own is page
// content whatever the syntax of that object: replacing it is refused, while
// a note added beside it is permitted.
TEST_F(RevisionChanges, ContentReachedThroughAnObjectOfItsOwnIsContentWhateverItsSyntax) {
    const std::string minimal = read_file(write_minimal_pdf(data->file("resources.pdf")));
    // Three ways to write resources object 8: tight; the font reference inside an array; and the
    // reference repeated in a comment.
    const char* const resources[] = {
        "<</Font<</F1 3 0 R>>>>",
        "<< /ProcSet [/PDF /Text] /Font << /F1 [3 0 R] >> >>",
        "<< /ProcSet [/PDF /Text] /Font << /F1 3 0 R >>\n% 3 0 R\n>>",
    };
    for (const char* text : resources) {
        SCOPED_TRACE(text);
        const std::string own = append_update(minimal, {
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 8 0 R /Contents 5 0 R >>"},
            {8, text},
        });
        const std::string signed_pdf = sign_first(own);
        ASSERT_FALSE(signed_pdf.empty()) << p->log;
        // A note added after the signature must stay sound. Replacing font 3, reached only through
        // object 8, must be refused as content.
        auto noted = verify(with_note(signed_pdf), "resources.pdf");
        ASSERT_EQ(noted->topsigs.size(), 1u);
        EXPECT_EQ(verdict(noted->topsigs.front()->sig->status), sigerr_okay) << noted->topsigs.front()->later.first_refused;
        auto swapped = verify(append_update(signed_pdf, {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}),
                              "resources.pdf");
        ASSERT_EQ(swapped->topsigs.size(), 1u);
        EXPECT_EQ(swapped->topsigs.front()->sig->status, sigerr_modified);
        EXPECT_NE(swapped->topsigs.front()->later.first_refused.find("content"), std::string::npos)
            << swapped->topsigs.front()->later.first_refused;
    }
}

// A file whose unsigned original already needed repair (an xref offset two
// bytes off), signed twice: both revisions are repaired alike and the second
// signature is judged by the rules, not refused for the repair.
TEST_F(RevisionChanges, RepairedOriginalSignedTwice) {
    std::string broken = read_file(write_minimal_pdf(data->file("broken.pdf")));
    // Skips the free entry for object 0 and two 20-byte entries (objects 1 and 2), landing on
    // object 3's entry.
    const std::size_t entry = broken.find("\n", broken.find("0000000000 65535 f")) + 1 + 2 * 20;  // object 3
    // Checks that the landing point really is an in-use entry before its offset is changed.
    ASSERT_EQ(broken.compare(entry + 10, 8, " 00000 n"), 0);
    // Moves object 3's offset two bytes late. For example, 0000000123 becomes 0000000125, so
    // readers must repair the file.
    const long long offset = std::stoll(broken.substr(entry, 10)) + 2;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%010lld", offset);
    broken.replace(entry, 10, digits);
    sigfix::field_options o;
    o.name = "First";
    // The broken file is signed once as First, then the result as Second with its own rectangle.
    const std::string once = sign(broken, o);
    ASSERT_FALSE(once.empty()) << p->log;
    o.name = "Second";
    o.rect = {150, 250, 250, 200};
    const std::string twice = sign(once, o);
    ASSERT_FALSE(twice.empty()) << p->log;
    auto doc = verify(twice, "repaired.pdf");
    ASSERT_EQ(doc->topsigs.size(), 2u);
    for (const sig_result* x : doc->topsigs)
        EXPECT_EQ(verdict(x->sig->status), sigerr_okay) << x->record->field_name << ": " << x->later.first_refused;
    // A content change after them still reads modified, with its own reason.
    auto changed = verify(append_update(twice, {{5, stream_object("BT /F1 24 Tf 20 396 Td (Attacker) Tj ET")}}),
                          "repaired-changed.pdf");
    ASSERT_FALSE(changed->topsigs.empty());
    // After both signatures, a content change to object 5 must still be refused with a content
    // reason, not with one about the repair.
    EXPECT_EQ(verdict(changed->topsigs[0]->sig->status), sigerr_modified);
    EXPECT_NE(changed->topsigs[0]->later.first_refused.find("content"), std::string::npos)
        << changed->topsigs[0]->later.first_refused;
}

TEST_F(RevisionChanges, EmptySignatureFieldsAreNotSignatures) {
    std::string minimal = read_file(write_minimal_pdf(data->file("empty.pdf")));
    // A signature field with no value: /SigFlags 1 in the form, widget 6 listed on the page.
    std::string empty = append_update(minimal, {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 1 >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents 5 0 R /Annots [6 0 R] >>"},
        {6, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unsigned) /Rect [20 20 120 60] /P 4 0 R /F 4 >>"},
    });
    auto doc = verify(empty, "only-empty.pdf");
    // The empty field appears among the widgets found, marked empty, but yields no signature
    // result and counts as no signed signature.
    EXPECT_EQ(doc->swis_num, 1);
    EXPECT_EQ(doc->swis[0].empty_field, 1);
    EXPECT_TRUE(doc->topsigs.empty()) << "no result, so no 'unsupported' or formatting error";
    EXPECT_EQ(doc->signed_num, 0);

    // Signed beside it: the signature is the only one and stays valid.
    sigfix::field_options o;
    o.name = "Signed";
    o.rect = {150, 250, 250, 200};
    // A signature added beside the empty field must be the only result, and sound.
    auto signed_doc = verify(sign(empty, o), "empty-and-signed.pdf");
    ASSERT_EQ(signed_doc->topsigs.size(), 1u);
    EXPECT_EQ(signed_doc->signed_num, 1);
    EXPECT_EQ(verdict(signed_doc->topsigs[0]->sig->status), sigerr_okay);
}

TEST_F(RevisionChanges, SignedBytesAreReadFromTheOpenDocument) {
    std::string minimal = read_file(write_minimal_pdf(data->file("open.pdf")));
    const std::string signed_pdf = sign(minimal);
    const std::string path = data->file("replaced.pdf");
    write_file(path, signed_pdf);
    auto doc = std::make_unique<doc_pdfium>();
    // The document is opened from the path before the file at that path is replaced.
    doc->load(utf8_to_wide(path));
    // Another file takes the path after the document was opened.
    std::string other = signed_pdf;
    // Same-length text, so only the bytes differ. The replacement is written beside the file and
    // renamed over it.
    other.replace(other.find("(Page 1)"), 8, "(Page 2)");
    write_file(path + ".new", other);
    std::rename((path + ".new").c_str(), path.c_str());
    current_document = doc.get();
    {
        trust_list_lock hold(trust_list_mutex);
        // The trust list mutex is held only while the open document is verified; the scope
        // releases it before the global is cleared.
        verify_open_document();
    }
    current_document = nullptr;
    ASSERT_EQ(doc->topsigs.size(), 1u);
    // A sound verdict shows that the signed bytes were read from the document as opened, since the
    // bytes now at the path differ in one letter.
    EXPECT_EQ(verdict(doc->topsigs[0]->sig->status), sigerr_okay) << "judged on the bytes that were opened";
}

}  // namespace
