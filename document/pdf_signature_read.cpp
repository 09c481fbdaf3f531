// Reading signature fields: the getters of a field and of its
// signature dictionary, and the OCSP responses of a /DSS /VRI entry. The
// fields are listed in pdf_signature_list.cpp.
#include "document/pdf_layer_mupdf.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The signature dictionary (/V) of a field.
pdf_obj* sig_value(fz_context* ctx, FPDF_SIGNATURE sig) {
    // A /V that is missing, null or of another type gives null. pdf_is_dict looks through a
    // reference, so a /V that refers to a dictionary also counts. Every getter that reads /V
    // through this treats "no dictionary" as "no value".
    pdf_obj* v = pdf_dict_get(ctx, pdf_layer_field(sig), PDF_NAME(V));
    return pdf_is_dict(ctx, v) ? v : nullptr;
}

// The object the signature dictionary is written in: its own object when /V
// is a reference, or the field's object when it holds the dictionary itself
// (`in_field`). Null when neither is an object of the file.
pdf_obj* value_holder(fz_context* ctx, FPDF_SIGNATURE sig, bool* in_field) {
    pdf_obj* field = pdf_layer_field(sig);
    pdf_obj* v = pdf_dict_get(ctx, field, PDF_NAME(V));
    *in_field = false;
    // A reference is returned as it stands, so callers can take its object number. It is not
    // checked to be a dictionary here.
    if (pdf_is_indirect(ctx, v)) return v;
    // A dictionary written inline in the field only has a place when the field is an object of its
    // own; a field written inside another object gives null.
    if (pdf_is_dict(ctx, v) && pdf_is_indirect(ctx, field)) {
        *in_field = true;
        return field;
    }
    return nullptr;
}

// Copies `n` bytes and a NUL into the buffer when it holds n + 1 bytes.
unsigned long copy_with_nul(const char* s, size_t n, char* buffer, unsigned long length) {
    // The count includes the NUL. For "abc", n = 3 and 4 is needed.
    unsigned long needed = static_cast<unsigned long>(n + 1);
    // A null or short buffer is left untouched, and the needed size is still returned. A caller
    // can pass null to learn the size, then call again.
    if (buffer && length >= needed) {
        std::memcpy(buffer, s, n);
        buffer[n] = 0;
    }
    return needed;
}

// UTF-8 to UTF-16LE with a two-byte terminator; returns the needed length.
unsigned long utf8_to_utf16le(const char* s, void* buffer, unsigned long length) {
    // First pass: count UTF-16 code units. A code point above 0xFFFF takes two units (a surrogate
    // pair).
    size_t units = 0;
    for (const char* p = s; *p;) {
        int c;
        p += fz_chartorune(&c, p);
        units += c > 0xFFFF ? 2 : 1;
    }
    // Example: "é" plus U+1F600 is 1 + 2 units, plus the terminator, which is 4 units or 8 bytes.
    unsigned long needed = static_cast<unsigned long>((units + 1) * 2);
    // Same convention as copy_with_nul: nothing is written unless the whole result fits.
    if (!buffer || length < needed) return needed;
    auto* out = static_cast<unsigned char*>(buffer);
    // Little-endian: low byte first.
    auto put = [&out](unsigned u) {
        *out++ = static_cast<unsigned char>(u & 0xFF);
        *out++ = static_cast<unsigned char>(u >> 8);
    };
    for (const char* p = s; *p;) {
        int c;
        p += fz_chartorune(&c, p);
        if (c > 0xFFFF) {
            // U+1F600 becomes 0xF600 here. The high unit is 0xD800 + 0x3D = 0xD83D and the low
            // unit is 0xDC00 + 0x200 = 0xDE00.
            c -= 0x10000;
            put(0xD800 + ((c >> 10) & 0x3FF));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(static_cast<unsigned>(c));
        }
    }
    put(0);
    return needed;
}

// Which dictionary a getter reads: the field itself, or its signature dictionary (/V).
enum class from { field, value };

// A name entry of the field or of its /V, as bytes and a NUL.
unsigned long get_name(FPDF_SIGNATURE sig, from where, pdf_obj* key, char* buffer, unsigned long length) {
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    // Volatile because it is written inside fz_try (setjmp-based) and read after it.
    volatile unsigned long result = 0;
    fz_try(ctx) {
        pdf_obj* dict = where == from::field ? pdf_layer_field(sig) : sig_value(ctx, sig);
        pdf_obj* name = pdf_dict_get(ctx, dict, key);
        // A missing or non-name entry leaves 0. A real result is at least 1 because it counts the
        // NUL, so 0 always means "none".
        if (pdf_is_name(ctx, name)) {
            const char* s = pdf_to_name(ctx, name);
            result = copy_with_nul(s, std::strlen(s), buffer, length);
        }
    }
    // Any MuPDF error is reported as 0, the same as an absent entry.
    fz_catch(ctx) { result = 0; }
    return result;
}

// A byte-string entry of /V, as bytes and a NUL.
unsigned long get_bytes(FPDF_SIGNATURE sig, pdf_obj* key, char* buffer, unsigned long length) {
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile unsigned long result = 0;
    fz_try(ctx) {
        // With no /V, sig_value is null and the lookup on null yields null, so the result stays 0.
        pdf_obj* s = pdf_dict_get(ctx, sig_value(ctx, sig), key);
        if (pdf_is_string(ctx, s)) {
            size_t n = 0;
            // Raw string bytes, which may hold NULs, so the length from pdf_to_string is used
            // rather than strlen.
            const char* p = pdf_to_string(ctx, s, &n);
            result = copy_with_nul(p, n, buffer, length);
        }
    }
    fz_catch(ctx) { result = 0; }
    return result;
}

// A text-string entry of the field or of its /V, as UTF-16LE.
unsigned long get_text(FPDF_SIGNATURE sig, from where, pdf_obj* key, void* buffer, unsigned long length) {
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile unsigned long result = 0;
    fz_try(ctx) {
        pdf_obj* dict = where == from::field ? pdf_layer_field(sig) : sig_value(ctx, sig);
        pdf_obj* s = pdf_dict_get(ctx, dict, key);
        // pdf_to_text_string decodes the PDF text string (PDFDocEncoding or UTF-16) to UTF-8,
        // which is then re-encoded as UTF-16LE.
        if (pdf_is_string(ctx, s)) result = utf8_to_utf16le(pdf_to_text_string(ctx, s), buffer, length);
    }
    fz_catch(ctx) { result = 0; }
    return result;
}

// The page that holds the widget: the one its /P names, else the first
// page whose /Annots holds it. Returns the index, -1 when none; *page_obj
// receives the page dictionary.
int find_widget_page(fz_context* ctx, pdf_document* doc, pdf_obj* field, pdf_obj** page_obj) {
    *page_obj = nullptr;
    // Without a document no page can be found; *page_obj stays null.
    if (!doc) return -1;
    // The widget's own /P is tried first, as the cheapest answer.
    pdf_obj* p = pdf_dict_get(ctx, field, PDF_NAME(P));
    if (pdf_is_dict(ctx, p)) {
        // A /P that is not a page of this document gives a negative index, and the search falls
        // through to the other ways.
        int index = pdf_lookup_page_number(ctx, doc, p);
        if (index >= 0) {
            *page_obj = p;
            return index;
        }
    }
    // An indirect field's answer from pdf_layer_annotation_page is final: the page scan below is
    // not tried even when it returns -1.
    if (pdf_is_indirect(ctx, field)) {
        const int index = pdf_layer_annotation_page(ctx, doc, field);
        if (index >= 0) *page_obj = pdf_lookup_page_obj(ctx, doc, index);
        return index;
    }
    // A field written inside the array that lists it: only that same
    // dictionary can stand in a page's /Annots.
    for (int i = 0, pages = pdf_count_pages(ctx, doc); i < pages; ++i) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, doc, i);
        pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        for (int k = 0, n = pdf_array_len(ctx, annots); k < n; ++k) {
            // Identity of resolved pointers. An inline field can only match the very same
            // dictionary object held in a page's /Annots.
            if (pdf_resolve_indirect(ctx, pdf_array_get(ctx, annots, k)) == field) {
                *page_obj = page;
                return i;
            }
        }
    }
    // Not on any page.
    return -1;
}

// A field that is an object of the file gives its document directly. An inline one is found
// through the document it is bound to.
pdf_document* document_of(fz_context* ctx, pdf_obj* obj) {
    pdf_document* doc = pdf_get_indirect_document(ctx, obj);
    return doc ? doc : pdf_get_bound_document(ctx, obj);
}

}  // namespace

int FPDF_GetSignatureCount(FPDF_DOCUMENT doc) {
    PDF_LAYER_GUARD;
    // -1 tells a missing document apart from a document with zero signatures.
    if (!doc) return -1;
    return pdf_layer_signature_count(pdf_layer_signatures(doc));
}

FPDF_SIGNATURE FPDF_GetSignatureObject(FPDF_DOCUMENT doc, int index) {
    PDF_LAYER_GUARD;
    // A negative index is refused here.
    if (!doc || index < 0) return nullptr;
    return pdf_layer_signature(pdf_layer_signature_at(pdf_layer_signatures(doc), index));
}

int FPDFSignatureObj_IsFromEarlierRevision(FPDF_SIGNATURE sig) {
    PDF_LAYER_GUARD;
    if (!sig) return 0;
    // Only a positive answer counts as "earlier revision"; zero and negative results both give 0.
    return pdf_layer_earlier_version(pdf_layer_context(), pdf_layer_field(sig)) > 0 ? 1 : 0;
}

int FPDFSignatureObj_HasValue(FPDF_SIGNATURE sig) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile int result = 0;
    // 1 only when /V is a dictionary; an unsigned field gives 0.
    fz_try(ctx) { result = sig_value(ctx, sig) ? 1 : 0; }
    fz_catch(ctx) { result = 0; }
    return result;
}

// Unlike the other byte getters, the count here has no NUL: /Contents is binary and is returned
// exactly as stored.
unsigned long FPDFSignatureObj_GetContents(FPDF_SIGNATURE sig, void* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile unsigned long result = 0;
    // A volatile pointer so fz_always sees the object loaded inside fz_try and drops it.
    pdf_obj* volatile written = nullptr;
    fz_try(ctx) {
        pdf_obj* s = pdf_dict_get(ctx, sig_value(ctx, sig), PDF_NAME(Contents));
        // In an encrypted document the loader decrypts every string it
        // reads, but a signature value is written over its placeholder as
        // plain bytes once the file is saved: it is read from the object as
        // written. An object inside an object stream has no strings of its
        // own to decrypt, so the loader's value stands there.
        bool in_field = false;
        pdf_obj* holder = value_holder(ctx, sig, &in_field);
        pdf_document* doc = holder ? pdf_get_indirect_document(ctx, holder) : nullptr;
        // Only an encrypted document that was read from a file needs the reread. Otherwise the
        // value pdf_dict_get returned stands.
        if (doc && doc->crypt && doc->file) {
            // Loads the object again without decryption. The result is owned here and dropped in
            // fz_always.
            written = pdf_load_unencrypted_object(ctx, doc, pdf_to_num(ctx, holder));
            // A null result (for example an object the loader cannot give unencrypted) keeps the
            // decrypted value found above.
            if (written) {
                // When the dictionary is inline in the field, /Contents sits one level down, under
                // /V.
                pdf_obj* d = in_field ? pdf_dict_get(ctx, written, PDF_NAME(V)) : written;
                s = pdf_dict_get(ctx, d, PDF_NAME(Contents));
            }
        }
        if (pdf_is_string(ctx, s)) {
            size_t n = 0;
            const char* p = pdf_to_string(ctx, s, &n);
            // The size is returned even when the buffer is null or too short. The bytes are copied
            // only when the whole value fits.
            result = static_cast<unsigned long>(n);
            if (buffer && length >= n) std::memcpy(buffer, p, n);
        }
    }
    fz_always(ctx) { pdf_drop_obj(ctx, written); }
    fz_catch(ctx) { result = 0; }
    return result;
}

// Returns the item count only when every item is an integer from 0 to INT_MAX. Any other item, an
// empty array or a missing /ByteRange gives 0. Example: [0 840 1240 300] gives 4.
int FPDFSignatureObj_GetByteRange(FPDF_SIGNATURE sig, int* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile int result = 0;
    fz_try(ctx) {
        pdf_obj* arr = pdf_dict_get(ctx, sig_value(ctx, sig), PDF_NAME(ByteRange));
        int n = pdf_array_len(ctx, arr);
        // pdf_array_len of a non-array is 0, so a missing /ByteRange or one of the wrong type is
        // invalid.
        bool valid = n > 0;
        for (int i = 0; i < n && valid; ++i) {
            pdf_obj* v = pdf_array_get(ctx, arr, i);
            if (!pdf_is_int(ctx, v)) {
                valid = false;
                break;
            }
            int64_t x = pdf_to_int64(ctx, v);
            if (x < 0 || x > INT_MAX) valid = false;
        }
        if (valid) {
            result = n;
            if (buffer && length >= static_cast<unsigned long>(n))
                for (int i = 0; i < n; ++i) buffer[i] = static_cast<int>(pdf_to_int64(ctx, pdf_array_get(ctx, arr, i)));
        }
    }
    fz_catch(ctx) { result = 0; }
    return result;
}

// 64-bit variant with three kinds of answer. No /ByteRange gives 0. A non-array, a non-integer
// item or an error gives -1. Otherwise the count, with negative values accepted as stored.
int FPDFSignatureObj_GetByteRange64(FPDF_SIGNATURE sig, int64_t* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile int result = 0;
    fz_try(ctx) {
        pdf_obj* arr = pdf_dict_get(ctx, sig_value(ctx, sig), PDF_NAME(ByteRange));
        if (arr) {
            int n = pdf_is_array(ctx, arr) ? pdf_array_len(ctx, arr) : -1;
            for (int i = 0; i < n; ++i)
                if (!pdf_is_int(ctx, pdf_array_get(ctx, arr, i))) n = -1;
            result = n;
            // An empty array returns 0 and never touches the buffer.
            if (n > 0 && buffer && length >= static_cast<unsigned long>(n))
                for (int i = 0; i < n; ++i) buffer[i] = pdf_to_int64(ctx, pdf_array_get(ctx, arr, i));
        }
    }
    fz_catch(ctx) { result = -1; }
    return result;
}

namespace {

// Walking one object as it is written in the file, to find where the
// signature dictionary's /Contents value stands. The walk follows MuPDF's
// own lexer, so it reads the object as the library did when it parsed it.
struct contents_walk {
    // The walker's state. It reads from `file` with the lexer buffer `lex`. start/end are the file
    // offsets of the /Contents string token. `found` counts how many /Contents keys the signature
    // dictionary held.
    fz_context* ctx;
    fz_stream* file;
    pdf_lexbuf* lex;
    int64_t start;
    int64_t end;
    int found;
};

// Nesting deeper than this fails the walk, which bounds the recursion on hostile files.
constexpr int kMaxWalkDepth = 64;

// PDF white space: NUL, tab, line feed, form feed, carriage return and space.
bool is_pdf_white(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// walk_value and walk_dict call each other.
bool walk_value(contents_walk* w, pdf_token tok, const char* const* path, int path_len, bool on_path, int depth);

// The entries of a dictionary whose "<<" has been read. `path` holds the keys
// still to follow from here to the signature dictionary; the dictionary
// reached with an empty path while `on_path` is the signature dictionary.
bool walk_dict(contents_walk* w, const char* const* path, int path_len, bool on_path, int depth) {
    fz_context* ctx = w->ctx;
    // The first key, or the ">>" of an empty dictionary.
    pdf_token tok = pdf_lex(ctx, w->file, w->lex);
    for (;;) {
        // The dictionary closed cleanly.
        if (tok == PDF_TOK_CLOSE_DICT) return true;
        // Anything but a name where a key belongs is a malformed dictionary; the walk gives up.
        if (tok != PDF_TOK_NAME) return false;
        // The signature dictionary is the one reached with no keys left to follow.
        const bool is_signature = on_path && path_len == 0;
        if (is_signature && std::strcmp(w->lex->scratch, "Contents") == 0) {
            int c;
            while ((c = fz_peek_byte(ctx, w->file)) != EOF && is_pdf_white(c)) fz_read_byte(ctx, w->file);
            // The start is taken after the white space, so it is the offset of the string's
            // opening delimiter.
            const int64_t start = fz_tell(ctx, w->file);
            // A /Contents that is a reference or a non-string has no inline place in this object;
            // the walk fails.
            if (pdf_lex(ctx, w->file, w->lex) != PDF_TOK_STRING) return false;
            w->start = start;
            // The end is the stream position once the lexer has read the whole string.
            w->end = fz_tell(ctx, w->file);
            // Counted, not stopped at, so the caller can refuse a dictionary that holds /Contents
            // twice.
            ++w->found;
            tok = pdf_lex(ctx, w->file, w->lex);
            continue;
        }
        // Decided before the lexer overwrites scratch with the value's token.
        const bool child_on_path = on_path && path_len > 0 && std::strcmp(w->lex->scratch, path[0]) == 0;
        tok = pdf_lex(ctx, w->file, w->lex);
        // Integers are handled here because one may start a reference "num gen R". Each branch
        // leaves `tok` holding the next key or ">>".
        if (tok == PDF_TOK_INT) {
            // A number, or a reference "num gen R".
            tok = pdf_lex(ctx, w->file, w->lex);
            // Two integers in a row can only be a reference, so the R is required.
            if (tok == PDF_TOK_INT) {
                if (pdf_lex(ctx, w->file, w->lex) != PDF_TOK_R) return false;
                tok = pdf_lex(ctx, w->file, w->lex);
            }
            // `tok` already holds the token after the value, so the loop goes on without another
            // lex.
            continue;
        }
        // One path key is consumed per level. A value under any key other than the next path key
        // is walked with on_path false, so a nested /Contents elsewhere is not taken.
        if (!walk_value(w, tok, path_len > 0 ? path + 1 : path, path_len > 0 ? path_len - 1 : 0, child_on_path,
                        depth + 1))
            return false;
        // The token after a compound or single-token value.
        tok = pdf_lex(ctx, w->file, w->lex);
    }
}

bool walk_value(contents_walk* w, pdf_token tok, const char* const* path, int path_len, bool on_path, int depth) {
    // Depth guard against deeply nested arrays and dictionaries.
    if (depth > kMaxWalkDepth) return false;
    switch (tok) {
    case PDF_TOK_OPEN_DICT:
        return walk_dict(w, path, path_len, on_path, depth);
    case PDF_TOK_OPEN_ARRAY:
        // Array items are never on the path, so a /Contents inside an array is never taken.
        for (;;) {
            tok = pdf_lex(w->ctx, w->file, w->lex);
            if (tok == PDF_TOK_CLOSE_ARRAY) return true;
            if (!walk_value(w, tok, nullptr, 0, false, depth + 1)) return false;
        }
    // Tokens that cannot start a value mean the object is malformed or the walk ran past it.
    case PDF_TOK_ERROR:
    case PDF_TOK_EOF:
    case PDF_TOK_CLOSE_ARRAY:
    case PDF_TOK_CLOSE_DICT:
    case PDF_TOK_OBJ:
    case PDF_TOK_ENDOBJ:
    case PDF_TOK_STREAM:
    case PDF_TOK_ENDSTREAM:
        return false;
    // Names, strings, numbers, booleans, null and each token of an "n g R" inside an array are
    // single tokens.
    default:
        return true;
    }
}

}  // namespace

int FPDFSignatureObj_GetContentsPlace(FPDF_SIGNATURE sig, int64_t* start, int64_t* end) {
    SIGNATURE_GUARD(sig);
    // Both outputs read -1 on every failure path.
    if (start) *start = -1;
    if (end) *end = -1;
    if (!sig || !start || !end) return 0;
    fz_context* ctx = pdf_layer_context();
    // The path from the field down to its inline signature dictionary.
    static const char* const value_key[] = {"V"};
    volatile int result = 0;
    // Tracks whether the lexer buffer was initialised, so fz_always only finalises one that
    // exists.
    volatile bool lexing = false;
    pdf_lexbuf_large lex_large;
    pdf_lexbuf& lex = lex_large.base;
    contents_walk w{ctx, nullptr, &lex, -1, -1, 0};
    fz_try(ctx) {
        // The object the dictionary is written in, and the keys from its top
        // down to the dictionary.
        bool in_field = false;
        pdf_obj* holder = value_holder(ctx, sig, &in_field);
        const char* const* path = in_field ? value_key : nullptr;
        const int path_len = in_field ? 1 : 0;
        pdf_document* doc = holder ? pdf_get_indirect_document(ctx, holder) : nullptr;
        const int num = holder ? pdf_to_num(ctx, holder) : 0;
        // The object number must lie inside the cross-reference table before its entry is fetched.
        if (doc && doc->file && num > 0 && num < pdf_xref_len(ctx, doc)) {
            // Only an object written directly in the file has a place in it:
            // one inside an object stream is compressed and cannot hold a gap.
            pdf_xref_entry* x = pdf_get_xref_entry(ctx, doc, num);
            // Type 'n' is an object at a byte offset; other entry types have no place in the file.
            if (x && x->type == 'n' && x->ofs > 0) {
                pdf_lexbuf_init(ctx, &lex, PDF_LEXBUF_LARGE);
                lexing = true;
                w.file = doc->file;
                fz_seek(ctx, doc->file, x->ofs, SEEK_SET);
                // The header must name this very object, which rejects an offset that points at
                // something else.
                bool header = pdf_lex(ctx, doc->file, &lex) == PDF_TOK_INT && lex.i == num &&
                              pdf_lex(ctx, doc->file, &lex) == PDF_TOK_INT &&
                              pdf_lex(ctx, doc->file, &lex) == PDF_TOK_OBJ;
                if (header) {
                    pdf_token tok = pdf_lex(ctx, doc->file, &lex);
                    // Success requires exactly one /Contents in the signature dictionary.
                    if (tok == PDF_TOK_OPEN_DICT && walk_value(&w, tok, path, path_len, true, 0) && w.found == 1)
                        result = 1;
                }
            }
        }
    }
    fz_always(ctx) {
        if (lexing) pdf_lexbuf_fin(ctx, &lex);
    }
    fz_catch(ctx) { result = 0; }
    // The outputs are written only on success, so a failure leaves -1 in both.
    if (result) {
        *start = w.start;
        *end = w.end;
    }
    return result;
}

// The /SubFilter name of /V, as bytes with a NUL.
unsigned long FPDFSignatureObj_GetSubFilter(FPDF_SIGNATURE sig, char* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    return get_name(sig, from::value, PDF_NAME(SubFilter), buffer, length);
}

unsigned long FPDFSignatureObj_GetFilter(FPDF_SIGNATURE sig, char* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    return get_name(sig, from::value, PDF_NAME(Filter), buffer, length);
}

// /M is returned as the raw bytes of the PDF date string, with a NUL, not re-encoded.
unsigned long FPDFSignatureObj_GetTime(FPDF_SIGNATURE sig, char* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    return get_bytes(sig, PDF_NAME(M), buffer, length);
}

unsigned long FPDFSignatureObj_GetReason(FPDF_SIGNATURE sig, void* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    return get_text(sig, from::value, PDF_NAME(Reason), buffer, length);
}

// Only the field's own /T (its partial name), not a name qualified by its parents.
unsigned long FPDFSignatureObj_GetFieldName(FPDF_SIGNATURE sig, void* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    return get_text(sig, from::field, PDF_NAME(T), buffer, length);
}

unsigned long FPDFSignatureObj_GetLocation(FPDF_SIGNATURE sig, void* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    return get_text(sig, from::value, PDF_NAME(Location), buffer, length);
}

unsigned long FPDFSignatureObj_GetContactInfo(FPDF_SIGNATURE sig, void* buffer, unsigned long length) {
    SIGNATURE_GUARD(sig);
    return get_text(sig, from::value, PDF_NAME(ContactInfo), buffer, length);
}

unsigned int FPDFSignatureObj_GetDocMDPPermission(FPDF_SIGNATURE sig) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile unsigned int result = 0;
    fz_try(ctx) {
        pdf_obj* refs = pdf_dict_get(ctx, sig_value(ctx, sig), PDF_NAME(Reference));
        // The first DocMDP reference decides; any later ones are ignored.
        for (int i = 0, n = pdf_array_len(ctx, refs); i < n; ++i) {
            pdf_obj* ref = pdf_array_get(ctx, refs, i);
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(TransformMethod)), PDF_NAME(DocMDP))) continue;
            pdf_obj* params = pdf_dict_get(ctx, ref, PDF_NAME(TransformParams));
            pdf_obj* p = pdf_dict_get(ctx, params, PDF_NAME(P));
            // An absent /P means 2.
            int64_t perm = p ? pdf_to_int64(ctx, p) : 2;
            // Values outside 1 to 3, including a non-number /P (read as 0), give 0. No DocMDP
            // reference also gives 0.
            result = perm >= 1 && perm <= 3 ? static_cast<unsigned int>(perm) : 0;
            break;
        }
    }
    fz_catch(ctx) { result = 0; }
    return result;
}

int FPDFSignatureObj_GetPageIndex(FPDF_DOCUMENT doc, FPDF_SIGNATURE sig) {
    SIGNATURE_GUARD(sig);
    if (!doc || !sig) return -1;
    fz_context* ctx = pdf_layer_context();
    volatile int index = -1;
    fz_try(ctx) {
        pdf_obj* page = nullptr;
        // Searches the document that was passed in, not the one the field belongs to.
        index = find_widget_page(ctx, doc->pdf, pdf_layer_field(sig), &page);
    }
    fz_catch(ctx) { index = -1; }
    return index;
}

int FPDFSignatureObj_GetPageRotation(FPDF_SIGNATURE sig) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile int rotate = 0;
    fz_try(ctx) {
        pdf_obj* field = pdf_layer_field(sig);
        pdf_obj* page = nullptr;
        // The page is looked up in the field's own document. A field found on no page leaves
        // `page` null and the rotation 0.
        find_widget_page(ctx, document_of(ctx, field), field, &page);
        // /Rotate may be inherited from the page tree.
        if (page) rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    }
    fz_catch(ctx) { rotate = 0; }
    // Not a multiple of 90 gives 0. Otherwise the value is folded into 0 to 270: -90 becomes 270,
    // and 450 becomes 90.
    if (rotate % 90 != 0) return 0;
    rotate %= 360;
    return rotate < 0 ? rotate + 360 : rotate;
}

void FPDFSignatureObj_GetRect(FPDF_SIGNATURE sig, FS_RECTF* rect) {
    SIGNATURE_GUARD(sig);
    // Without a rect there is nothing to fill; otherwise it is zeroed first, and the zeros stay on
    // any error or short /Rect.
    if (!sig || !rect) return;
    *rect = FS_RECTF{0, 0, 0, 0};
    fz_context* ctx = pdf_layer_context();
    float v[4] = {0, 0, 0, 0};
    fz_try(ctx) {
        pdf_obj* field = pdf_layer_field(sig);
        pdf_obj* r = pdf_dict_get(ctx, field, PDF_NAME(Rect));
        if (pdf_array_len(ctx, r) >= 4) {
            for (int i = 0; i < 4; ++i) v[i] = pdf_to_real(ctx, pdf_array_get(ctx, r, i));
            pdf_obj* page = nullptr;
            find_widget_page(ctx, document_of(ctx, field), field, &page);
            // Only the page's own /CropBox is read, not an inherited one.
            pdf_obj* crop = pdf_dict_get(ctx, page, PDF_NAME(CropBox));
            if (pdf_array_len(ctx, crop) >= 4) {
                float c[4];
                for (int i = 0; i < 4; ++i) c[i] = pdf_to_real(ctx, pdf_array_get(ctx, crop, i));
                // A rect equal to the crop box is kept as is. Otherwise only the crop origin is
                // subtracted: crop [10 20 …] and rect [110 120 210 220] give [100 100 200 200].
                if (c[0] != v[0] || c[1] != v[1] || c[2] != v[2] || c[3] != v[3]) {
                    v[0] -= c[0];
                    v[2] -= c[0];
                    v[1] -= c[1];
                    v[3] -= c[1];
                }
            }
        }
    }
    // On error `rect` keeps the zeros, even if some of `v` was already read.
    fz_catch(ctx) { return; }
    // /Rect is [left bottom right top].
    rect->left = v[0];
    rect->bottom = v[1];
    rect->right = v[2];
    rect->top = v[3];
}

int FPDFSignatureObj_IsLocked(FPDF_SIGNATURE sig) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile int locked = 0;
    fz_try(ctx) {
        pdf_obj* lock = pdf_dict_get(ctx, pdf_layer_field(sig), PDF_NAME(Lock));
        pdf_obj* p = pdf_dict_get(ctx, lock, PDF_NAME(P));
        // Locked only when the field's /Lock is a dictionary whose /P is the integer 1.
        locked = pdf_is_dict(ctx, lock) && pdf_is_int(ctx, p) && pdf_to_int64(ctx, p) == 1 ? 1 : 0;
    }
    fz_catch(ctx) { locked = 0; }
    return locked;
}

int FPDFSignatureObj_GetCertCount(FPDF_SIGNATURE sig) {
    SIGNATURE_GUARD(sig);
    if (!sig) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile int count = 0;
    fz_try(ctx) {
        pdf_obj* cert = pdf_dict_get(ctx, sig_value(ctx, sig), PDF_NAME(Cert));
        // An array counts its items and a single string counts as one; anything else gives 0.
        count = pdf_is_array(ctx, cert) ? pdf_array_len(ctx, cert) : pdf_is_string(ctx, cert) ? 1 : 0;
    }
    fz_catch(ctx) { count = 0; }
    return count;
}

// On success *out owns a malloc'd copy that the caller must free with free(). On any failure it
// stays null.
unsigned long FPDFSignatureObj_GetCert(FPDF_SIGNATURE sig, int index, unsigned char** out) {
    SIGNATURE_GUARD(sig);
    if (out) *out = nullptr;
    if (!sig || !out || index < 0) return 0;
    fz_context* ctx = pdf_layer_context();
    const char* volatile data = nullptr;
    size_t n = 0;
    fz_try(ctx) {
        pdf_obj* cert = pdf_dict_get(ctx, sig_value(ctx, sig), PDF_NAME(Cert));
        pdf_obj* s = nullptr;
        // An index past the array's end yields no string, so the result is 0.
        if (pdf_is_array(ctx, cert))
            s = pdf_array_get(ctx, cert, index);
        else if (pdf_is_string(ctx, cert) && index == 0)
            s = cert;
        if (pdf_is_string(ctx, s)) data = pdf_to_string(ctx, s, &n);
    }
    fz_catch(ctx) { data = nullptr; }
    // An empty certificate is reported as none; nothing is allocated for it.
    if (!data || n == 0) return 0;
    auto* copy = static_cast<unsigned char*>(std::malloc(n));
    if (!copy) return 0;
    std::memcpy(copy, data, n);
    *out = copy;
    return static_cast<unsigned long>(n);
}

namespace {

// Follows /Root /DSS /VRI /<key> /OCSP; the key is looked up as given. Any missing step yields
// null, and so does an /OCSP that is not an array.
pdf_obj* vri_ocsp(fz_context* ctx, pdf_document* doc, const char* key) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj* vri = pdf_dict_gets(ctx, pdf_dict_gets(ctx, root, "DSS"), "VRI");
    pdf_obj* entry = pdf_dict_gets(ctx, vri, key);
    pdf_obj* ocsp = pdf_dict_gets(ctx, entry, "OCSP");
    return pdf_is_array(ctx, ocsp) ? ocsp : nullptr;
}

}  // namespace

int FPDF_GetVRIOCSPCount(FPDF_DOCUMENT doc, const char* vri_key) {
    PDF_LAYER_GUARD;
    if (!doc || !vri_key) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile int count = 0;
    // pdf_array_len of null is 0, so a missing entry counts as none.
    fz_try(ctx) { count = pdf_array_len(ctx, vri_ocsp(ctx, doc->pdf, vri_key)); }
    fz_catch(ctx) { count = 0; }
    return count;
}

// Unlike the other getters, this copies and reports the size only when the whole stream fits. A
// short or null buffer gives 0, so the size should come from FPDF_GetVRIOCSPLength first.
unsigned long FPDF_GetVRIOCSP(FPDF_DOCUMENT doc, const char* vri_key, int index, void* buffer,
                              unsigned long length) {
    PDF_LAYER_GUARD;
    if (!doc || !vri_key || index < 0) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile unsigned long result = 0;
    fz_buffer* volatile data = nullptr;
    fz_try(ctx) {
        pdf_obj* ocsp = vri_ocsp(ctx, doc->pdf, vri_key);
        pdf_obj* stream = pdf_array_get(ctx, ocsp, index);
        if (pdf_is_stream(ctx, stream)) {
            // pdf_load_stream applies the stream's filters, so the decoded bytes are returned.
            data = pdf_load_stream(ctx, stream);
            size_t n = data->len;
            if (n > 0 && buffer && n <= length) {
                std::memcpy(buffer, data->data, n);
                result = static_cast<unsigned long>(n);
            }
        }
    }
    fz_always(ctx) { fz_drop_buffer(ctx, data); }
    fz_catch(ctx) { result = 0; }
    return result;
}

// The stream is decoded in full just to learn its decoded length, which matches what
// FPDF_GetVRIOCSP copies.
unsigned long FPDF_GetVRIOCSPLength(FPDF_DOCUMENT doc, const char* vri_key, int index) {
    PDF_LAYER_GUARD;
    if (!doc || !vri_key || index < 0) return 0;
    fz_context* ctx = pdf_layer_context();
    volatile unsigned long result = 0;
    fz_buffer* volatile data = nullptr;
    fz_try(ctx) {
        pdf_obj* stream = pdf_array_get(ctx, vri_ocsp(ctx, doc->pdf, vri_key), index);
        if (pdf_is_stream(ctx, stream)) {
            data = pdf_load_stream(ctx, stream);
            result = static_cast<unsigned long>(data->len);
        }
    }
    // The buffer is dropped whether or not an error occurred.
    fz_always(ctx) { fz_drop_buffer(ctx, data); }
    fz_catch(ctx) { result = 0; }
    return result;
}
