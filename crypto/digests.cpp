/*
 * Wraps the crypto library for digests, algorithm names and PKCS#7 signatures. Byte results leave
 * through malloc_copy as buffers the caller releases with std::free. Outputs are cleared first, so
 * a failure leaves a null pointer and zero length. Signatures are decoded by parse_pkcs7_der,
 * which screens the bytes and retries without non-X.509 certificate choices. The pkcs7_ accessors
 * then read only the first signer info and match its certificate by issuer and serial, and every
 * failed library call is followed by clear_error_queue so errors do not pile up in the thread's
 * queue.
 */
#include "crypto/digests.h"

#include "crypto/local_time.h"

#include "app/diagnostics.h"
#include "app/encoding.h"
#include "crypto/certificate_set.h"
#include "crypto/crypto_init.h"
#include "crypto/gm_pkcs7.h"
#include "crypto/signature_verify.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const char* const digest_name_sm3 = "sm3";
const char* const digest_name_sha1 = "sha1";
const char* const digest_name_sha256 = "sha256";
const char* const digest_name_sha384 = "sha384";
const char* const digest_name_sha512 = "sha512";
const char* const digest_name_unsupport = "unsupport";

// Allocates at least one byte, so a zero length still yields a non-null buffer when malloc
// succeeds. The result is released with std::free.
unsigned char* malloc_copy(const unsigned char* bytes, std::size_t length) {
    auto* out = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    if (out != nullptr && length > 0) std::memcpy(out, bytes, length);
    return out;
}

namespace {

// "YYMMDDHHMMSSZ" (UTC) → local time text; "" when malformed.
std::string utc_time_text_to_local(const char* text, std::size_t length) {
    // Only the first twelve characters are checked for digits. A two-digit year above 49 counts as
    // 19xx, so 49 gives 2049 and 50 gives 1950.
    if (length < 12) return "";
    for (int i = 0; i < 12; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return "";
    auto two = [&](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    int year = two(0);
    year = year > 49 ? 1900 + year : 2000 + year;
    return epoch_to_local_text(utc_fields_to_epoch(year, two(2), two(4), two(6), two(8), two(10)));
}

// Only the first signer info is ever consulted; a non-signed or empty SignedData gives null.
PKCS7_SIGNER_INFO* first_signer(PKCS7* p7) {
    if (p7 == nullptr || !PKCS7_type_is_signed(p7) || p7->d.sign == nullptr) return nullptr;
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7);
    if (sk_PKCS7_SIGNER_INFO_num(infos) < 1) return nullptr;
    return sk_PKCS7_SIGNER_INFO_value(infos, 0);
}

// Requires p7->d.sign to be non-null, which first_signer ensures. A signer identified without
// issuer and serial, or whose certificate is not embedded, gives null.
X509* signer_certificate(PKCS7* p7, PKCS7_SIGNER_INFO* si) {
    STACK_OF(X509)* certs = p7->d.sign->cert;
    PKCS7_ISSUER_AND_SERIAL* ias = si->issuer_and_serial;
    if (ias == nullptr) return nullptr;
    for (int i = 0; i < sk_X509_num(certs); ++i) {
        X509* c = sk_X509_value(certs, i);
        if (X509_NAME_cmp(X509_get_issuer_name(c), ias->issuer) == 0 &&
            ASN1_INTEGER_cmp(X509_get0_serialNumber(c), ias->serial) == 0)
            return c;
    }
    return nullptr;
}

}  // namespace

void digest_data(const unsigned char* bytes, uint32_t length, const EVP_MD* md,
                 unsigned char** out, uint32_t* out_length) {
    // The outputs are reset before the other checks, so every early return below leaves null and
    // zero; empty input produces no digest.
    if (out == nullptr || out_length == nullptr) return;
    *out = nullptr;
    *out_length = 0;
    if (bytes == nullptr || length == 0 || md == nullptr) return;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int value_length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) &&
              EVP_DigestUpdate(ctx, bytes, length) &&
              EVP_DigestFinal_ex(ctx, value, &value_length);
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        clear_error_queue();
        return;
    }
    *out = malloc_copy(value, value_length);
    if (*out != nullptr) *out_length = value_length;
}

const EVP_MD* digest_method_by_name(const char* name) {
    if (name == nullptr) return nullptr;
    // SM3 is looked up through its short name, so this returns null when the library has no SM3
    // digest registered.
    if (std::strcmp(name, digest_name_sm3) == 0) return EVP_get_digestbyname(OBJ_nid2sn(NID_sm3));
    if (std::strcmp(name, digest_name_sha1) == 0) return EVP_sha1();
    if (std::strcmp(name, digest_name_sha256) == 0) return EVP_sha256();
    if (std::strcmp(name, digest_name_sha384) == 0) return EVP_sha384();
    if (std::strcmp(name, digest_name_sha512) == 0) return EVP_sha512();
    return nullptr;
}

void digest_by_name(const unsigned char* bytes, uint32_t length, const char* name,
                    unsigned char** out, uint32_t* out_length) {
    const EVP_MD* md = digest_method_by_name(name);
    // An unknown name returns before digest_data runs, leaving the outputs as the caller set them.
    if (md == nullptr) return;
    digest_data(bytes, length, md, out, out_length);
}

std::string sha1_hex(const unsigned char* bytes, std::size_t length) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int value_length = 0;
    // A null pointer is replaced by a static byte so the digest call never receives null; with
    // length zero this is the SHA-1 of empty input.
    static const unsigned char nothing = 0;
    if (!EVP_Digest(bytes != nullptr ? bytes : &nothing, length, value, &value_length,
                    EVP_sha1(), nullptr)) {
        clear_error_queue();
        return "";
    }
    return bytes_to_hex(value, value_length);
}

std::string x509_certid(X509* cert) {
    if (cert == nullptr) return "";
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the DER itself; it is released with OPENSSL_free
    // after hashing.
    int n = i2d_X509(cert, &der);
    if (n <= 0 || der == nullptr) {
        clear_error_queue();
        return "";
    }
    std::string id = sha1_hex(der, static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return id;
}

const char* signature_alg_name(int alg_nid, int digest_nid) {
    static const char* const unsupported = "sigalg-unsupported";
    switch (alg_nid) {
        // rsaEncryption names only the key, so the digest decides the name; an unlisted digest
        // gives the unsupported text.
        case NID_rsaEncryption:
            switch (digest_nid) {
                case NID_sha1: return "sha1WithRSA";
                case NID_sha256: return "sha256WithRSA";
                case NID_sha384: return "sha384WithRSA";
                case NID_sha512: return "sha512WithRSA";
                default: return unsupported;
            }
        case NID_sha1WithRSAEncryption:
        case NID_sha1WithRSA: return "sha1WithRSA";
        case NID_sha256WithRSAEncryption: return "sha256WithRSA";
        case NID_sha384WithRSAEncryption: return "sha384WithRSA";
        case NID_sha512WithRSAEncryption: return "sha512WithRSA";
        case NID_ecdsa_with_SHA1: return "sha1WithECDSA";
        case NID_ecdsa_with_SHA256: return "sha256WithECDSA";
        case NID_ecdsa_with_SHA384: return "sha384WithECDSA";
        case NID_ecdsa_with_SHA512: return "sha512WithECDSA";
        // An EC public key counts only with SM3, and is reported as sm3WithECDSA.
        case NID_X9_62_id_ecPublicKey:
            return digest_nid == NID_sm3 ? "sm3WithECDSA" : unsupported;
        case NID_SM2_with_SM3: return "sm3WithSM2";
        default: break;
    }
    // nid_hmac_sm3 is compared only when it is nonzero, so an unset value never matches an absent
    // digest NID of 0.
    if (alg_nid == NID_sm2 || alg_nid == NID_gm_sm2sign) {
        if (digest_nid == NID_sm3 || digest_nid == NID_SM2_with_SM3) return "sm3WithSM2";
        if (digest_nid != 0 && digest_nid == nid_hmac_sm3) return "hmac-sm3WithSM2";
        return unsupported;
    }
    return unsupported;
}

const char* digest_alg_name(int digest_nid) {
    // hmac-sm3 is tested before the switch, and a zero nid_hmac_sm3 never matches.
    if (digest_nid != 0 && digest_nid == nid_hmac_sm3) return "hmacWithSM3";
    switch (digest_nid) {
        case NID_sha1: return digest_name_sha1;
        case NID_sha256: return digest_name_sha256;
        case NID_sha384: return digest_name_sha384;
        case NID_sha512: return digest_name_sha512;
        case NID_sm3:
        // SM2-with-SM3 reports its digest part, sm3.
        case NID_SM2_with_SM3: return digest_name_sm3;
        default: return digest_name_unsupport;
    }
}

// Does a case-insensitive substring match and returns the first listed name found. For example,
// "SHA256withRSA" lowers to "sha256withrsa", which contains neither sm3 nor sha1 but does contain
// sha256.
const char* digest_name_from_alg_text(const std::string& alg_text) {
    std::string lower(alg_text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name : {digest_name_sm3, digest_name_sha1, digest_name_sha256,
                             digest_name_sha384, digest_name_sha512}) {
        if (lower.find(name) != std::string::npos) return name;
    }
    return digest_name_unsupport;
}

// Any digest not listed maps to 0.
int digest_kind_of(int digest_nid) {
    switch (digest_nid) {
        case NID_sha1: return 1;
        case NID_sha256: return 2;
        case NID_sha384: return 3;
        case NID_sha512: return 4;
        case NID_sm3: return 5;
        default: return 0;
    }
}

// Every SM2 form maps to 9, and any unlisted algorithm maps to 10.
int signature_kind_of(int alg_nid) {
    switch (alg_nid) {
        case NID_sha1WithRSAEncryption:
        case NID_sha1WithRSA: return 1;
        case NID_sha256WithRSAEncryption: return 2;
        case NID_sha384WithRSAEncryption: return 3;
        case NID_sha512WithRSAEncryption: return 4;
        case NID_ecdsa_with_SHA1: return 5;
        case NID_ecdsa_with_SHA256: return 6;
        case NID_ecdsa_with_SHA384: return 7;
        case NID_ecdsa_with_SHA512: return 8;
        case NID_sm2:
        case NID_gm_sm2sign:
        case NID_SM2_with_SM3: return 9;
        default: return 10;
    }
}

void clear_error_queue() {
    // Peeks first so an empty queue is left alone.
    if (ERR_peek_error() != 0) ERR_clear_error();
}

namespace {

// Whether the bytes begin as a ContentInfo can: a SEQUENCE (any length form)
// whose first element is an OBJECT IDENTIFIER. Bytes that do not are
// refused before the decoder sees them: a failed decode fills the thread's
// error queue with a report for every level it tried, and a document can
// hold thousands of such values.
bool may_be_content_info(const unsigned char* bytes, uint32_t length) {
    // For example, 30 82 01 2C 06 has a second byte of 0x82, so header becomes 2 + 2 = 4 and
    // bytes[4] must be 0x06. An indefinite 30 80 leaves header at 2, and 0xFF is refused.
    if (length < 3 || bytes[0] != 0x30) return false;
    uint32_t header = 2;
    const unsigned char first = bytes[1];
    if (first > 0x80) {
        if (first == 0xFF) return false;
        header += first & 0x7Fu;  // long form: that many length octets follow
    }
    // The header < length test keeps the OID tag read inside the buffer.
    return header < length && bytes[header] == 0x06;
}

}  // namespace

PKCS7* parse_pkcs7_der(const unsigned char* bytes, uint32_t length, bool* was_gm) {
    // was_gm is reset before any check, so a failure never leaves a stale true.
    if (was_gm != nullptr) *was_gm = false;
    if (bytes == nullptr || length == 0) return nullptr;
    if (!may_be_content_info(bytes, length)) {
        // As a failed decode would: the caller finds no error left behind.
        clear_error_queue();
        return nullptr;
    }
    PKCS7* p7 = gm_d2i_pkcs7(bytes, static_cast<long>(length), was_gm);
    if (p7 == nullptr) {
        clear_error_queue();
        // Attribute certificates (or other non-X.509 choices) in the
        // certificate set stop the decoder; they take part in no check here.
        const std::vector<unsigned char> x509_only = without_other_certificate_choices(bytes, length);
        // The retry runs only when something was stripped. An empty result means there were no
        // such choices, or the bytes were not a definite-length ContentInfo.
        if (!x509_only.empty()) {
            p7 = gm_d2i_pkcs7(x509_only.data(), static_cast<long>(x509_only.size()), was_gm);
            if (p7 == nullptr) clear_error_queue();
        }
    }
    return p7;
}

unsigned char* pkcs7_to_der(PKCS7* p7, unsigned char** out, uint32_t* out_length, bool gm) {
    // Outputs are reset before the argument checks, so any null return leaves them null and zero.
    // On success *out is also returned, to be freed with std::free.
    if (out != nullptr) *out = nullptr;
    if (out_length != nullptr) *out_length = 0;
    if (p7 == nullptr || out == nullptr || out_length == nullptr) return nullptr;
    std::vector<unsigned char> der = gm_i2d_pkcs7(p7, gm);
    if (der.empty()) {
        clear_error_queue();
        return nullptr;
    }
    *out = malloc_copy(der.data(), der.size());
    if (*out != nullptr) *out_length = static_cast<uint32_t>(der.size());
    return *out;
}

int pkcs7_signer_cert(PKCS7* p7, X509** signer, STACK_OF(X509)** certs) {
    if (signer != nullptr) *signer = nullptr;
    if (certs != nullptr) *certs = nullptr;
    // Returns 0 on success and 1 otherwise. *certs points at the SignedData's own stack and lives
    // only as long as p7. *signer can still be null after a 0 return when no embedded certificate
    // matches.
    if (p7 == nullptr || signer == nullptr || certs == nullptr) return 1;
    PKCS7_SIGNER_INFO* si = first_signer(p7);
    if (si == nullptr) return 1;
    *certs = p7->d.sign->cert;
    *signer = signer_certificate(p7, si);
    return 0;
}

int pkcs7_attribute_der(PKCS7* p7, bool signed_attribute, const char* oid_text,
                        unsigned char** der, uint32_t* der_length) {
    if (der != nullptr) *der = nullptr;
    if (der_length != nullptr) *der_length = 0;
    PKCS7_SIGNER_INFO* si = first_signer(p7);
    if (si == nullptr || oid_text == nullptr || der == nullptr || der_length == nullptr) return 1;
    int32_t nid = 0;
    // nid stays 0 unless oid_text_to_nid sets it, and a result of 0 fails.
    oid_text_to_nid(oid_text, &nid);
    if (nid == 0) return 1;
    // signed_attribute selects the authenticated attributes, otherwise the unsigned ones. The
    // value's full DER, tag and length included, is copied into a malloc'ed buffer.
    ASN1_TYPE* value = signed_attribute ? PKCS7_get_signed_attribute(si, nid)
                                        : PKCS7_get_attribute(si, nid);
    if (value == nullptr) return 1;
    unsigned char* encoded = nullptr;
    int n = i2d_ASN1_TYPE(value, &encoded);
    if (n <= 0 || encoded == nullptr) {
        clear_error_queue();
        return 1;
    }
    *der = malloc_copy(encoded, static_cast<std::size_t>(n));
    OPENSSL_free(encoded);
    if (*der == nullptr) return 1;
    *der_length = static_cast<uint32_t>(n);
    return 0;
}

namespace {

// depth counts nested time-stamp tokens; beyond 8, no further token is parsed and the lookup
// fails.
int signing_time_at(PKCS7* p7, std::string* local_time, int depth) {
    PKCS7_SIGNER_INFO* si = first_signer(p7);
    if (si == nullptr) return 1;
    unsigned char* token_der = nullptr;
    uint32_t token_length = 0;
    // A token that is present wins even when it cannot be parsed: the result is then 1 and the
    // signer's own signingTime is never read.
    if (pkcs7_attribute_der(p7, false, "1.2.840.113549.1.9.16.2.14", &token_der,
                            &token_length) == 0) {
        // The time-stamp token's own time wins over the signer's claim.
        PKCS7* token = depth < 8 ? parse_pkcs7_der(token_der, token_length) : nullptr;
        std::free(token_der);
        if (token == nullptr) return 1;
        int status = signing_time_at(token, local_time, depth + 1);
        PKCS7_free(token);
        return status;
    }
    ASN1_TYPE* st = PKCS7_get_signed_attribute(si, NID_pkcs9_signingTime);
    // Only UTCTime is accepted; a signingTime in any other ASN.1 type returns 1.
    if (st == nullptr || st->type != V_ASN1_UTCTIME || st->value.utctime == nullptr) return 1;
    *local_time = utc_time_text_to_local(reinterpret_cast<const char*>(st->value.utctime->data),
                                         static_cast<std::size_t>(st->value.utctime->length));
    return local_time->empty() ? 1 : 0;
}

}  // namespace

int pkcs7_signing_time(PKCS7* p7, std::string* local_time) {
    if (local_time == nullptr) return 1;
    local_time->clear();
    return signing_time_at(p7, local_time, 0);
}

void pkcs7_signer_digest(PKCS7* p7, unsigned char** out, uint32_t* out_length) {
    if (out == nullptr || out_length == nullptr) return;
    *out = nullptr;
    *out_length = 0;
    PKCS7_SIGNER_INFO* si = first_signer(p7);
    if (si == nullptr) return;
    // With authenticated attributes present, the digest is the value of the messageDigest
    // attribute.
    if (sk_X509_ATTRIBUTE_num(si->auth_attr) > 0) {
        ASN1_OCTET_STRING* md = PKCS7_digest_from_attributes(si->auth_attr);
        if (md == nullptr || md->length <= 0) return;
        *out = malloc_copy(md->data, static_cast<std::size_t>(md->length));
        if (*out != nullptr) *out_length = static_cast<uint32_t>(md->length);
        return;
    }
    int digest_nid = OBJ_obj2nid(si->digest_alg->algorithm);
    // Without attributes, HMAC and SM3 digests give no result. Otherwise the digest is recovered
    // from the signature value using the signer's certificate.
    if (digest_nid == NID_hmacWithSHA1 || digest_nid == NID_hmacWithSHA256 ||
        digest_nid == NID_hmacWithSHA384 || digest_nid == NID_hmacWithSHA512 ||
        digest_nid == NID_sm3 || (nid_hmac_sm3 != 0 && digest_nid == nid_hmac_sm3))
        return;
    if (sk_X509_num(p7->d.sign->cert) < 1) return;
    X509* cert = signer_certificate(p7, si);
    if (cert == nullptr) return;
    int digest_kind = 0;
    // pkcs1_verify_recover is handed out and out_length directly; a failure is reported only
    // through diag_print.
    if (si->enc_digest == nullptr ||
        !pkcs1_verify_recover(si->enc_digest->data, static_cast<uint32_t>(si->enc_digest->length),
                              cert, &digest_kind, out, out_length))
        diag_print("\n\n[ERROR] %s(), parse hash from sigval failed [ERROR]\n", "");
}

std::string pkcs7_signature_hash_hex(PKCS7* p7) {
    unsigned char* digest = nullptr;
    uint32_t length = 0;
    pkcs7_signer_digest(p7, &digest, &length);
    // The digest buffer came from malloc_copy, so it is released with std::free after conversion.
    if (digest == nullptr) return "";
    std::string hex = bytes_to_hex(digest, length);
    std::free(digest);
    return hex;
}

std::string crypto_error_data_text() {
    const char* data = nullptr;
    int flags = 0;
    // Peeks without removing the error. Its data counts only when flagged as a text string.
    if (ERR_peek_error_all(nullptr, nullptr, nullptr, &data, &flags) == 0) return "";
    if (data == nullptr || (flags & ERR_TXT_STRING) == 0) return "";
    return data;
}

int64_t find_last_bytes(const unsigned char* buffer, std::size_t length,
                        const unsigned char* pattern, std::size_t pattern_length) {
    if (buffer == nullptr || pattern == nullptr || pattern_length == 0 || pattern_length > length)
        return -1;
    // Searches backward: start begins one past the last possible offset and is decremented before
    // use. For length 10 and a three-byte pattern, offsets 7 down to 0 are tried, so the first
    // match found is the last one in the buffer.
    for (std::size_t start = length - pattern_length + 1; start-- > 0;) {
        if (buffer[start] == pattern[0] &&
            std::memcmp(buffer + start, pattern, pattern_length) == 0)
            return static_cast<int64_t>(start);
    }
    return -1;
}
