// Reading and verifying the signatures of PDFs signed at test time (openssl
// cms, ts and dgst), the long-term-validation check over /DSS OCSP
// responses, the result operations, and the external corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "app/data_dirs.h"
#include "app/encoding.h"
#include "app/text_utils.h"
#include "crypto/cert_loading.h"
#include "crypto/crypto_init.h"
#include "crypto/digests.h"
#include "crypto/local_time.h"
#include "crypto/trust_list.h"
#include "document/doc_base.h"
#include "document/doc_pdfium.h"
#include "document/doc_services.h"
#include "document/sig_result.h"
#include "support/verification_scratch.h"
#include "tests/document/signed_pdf_fixture.h"

using namespace testsupport;

namespace {

// One call of report_sigdata_hook. Only the type text and the status are kept, which is all the
// tests compare.
struct sigdata_report {
    std::string type;
    int32_t status;
};
// Filled by the hook installed in SetUpTestSuite and emptied in SetUp, so a test sees only the
// reports its own verifications made.
std::vector<sigdata_report> sigdata_reports;
// Counts calls of report_verify_results_hook. It is reset in SetUp, and by any test that verifies
// several times and checks the count each time.
int verify_reports = 0;

// Every test shares one scratch folder, one PKI and one unsigned source PDF, all held in statics
// and built once in SetUpTestSuite. Building the PKI runs openssl several times, so it is not
// repeated for each test.
class VerifySignatures : public ::testing::Test {
protected:
    // The current services and both hooks are saved before install_verification_services and the
    // two lambdas replace them, so TearDownTestSuite can put back exactly what it found. The trust
    // list file name is set before ca.pem is imported into the trust list.
    static void SetUpTestSuite() {
        data = new verification_scratch;
        trust_list_file = app_data_dir() + "trustlist+.json";
        p = new sigfix::pki;
        // The root is trusted only when the PKI was built. Otherwise SetUp fails every test with
        // the openssl log.
        if (p->ok) trust_file("ca.pem");
        saved_services = doc_services();
        saved_sigdata_hook = report_sigdata_hook;
        saved_verify_results_hook = report_verify_results_hook;
        install_verification_services();
        // The data pointer and length are ignored. The type is copied into a std::string so each
        // report owns its text.
        report_sigdata_hook = [](const char* type, int32_t status, const unsigned char*, uint32_t) {
            sigdata_reports.push_back({type, status});
        };
        report_verify_results_hook = [](const sig_results&) { ++verify_reports; };
        // Written once. base_pdf reads it again on each call, so every test starts from the same
        // unsigned bytes and can change its copy freely.
        source = write_minimal_pdf(data->file("source.pdf"));
    }
    static void TearDownTestSuite() {
        // What this suite installed is taken back: later suites may expect
        // the services unwired.
        doc_services() = saved_services;
        report_sigdata_hook = saved_sigdata_hook;
        report_verify_results_hook = saved_verify_results_hook;
        // The PKI is deleted before the scratch folder, the reverse of the order they were made
        // in.
        delete p;
        p = nullptr;
        trust_list_file.clear();
        delete data;
        data = nullptr;
    }
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs, printing why the PKI failed.
        ASSERT_TRUE(p->ok) << p->log;
        // The statics outlive a single test, so they are emptied here instead of relying on their
        // first initialisation.
        sigdata_reports.clear();
        verify_reports = 0;
    }

    // Loads a certificate of the suite's PKI and imports it into the trust list. The local X509 is
    // freed once the import returns.
    static void trust_file(const std::string& name) {
        X509* cert = load_certificate_file(p->f(name).c_str());
        trust_list_import_cert(cert);
        X509_free(cert);
    }

    // Loads and verifies the PDF as the verify worker does.
    static std::unique_ptr<doc_pdfium> verify_bytes(const std::string& pdf, const std::string& name) {
        // The bytes are left in the scratch folder under `name`. Later lines run pdfsig on
        // data->file(name) after verifying.
        return data->verify_bytes(pdf, name);
    }
    static std::unique_ptr<doc_pdfium> verify_path(const std::string& path) {
        // Static and needs no scratch instance: it verifies a file already on disk, such as a
        // corpus file.
        return verification_scratch::verify_path(path);
    }

    static std::string base_pdf() { return read_file(source); }
    // The default "-certfile ca.pem" puts the root into the CMS certificate set, so the signer's
    // chain of two can be built from the signature alone. Pass "" to leave the root out. name and
    // extra are captured by value because the signer runs after cms returns.
    static sigfix::signer_fn cms(const std::string& name, const std::string& extra = "-certfile ca.pem") {
        return [name, extra](const std::string& d) { return sigfix::cms_sign(*p, name, d, extra); };
    }
    // The current instant as a UTC PDF date ending in Z. Forms without a signingTime take /M as
    // the signing time, so it must fall inside the signer's validity.
    static std::string now_pdf_time() {
        char buf[32];
        time_t t = time(nullptr);
        strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", gmtime(&t));
        return buf;
    }

    // Defined out of class below. The saved services and hooks use inline statics instead.
    static verification_scratch* data;
    static sigfix::pki* p;
    static std::string source;
    static inline document_services saved_services;
    static inline decltype(report_sigdata_hook) saved_sigdata_hook = nullptr;
    static inline decltype(report_verify_results_hook) saved_verify_results_hook = nullptr;
};
verification_scratch* VerifySignatures::data = nullptr;
sigfix::pki* VerifySignatures::p = nullptr;
std::string VerifySignatures::source;

// Status of the front entry, the signer's own certificate. -100 stands for no chain or an empty
// one, so an EXPECT against a real certerr code fails visibly.
int32_t chain_status(const cert_chain_ui* chain) { return chain && !chain->empty() ? chain->front().status : -100; }

TEST_F(VerifySignatures, RsaAndEcSignaturesVerifyWithTheirChains) {
    // Both key types go through the same checks. verify_reports is reset for each pass because
    // SetUp runs only once for the whole loop.
    for (const char* signer : {"rsa", "ec"}) {
        SCOPED_TRACE(signer);
        verify_reports = 0;
        // Default options: field Signature1, the fixed /M of field_options and the rectangle {100,
        // 200, 180, 150}. The expectations below come from these.
        std::string pdf = sigfix::sign_pdf(base_pdf(), {}, cms(signer));
        ASSERT_FALSE(pdf.empty()) << p->log;
        auto doc = verify_bytes(pdf, std::string(signer) + ".pdf");
        ASSERT_EQ(doc->swis_num, 1);
        const sigcheck_record& r = doc->swis[0];
        EXPECT_STREQ(r.type, "dstn_pkcs7");
        EXPECT_EQ(r.status, sigerr_okay);
        EXPECT_STREQ(r.field_name, "Signature1");
        EXPECT_STREQ(r.reason, "Approved");
        EXPECT_STREQ(r.mtime, "D:20240102030405+08'00'");
        EXPECT_EQ(r.page_index, 0);
        // The options give left 100, top 200, right 180, bottom 150. The record holds bottom 150
        // at index 1 and top 200 at index 3.
        EXPECT_FLOAT_EQ(r.rect[1], 150);
        EXPECT_FLOAT_EQ(r.rect[3], 200);
        EXPECT_EQ(r.ltv_enabled, 0) << "no revocation data";
        ASSERT_EQ(doc->topsigs.size(), 1u);
        EXPECT_EQ(doc->signed_num, 1);
        sig_result* x = doc->topsigs[0];
        ASSERT_NE(x->sig->data, nullptr);
        // The signingTime attribute is the signer's own clock.
        EXPECT_EQ(x->sig->status, sigerr_sigtime_local);
        ASSERT_NE(x->signer_chain, nullptr);
        // Two entries: the signer, and the root that -certfile put into the CMS.
        ASSERT_EQ(x->signer_chain->size(), 2u);
        EXPECT_EQ(chain_status(x->signer_chain), certerr_okay);
        EXPECT_EQ(x->signer_chain->back().cert.subject_cn, L"Velkorant Test Root");
        EXPECT_TRUE(x->check_valid());
        // One results report per verification. A readable signature produces no sigdata report.
        EXPECT_EQ(verify_reports, 1);
        EXPECT_TRUE(sigdata_reports.empty());

        // pdfsig agrees the signature is valid.
        auto judge = run_command("pdfsig -nocert -no-ocsp " + shell_quote(data->file(std::string(signer) + ".pdf")));
        EXPECT_NE(judge.output.find("Signature is Valid"), std::string::npos) << judge.output;

        // One changed byte inside the signed ranges.
        std::size_t at = pdf.find("(Page 1)");
        ASSERT_NE(at, std::string::npos);
        pdf[at + 6] = '7';
        auto bad = verify_bytes(pdf, std::string(signer) + "-tampered.pdf");
        EXPECT_EQ(bad->swis[0].status, sigerr_modified);
        EXPECT_FALSE(bad->topsigs[0]->check_valid());
    }
}

TEST_F(VerifySignatures, Base64ContentsVerifyAndAChangeIsNonStandard) {
    // The /Contents hold the base64 text of the CMS instead of its DER. This is the nonstandard
    // form whose verdicts this test checks.
    sigfix::signer_fn b64 = [](const std::string& d) {
        return base64_encode(sigfix::cms_sign(*p, "rsa", d, "-certfile ca.pem"));
    };
    sigfix::field_options o;
    // Base64 is a third longer than the DER it encodes, so the default placeholder is enlarged to
    // hold it.
    o.contents_size = 12000;
    std::string pdf = sigfix::sign_pdf(base_pdf(), o, b64);
    ASSERT_FALSE(pdf.empty()) << p->log;
    auto doc = verify_bytes(pdf, "b64.pdf");
    EXPECT_EQ(doc->swis[0].status, sigerr_okay);
    EXPECT_EQ(doc->topsigs[0]->sig->status, sigerr_sigtime_local);
    pdf[pdf.find("(Page 1)") + 6] = '7';
    auto bad = verify_bytes(pdf, "b64-tampered.pdf");
    // A change under this encoding is reported as sigerr_sigcalc_nonstd, not sigerr_modified.
    EXPECT_EQ(bad->swis[0].status, sigerr_sigcalc_nonstd);
}

TEST_F(VerifySignatures, PreparedFieldsAwaitASignatureAndAreNotCounted) {
    sigfix::field_options prepared;
    prepared.name = "Prepared";
    // Built by a lambda called at once, so `prepared` itself keeps prepared_only false for the
    // copy made below.
    std::string pdf = sigfix::add_field(base_pdf(), [&] {
        auto o = prepared;
        o.prepared_only = true;
        return o;
    }());
    ASSERT_FALSE(pdf.empty());
    auto only = verify_bytes(pdf, "prepared.pdf");
    ASSERT_EQ(only->swis_num, 1);
    // A field with /Contents 0 and made-up ranges reads as waiting for a signature. It is neither
    // counted as signed nor given a result.
    EXPECT_EQ(only->swis[0].status, sigerr_tosign);
    EXPECT_EQ(only->signed_num, 0);
    EXPECT_TRUE(only->topsigs.empty());

    sigfix::field_options second;
    second.name = "Signature2";
    // Each signature is appended in its own incremental update on top of the previous one. Records
    // follow field order, with the prepared field first.
    pdf = sigfix::sign_pdf(pdf, second, cms("rsa"));
    sigfix::field_options third;
    third.name = "Signature3";
    pdf = sigfix::sign_pdf(pdf, third, cms("ec"));
    ASSERT_FALSE(pdf.empty()) << p->log;
    auto doc = verify_bytes(pdf, "prepared-signed-signed.pdf");
    ASSERT_EQ(doc->swis_num, 3);
    EXPECT_EQ(doc->swis[0].status, sigerr_tosign);
    EXPECT_EQ(doc->swis[1].status, sigerr_okay);
    EXPECT_EQ(doc->swis[2].status, sigerr_okay);
    EXPECT_EQ(doc->signed_num, 2);
    ASSERT_EQ(doc->topsigs.size(), 2u);
    // topsigs holds only fields with a result, so its first entry is Signature2 and not the
    // prepared field.
    EXPECT_STREQ(doc->topsigs[0]->record->field_name, "Signature2");

    // The same prepared field with a zero-width rectangle keeps its own verdict.
    auto flat = prepared;
    flat.prepared_only = true;
    // Left and right are both 100: a zero-width rectangle. With it, the same prepared field is not
    // marked as waiting and is counted as signed.
    flat.rect = FS_RECTF{100, 200, 100, 150};
    auto kept = verify_bytes(sigfix::add_field(base_pdf(), flat), "prepared-flat.pdf");
    EXPECT_NE(kept->swis[0].status, sigerr_tosign);
    EXPECT_EQ(kept->signed_num, 1);
}

TEST_F(VerifySignatures, DocumentTimeStamp) {
    sigfix::field_options o;
    // timestamp_only sets /SubFilter ETSI.RFC3161. The signer returns an RFC 3161 token over the
    // covered bytes instead of a CMS signature.
    o.timestamp_only = 1;
    std::string pdf = sigfix::sign_pdf(base_pdf(), o, [](const std::string& d) { return sigfix::ts_token(*p, d); });
    ASSERT_FALSE(pdf.empty()) << p->log;
    auto doc = verify_bytes(pdf, "doc-ts.pdf");
    const sigcheck_record& r = doc->swis[0];
    EXPECT_STREQ(r.type, "dstn_rfc3161ts");
    EXPECT_EQ(r.status, sigerr_okay);
    sig_result* x = doc->topsigs[0];
    EXPECT_EQ(x->sig->status, sigerr_okay) << "a time stamp's own time is not local";
    EXPECT_EQ(chain_status(x->signer_chain), certerr_okay);
    EXPECT_TRUE(x->check_valid());
    std::string t;
    bool from_ts = false;
    x->signing_time(t, from_ts);
    EXPECT_TRUE(from_ts);
    // 19 characters is the shown form "YYYY-MM-DD HH:MM:SS", here taken from the token.
    EXPECT_EQ(t.size(), 19u);

    pdf[pdf.find("(Page 1)") + 6] = '7';
    // A change under a document time stamp reads as sigerr_invalid, where a CMS signature gives
    // sigerr_modified.
    EXPECT_EQ(verify_bytes(pdf, "doc-ts-tampered.pdf")->swis[0].status, sigerr_invalid);
}

// An embedded time stamp lends the signature its time only when its token
// verifies over this signature's value. A token copied from another
// signature (its imprint is of that value) leaves the signer's own clock to
// judge: a signer that has expired since reads as expired, whatever time the
// copied token states.
TEST_F(VerifySignatures, ATimeStampLendsItsTimeOnlyWhenItsTokenVerifies) {
    constexpr long day = 86400;
    // The lapsed signer's certificate ran from 20 days ago to 10 days ago. It has expired by the
    // time the test runs.
    ASSERT_TRUE(sigfix::issue_signer(*p, "lapsed", -20 * day, -10 * day)) << p->log;
    // Signature value of an unrelated CMS. Tokens made over it have an imprint that matches no
    // signature in the documents built below.
    const std::string other_value = sigfix::signature_value(sigfix::cms_sign(*p, "rsa", "another document"));
    ASSERT_FALSE(other_value.empty()) << p->log;
    struct stamp_case {
        const char* name;
        const char* signer;
        const char* extra;     // more openssl cms -sign arguments
        const char* mtime;     // /M; empty: none
        bool copied;           // the token's imprint is of another signature's value
        long token_offset;     // the token's time, seconds from now
        int32_t status, ts_status;
        bool from_ts, valid;
    } cases[] = {
        {"own token", "rsa", "", "D:20240102030405+08'00'", false, 0, sigerr_okay, sigerr_okay, true, true},
        {"copied token", "rsa", "", "D:20240102030405+08'00'", true, 0, sigerr_sigtime_local, sigerr_invalid, false,
         true},
        // The certificate lapsed ten days ago; the token says fifteen days ago.
        {"lapsed signer, own token", "lapsed", "", "", false, -15 * day, sigerr_okay, sigerr_okay, true, true},
        {"lapsed signer, copied token", "lapsed", "", "", true, -15 * day, sigerr_sigtime_illegal, sigerr_invalid,
         false, false},
        {"lapsed signer without a time, copied token", "lapsed", "-noattr", "", true, -15 * day, sigerr_expired,
         sigerr_invalid, false, false},
    };
    for (const stamp_case& c : cases) {
        SCOPED_TRACE(c.name);
        sigfix::field_options o;
        // An empty string leaves the new field with no /M.
        o.time = c.mtime;
        // c is captured by reference. The signer is used only inside this iteration, while c still
        // names the current case.
        sigfix::signer_fn stamped = [&](const std::string& d) {
            // extra follows "-certfile ca.pem " after a space. An empty extra just leaves a
            // trailing space.
            std::string sig = sigfix::cms_sign(*p, c.signer, d, std::string("-certfile ca.pem ") + c.extra);
            std::string token =
                sigfix::ts_token_at(*p, c.copied ? other_value : sigfix::signature_value(sig), c.token_offset);
            return sigfix::with_timestamp_token(sig, token);
        };
        std::string pdf = sigfix::sign_pdf(base_pdf(), o, stamped);
        ASSERT_FALSE(pdf.empty()) << p->log;
        auto doc = verify_bytes(pdf, "stamped.pdf");
        ASSERT_EQ(doc->topsigs.size(), 1u);
        sig_result* x = doc->topsigs[0];
        // The signature over the document is good in every case. Only the token's verdict, the
        // time and the final validity change.
        EXPECT_EQ(doc->swis[0].status, sigerr_okay) << "the signature over the document is good";
        ASSERT_NE(x->ts, nullptr);
        EXPECT_EQ(x->ts->status, c.ts_status);
        // The authority's chain is trusted in every case, so a failed ts_status can only come from
        // the token not matching this signature.
        EXPECT_EQ(chain_status(x->ts_chain), certerr_okay) << "the authority itself is trusted";
        EXPECT_EQ(x->timestamp_verified(), c.ts_status == sigerr_okay);
        EXPECT_EQ(x->sig->status, c.status);
        EXPECT_EQ(x->check_valid(), c.valid);
        std::string t;
        // Preset to true so the check shows signing_time clearing it, not an untouched default.
        bool from_ts = true;
        x->signing_time(t, from_ts);
        EXPECT_EQ(from_ts, c.from_ts);
        if (c.from_ts) {
            // A time taken from the token is exactly the token's own sign_time.
            EXPECT_EQ(t, x->sig->data->ts->sign_time);
        }
    }
}

// A time stamp whose authority is not trusted lends no time either; trusting
// the authority is a change the views must verify anew for.
TEST_F(VerifySignatures, AnUntrustedAuthorityLendsNoTime) {
    sigfix::signer_fn stamped = [&](const std::string& d) {
        std::string sig = sigfix::cms_sign(*p, "rsa", d, "-certfile ca.pem");
        // The token is over this signature's own value at the current time, so it verifies and
        // lends its time.
        return sigfix::with_timestamp_token(sig, sigfix::ts_token_at(*p, sigfix::signature_value(sig), 0));
    };
    std::string pdf = sigfix::sign_pdf(base_pdf(), {}, stamped);
    ASSERT_FALSE(pdf.empty()) << p->log;
    auto doc = verify_bytes(pdf, "stamped-trusted.pdf");
    sig_result* x = doc->topsigs[0];
    ASSERT_NE(x->ts_chain, nullptr);
    EXPECT_EQ(x->sig->status, sigerr_okay);
    // A copy of the authority's certificate, taken from the front of the time-stamp chain.
    const x509ui tsa = x->ts_chain->front().cert;
    // The authority is in the time-stamp chain. The signer's certificate is not, so asking about
    // it gives false.
    EXPECT_TRUE(x->timestamp_chain_holds(tsa));
    EXPECT_FALSE(x->timestamp_chain_holds(x->signer_chain->front().cert));

    // Marking the authority untrusted in the result makes the token no longer verified.
    // signing_time then falls back from the token's time.
    x->set_cert_trust(tsa, false);
    EXPECT_FALSE(x->timestamp_verified());
    std::string t;
    bool from_ts = true;
    x->signing_time(t, from_ts);
    EXPECT_FALSE(from_ts);
}

// Tokens whose certificate set also holds attribute certificates verify,
// as a document time stamp and embedded in a signature.
TEST_F(VerifySignatures, TimeStampTokensWithAttributeCertificates) {
    sigfix::field_options document_stamp;
    document_stamp.timestamp_only = 1;
    std::string pdf = sigfix::sign_pdf(base_pdf(), document_stamp, [](const std::string& d) {
        // The support helper adds attribute certificates to the token's certificate set before it
        // becomes the document time stamp.
        return testsupport::with_attribute_certificates(sigfix::ts_token(*p, d));
    });
    ASSERT_FALSE(pdf.empty()) << p->log;
    auto doc = verify_bytes(pdf, "doc-ts-attr.pdf");
    EXPECT_EQ(doc->swis[0].status, sigerr_okay);
    sig_result* x = doc->topsigs[0];
    EXPECT_EQ(x->sig->status, sigerr_okay);
    // For a document time stamp, the signer read from the data is the time-stamp authority.
    EXPECT_EQ(x->sig->data->signer.subject_cn, L"Test TSA");
    EXPECT_EQ(chain_status(x->signer_chain), certerr_okay);
    EXPECT_TRUE(x->check_valid());

    // The same kind of token, this time embedded as the unsigned attribute of an ordinary CMS
    // signature.
    sigfix::signer_fn stamped = [](const std::string& d) {
        std::string sig = sigfix::cms_sign(*p, "rsa", d, "-certfile ca.pem");
        std::string token = sigfix::ts_token(*p, sigfix::signature_value(sig));
        return sigfix::with_timestamp_token(sig, testsupport::with_attribute_certificates(token));
    };
    pdf = sigfix::sign_pdf(base_pdf(), {}, stamped);
    ASSERT_FALSE(pdf.empty()) << p->log;
    doc = verify_bytes(pdf, "sig-ts-attr.pdf");
    x = doc->topsigs[0];
    ASSERT_NE(x->ts, nullptr);
    EXPECT_EQ(x->ts->status, sigerr_okay);
    EXPECT_TRUE(x->timestamp_verified());
    EXPECT_EQ(x->sig->status, sigerr_okay);
    EXPECT_TRUE(x->check_valid());
}

TEST_F(VerifySignatures, Pkcs1RsaSha1) {
    sigfix::field_options o;
    // A raw PKCS#1 value has no signed attributes. The certificates come from /Cert, signer first,
    // and the signing time comes from /M.
    o.subfilter = "adbe.x509.rsa_sha1";
    // /M is the only signing time here, so it is set to now to fall inside the signer's validity.
    o.time = now_pdf_time();
    o.certs = {sigfix::cert_der(*p, "rsa"), sigfix::cert_der(*p, "ca")};
    auto pkcs1 = [](const std::string& d) { return sigfix::pkcs1_sha1_value(*p, "rsa", d); };
    std::string pdf = sigfix::sign_pdf(base_pdf(), o, pkcs1);
    ASSERT_FALSE(pdf.empty()) << p->log;
    auto doc = verify_bytes(pdf, "pkcs1.pdf");
    const sigcheck_record& r = doc->swis[0];
    EXPECT_STREQ(r.type, "dstn_pkcs1");
    EXPECT_EQ(r.status, sigerr_okay);
    sig_result* x = doc->topsigs[0];
    EXPECT_EQ(x->sig->status, sigerr_sigtime_local) << "the time comes from /M";
    ASSERT_NE(x->sig->data, nullptr);
    EXPECT_EQ(x->sig->data->type, "dstn_pkcs1");
    EXPECT_EQ(chain_status(x->signer_chain), certerr_okay);
    EXPECT_EQ(x->signer_chain->front().cert.subject_cn, L"RSA Signer");

    pdf[pdf.find("(Page 1)") + 6] = '7';
    // The same in-place byte change as above also reads as modified for this form.
    EXPECT_EQ(verify_bytes(pdf, "pkcs1-tampered.pdf")->swis[0].status, sigerr_modified);

    // Without /Cert there is no certificate to check against. That verification is the only one in
    // this test that makes a sigdata report.
    o.certs.clear();
    auto no_cert = verify_bytes(sigfix::sign_pdf(base_pdf(), o, pkcs1), "pkcs1-nocert.pdf");
    EXPECT_EQ(no_cert->swis[0].status, sigerr_no_certificate);
    ASSERT_EQ(sigdata_reports.size(), 1u);
    EXPECT_EQ(sigdata_reports[0].status, sigerr_no_certificate);
}

// /M written at the signer's offset, read on machines in other zones: the
// time shown and judged is the same instant in the machine's zone. A /M
// without a zone is shown as written and not called local.
TEST_F(VerifySignatures, SigningTimesFollowTheMachinesZone) {
    const time_t now = time(nullptr);
    // The instant's wall clock at a fixed offset, as a PDF date.
    auto written_at = [](time_t instant, int offset_minutes) {
        // The instant is shifted by the offset and formatted as UTC to give the wall clock at that
        // offset. The zone suffix is then appended: 330 minutes gives "+05'30'", and −360 gives
        // "-06'00'".
        const time_t shifted = instant + offset_minutes * 60;
        std::tm fields{};
        gmtime_r(&shifted, &fields);
        char text[40];
        std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &fields);
        char zone[16];
        std::snprintf(zone, sizeof zone, "%c%02d'%02d'", offset_minutes < 0 ? '-' : '+', std::abs(offset_minutes) / 60,
                      std::abs(offset_minutes) % 60);
        return std::string(text) + zone;
    };
    auto local_text = [](time_t instant) {
        std::tm fields{};
        // Formatted in the machine's zone, which zone_guard sets for each pass below.
        localtime_r(&instant, &fields);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
        return std::string(text);
    };
    // A day ahead, so that the written wall clock lies inside the signer's
    // validity whichever zone reads it.
    const time_t later = now + 86400;
    std::tm later_fields{};
    gmtime_r(&later, &later_fields);
    char bare[32], bare_shown[32];
    // The same instant without a zone. It is shown with these digits unchanged, hence bare_shown.
    std::strftime(bare, sizeof bare, "D:%Y%m%d%H%M%S", &later_fields);
    std::strftime(bare_shown, sizeof bare_shown, "%Y-%m-%d %H:%M:%S", &later_fields);

    struct signed_copy {
        std::string mtime, pdf;
    };
    std::vector<signed_copy> copies;
    // The same instant written at +8, −6 and +5:30, plus the zoneless form. Each is signed into
    // its own copy.
    for (const std::string& mtime : {written_at(now, 8 * 60), written_at(now, -6 * 60), written_at(now, 5 * 60 + 30),
                                     std::string(bare)}) {
        sigfix::field_options o;
        o.subfilter = "adbe.x509.rsa_sha1";  // no signingTime: the time is /M's
        o.time = mtime;
        o.certs = {sigfix::cert_der(*p, "rsa"), sigfix::cert_der(*p, "ca")};
        copies.push_back({mtime, sigfix::sign_pdf(base_pdf(), o, [](const std::string& d) {
                              return sigfix::pkcs1_sha1_value(*p, "rsa", d);
                          })});
        ASSERT_FALSE(copies.back().pdf.empty()) << p->log;
    }
    sigfix::field_options stamp;
    stamp.timestamp_only = 1;
    const std::string stamped =
        sigfix::sign_pdf(base_pdf(), stamp, [](const std::string& d) { return sigfix::ts_token(*p, d); });
    ASSERT_FALSE(stamped.empty()) << p->log;

    std::map<std::string, time_t> stamp_seen;  // the document time stamp's time read in each zone, as if UTC
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/Costa_Rica"}) {
        // The zone applies for the scope of this iteration, covering every copy and the time stamp
        // verified inside it.
        zone_guard in(zone);
        for (const signed_copy& c : copies) {
            SCOPED_TRACE(std::string(zone) + " " + c.mtime);
            auto doc = verify_bytes(c.pdf, "zone.pdf");
            ASSERT_EQ(doc->topsigs.size(), 1u);
            sig_result* x = doc->topsigs[0];
            EXPECT_EQ(x->sig->status, sigerr_sigtime_local);  // inside the validity, from the signer's clock
            std::string t;
            bool from_ts = true, zone_known = false;
            x->signing_time(t, from_ts, zone_known);
            EXPECT_FALSE(from_ts);
            // Only the zoneless /M lacks a zone; it is recognised by comparing with bare.
            const bool has_zone = c.mtime != bare;
            EXPECT_EQ(zone_known, has_zone);
            // Every zoned /M converts back to the same instant, so all three show now in the
            // machine's zone. The zoneless one shows its own digits in every zone.
            EXPECT_EQ(t, has_zone ? local_text(now) : std::string(bare_shown));
        }
        auto doc = verify_bytes(stamped, "zone-ts.pdf");
        ASSERT_EQ(doc->topsigs.size(), 1u);
        std::string t;
        bool from_ts = false, zone_known = false;
        doc->topsigs[0]->signing_time(t, from_ts, zone_known);
        EXPECT_TRUE(from_ts && zone_known);
        std::tm fields{};
        // The shown local text is parsed and read back as UTC with timegm, so the difference
        // between two zones comes out in seconds.
        ASSERT_NE(strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &fields), nullptr) << t;
        stamp_seen[zone] = timegm(&fields);
    }
    // The token's time moves with the machine's zone: +8 hours in Shanghai, -6 in Costa Rica.
    EXPECT_EQ(stamp_seen["Asia/Shanghai"] - stamp_seen["UTC"], 8 * 3600);
    EXPECT_EQ(stamp_seen["America/Costa_Rica"] - stamp_seen["UTC"], -6 * 3600);
}

TEST_F(VerifySignatures, UnsupportedAndMalformedSignaturesKeepTheirOwnStatus) {
    // [unsupported filter, zero-filled contents, ranges past the end, good]
    sigfix::field_options a;
    a.name = "Unsupported";
    // adbe.pkcs7.sha1 is a form the verifier reports as sigerr_notsup_type. Its type text joins
    // subfilter and filter.
    a.subfilter = "adbe.pkcs7.sha1";
    std::string pdf = sigfix::sign_pdf(base_pdf(), a, cms("rsa"));
    sigfix::field_options b;
    b.name = "Zeros";
    // The signer returns a single zero byte, so /Contents are zeros after padding and no signature
    // data can be read.
    pdf = sigfix::sign_pdf(pdf, b, [](const std::string&) { return std::string(1, '\0'); });
    sigfix::field_options c;
    c.name = "OutOfFile";
    pdf = sigfix::sign_pdf(pdf, c, cms("rsa"));
    ASSERT_FALSE(pdf.empty()) << p->log;
    {
        // Make the second range of the last field reach past the end.
        std::size_t br = pdf.rfind("/ByteRange");
        std::size_t close = pdf.find(']', br);
        std::size_t last = pdf.find_last_not_of(' ', close - 1);
        std::size_t start = pdf.rfind(' ', last) + 1;
        std::string big = "9999999999";
        std::string region = pdf.substr(start, close - start);
        // The edit needs the old number plus its padding to be at least the ten characters of the
        // new value.
        ASSERT_GE(region.size(), big.size()) << "room for a larger value";
        big.append(region.size() - big.size(), ' ');
        pdf.replace(start, region.size(), big);
    }
    sigfix::field_options d;
    d.name = "Good";
    pdf = sigfix::sign_pdf(pdf, d, cms("ec"));
    ASSERT_FALSE(pdf.empty()) << p->log;
    auto doc = verify_bytes(pdf, "mixed.pdf");
    ASSERT_EQ(doc->swis_num, 4);
    EXPECT_STREQ(doc->swis[0].type, "adbe.pkcs7.sha1 - Adobe.PPKLite");
    EXPECT_EQ(doc->swis[0].status, sigerr_notsup_type);
    EXPECT_EQ(doc->swis[1].status, sigerr_sigdata);
    EXPECT_EQ(doc->swis[2].status, sigerr_invalid) << "ranges outside the file";
    EXPECT_EQ(doc->swis[3].status, sigerr_okay);
    // Unlike a prepared field, each of these four fields gets a result, even when the signature
    // failed.
    EXPECT_EQ(doc->topsigs.size(), 4u);
    EXPECT_TRUE(doc->topsigs[3]->check_valid());
    // Reports come from the unreadable signatures: the unsupported type and the zeros. Ranges
    // outside the file show only in that record's status.
    ASSERT_EQ(sigdata_reports.size(), 2u);
    EXPECT_EQ(sigdata_reports[0].type, "adbe.pkcs7.sha1 - Adobe.PPKLite");
    EXPECT_EQ(sigdata_reports[1].status, sigerr_sigdata);
}

TEST_F(VerifySignatures, ByteRangesMustCoverAllButTheContentsString) {
    // A file: 10 bytes, the contents string "<ABCD>" (6 bytes), 8 bytes.
    std::string file = "0123456789<ABCD>abcdefgh";
    std::string path = data->file("ranges.bin");
    write_file(path, file);
    // The field's /Contents as bytes. read_byterange_data checks that the gap in the file holds
    // exactly their hex between "<" and ">".
    const unsigned char raw[] = {0xAB, 0xCD};
    // INT64_MAX makes an offset plus length overflow, and an offset lie beyond any file.
    const int64_t big = INT64_MAX;
    struct range_case {
        std::vector<int64_t> ranges;
        int expected;
        const char* what;
    } cases[] = {
        {{0, 10, 16, 8}, byterange_read, "exact"},
        {{0, 10, 16, 5}, byterange_read, "the second range need not reach the end"},
        {{0, 10}, byterange_no_data, "fewer than four values"},
        {{0, 10, 16, 8, 24, 0}, byterange_unsound, "more than two ranges"},
        {{1, 9, 16, 8}, byterange_unsound, "first range not at 0"},
        {{0, -10, 16, 8}, byterange_unsound, "negative length"},
        {{0, 10, 16, 9}, byterange_unsound, "past the end"},
        {{0, 10, 16, big}, byterange_unsound, "overflowing sum"},
        {{0, 10, big, 8}, byterange_unsound, "offset beyond the file"},
        {{0, 16, 10, 8}, byterange_unsound, "overlap"},
        {{0, 11, 16, 8}, byterange_unsound, "a gap that is not the whole string"},
        {{0, 10, 15, 9}, byterange_unsound, "a gap without its closing bracket"},
    };
    for (const auto& c : cases) {
        unsigned char* out = nullptr;
        uint32_t len = 0;
        // On success the bytes are put in out with their length in len. The caller frees them with
        // std::free.
        int result = read_byterange_data(c.ranges, raw, 2, &out, utf8_to_wide(path), &len);
        EXPECT_EQ(result, c.expected) << c.what;
        if (result == byterange_read) {
            // A successful read is the first range, bytes 0..10, followed by the second range's
            // length taken from offset 16.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len),
                      file.substr(0, 10) + file.substr(16, c.ranges[3]))
                << c.what;
        }
        // Freed after each case whatever the result, since each call starts with out reset to
        // nullptr.
        std::free(out);
    }
    // The ranges are sound, but the file's gap holds ABCD and not these bytes, so the gap is not
    // this field's contents.
    const unsigned char other[] = {0xAB, 0xCE};
    unsigned char* out = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(read_byterange_data({0, 10, 16, 8}, other, 2, &out, utf8_to_wide(path), &len), byterange_unsound)
        << "the gap must be this field's own contents";
    // A file that cannot be opened throws instead of returning a byterange code.
    EXPECT_THROW(read_byterange_data({0, 10, 16, 8}, raw, 2, &out, utf8_to_wide(data->file("missing.pdf")), &len),
                 std::exception);
}

TEST_F(VerifySignatures, ASignatureDictionaryMustOwnTheContentsItsRangesLeaveOut) {
    std::string signed_pdf = sigfix::sign_pdf(base_pdf(), {}, cms("rsa"));
    ASSERT_FALSE(signed_pdf.empty()) << p->log;
    {
        // The untouched signed file verifies on its own before any copy is added.
        auto doc = verify_bytes(signed_pdf, "original.pdf");
        ASSERT_EQ(doc->swis_num, 1);
        EXPECT_EQ(doc->swis[0].status, sigerr_okay);
    }
    // A later update adds a field whose dictionary copies the signature's
    // /Contents and /ByteRange under its own reason, place and time.
    struct copy_case {
        bool drop_original;
        bool direct_value;
        const char* what;
    } cases[] = {
        {false, false, "both fields in the form"},
        {true, false, "the signed field dropped from the form"},
        {true, true, "the copy written inside its field's object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string forged = sigfix::add_copied_signature(signed_pdf, 0, c.drop_original, c.direct_value);
        ASSERT_FALSE(forged.empty());
        auto doc = verify_bytes(forged, "copied.pdf");
        // A real signature dropped from the form is still listed, after the
        // fields of the form, read from its own revision.
        const int copied = c.drop_original ? 0 : 1, original = 1 - copied;
        ASSERT_EQ(doc->swis_num, 2);
        EXPECT_EQ(doc->swis[original].status, sigerr_okay) << "the real signature's own bytes stay sound";
        EXPECT_EQ(doc->swis[original].removed_later, c.drop_original ? 1 : 0);
        const sigcheck_record& r = doc->swis[copied];
        EXPECT_STREQ(r.field_name, "Copied");
        EXPECT_STREQ(r.reason, "Forged reason");
        // The copy reuses ranges that leave out /Contents belonging to another dictionary, so it
        // reads as invalid even though those bytes verify.
        EXPECT_EQ(r.status, sigerr_invalid);
        ASSERT_EQ(doc->topsigs.size(), 2u);
        EXPECT_FALSE(doc->topsigs[copied]->check_valid());
        if (c.drop_original) {
            // Taking the signed field out of the form is a change after signing, so the real
            // signature's own result reads as modified.
            EXPECT_EQ(doc->topsigs[original]->sig->status, sigerr_modified) << "dropping it was a change";
        }
    }

    // A dictionary written inside its field's object is no fault in itself.
    sigfix::field_options direct;
    direct.direct_value = true;
    // Signed for real with the dictionary inside the field's object. Both this verifier and pdfsig
    // accept it.
    std::string inline_pdf = sigfix::sign_pdf(base_pdf(), direct, cms("ec"));
    ASSERT_FALSE(inline_pdf.empty()) << p->log;
    auto doc = verify_bytes(inline_pdf, "inline.pdf");
    ASSERT_EQ(doc->swis_num, 1);
    EXPECT_EQ(doc->swis[0].status, sigerr_okay);
    auto judge = run_command("pdfsig -nocert -no-ocsp " + shell_quote(data->file("inline.pdf")));
    EXPECT_NE(judge.output.find("Signature is Valid"), std::string::npos) << judge.output;
}

// Two test authorities made with one name and two keys, each with a signer
// that names no issuer key; A's signature carries its authority, B's only
// its signer, and B's authority is trusted. Every order of verifying them,
// in one process and after the trust list is read back from disk, gives
// each document the verdict it gets alone.
TEST_F(VerifySignatures, AuthoritiesWithOneNameDoNotChangeEachOthersVerdicts) {
    // Runs inside each PKI's folder. It issues "Bare Signer" from that PKI's root with
    // subjectKeyIdentifier and authorityKeyIdentifier off and the same serial 5001 both times. The
    // two signers then share subject, issuer name and serial, and only the signature on each
    // certificate tells which root issued it.
    const char* bare_signer =
        "printf 'basicConstraints=CA:FALSE\\nkeyUsage=critical,digitalSignature\\n"
        "subjectKeyIdentifier=none\\nauthorityKeyIdentifier=none\\n' > bare.ext && "
        "openssl req -new -newkey rsa:2048 -nodes -keyout bare.key -out bare.csr -subj '/CN=Bare Signer' "
        "2>/dev/null && openssl x509 -req -in bare.csr -CA ca.pem -CAkey ca.key -set_serial 5001 -days 90 "
        "-extfile bare.ext -out bare.pem 2>/dev/null";
    // Two PKIs separate from the suite's, each with its own fresh root key.
    sigfix::pki first, second;
    ASSERT_TRUE(first.ok && first.sh(bare_signer)) << first.log;
    ASSERT_TRUE(second.ok && second.sh(bare_signer)) << second.log;
    // The list is kept in id order: A's authority comes first, so that a
    // lookup by name alone meets it before B's.
    auto root_id = [](sigfix::pki& k) {
        X509* c = load_certificate_file(k.f("ca.pem").c_str());
        std::string id = c ? x509_certid(c) : "";
        X509_free(c);
        return id;
    };
    const bool in_order = root_id(first) < root_id(second);
    sigfix::pki& a = in_order ? first : second;
    sigfix::pki& b = in_order ? second : first;
    // A carries its root through -certfile. B's signature carries only the signer, so its chain
    // must be completed from the trust list.
    std::string pdf_a = sigfix::sign_pdf(base_pdf(), {}, [&a](const std::string& d) {
        return sigfix::cms_sign(a, "bare", d, "-certfile ca.pem");
    });
    std::string pdf_b =
        sigfix::sign_pdf(base_pdf(), {}, [&b](const std::string& d) { return sigfix::cms_sign(b, "bare", d); });
    ASSERT_FALSE(pdf_a.empty() || pdf_b.empty()) << a.log << b.log;
    const std::string path_a = data->file("authority-a.pdf"), path_b = data->file("authority-b.pdf");
    write_file(path_a, pdf_a);
    write_file(path_b, pdf_b);

    // A copy of the whole trust list, taken under its lock. The end of the test puts it back and
    // saves it.
    std::map<std::string, trust_cert_info> saved;
    {
        trust_list_lock lock(trust_list_mutex);
        saved = trust_list;
    }
    X509* root_b = load_certificate_file(b.f("ca.pem").c_str());
    ASSERT_NE(root_b, nullptr);
    trust_list_import_cert(root_b);
    X509_free(root_b);
    // The list as found, plus B's root. Every verdict below starts from this list.
    std::map<std::string, trust_cert_info> baseline;
    {
        trust_list_lock lock(trust_list_mutex);
        baseline = trust_list;
    }
    auto restore = [](const std::map<std::string, trust_cert_info>& list) {
        trust_list_lock lock(trust_list_mutex);
        trust_list = list;
    };
    // One string per verdict: record status, signature status, leaf chain status, chain length and
    // final validity. A change in any part shows as a mismatch.
    auto verdict = [](const std::string& path) {
        auto doc = verify_path(path);
        if (doc->topsigs.size() != 1) return std::string("no result");
        sig_result* x = doc->topsigs[0];
        return std::string(sigerr_name(x->record->status)) + " " + sigerr_name(x->sig->status) + " " +
               certerr_name(chain_status(x->signer_chain)) + " chain " +
               std::to_string(x->signer_chain ? x->signer_chain->size() : 0) + " valid " +
               std::to_string(x->check_valid());
    };

    // The list is restored before each solo run, so neither verdict depends on what another
    // verification left in it.
    restore(baseline);
    const std::string alone_a = verdict(path_a);
    restore(baseline);
    const std::string alone_b = verdict(path_b);
    // A's chain is built with its own embedded root, which is not trusted even though it has B's
    // root's name. B completes its chain from the trusted root and is valid.
    EXPECT_EQ(alone_a, "sigerr_okay sigerr_sigtime_local certerr_not_trusted chain 2 valid 0");
    EXPECT_EQ(alone_b, "sigerr_okay sigerr_sigtime_local certerr_okay chain 2 valid 1");

    restore(baseline);
    EXPECT_EQ(verdict(path_a), alone_a);
    EXPECT_EQ(verdict(path_b), alone_b) << "after A, whose authority has B's name";
    restore(baseline);
    EXPECT_EQ(verdict(path_b), alone_b);
    EXPECT_EQ(verdict(path_a), alone_a);

    // A restart: the list and its certcache copies read back from disk.
    save_trust_list();
    restore({});
    ASSERT_GT(load_trust_list(app_data_dir()), 0);
    EXPECT_EQ(verdict(path_b), alone_b);
    EXPECT_EQ(verdict(path_a), alone_a);

    // The list from before the test is put back in memory and saved again, so later tests and runs
    // see it on disk as well.
    restore(saved);
    save_trust_list();
}

TEST_F(VerifySignatures, LongTermValidationFromDssOcspResponses) {
    std::string signed_pdf = sigfix::sign_pdf(base_pdf(), {}, cms("rsa"));
    ASSERT_FALSE(signed_pdf.empty()) << p->log;
    // 40 characters: the 20-byte SHA-1 digest written as hex.
    std::string key = sigfix::vri_key_of(signed_pdf, 0);
    ASSERT_EQ(key.size(), 40u);
    // Default arguments: a response for the rsa signer, valid for 30 days and signed by the
    // issuing root.
    std::string good = sigfix::ocsp_response(*p, "rsa");
    ASSERT_FALSE(good.empty()) << p->log;

    auto with_dss = verify_bytes(sigfix::add_vri_ocsps(signed_pdf, key, {good}), "ltv.pdf");
    EXPECT_EQ(with_dss->swis[0].status, sigerr_okay);
    EXPECT_EQ(with_dss->swis[0].ltv_enabled, 1);

    // A response for another certificate, an empty stream and an oversized
    // one: not enabled, and the verification still ends normally.
    std::string other = sigfix::ocsp_response(*p, "ec");
    EXPECT_EQ(verify_bytes(sigfix::add_vri_ocsps(signed_pdf, key, {other}), "ltv-other.pdf")->swis[0].ltv_enabled, 0);
    auto empty = verify_bytes(sigfix::add_vri_ocsps(signed_pdf, key, {""}), "ltv-empty.pdf");
    EXPECT_EQ(empty->swis[0].ltv_enabled, 0);
    EXPECT_EQ(empty->topsigs.size(), 1u);
    // One byte over the size limit. Sitting next to the good response, it still leaves the
    // signature not enabled.
    std::string huge(kMaxVriOcspBytes + 1, '\x30');
    EXPECT_EQ(verify_bytes(sigfix::add_vri_ocsps(signed_pdf, key, {good, huge}), "ltv-huge.pdf")->swis[0].ltv_enabled,
              0);
    // Only the issuer or a responder it delegated may answer for the signer:
    // a response signed by the time-stamp authority (issued by the root, but
    // not for OCSP), or by a responder of the right name and usage that
    // another CA issued, proves nothing.
    for (const char* responder : {"ocsp", "tsa", "rogue", "self"}) {
        SCOPED_TRACE(responder);
        std::string answer = sigfix::ocsp_response(*p, "rsa", 30, responder);
        ASSERT_FALSE(answer.empty()) << p->log;
        EXPECT_EQ(verify_bytes(sigfix::add_vri_ocsps(signed_pdf, key, {answer}), "ltv-responder.pdf")
                      ->swis[0]
                      .ltv_enabled,
                  std::string(responder) == "ocsp" ? 1 : 0);
    }
    // A key of another signature does not count.
    EXPECT_EQ(verify_bytes(sigfix::add_vri_ocsps(signed_pdf, std::string(40, 'A'), {good}), "ltv-key.pdf")
                  ->swis[0]
                  .ltv_enabled,
              0);

    // Two signatures: only the one with revocation data is enabled.
    sigfix::field_options second;
    second.name = "Signature2";
    // The /DSS entry is added before the second signature and keyed only to the first, so the
    // second signature has no revocation data.
    std::string two = sigfix::sign_pdf(sigfix::add_vri_ocsps(signed_pdf, key, {good}), second, cms("ec"));
    auto both = verify_bytes(two, "ltv-two.pdf");
    ASSERT_EQ(both->swis_num, 2);
    EXPECT_EQ(both->swis[0].ltv_enabled, 1);
    EXPECT_EQ(both->swis[1].ltv_enabled, 0);

    // A self-signed signer (a chain of one) is never enabled.
    std::string self = sigfix::sign_pdf(base_pdf(), {}, cms("self", ""));
    auto self_doc = verify_bytes(sigfix::add_vri_ocsps(self, sigfix::vri_key_of(self, 0), {good}), "ltv-self.pdf");
    EXPECT_EQ(self_doc->swis[0].ltv_enabled, 0);
    EXPECT_EQ(chain_status(self_doc->topsigs[0]->signer_chain), certerr_not_trusted);
    EXPECT_FALSE(self_doc->topsigs[0]->check_valid());
}

TEST(SigerrNames, EveryCodeHasItsNameAndOthersAreUnknown) {
    // The listed codes map to their names. 17, and negative values other than those listed, map to
    // sigerr_unknown.
    EXPECT_STREQ(sigerr_name(-1), "sigerr_unknown");
    EXPECT_STREQ(sigerr_name(0), "sigerr_okay");
    EXPECT_STREQ(sigerr_name(4), "sigerr_modified");
    EXPECT_STREQ(sigerr_name(13), "sigerr_sigtime_local");
    EXPECT_STREQ(sigerr_name(16), "sigerr_tosign");
    EXPECT_STREQ(sigerr_name(17), "sigerr_unknown");
    EXPECT_STREQ(sigerr_name(-2), "sigerr_unknown");
}

// A certificate valid from now + from_days to now + to_days.
x509ui make_cert_ui(long from_days, long to_days, const char* cn) {
    // A throwaway self-signed P-256 certificate with serial 7. Version 2 is the zero-based value
    // for X.509 v3. Only its validity and name matter to the tests.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    // Offsets are in seconds from now: −10 days sets notBefore ten days back, and −1 for notAfter
    // makes a certificate that has just expired.
    X509_gmtime_adj(X509_getm_notBefore(x), from_days * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), to_days * 86400);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // Issuer equals subject, and the certificate is signed by its own key.
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key);
    X509_sign(x, key, EVP_sha256());
    x509ui ui;
    build_x509ui(x, ui);
    X509_free(x);
    EVP_PKEY_free(key);
    return ui;
}

TEST(SigningTime, VerdictsFromTimeStampOwnClockAndCertificate) {
    init_crypto();
    x509ui valid = make_cert_ui(-10, 10, "Valid");
    x509ui expired = make_cert_ui(-10, -1, "Expired");
    // The record is zeroed, so mtime is empty until it is set at the end of this test.
    sigcheck_record r{};
    r.status = sigerr_okay;
    sigdata_record s;
    s.type = "dstn_pkcs7";
    // The signer's own time as now in local text, inside the certificate's validity.
    s.sign_time = now_local_text();
    EXPECT_EQ(check_signing_time(r, s, valid, false), sigerr_sigtime_local);
    // A time long before the certificate's notBefore, ten days ago, so it is illegal.
    s.sign_time = "2001-01-01 00:00:00";
    EXPECT_EQ(check_signing_time(r, s, valid, false), sigerr_sigtime_illegal);
    // A verified time stamp's time counts; an empty one makes the own time
    // count as stamped.
    sigdata_record ts;
    ts.sign_time = now_local_text();
    s.ts = &ts;
    // With the token verified, its time decides and the verdict is okay, not sigtime_local.
    EXPECT_EQ(check_signing_time(r, s, valid, true), sigerr_okay);
    ts.sign_time.clear();
    s.sign_time = now_local_text();
    // A verified token with no time of its own makes the signer's time count as stamped.
    EXPECT_EQ(check_signing_time(r, s, valid, true), sigerr_okay);
    // A token that did not verify proves nothing: the own clock judges, and
    // with no own time the certificate's expiry.
    ts.sign_time = now_local_text();
    struct unverified_case {
        const char* own_time;
        const x509ui* signer;
        int32_t verdict;
    } unverified[] = {
        {"now", &valid, sigerr_sigtime_local},
        {"2001-01-01 00:00:00", &valid, sigerr_sigtime_illegal},
        {"now", &expired, sigerr_sigtime_illegal},
        {"", &expired, sigerr_expired},
        {"", &valid, sigerr_okay},
    };
    for (const unverified_case& c : unverified) {
        s.sign_time = std::strcmp(c.own_time, "now") == 0 ? now_local_text() : c.own_time;
        EXPECT_EQ(check_signing_time(r, s, *c.signer, false), c.verdict) << c.own_time;
    }
    s.ts = nullptr;
    // No time at all: the certificate's expiry decides.
    s.sign_time.clear();
    EXPECT_EQ(check_signing_time(r, s, expired, false), sigerr_expired);
    EXPECT_EQ(check_signing_time(r, s, valid, false), sigerr_okay);
    x509ui broken;
    // A default x509ui with no validity data makes check_signing_time throw.
    EXPECT_THROW(check_signing_time(r, s, broken, false), std::exception);
    // /M stands in for a missing time.
    char m[32];
    time_t now = time(nullptr);
    strftime(m, sizeof m, "D:%Y%m%d%H%M%SZ", gmtime(&now));
    std::strcpy(r.mtime, m);
    // /M, in UTC form, is used when the data has no signing time. The verdict is the same as for
    // the signer's own clock.
    EXPECT_EQ(check_signing_time(r, s, valid, false), sigerr_sigtime_local);
}

// A chain left broken for want of its issuer cannot be repaired by marking
// entries: the caller must know that trusting that issuer calls for a new
// verification.
TEST(SigResult, ChainCompletedByItsMissingIssuer) {
    init_crypto();
    // Three unrelated self-signed certificates. Only the issuer DN set on the next line ties leaf
    // to root.
    x509ui leaf = make_cert_ui(-1, 10, "Leaf"), root = make_cert_ui(-1, 10, "Root"), other = make_cert_ui(-1, 10, "Other");
    leaf.issuer_dn = root.subject_dn;
    sig_result x;
    EXPECT_FALSE(x.chain_completed_by(root)) << "no chain";
    // A chain that stops at the leaf for want of its issuer.
    cert_chain_ui broken{{certerr_build_chain, leaf}};
    x.signer_chain = &broken;
    // True only while the chain is marked certerr_build_chain and the candidate's subject is the
    // leaf's issuer.
    EXPECT_TRUE(x.chain_completed_by(root));
    EXPECT_FALSE(x.chain_completed_by(other)) << "not the chain's issuer";
    broken.front().status = certerr_okay;
    EXPECT_FALSE(x.chain_completed_by(root)) << "the chain is fine already";
    cert_chain_ui whole{{certerr_not_trusted, leaf}, {certerr_not_trusted, root}};
    x.signer_chain = nullptr;
    x.ts_chain = &whole;
    EXPECT_FALSE(x.chain_completed_by(root)) << "the chain holds it: marking is enough";
    // Cleared so x holds no pointer to the local chains when it leaves scope.
    x.ts_chain = nullptr;
}

TEST(SigResult, TrustChangesAndTheFinalVerdict) {
    init_crypto();
    x509ui leaf = make_cert_ui(-1, 10, "Leaf"), root = make_cert_ui(-1, 10, "Root"), other = make_cert_ui(-1, 10, "Other");
    // Heap-allocated, together with its cells and chains, because free_sig_result releases x at
    // the end of the test.
    auto* x = new sig_result;
    sigcheck_record r{};
    x->record = &r;
    // A good signature over the bytes that still reads as sigtime_local. The chain's trust alone
    // decides the verdict.
    x->sig = new sig_status_cell{sigerr_sigtime_local, new sigdata_record};
    x->signer_chain = new cert_chain_ui{{certerr_not_trusted, leaf}, {certerr_not_trusted, root}};
    x->ts_chain = new cert_chain_ui{{certerr_not_trusted, other}};
    EXPECT_FALSE(x->check_valid());
    // Trusting root sets every entry of a chain that holds it, leaf included, to certerr_okay.
    // Chains without it are left alone.
    x->set_cert_trust(root, true);
    EXPECT_EQ((*x->signer_chain)[0].status, certerr_okay);
    EXPECT_EQ((*x->signer_chain)[1].status, certerr_okay);
    EXPECT_EQ((*x->ts_chain)[0].status, certerr_not_trusted) << "a chain without the certificate is unchanged";
    EXPECT_TRUE(x->check_valid());
    x->set_cert_trust(root, false);
    EXPECT_EQ((*x->signer_chain)[0].status, certerr_not_trusted);

    // A seal signature whose seal chain has since become trusted.
    x->set_cert_trust(root, true);
    // check_valid recomputes sig->status from the seal cell and seal chain. A good seal with a
    // trusted seal chain turns sealcert_invalid into okay. A bad seal gives sealsig_invalid, and
    // an expired seal certificate gives sealcert_invalid.
    x->sig->status = sigerr_sealcert_invalid;
    x->sig->data->seal = new sigdata_record;
    x->seal = new sig_status_cell{sigerr_sigtime_local, x->sig->data->seal};
    x->seal_chain = new cert_chain_ui{{certerr_okay, other}};
    EXPECT_TRUE(x->check_valid());
    EXPECT_EQ(x->sig->status, sigerr_okay);
    x->seal->status = sigerr_invalid;
    EXPECT_FALSE(x->check_valid());
    EXPECT_EQ(x->sig->status, sigerr_sealsig_invalid);
    x->seal->status = sigerr_okay;
    x->sig->status = sigerr_okay;
    (*x->seal_chain)[0].status = certerr_expired;
    EXPECT_FALSE(x->check_valid());
    EXPECT_EQ(x->sig->status, sigerr_sealcert_invalid);

    // No seal data: signing_time falls back to /M.
    std::strcpy(r.mtime, "D:20240102030405Z");
    std::string t;
    bool from_ts = true;
    x->signing_time(t, from_ts);
    EXPECT_FALSE(from_ts);
    EXPECT_EQ(t.substr(0, 4), "2024");
    free_sig_result(x);
}

TEST_F(VerifySignatures, CorpusVerifiesAndAgreesWithPoppler) {
    REQUIRE_CORPUS();
    const std::string corpus = corpus_dir();
    // The corpus's root, intermediate and time-stamp authority are trusted, so its signatures can
    // build trusted chains.
    for (const char* ca : {"ca-root.cert.pem", "ca-interm.cert.pem", "ca-tsa.cert.pem"}) {
        X509* cert = load_certificate_file((corpus + "/pyhanko/" + ca).c_str());
        ASSERT_NE(cert, nullptr) << ca;
        trust_list_import_cert(cert);
        X509_free(cert);
    }
    for (const char* folder : {"pyhanko", "dss"}) {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(corpus + "/" + folder))
            if (e.path().extension() == ".pdf") files.push_back(e.path().string());
        // Sorted so the printed report has the same order on every run.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            std::unique_ptr<doc_pdfium> doc;
            try {
                doc = verify_path(file);
            } catch (const std::exception& ex) {
                // Only opening may fail: the AES-256 file needs a password.
                std::printf("%s: not opened (%s)\n", std::filesystem::path(file).filename().c_str(), ex.what());
                EXPECT_NE(file.find("aes256"), std::string::npos) << ex.what();
                continue;
            }
            std::string poppler = run_command("pdfsig -nocert -no-ocsp " + shell_quote(file)).output;
            std::vector<bool> poppler_valid;
            // Each "Signature Validation: " prefix is 22 characters. The next 18 characters are
            // compared with "Signature is Valid", giving one flag per field in the order pdfsig
            // lists them.
            for (std::size_t at = 0; (at = poppler.find("Signature Validation: ", at)) != std::string::npos; ++at)
                poppler_valid.push_back(poppler.compare(at + 22, 18, "Signature is Valid") == 0);
            std::printf("%s: %d field(s)\n", std::filesystem::path(file).filename().c_str(), doc->swis_num);
            for (int32_t i = 0; i < doc->swis_num; ++i) {
                const sigcheck_record& r = doc->swis[i];
                const sig_result* x = nullptr;
                // The result whose record is this field's. It stays null for a field that got no
                // result.
                for (const sig_result* y : doc->topsigs)
                    if (y->record == &r) x = y;
                // check_valid is not const and can rewrite the signature's status, so the const
                // pointer is cast.
                bool valid = x && const_cast<sig_result*>(x)->check_valid();
                std::printf("  #%d %-16s record %-22s result %-22s chain %-22s ltv %d valid %d poppler %s\n", i + 1,
                            r.type, sigerr_name(r.status), x ? sigerr_name(x->sig->status) : "-",
                            x ? certerr_name(chain_status(x->signer_chain)) : "-", r.ltv_enabled, valid ? 1 : 0,
                            i < static_cast<int32_t>(poppler_valid.size()) ? (poppler_valid[i] ? "valid" : "not valid")
                                                                           : "-");
                // What poppler finds valid verifies here too, except the
                // adbe.pkcs7.sha1 form this program does not support.
                if (i < static_cast<int32_t>(poppler_valid.size()) && poppler_valid[i] &&
                    std::strncmp(r.type, "adbe.pkcs7.sha1 - ", 18) != 0) {
                    EXPECT_TRUE(r.status == sigerr_okay || r.status == sigerr_sigtime_local)
                        << "field " << i + 1 << ": " << sigerr_name(r.status);
                }
                // Signed twice, or signed, stamped and given validation data:
                // what came later is permitted, so every signature and the
                // document time stamp (whose token lists its root first)
                // keep their verdicts.
                if (file.find("signed-twice") != std::string::npos || file.find("pades-lta") != std::string::npos) {
                    ASSERT_NE(x, nullptr);
                    EXPECT_TRUE(x->sig->status == sigerr_okay || x->sig->status == sigerr_sigtime_local)
                        << "field " << i + 1 << ": " << sigerr_name(x->sig->status) << " " << x->later.first_refused;
                }
            }
        }
    }
}

}  // namespace
