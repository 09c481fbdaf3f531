#pragma once
// The certificate set of a SignedData may hold, beside X.509 certificates,
// other choices: extended certificates [0], attribute certificates v1 [1]
// and v2 [2], and other formats [3]. The PKCS#7 decoder of the crypto
// library knows X.509 certificates only and refuses the whole SignedData
// when it meets another choice. No check here needs those choices (they
// name no signer and build no chain), so they are left out before decoding.
#include <cstddef>
#include <vector>

// The DER of the ContentInfo (SignedData, or GM SignedData) at the start of
// `der` with every certificate choice other than an X.509 certificate left
// out; bytes after the ContentInfo are dropped. Empty when there is nothing
// to leave out or the bytes are not such a ContentInfo in definite-length
// encoding.
std::vector<unsigned char> without_other_certificate_choices(const unsigned char* der, std::size_t length);
