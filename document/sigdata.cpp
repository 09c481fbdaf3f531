/*
 * Turns DER signature values into sigdata_record summaries and certificate-chain views for the
 * document verifier. PKCS#7 values (the four dstn_ types accepted by is_pkcs7_type) go through
 * parse_pkcs7_at, which recurses into an embedded time-stamp token up to a fixed depth. Seal
 * signatures go through parse_ses_sigdata, which hangs the token and the seal off the record's ts
 * and seal pointers. Records form a tree owned by the caller and released with
 * free_sigdata_record, while the chain functions re-parse the same bytes, verify a certificate and
 * hand a newly allocated cert_chain_ui to the caller through an out pointer.
 */
#include "document/sigdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/ts.h>

#include "app/diagnostics.h"
#include "app/encoding.h"
#include "app/exceptionex.h"
#include "crypto/cert_loading.h"
#include "crypto/digests.h"
#include "crypto/local_time.h"
#include "crypto/ses_seal.h"
#include "crypto/timestamp_verify.h"
#include "platform/owned.h"

namespace {

// Looked up as an unsigned attribute of the first signer; its DER is itself a PKCS#7 token.
constexpr const char* kTimeStampTokenOid = "1.2.840.113549.1.9.16.2.14";
// Accepted beside NID_pkcs7_signed as a signed-data content type by pkcs7_signer_chain.
constexpr int kNidGmSignedData = 1249;
// A time-stamp token may carry a token of its own; hostile data could nest
// them until the stack runs out.
constexpr int kMaxTokenDepth = 8;

using pkcs7_ptr = owned<PKCS7>;
using ses_ptr = owned<SES_Signature>;
using x509_ptr = owned<X509>;
using buffer_ptr = malloced<unsigned char>;

// Types parsed as PKCS#7 DER; besides these, the dispatchers below act only on dstn_gm_ses.
bool is_pkcs7_type(const char* type) {
    return std::strcmp(type, "dstn_pkcs7") == 0 || std::strcmp(type, "dstn_pkcs1") == 0 ||
           std::strcmp(type, "dstn_rfc3161ts") == 0 || std::strcmp(type, "dstn_gm_val") == 0;
}

// Only the first signer is ever inspected; null when the signer list is missing or empty.
PKCS7_SIGNER_INFO* first_signer_info(PKCS7* p7) {
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7);
    if (infos == nullptr || sk_PKCS7_SIGNER_INFO_num(infos) < 1) return nullptr;
    return sk_PKCS7_SIGNER_INFO_value(infos, 0);
}

// ASN1 data is not NUL-terminated, so the string is built from the stored length; null data or a
// non-positive length gives an empty string.
std::string text_of(const ASN1_STRING* s) {
    if (s == nullptr || s->data == nullptr || s->length <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<std::size_t>(s->length));
}

// The algorithm names of a signature, and the numbers when it has no name.
void set_algorithms(sigdata_record& s, int sig_nid, int digest_nid, bool with_digest_number) {
    s.sig_alg = signature_alg_name(sig_nid, digest_nid);
    // When the pair has no name the raw NIDs are kept instead: sig_nid 5 and digest_nid 7 give "5
    // - 7", or just "5" when with_digest_number is false, as for seal signatures, which pass no
    // digest.
    if (s.sig_alg == "sigalg-unsupported")
        s.alg_numbers = with_digest_number ? std::to_string(sig_nid) + " - " + std::to_string(digest_nid)
                                           : std::to_string(sig_nid);
}

// The generation time of an RFC 3161 token, for tokens whose signer did not
// add a signingTime attribute: the token's time is what a time stamp is for.
std::string token_generation_time(PKCS7* p7) {
    TS_TST_INFO* info = PKCS7_to_TS_TST_INFO(p7);
    // Content that is not an RFC 3161 token leaves an error on OpenSSL's queue, cleared here so
    // later calls do not see it.
    if (info == nullptr) {
        clear_error_queue();
        return std::string();
    }
    std::string text = asn1_time_to_text(TS_TST_INFO_get_time(info));
    TS_TST_INFO_free(info);
    return text;
}

// depth counts how many tokens enclose this value: 0 at the top, one more for each embedded token.
void parse_pkcs7_at(const unsigned char* bytes, uint32_t length, const char* type, sigdata_record& s, int depth) {
    if (bytes == nullptr || length == 0) throw_ex_fmt("param error");
    // Set before parsing so a failed decode can overwrite it with dstn_unsup, which
    // parse_sigdata_any and the verifier read to tell the formats apart.
    s.type = type;
    pkcs7_ptr p7(parse_pkcs7_der(bytes, length));
    if (!p7) {
        clear_error_queue();
        s.type = "dstn_unsup";
        throw_ex_fmt("not pkcs7 signed-data format");
    }
    X509* signer = nullptr;
    STACK_OF(X509)* certs = nullptr;
    pkcs7_signer_cert(p7.get(), &signer, &certs);
    if (signer != nullptr) build_x509ui(signer, s.signer);

    PKCS7_SIGNER_INFO* si = first_signer_info(p7.get());
    if (si != nullptr) {
        // Missing algorithm identifiers become NID 0, which falls to the unsupported names.
        const int d = si->digest_alg ? OBJ_obj2nid(si->digest_alg->algorithm) : 0;
        const int e = si->digest_enc_alg ? OBJ_obj2nid(si->digest_enc_alg->algorithm) : 0;
        s.digest_alg = digest_alg_name(d);
        set_algorithms(s, e, d, true);
    }
    s.ts = nullptr;
    if (si != nullptr) {
        // Only a UTCTime or GeneralizedTime signingTime is read; any other type leaves sign_time
        // as it was.
        ASN1_TYPE* st = PKCS7_get_signed_attribute(si, NID_pkcs9_signingTime);
        if (st != nullptr && (st->type == V_ASN1_UTCTIME || st->type == V_ASN1_GENERALIZEDTIME))
            s.sign_time = asn1_time_to_text(reinterpret_cast<const ASN1_TIME*>(st->value.utctime));
    }
    // Without a signingTime the token's generation time is used; for a value that is not a
    // time-stamp token this yields an empty string.
    if (s.sign_time.empty()) s.sign_time = token_generation_time(p7.get());
    s.digest_hex = pkcs7_signature_hash_hex(p7.get());

    unsigned char* der = nullptr;
    uint32_t der_length = 0;
    // Zero means the unsigned attribute was found; token then owns and frees the DER buffer.
    if (pkcs7_attribute_der(p7.get(), false, kTimeStampTokenOid, &der, &der_length) == 0) {
        buffer_ptr token(der);
        if (der_length > 0) {
            // Checked before the nested record is allocated: a record at depth 8 that carries a
            // token throws, so at most nine levels are built, and the exception passes up through
            // every enclosing call.
            if (depth >= kMaxTokenDepth) throw_ex_fmt("%s(), time-stamp tokens nested too deep", "");
            // Attached before recursing, so whatever the nested parse filled in stays reachable
            // from the parent and is freed with it even if the parse throws.
            s.ts = new sigdata_record();
            parse_pkcs7_at(token.get(), der_length, "dstn_pkcs7", *s.ts, depth + 1);
        }
    }
    // PKCS#7 records never carry a seal.
    s.seal = nullptr;
}

// The token of a signature value: the DER of the first signer's unsigned
// timeStampToken attribute, decoded; null when there is none.
pkcs7_ptr embedded_token(PKCS7* p7, bool* present) {
    *present = false;
    unsigned char* der = nullptr;
    uint32_t der_length = 0;
    if (pkcs7_attribute_der(p7, false, kTimeStampTokenOid, &der, &der_length) != 0) return nullptr;
    buffer_ptr owned(der);
    // An empty attribute counts as no token, the same as a missing one.
    if (der_length == 0) return nullptr;
    *present = true;
    pkcs7_ptr token(parse_pkcs7_der(owned.get(), der_length));
    // A present but undecodable token throws rather than returning null, since present is already
    // true.
    if (!token) throw_ex_fmt("%s", kUndefinedText);
    return token;
}

// Verifies token against value, the signature bytes it should stamp, and passes the built chain
// back through out, owned by the caller, also when code reports a failure.
int32_t check_token(const unsigned char* value, uint32_t value_length, PKCS7* token, cert_chain_ui** out) {
    std::vector<chain_status> list;
    const int32_t code = verify_timestamp_token(value, value_length, token, list);
    auto chain = std::make_unique<cert_chain_ui>();
    certchain_to_ui(list, *chain);
    *out = chain.release();
    return code;
}

}  // namespace

// Recurses through ts and seal before deleting the node itself; null ends the recursion.
void free_sigdata_record(sigdata_record* record) {
    if (record == nullptr) return;
    free_sigdata_record(record->ts);
    free_sigdata_record(record->seal);
    delete record;
}

// Exceptions from either parser become false with a diagnostic, and s keeps whatever was filled
// before the throw. A type of neither family leaves s as it was and returns true.
bool parse_sigdata(const unsigned char* bytes, uint32_t length, const char* type, sigdata_record& s) {
    if (type == nullptr) return false;
    try {
        if (is_pkcs7_type(type))
            parse_pkcs7_sigdata(bytes, length, type, s);
        else if (std::strcmp(type, "dstn_gm_ses") == 0)
            parse_ses_sigdata(bytes, length, type, s);
        return true;
    } catch (const std::exception& ex) {
        diag_print("\n\n[ERROR] %s(), failed, type: %s [ERROR]\n", "", type);
        return false;
    }
}

void parse_pkcs7_sigdata(const unsigned char* bytes, uint32_t length, const char* type, sigdata_record& s) {
    parse_pkcs7_at(bytes, length, type, s, 0);
}

void parse_ses_sigdata(const unsigned char* bytes, uint32_t length, const char* type, sigdata_record& s) {
    if (bytes == nullptr || length == 0) throw_ex_fmt("%s, param error", "");
    s.type = type;
    ses_ptr parsed(parse_ses_signature(bytes, length));
    if (!parsed) {
        clear_error_queue();
        s.type = "dstn_unsup";
        throw_ex_fmt("not ses signature format");
    }
    if (parsed->signer_cert != nullptr) build_x509ui(parsed->signer_cert, s.signer);
    // A missing digest name falls back to digest_name_unsupport; seal signatures carry no digest
    // NID, so set_algorithms gets 0.
    s.digest_alg = parsed->digest_name != nullptr ? parsed->digest_name : digest_name_unsupport;
    set_algorithms(s, parsed->sigalg ? OBJ_obj2nid(parsed->sigalg) : 0, 0, false);
    s.ts = nullptr;
    // The signing time is the GeneralizedTime inside the signed part, turned into local time text.
    if (parsed->tbs != nullptr) s.sign_time = generalized_time_to_local_text(text_of(parsed->tbs->time));
    if (parsed->ts != nullptr && parsed->ts->length > 0) {
        s.ts = new sigdata_record();
        // The token goes through parse_sigdata, not the throwing parser, so a bad token leaves a
        // partial s.ts (its type possibly dstn_unsup) without failing the seal signature itself.
        parse_sigdata(parsed->ts->data, static_cast<uint32_t>(parsed->ts->length), "dstn_pkcs7", *s.ts);
    }
    if (parsed->tbs != nullptr && parsed->tbs->eseal != nullptr) {
        s.seal = new sigdata_record();
        fill_seal_sigdata(parsed->tbs->eseal, *s.seal);
    }
}

void fill_seal_sigdata(const SESeal* seal, sigdata_record& s) {
    // Missing seal info throws, but a missing property block just returns with s untouched, type
    // included.
    if (seal == nullptr || seal->sealInfo == nullptr) throw_ex_fmt("%s, param error", "");
    const SES_ESPropertyInfo* prop = seal->sealInfo->prop;
    if (prop == nullptr) return;
    s.type = "dstn_gm_ses";
    if (seal->seal_cert != nullptr) build_x509ui(seal->seal_cert, s.signer);
    s.digest_alg = seal->seal_digest_name != nullptr ? seal->seal_digest_name : digest_name_unsupport;
    set_algorithms(s, seal->sigalg ? OBJ_obj2nid(seal->sigalg) : 0, 0, false);
    s.ts = nullptr;
    // The creation date stands for the signing time; validStart and validEnd bound the seal's
    // validity.
    s.sign_time = generalized_time_to_local_text(text_of(prop->createDate));
    s.valid_from = generalized_time_to_local_text(text_of(prop->validStart));
    s.valid_to = generalized_time_to_local_text(text_of(prop->validEnd));
    s.seal = nullptr;
}

// Tries both formats on one decoded copy. Success is read from s.type: each parser sets it to the
// requested type first and to dstn_unsup on a failed decode, so a PKCS#7 value stops after the
// first attempt.
bool parse_sigdata_any(const unsigned char* bytes, uint32_t length, sigdata_record& s) {
    if (bytes != nullptr && length > 0) {
        auto* copy = static_cast<unsigned char*>(std::malloc(length));
        if (copy != nullptr) {
            std::memcpy(copy, bytes, length);
            uint32_t copy_length = length;
            // Takes both by address because it may replace the buffer and its length; ownership
            // passes to owned only after it returns.
            contents_from_base64(&copy, &copy_length);
            buffer_ptr owned(copy);
            parse_sigdata(owned.get(), copy_length, "dstn_pkcs7", s);
            if (s.type == "dstn_pkcs7") return true;
            parse_sigdata(owned.get(), copy_length, "dstn_gm_ses", s);
            if (s.type == "dstn_gm_ses") return true;
        }
    }
    diag_print("\n\n[ERROR] %s(), unsupported signature data [ERROR]\n", "");
    return false;
}

// A null type or out returns quietly, and a type of neither family leaves *out untouched.
void cert_chain_for_sigdata(const unsigned char* bytes, uint32_t length, const char* type, cert_chain_ui** out,
                            int32_t purpose) {
    if (type == nullptr || out == nullptr) return;
    if (is_pkcs7_type(type)) {
        pkcs7_ptr p7(bytes != nullptr && length > 0 ? parse_pkcs7_der(bytes, length) : nullptr);
        // *out is nulled before the throw so the caller does not keep a stale pointer.
        if (!p7) {
            clear_error_queue();
            *out = nullptr;
            throw_ex_fmt("%s", kUndefinedText);
        }
        pkcs7_signer_chain(p7.get(), out, purpose);
    } else if (std::strcmp(type, "dstn_gm_ses") == 0) {
        ses_signer_chain(bytes, length, out, purpose);
    }
}

void pkcs7_signer_chain(PKCS7* p7, cert_chain_ui** out, int32_t purpose) {
    if (out == nullptr) throw_ex_fmt("%s", kUndefinedText);
    *out = nullptr;
    // A null p7 yields kind 0 and so throws below.
    const int kind = p7 != nullptr ? OBJ_obj2nid(p7->type) : 0;
    X509* signer = nullptr;
    STACK_OF(X509)* certs = nullptr;
    // pkcs7_signer_cert returns non-zero on failure; both a signer and a certificate stack are
    // required.
    if ((kind != NID_pkcs7_signed && kind != kNidGmSignedData) || pkcs7_signer_cert(p7, &signer, &certs) != 0 ||
        certs == nullptr || signer == nullptr)
        throw_ex_fmt("%s", kUndefinedText);
    std::vector<chain_status> list;
    verify_cert_chain(signer, certs, list, purpose);
    auto chain = std::make_unique<cert_chain_ui>();
    certchain_to_ui(list, *chain);
    *out = chain.release();
}

void ses_signer_chain(const unsigned char* bytes, uint32_t length, cert_chain_ui** out, int32_t purpose) {
    if (out == nullptr) throw_ex_fmt("%s", kUndefinedText);
    ses_ptr parsed(bytes != nullptr && length > 0 ? parse_ses_signature(bytes, length) : nullptr);
    if (!parsed) {
        clear_error_queue();
        throw_ex_fmt("%s", kUndefinedText);
    }
    *out = nullptr;
    // Only the certificate carried in the signature is used, verified below without an
    // intermediate stack.
    x509_ptr cert(parsed->cert != nullptr && parsed->cert->length > 0
                      ? decode_certificate(parsed->cert->data, static_cast<std::size_t>(parsed->cert->length), nullptr)
                      : nullptr);
    if (!cert) throw_ex_fmt("%s", kUndefinedText);
    std::vector<chain_status> list;
    verify_cert_chain(cert.get(), nullptr, list, purpose);
    cert.reset();
    auto chain = std::make_unique<cert_chain_ui>();
    certchain_to_ui(list, *chain);
    *out = chain.release();
}

int32_t timestamp_chain_pkcs7(const unsigned char* bytes, uint32_t length, cert_chain_ui** out) {
    if (out == nullptr) throw_ex_fmt("%s", kUndefinedText);
    *out = nullptr;
    // *out is already null when this or any later check throws.
    if (bytes == nullptr || length == 0) throw_ex_fmt("%s", kUndefinedText);
    pkcs7_ptr p7(parse_pkcs7_der(bytes, length));
    PKCS7_SIGNER_INFO* si = p7 ? first_signer_info(p7.get()) : nullptr;
    if (si == nullptr || si->enc_digest == nullptr) {
        clear_error_queue();
        throw_ex_fmt("%s", kUndefinedText);
    }
    bool present = false;
    pkcs7_ptr token = embedded_token(p7.get(), &present);
    // A missing token is reported as sigerr_no_signatures, which complete_result takes as no time
    // stamp at all rather than a failed one.
    if (!present) return sigerr_no_signatures;
    // The token must stamp the first signer's encrypted digest, the signature value itself.
    return check_token(si->enc_digest->data, static_cast<uint32_t>(si->enc_digest->length), token.get(), out);
}

int32_t timestamp_chain_ses(const unsigned char* bytes, uint32_t length, cert_chain_ui** out) {
    if (out == nullptr) throw_ex_fmt("%s", kUndefinedText);
    *out = nullptr;
    if (bytes == nullptr || length == 0) throw_ex_fmt("%s", kUndefinedText);
    ses_ptr parsed(parse_ses_signature(bytes, length));
    if (!parsed || parsed->sigval == nullptr) {
        clear_error_queue();
        throw_ex_fmt("%s", kUndefinedText);
    }
    // As in timestamp_chain_pkcs7, an absent or empty token returns sigerr_no_signatures.
    if (parsed->ts == nullptr || parsed->ts->length <= 0) return sigerr_no_signatures;
    pkcs7_ptr token(parse_pkcs7_der(parsed->ts->data, static_cast<uint32_t>(parsed->ts->length)));
    if (!token) {
        clear_error_queue();
        throw_ex_fmt("%s", kUndefinedText);
    }
    // Here the stamped value is the seal signature's sigval.
    return check_token(parsed->sigval->data, static_cast<uint32_t>(parsed->sigval->length), token.get(), out);
}

int32_t seal_chain_of(const unsigned char* bytes, uint32_t length, cert_chain_ui** out) {
    // Errors are caught and logged, so code is the whole result: sigerr_unknown for bad
    // parameters, sigerr_sigdata for undecodable bytes.
    int32_t code = sigerr_unknown;
    try {
        if (bytes == nullptr || length == 0 || out == nullptr) throw_ex_fmt("invalid param");
        *out = nullptr;
        ses_ptr parsed(parse_ses_signature(bytes, length));
        if (!parsed) {
            clear_error_queue();
            code = sigerr_sigdata;
            throw_ex_fmt("d2i_ses failed");
        }
        const SESeal* seal = parsed->tbs != nullptr ? parsed->tbs->eseal : nullptr;
        // Okay only with a seal whose signature check gives raw_verify_valid; a missing seal
        // counts as an invalid seal signature.
        code = seal != nullptr && verify_ses_seal_signature(seal) == raw_verify_valid ? sigerr_okay
                                                                                    : sigerr_sealsig_invalid;
        auto chain = std::make_unique<cert_chain_ui>();
        // Without a seal the caller still receives an empty chain.
        if (seal != nullptr) verify_certchain_ui(seal->seal_cert, *chain);
        *out = chain.release();
    } catch (const std::exception& ex) {
        log_exception(ex);
    }
    return code;
}

// A null cert returns without touching chain; otherwise its old entries are replaced.
void verify_certchain_ui(X509* cert, cert_chain_ui& chain) {
    if (cert == nullptr) return;
    std::vector<chain_status> list;
    verify_cert_chain(cert, nullptr, list, chain_purpose_none);
    certchain_to_ui(list, chain);
}

void certchain_to_ui(const std::vector<chain_status>& list, cert_chain_ui& chain) {
    // Cleared first, so the result mirrors list entry for entry and in its order.
    chain.clear();
    for (const chain_status& element : list) {
        chain_cert_entry entry;
        entry.status = element.certerr;
        build_x509ui(element.certificate, entry.cert);
        chain.push_back(std::move(entry));
    }
}
