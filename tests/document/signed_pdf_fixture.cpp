/*
 * Builds signed-PDF test inputs. It runs the openssl command line once to create a test PKI in the
 * fixture's directory, then offers helpers that add a signature field to a PDF and fill its
 * /ByteRange and /Contents placeholder. Other helpers produce CMS signatures, timestamp tokens,
 * certificates and OCSP responses for the signer callback. sign_pdf shows the order the steps
 * need: add_field saves a field whose Contents is a hex marker, set_byte_ranges finds that marker
 * and writes the ranges around it, covered_bytes yields the data to sign, and put_contents writes
 * the signature into the same bytes. Every document edit is saved incrementally, so the earlier
 * bytes, and any earlier signature over them, stay unchanged.
 */
#include "tests/document/signed_pdf_fixture.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <regex>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include "crypto/cert_loading.h"
#include "crypto/digests.h"
#include "crypto/gm_pkcs7.h"
#include "crypto/trust_list.h"
#include "document/pdf_layer_mupdf.h"
#include "platform/owned.h"

// Each line pairs an OpenSSL timestamp type with the call that releases it, so ts_token_at can
// hold these objects in owned<> and free them on every early return.
VELK_OWNED_FREE(TS_REQ, TS_REQ_free(p));
VELK_OWNED_FREE(TS_MSG_IMPRINT, TS_MSG_IMPRINT_free(p));
VELK_OWNED_FREE(TS_RESP_CTX, TS_RESP_CTX_free(p));
VELK_OWNED_FREE(TS_RESP, TS_RESP_free(p));
VELK_OWNED_FREE(ASN1_OBJECT, ASN1_OBJECT_free(p));

using testsupport::read_file;
using testsupport::run_command;
using testsupport::shell_quote;
using testsupport::write_file;

namespace sigfix {

namespace {

// Run once by the pki constructor; set -e stops it at the first failing command. The rogue
// responder has the same subject as the real OCSP responder but is issued by the self-signed
// certificate. Serials in index.txt are hex, so 1001 and 1002 are the RSA and EC signers issued
// with decimal serials 4097 and 4098.
const char kPkiScript[] = R"(set -e
cat > ext.cnf <<'EOF'
[signer]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
[tsa]
basicConstraints = CA:FALSE
extendedKeyUsage = critical,timeStamping
keyUsage = critical,digitalSignature
[ocsp]
basicConstraints = CA:FALSE
extendedKeyUsage = OCSPSigning
keyUsage = critical,digitalSignature
EOF
cat > ts.cnf <<'EOF'
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = ./tsserial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha1
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 > tsserial
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 365 -subj '/CN=Velkorant Test Root' 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.csr -subj '/CN=RSA Signer' 2>/dev/null
openssl x509 -req -in rsa.csr -CA ca.pem -CAkey ca.key -set_serial 4097 -days 90 -extfile ext.cnf -extensions signer -out rsa.pem 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ec.key -out ec.csr -subj '/CN=EC Signer' 2>/dev/null
openssl x509 -req -in ec.csr -CA ca.pem -CAkey ca.key -set_serial 4098 -days 90 -extfile ext.cnf -extensions signer -out ec.pem 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj '/CN=Test TSA' 2>/dev/null
openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 4099 -days 90 -extfile ext.cnf -extensions tsa -out tsa.pem 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 30 -subj '/CN=Self Signer' 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout ocsp.key -out ocsp.csr -subj '/CN=Test OCSP Responder' 2>/dev/null
openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 4100 -days 90 -extfile ext.cnf -extensions ocsp -out ocsp.pem 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout rogue.key -out rogue.csr -subj '/CN=Test OCSP Responder' 2>/dev/null
openssl x509 -req -in rogue.csr -CA self.pem -CAkey self.key -set_serial 4101 -days 90 -extfile ext.cnf -extensions ocsp -out rogue.pem 2>/dev/null
printf 'V\t301231235959Z\t\t1001\tunknown\t/CN=RSA Signer\nV\t301231235959Z\t\t1002\tunknown\t/CN=EC Signer\n' > index.txt
)";

// Shared by next_name and issue_signer. The atomic fetch_add gives each call a distinct value,
// even when calls run concurrently.
std::atomic<int> counter{0};

// For example, next_name("cms_in") may give "cms_in7". The counter is shared, so the numbers for
// one stem can skip, but they never repeat within the process.
std::string next_name(const std::string& stem) { return stem + std::to_string(counter.fetch_add(1)); }

// Collects everything the save call writes into data. WriteBlock casts the FPDF_FILEWRITE pointer
// back to save_writer and returns 1 to report each block as written.
struct save_writer : FPDF_FILEWRITE {
    std::string data;
    save_writer() {
        version = 1;
        WriteBlock = [](FPDF_FILEWRITE* self, const void* p, unsigned long n) -> int {
            static_cast<save_writer*>(self)->data.append(static_cast<const char*>(p), n);
            return 1;
        };
    }
};

// Applies the options to the last field's signature dictionary.
bool adjust_value(FPDF_DOCUMENT doc, const field_options& o) {
    // The PDF layer's fz_try/fz_catch work through longjmp. Locals that are read after a throw are
    // therefore volatile or registered with fz_var.
    PDF_LAYER_GUARD;
    fz_context* ctx = pdf_layer_context();
    int n = FPDF_GetSignatureCount(doc);
    // The field just created by add_field is the last signature. With no signatures there is
    // nothing to adjust, so the call fails.
    if (n < 1) return false;
    pdf_obj* field = pdf_layer_field(FPDF_GetSignatureObject(doc, n - 1));
    // An empty option string leaves that entry as the field creation wrote it.
    const char* volatile subfilter = o.subfilter.empty() ? nullptr : o.subfilter.c_str();
    const char* volatile filter = o.filter.empty() ? nullptr : o.filter.c_str();
    std::vector<const std::string*> certs;
    for (const auto& c : o.certs) certs.push_back(&c);
    const std::vector<long long>& ranges = o.prepared_ranges;
    volatile bool ok = true;
    fz_var(subfilter);
    fz_var(filter);
    fz_try(ctx) {
        pdf_obj* v = pdf_dict_get(ctx, field, PDF_NAME(V));
        if (subfilter) pdf_dict_put_name(ctx, v, PDF_NAME(SubFilter), subfilter);
        if (filter) pdf_dict_put_name(ctx, v, PDF_NAME(Filter), filter);
        if (!certs.empty()) {
            // The Cert array gets one byte string per certificate, in the order of o.certs.
            pdf_obj* arr = pdf_dict_put_array(ctx, v, PDF_NAME(Cert), static_cast<int>(certs.size()));
            for (const std::string* c : certs) pdf_array_push_drop(ctx, arr, pdf_new_string(ctx, c->data(), c->size()));
        }
        if (o.direct_value && pdf_is_indirect(ctx, v)) {
            // The field object holds the dictionary itself; the object that
            // held it goes, so the file has one placeholder only.
            int num = pdf_to_num(ctx, v);
            pdf_document* d = pdf_get_indirect_document(ctx, v);
            pdf_obj* copy = pdf_copy_dict(ctx, v);
            pdf_dict_put_drop(ctx, field, PDF_NAME(V), copy);
            // The old object is deleted only after V points at the copy, so the field never refers
            // to a deleted object.
            pdf_delete_object(ctx, d, num);
            v = copy;
        }
        // Contents is replaced by a one-byte string, so the hex marker is gone. ByteRange takes
        // prepared_ranges exactly as given. sign_pdf returns such a file unsigned.
        if (o.prepared_only) {
            pdf_dict_put_drop(ctx, v, PDF_NAME(Contents), pdf_new_string(ctx, "0", 1));
            pdf_obj* arr = pdf_dict_put_array(ctx, v, PDF_NAME(ByteRange), static_cast<int>(ranges.size()));
            for (long long x : ranges) pdf_array_push_drop(ctx, arr, pdf_new_int(ctx, x));
        }
    }
    // Any error thrown by the dictionary edits makes the call return false rather than leaving a
    // partial result.
    fz_catch(ctx) { ok = false; }
    return ok;
}

// Appends only the changes after the loaded bytes. An empty string means the save failed, and
// callers treat it that way.
std::string save_incremental(FPDF_DOCUMENT doc) {
    save_writer w;
    if (!FPDF_SaveAsCopy(doc, &w, FPDF_INCREMENTAL)) return "";
    return w.data;
}

}  // namespace

// ok is true only if the whole script exited with status 0. Otherwise sh has put the script and
// its output in log.
pki::pki() { ok = sh(kPkiScript); }

// Makes signatures that chain to the test root verify as trusted. The local certificate reference
// is freed after the import.
void pki::trust_root() const {
    X509* cert = load_certificate_file(f("ca.pem").c_str());
    trust_list_import_cert(cert);
    X509_free(cert);
}

// Runs the command inside a brace group after cd-ing to the fixture directory, so relative file
// names refer to that directory. The newline before the closing brace lets a command end in a
// heredoc. A nonzero status appends the command and its output to log.
bool pki::sh(const std::string& command) {
    auto r = run_command("cd " + shell_quote(dir.path()) + " && { " + command + "\n}");
    if (r.status != 0) log += command + "\n" + r.output + "\n";
    return r.status == 0;
}

// Loads the PDF and creates the signature field on page 0 with the given options. It then applies
// adjust_value and saves incrementally. Any failed step returns an empty string.
std::string add_field(const std::string& pdf, const field_options& o) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return "";
    std::string out;
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    FPDF_ANNOTATION annot =
        page ? FPDFPage_CreateSignatureField(page, o.name.c_str(), "Approved", "Shenzhen", "me@example.com",
                                             o.time.c_str(), &o.rect, nullptr, 0, 0, o.certify, o.lock, o.permission, o.timestamp_only,
                                             o.contents_size)
             : nullptr;
    bool ok = annot != nullptr;
    FPDFPage_CloseAnnot(annot);
    if (page) FPDF_ClosePage(page);
    if (ok) ok = adjust_value(doc, o);
    if (ok) out = save_incremental(doc);
    FPDF_CloseDocument(doc);
    return out;
}

// rfind picks the last placeholder, which is the field added most recently. lt is the position of
// '<' and gt is one past '>'. For example, with lt=1000, gt=9194 and a 12000-byte file, the ranges
// become "0 1000 9194 2806".
bool set_byte_ranges(std::string& pdf, placeholder* where) {
    std::string marker = std::string("<") + bytes_to_hex_upper("VelkorantContentPos");
    std::size_t lt = pdf.rfind(marker);
    if (lt == std::string::npos) return false;
    std::size_t gt = pdf.find('>', lt);
    if (gt == std::string::npos) return false;
    ++gt;
    // Both the nearest /ByteRange before the placeholder and the first one after it are found. The
    // closer one wins.
    std::size_t br = pdf.rfind("/ByteRange", lt);
    std::size_t after = pdf.find("/ByteRange", lt);
    // The placeholder ranges are in the same dictionary, before or after /Contents.
    if (br == std::string::npos || (after != std::string::npos && after - gt < lt - br)) br = after;
    if (br == std::string::npos) return false;
    std::size_t open = pdf.find('[', br), close = pdf.find(']', br);
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    // The excluded span is the whole hex string including both angle brackets, so covered_bytes
    // and these ranges describe the same bytes.
    std::string ranges = "0 " + std::to_string(lt) + " " + std::to_string(gt) + " " + std::to_string(pdf.size() - gt);
    std::size_t width = close - open - 1;
    // The numbers are padded with spaces to the width of the existing array. The file length and
    // every byte offset stay the same. If the numbers don't fit, the call fails.
    if (ranges.size() > width) return false;
    ranges.append(width - ranges.size(), ' ');
    pdf.replace(open + 1, width, ranges);
    where->lt = lt;
    where->gt = gt;
    return true;
}

// The signed data is the file with the placeholder cut out: [0, lt) followed by [gt, end).
std::string covered_bytes(const std::string& pdf, const placeholder& w) {
    return pdf.substr(0, w.lt) + pdf.substr(w.gt);
}

// room counts the hex digits between the brackets. The value is padded with '0' so the file length
// does not change. For example, a 3-byte value gives 6 digits; with room 8192, 8186 zeros follow.
bool put_contents(std::string& pdf, const placeholder& w, const std::string& value) {
    std::string hex = bytes_to_hex_upper(value);
    std::size_t room = w.gt - w.lt - 2;
    if (hex.size() > room) return false;
    hex.append(room - hex.size(), '0');
    pdf.replace(w.lt + 1, room, hex);
    return true;
}

// Each byte becomes two uppercase digits; for example, 0xAF becomes "AF" and 0x05 becomes "05".
std::string bytes_to_hex_upper(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The signer receives exactly the covered bytes and returns the raw signature to embed. An empty
// return counts as failure. With prepared_only the unsigned file from add_field is returned as is.
std::string sign_pdf(const std::string& pdf, const field_options& o, const signer_fn& signer) {
    std::string out = add_field(pdf, o);
    if (out.empty() || o.prepared_only) return out;
    placeholder w;
    if (!set_byte_ranges(out, &w)) return "";
    std::string value = signer(covered_bytes(out, w));
    if (value.empty() || !put_contents(out, w, value)) return "";
    return out;
}

// Signs with name.pem and name.key in the fixture directory, using SHA-256 and DER output. openssl
// cms -sign is detached unless extra asks otherwise. extra is appended to the command unchanged.
std::string cms_sign(pki& p, const std::string& name, const std::string& data, const std::string& extra) {
    std::string in = next_name("cms_in"), out = next_name("cms_out");
    write_file(p.f(in), data);
    if (!p.sh("openssl cms -sign -binary -nosmimecap -md sha256 -in " + in + " -signer " + name + ".pem -inkey " +
              name + ".key -outform DER -out " + out + " " + extra))
        return "";
    return read_file(p.f(out));
}

// The query carries a SHA-256 imprint of data, asks for the TSA certificate and has no nonce. The
// reply uses ts.cnf and the TSA key, and -token_out keeps only the token. 2>&1 puts error text
// into the output that sh logs.
std::string ts_token(pki& p, const std::string& data) {
    std::string in = next_name("ts_in"), q = next_name("ts_q"), out = next_name("ts_tok");
    write_file(p.f(in), data);
    if (!p.sh("openssl ts -query -data " + in + " -sha256 -cert -no_nonce -out " + q +
              " && openssl ts -reply -config ts.cnf -queryfile " + q +
              " -signer tsa.pem -inkey tsa.key -chain ca.pem -token_out -out " + out + " 2>&1"))
        return "";
    return read_file(p.f(out));
}

namespace {

// Returns nullptr if the file cannot be opened or parsed. The caller owns the certificate.
X509* read_cert_pem(const std::string& path) {
    owned<FILE> f(std::fopen(path.c_str(), "r"));
    return f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr;
}

// Returns nullptr if the file cannot be opened or parsed. The caller owns the key.
EVP_PKEY* read_key_pem(const std::string& path) {
    owned<FILE> f(std::fopen(path.c_str(), "r"));
    return f ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr;
}

// Time callback for the response context. It reports the time_t passed as data, with zero
// microseconds, and returns 1 for success.
int clock_of_test(TS_RESP_CTX*, void* data, long* sec, long* usec) {
    *sec = static_cast<long>(*static_cast<time_t*>(data));
    *usec = 0;
    return 1;
}

}  // namespace

// Like ts_token, but builds the token in process so its time is now plus offset seconds. For
// example, offset -3600 stamps one hour ago. The policy matches default_policy in ts.cnf.
std::string ts_token_at(pki& p, const std::string& data, long offset) {
    owned<X509> tsa(read_cert_pem(p.f("tsa.pem"))), ca(read_cert_pem(p.f("ca.pem")));
    owned<EVP_PKEY> key(read_key_pem(p.f("tsa.key")));
    if (!tsa || !ca || !key) return "";
    unsigned char md[32];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    owned<TS_REQ> req(TS_REQ_new());
    owned<TS_MSG_IMPRINT> imprint(TS_MSG_IMPRINT_new());
    X509_ALGOR* alg = X509_ALGOR_new();
    X509_ALGOR_set0(alg, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
    TS_MSG_IMPRINT_set_algo(imprint.get(), alg);  // copies it
    X509_ALGOR_free(alg);
    TS_MSG_IMPRINT_set_msg(imprint.get(), md, sizeof md);
    TS_REQ_set_version(req.get(), 1);
    TS_REQ_set_msg_imprint(req.get(), imprint.get());
    TS_REQ_set_cert_req(req.get(), 1);
    owned<BIO> query(BIO_new(BIO_s_mem()));
    // The response context reads the DER request from this memory BIO.
    i2d_TS_REQ_bio(query.get(), req.get());

    // when must outlive ctx, because the time callback reads it through a pointer.
    time_t when = time(nullptr) + offset;
    owned<TS_RESP_CTX> ctx(TS_RESP_CTX_new());
    owned<STACK_OF(X509)> chain(sk_X509_new_null());
    if (!chain || !sk_X509_push(chain.get(), ca.get())) return "";
    ca.release();  // the stack holds it now
    owned<ASN1_OBJECT> policy(OBJ_txt2obj("1.2.3.4.1", 1));
    TS_RESP_CTX_set_signer_cert(ctx.get(), tsa.get());
    TS_RESP_CTX_set_signer_key(ctx.get(), key.get());
    TS_RESP_CTX_set_certs(ctx.get(), chain.get());
    TS_RESP_CTX_set_def_policy(ctx.get(), policy.get());
    TS_RESP_CTX_add_md(ctx.get(), EVP_sha256());
    TS_RESP_CTX_set_signer_digest(ctx.get(), EVP_sha256());
    TS_RESP_CTX_set_time_cb(ctx.get(), clock_of_test, &when);
    // resp is null on failure, and each later step checks for that before going on.
    owned<TS_RESP> resp(TS_RESP_create_response(ctx.get(), query.get()));
    PKCS7* token = resp ? TS_RESP_get_token(resp.get()) : nullptr;
    STACK_OF(PKCS7_SIGNER_INFO)* infos = token ? PKCS7_get_signer_info(token) : nullptr;
    if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) < 1) return "";
    // The signing library stamped the signer's signingTime with the real
    // clock: it gets the token's time too, and the signer signs anew.
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(infos, 0);
    // The new time is handed to the attribute call. PKCS7_SIGNER_INFO_sign then recomputes the
    // signature over the changed signed attributes.
    ASN1_TIME* signing_time = ASN1_TIME_set(nullptr, when);
    if (!signing_time || !PKCS7_add0_attrib_signing_time(si, signing_time) || PKCS7_SIGNER_INFO_sign(si) != 1)
        return "";
    unsigned char* der = nullptr;
    // i2d_PKCS7 allocates der. It is copied into the result and then freed.
    int n = i2d_PKCS7(token, &der);
    std::string out = n > 0 ? std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n)) : "";
    OPENSSL_free(der);
    return out;
}

// Returns the first signer's raw signature bytes. The result is empty if parsing fails or there is
// no signer.
std::string signature_value(const std::string& cms) {
    owned<PKCS7> p7(parse_pkcs7_der(reinterpret_cast<const unsigned char*>(cms.data()),
                                    static_cast<uint32_t>(cms.size())));
    STACK_OF(PKCS7_SIGNER_INFO)* infos = p7 ? PKCS7_get_signer_info(p7.get()) : nullptr;
    if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) < 1) return "";
    const ASN1_OCTET_STRING* v = sk_PKCS7_SIGNER_INFO_value(infos, 0)->enc_digest;
    return std::string(reinterpret_cast<const char*>(v->data), static_cast<std::size_t>(v->length));
}

// Adds the token as an unsigned attribute of the first signer, so the existing signature over the
// signed attributes stays intact. The token's DER is stored as a SEQUENCE-typed string so its
// bytes are written as they are. On failure seq is freed here because the attribute did not take
// it.
std::string with_timestamp_token(const std::string& cms, const std::string& token) {
    owned<PKCS7> p7(parse_pkcs7_der(reinterpret_cast<const unsigned char*>(cms.data()),
                                    static_cast<uint32_t>(cms.size())));
    STACK_OF(PKCS7_SIGNER_INFO)* infos = p7 ? PKCS7_get_signer_info(p7.get()) : nullptr;
    if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) < 1 || token.empty()) return "";
    ASN1_STRING* seq = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    ASN1_STRING_set(seq, token.data(), static_cast<int>(token.size()));
    if (!PKCS7_add_attribute(sk_PKCS7_SIGNER_INFO_value(infos, 0), NID_id_smime_aa_timeStampToken,
                             V_ASN1_SEQUENCE, seq)) {
        ASN1_STRING_free(seq);
        return "";
    }
    std::vector<unsigned char> der = gm_i2d_pkcs7(p7.get(), false);
    return std::string(der.begin(), der.end());
}

// Creates a P-256 key and a certificate for it, signed by the test root. Validity runs from and to
// seconds relative to now; for example, from=-86400 and to=-3600 give an expired certificate. The
// serial is 5000 plus the shared counter, so each one differs. The files name.pem and name.key let
// cms_sign use the new name.
bool issue_signer(pki& p, const std::string& name, long from, long to) {
    owned<X509> ca(read_cert_pem(p.f("ca.pem")));
    owned<EVP_PKEY> ca_key(read_key_pem(p.f("ca.key")));
    owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    owned<X509> x(X509_new());
    if (!ca || !ca_key || !key || !x) return false;
    // Version value 2 selects an X.509 v3 certificate, which the extensions need.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 5000 + counter.fetch_add(1));
    X509_gmtime_adj(X509_getm_notBefore(x.get()), from);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), to);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    X509_set_issuer_name(x.get(), X509_get_subject_name(ca.get()));
    X509_set_pubkey(x.get(), key.get());
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, ca.get(), x.get(), nullptr, nullptr, 0);
    // These extensions match the signer profile in the PKI script.
    for (auto [nid, value] : {std::pair<int, const char*>{NID_basic_constraints, "CA:FALSE"},
                              {NID_key_usage, "critical,digitalSignature,nonRepudiation"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        if (!ext) return false;
        X509_add_ext(x.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(x.get(), ca_key.get(), EVP_sha256()) <= 0) return false;
    owned<FILE> cert_file(std::fopen(p.f(name + ".pem").c_str(), "w"));
    owned<FILE> key_file(std::fopen(p.f(name + ".key").c_str(), "w"));
    return cert_file && key_file && PEM_write_X509(cert_file.get(), x.get()) == 1 &&
           PEM_write_PrivateKey(key_file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

// Makes a raw SHA-1 RSA signature with name.key. Only a 256-byte result, as from the script's
// 2048-bit keys, is accepted. The fixed four-byte prefix is placed before it.
std::string pkcs1_sha1_value(pki& p, const std::string& name, const std::string& data) {
    std::string in = next_name("p1_in"), out = next_name("p1_sig");
    write_file(p.f(in), data);
    if (!p.sh("openssl dgst -sha1 -sign " + name + ".key -out " + out + " " + in)) return "";
    std::string raw = read_file(p.f(out));
    if (raw.size() != 256) return "";
    return std::string("\x04\x82\x01\x00", 4) + raw;
}

// Returns the named certificate in DER form, or an empty string if openssl fails.
std::string cert_der(pki& p, const std::string& name) {
    std::string out = next_name("der");
    if (!p.sh("openssl x509 -in " + name + ".pem -outform DER -out " + out)) return "";
    return read_file(p.f(out));
}

// Builds a request for name's certificate against the test root. It then answers it from
// index.txt, signed by responder's certificate and key, with days setting how long the response
// stays current. Passing "rogue" gives a response signed by the certificate outside the test root.
std::string ocsp_response(pki& p, const std::string& name, int days, const std::string& responder) {
    std::string req = next_name("ocsp_req"), resp = next_name("ocsp_resp");
    if (!p.sh("openssl ocsp -issuer ca.pem -cert " + name + ".pem -no_nonce -reqout " + req +
              " >/dev/null && openssl ocsp -index index.txt -rsigner " + responder + ".pem -rkey " + responder +
              ".key -CA ca.pem -reqin " + req +
              " -respout " + resp + " -ndays " + std::to_string(days) + " >/dev/null"))
        return "";
    return read_file(p.f(resp));
}

// Adds an OCSP array under Root/DSS/VRI/vri_key, with one stream per response, and saves
// incrementally.
std::string add_vri_ocsps(const std::string& pdf, const std::string& vri_key,
                          const std::vector<std::string>& responses) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return "";
    volatile bool ok = true;
    {
        PDF_LAYER_GUARD;
        fz_context* ctx = pdf_layer_context();
        pdf_document* d = pdf_layer_document(doc);
        std::vector<const std::string*> list;
        for (const auto& r : responses) list.push_back(&r);
        const char* key = vri_key.c_str();
        // buf is kept volatile so the catch block can drop a buffer that was in use when
        // pdf_add_stream threw. It is reset to null once dropped.
        fz_buffer* volatile buf = nullptr;
        fz_try(ctx) {
            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, d), PDF_NAME(Root));
            pdf_obj* dss = pdf_dict_puts_dict(ctx, root, "DSS", 1);
            pdf_obj* vri = pdf_dict_puts_dict(ctx, dss, "VRI", 1);
            pdf_obj* entry = pdf_dict_puts_dict(ctx, vri, key, 1);
            pdf_obj* arr = pdf_new_array(ctx, d, static_cast<int>(list.size()) + 1);
            pdf_dict_puts_drop(ctx, entry, "OCSP", arr);
            for (const std::string* r : list) {
                buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(r->data()), r->size());
                pdf_obj* stream = pdf_add_stream(ctx, d, buf, nullptr, 0);
                fz_drop_buffer(ctx, buf);
                buf = nullptr;
                pdf_array_push_drop(ctx, arr, stream);
            }
        }
        fz_catch(ctx) {
            fz_drop_buffer(ctx, buf);
            ok = false;
        }
    }
    std::string out = ok ? save_incremental(doc) : "";
    FPDF_CloseDocument(doc);
    return out;
}

// Adds a second field named Copied whose value is a copy of signature index's value. Reason,
// Location, ContactInfo and M are changed, while Contents and ByteRange are copied unchanged.
// direct_value embeds the value in the field instead of referencing a new object.
std::string add_copied_signature(const std::string& pdf, int index, bool drop_original, bool direct_value) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return "";
    volatile bool ok = true;
    {
        PDF_LAYER_GUARD;
        fz_context* ctx = pdf_layer_context();
        pdf_document* d = pdf_layer_document(doc);
        pdf_obj* original = pdf_layer_field(FPDF_GetSignatureObject(doc, index));
        pdf_obj* volatile value = nullptr;
        pdf_obj* volatile field = nullptr;
        fz_try(ctx) {
            if (!original) fz_throw(ctx, FZ_ERROR_GENERIC, "no such field");
            value = pdf_copy_dict(ctx, pdf_dict_get(ctx, original, PDF_NAME(V)));
            pdf_dict_put_text_string(ctx, value, PDF_NAME(Reason), "Forged reason");
            pdf_dict_put_text_string(ctx, value, PDF_NAME(Location), "Elsewhere");
            pdf_dict_put_text_string(ctx, value, PDF_NAME(ContactInfo), "forger@example.com");
            pdf_dict_put_string(ctx, value, PDF_NAME(M), "D:20990101000000Z", 17);
            field = pdf_copy_dict(ctx, original);
            pdf_dict_put_text_string(ctx, field, PDF_NAME(T), "Copied");
            if (direct_value) {
                pdf_dict_put(ctx, field, PDF_NAME(V), value);
            } else {
                pdf_obj* ref = pdf_add_object(ctx, d, value);
                pdf_dict_put_drop(ctx, field, PDF_NAME(V), ref);
            }
            pdf_obj* field_ref = pdf_add_object(ctx, d, field);
            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, d), PDF_NAME(Root));
            pdf_obj* fields = pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(AcroForm)), PDF_NAME(Fields));
            if (drop_original) {
                // Runs backward so deleting an entry does not shift entries still to be checked.
                // It removes every reference to the original's object number.
                for (int i = pdf_array_len(ctx, fields) - 1; i >= 0; --i)
                    if (pdf_to_num(ctx, pdf_array_get(ctx, fields, i)) == pdf_to_num(ctx, original))
                        pdf_array_delete(ctx, fields, i);
            }
            pdf_array_push_drop(ctx, fields, field_ref);
        }
        // Drops the local references on both success and error. The document keeps its own
        // references to the added objects.
        fz_always(ctx) {
            pdf_drop_obj(ctx, value);
            pdf_drop_obj(ctx, field);
        }
        fz_catch(ctx) { ok = false; }
    }
    std::string out = ok ? save_incremental(doc) : "";
    FPDF_CloseDocument(doc);
    return out;
}

// Runs the caller's change on the same document through both APIs, inside the layer guard. A
// thrown error makes the result empty.
std::string update_pdf(const std::string& pdf, const document_change& change) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return "";
    volatile bool ok = true;
    {
        PDF_LAYER_GUARD;
        fz_context* ctx = pdf_layer_context();
        fz_try(ctx) { change(ctx, pdf_layer_document(doc), doc); }
        fz_catch(ctx) { ok = false; }
    }
    std::string out = ok ? save_incremental(doc) : "";
    FPDF_CloseDocument(doc);
    return out;
}

// The key is the SHA-1 hex of the signature's Contents bytes, the form add_vri_ocsps expects for
// vri_key. The first call gets the length and the second fills the buffer.
std::string vri_key_of(const std::string& pdf, int index) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), "");
    if (!doc) return "";
    FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, index);
    std::vector<unsigned char> bytes(FPDFSignatureObj_GetContents(sig, nullptr, 0));
    if (!bytes.empty()) FPDFSignatureObj_GetContents(sig, bytes.data(), bytes.size());
    FPDF_CloseDocument(doc);
    return sha1_hex(bytes.data(), bytes.size());
}

}  // namespace sigfix
