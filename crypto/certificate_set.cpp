/*
 * Strips every non-X.509 entry from the certificate set of a DER ContentInfo that carries
 * SignedData, then re-encodes the result. read_element checks one tag-length header at a time
 * against the bytes left. without_other_certificate_choices walks the ContentInfo, its [0]
 * content, the SignedData SEQUENCE and then its fields, copying each field unchanged except the
 * certificates. append_element then rebuilds every enclosing header with the new lengths, from the
 * inside out. Any header that does not fit ends the walk with an empty result.
 */
#include "crypto/certificate_set.h"

#include <cstdint>

namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kObjectIdentifier = 0x06;
constexpr unsigned char kContext0 = 0xA0;  // ContentInfo's content; SignedData's certificates

// One parsed tag-length header. Adding size() to the element's start reaches the next sibling.
struct element {
    unsigned char tag = 0;
    std::size_t header = 0;  // tag and length octets
    std::size_t length = 0;  // contents octets
    std::size_t size() const { return header + length; }
};

// The element at p within `avail` bytes: a one-octet tag and a definite
// length that fits in what is there.
bool read_element(const unsigned char* p, std::size_t avail, element* e) {
    // A low tag number of 31 marks a multi-octet tag, which this reader refuses, along with fewer
    // than two bytes.
    if (avail < 2 || (p[0] & 0x1F) == 0x1F) return false;
    std::size_t length = p[1];
    std::size_t header = 2;
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        // Indefinite lengths (0 octets) are not DER; four octets are plenty.
        if (octets == 0 || octets > 4 || avail < 2 + octets) return false;
        length = 0;
        // Length octets are big-endian: 82 01 2C gives 0x012C, which is 300 contents octets after
        // a four-octet header.
        for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | p[2 + i];
        header += octets;
    }
    // header never exceeds avail at this point, so the subtraction cannot wrap; contents that run
    // past the given bytes refuse the element.
    if (length > avail - header) return false;
    e->tag = p[0];
    e->header = header;
    e->length = length;
    return true;
}

void append_element(std::vector<unsigned char>& out, unsigned char tag, const std::vector<unsigned char>& contents) {
    out.push_back(tag);
    std::size_t n = contents.size();
    // Short form below 128, long form otherwise: 300 contents octets write 82 01 2C, with the
    // octets collected least significant first and pushed back in reverse.
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else {
        unsigned char octets[sizeof n];
        int count = 0;
        for (; n != 0; n >>= 8) octets[count++] = static_cast<unsigned char>(n & 0xFF);
        out.push_back(static_cast<unsigned char>(0x80 | count));
        while (count > 0) out.push_back(octets[--count]);
    }
    out.insert(out.end(), contents.begin(), contents.end());
}

}  // namespace

std::vector<unsigned char> without_other_certificate_choices(const unsigned char* der, std::size_t length) {
    const std::vector<unsigned char> none;
    element info, type, content, signed_data;
    // Each level is read only within its parent's contents: the OID and [0] within the
    // ContentInfo, and the SignedData within the [0].
    if (der == nullptr || !read_element(der, length, &info) || info.tag != kSequence) return none;
    const unsigned char* p = der + info.header;
    const unsigned char* const info_end = p + info.length;
    if (!read_element(p, static_cast<std::size_t>(info_end - p), &type) || type.tag != kObjectIdentifier)
        return none;
    const unsigned char* q = p + type.size();
    if (!read_element(q, static_cast<std::size_t>(info_end - q), &content) || content.tag != kContext0) return none;
    const unsigned char* const sd = q + content.header;
    if (!read_element(sd, content.length, &signed_data) || signed_data.tag != kSequence) return none;

    // SignedData: version, digestAlgorithms, encapContentInfo, then the
    // certificates [0] when present, crls [1], signerInfos.
    std::vector<unsigned char> fields;
    bool dropped = false;
    const unsigned char* f = sd + signed_data.header;
    const unsigned char* const sd_end = f + signed_data.length;
    // Fields count from zero, so index 3 is the slot right after encapContentInfo where the
    // optional certificates [0] sits; a [0] anywhere else is copied as it stands.
    for (int index = 0; f < sd_end; ++index) {
        element e;
        if (!read_element(f, static_cast<std::size_t>(sd_end - f), &e)) return none;
        if (index == 3 && e.tag == kContext0) {
            std::vector<unsigned char> kept;
            const unsigned char* c = f + e.header;
            const unsigned char* const c_end = c + e.length;
            while (c < c_end) {
                element choice;
                if (!read_element(c, static_cast<std::size_t>(c_end - c), &choice)) return none;
                // Only SEQUENCE elements are kept; an element with any other tag is dropped. A set
                // left empty is still written as an empty [0].
                if (choice.tag == kSequence)
                    kept.insert(kept.end(), c, c + choice.size());
                else
                    dropped = true;
                c += choice.size();
            }
            append_element(fields, kContext0, kept);
        } else {
            fields.insert(fields.end(), f, f + e.size());
        }
        f += e.size();
    }
    // With nothing dropped, the empty result tells the caller there is no reduced encoding to
    // retry with.
    if (!dropped) return none;

    // info_fields starts with the original OID bytes; the [0] and both SEQUENCEs are encoded
    // afresh because their lengths shrank.
    std::vector<unsigned char> signed_data_der, content_der, info_fields(p, p + type.size()), out;
    append_element(signed_data_der, kSequence, fields);
    append_element(content_der, kContext0, signed_data_der);
    info_fields.insert(info_fields.end(), content_der.begin(), content_der.end());
    append_element(out, kSequence, info_fields);
    return out;
}
