// Creating a new, still unsigned signature field on a page: the signature
// dictionary with placeholder /Contents and /ByteRange, the field and widget,
// the lock, the certification entries, the visible appearance and the
// entries in /AcroForm and the page's /Annots. Nothing is saved here.
#include "document/pdf_signature_create.h"

#include <cstring>
#include <initializer_list>
#include <new>

// FillSignatureDictionary copies the first kMarkerLength bytes of this marker to the start of the
// /Contents placeholder and leaves the rest zero-filled.
const char kSignatureContentsMarker[] = "VelkorantContentPos";

namespace {

constexpr int kMarkerLength = 19;
// All four /ByteRange entries start as this value, so the array is written out in full before the
// real ranges replace it.
constexpr int64_t kByteRangePlaceholder = 1000000000;
// Stored as /Prop_Build /App /Name; its length is sizeof minus the terminating zero.
const char kProducerName[] = "Velkorant Software";

struct rect_size {
    float w, h;
};

// Width and height in page units. For example, left 10, right 110, bottom 20 and top 70 give w 100
// and h 50; nothing stops a reversed rectangle from giving negative sizes.
rect_size size_of(const FS_RECTF* rect) { return {rect->right - rect->left, rect->top - rect->bottom}; }

// Returns a new array of reals that the caller owns, usually handed over with pdf_dict_put_drop.
// If a push throws, the partial array is dropped before rethrowing, so nothing leaks.
pdf_obj* new_array_of(fz_context* ctx, pdf_document* doc, std::initializer_list<double> values) {
    pdf_obj* a = pdf_new_array(ctx, doc, static_cast<int>(values.size()));
    fz_try(ctx) {
        for (double v : values) pdf_array_push_real(ctx, a, v);
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, a);
        fz_rethrow(ctx);
    }
    return a;
}

// The keys every layer of the appearance shares.
void put_form_keys(fz_context* ctx, pdf_document* doc, pdf_obj* dict, double w, double h, bool form_type) {
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
    // The identity /Matrix and a /BBox of w by h from the origin let each layer draw in its own
    // unscaled space; only the image layer passes form_type false and so omits /FormType.
    pdf_dict_put_drop(ctx, dict, PDF_NAME(Matrix), new_array_of(ctx, doc, {1, 0, 0, 1, 0, 0}));
    pdf_dict_put_drop(ctx, dict, PDF_NAME(BBox), new_array_of(ctx, doc, {0, 0, w, h}));
    if (form_type) pdf_dict_put_int(ctx, dict, PDF_NAME(FormType), 1);
}

// Replaces the stream's data with the uncompressed bytes of text. The buffer is dropped in
// fz_always because pdf_update_stream keeps what it needs.
void set_stream_text(fz_context* ctx, pdf_document* doc, pdf_obj* stream, const char* text) {
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(text),
                                                    std::strlen(text));
    fz_try(ctx) { pdf_update_stream(ctx, doc, stream, buf, 0); }
    fz_always(ctx) { fz_drop_buffer(ctx, buf); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// /Resources << /XObject << /name ref ... >> >>
void put_xobject_resources(fz_context* ctx, pdf_obj* dict, const char* const* names, pdf_obj* const* refs,
                           int n) {
    // Creates a new /Resources dictionary on dict. names and refs are parallel arrays of n
    // entries, and each ref is kept, not consumed.
    pdf_obj* res = pdf_dict_put_dict(ctx, dict, PDF_NAME(Resources), 1);
    pdf_obj* xobj = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), n);
    for (int i = 0; i < n; ++i) pdf_dict_puts(ctx, xobj, names[i], refs[i]);
}

// A deflated stream object from raw bytes, with the given dictionary.
pdf_obj* add_deflated_stream(fz_context* ctx, pdf_document* doc, const unsigned char* data, size_t n,
                             pdf_obj* dict) {
    size_t packed_len = 0;
    // The deflated copy belongs to this function until the buffer takes it over.
    unsigned char* packed = fz_new_deflated_data(ctx, &packed_len, data, n, FZ_DEFLATE_DEFAULT);
    fz_buffer* buf = nullptr;
    pdf_obj* ref = nullptr;
    fz_var(buf);
    fz_try(ctx) {
        buf = fz_new_buffer_from_data(ctx, packed, packed_len);
        // Once the buffer owns the bytes, clearing the pointer stops fz_always from freeing them a
        // second time. If the buffer cannot be made, the pointer stays set and fz_always frees it.
        packed = nullptr;
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        // The stream is added with the compressed flag set because the data is already deflated,
        // matching the /FlateDecode filter just set. dict is not consumed, so the caller still
        // drops it.
        ref = pdf_add_stream(ctx, doc, buf, dict, 1);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buf);
        fz_free(ctx, packed);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return ref;
}

// The colorspace name is kept rather than consumed. BitsPerComponent 8 matches the one byte per
// channel that add_bgra_image writes.
pdf_obj* new_image_dict(fz_context* ctx, pdf_document* doc, int width, int height, pdf_obj* colorspace) {
    pdf_obj* d = pdf_new_dict(ctx, doc, 7);
    fz_try(ctx) {
        pdf_dict_put(ctx, d, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, d, PDF_NAME(Subtype), PDF_NAME(Image));
        pdf_dict_put_int(ctx, d, PDF_NAME(Width), width);
        pdf_dict_put_int(ctx, d, PDF_NAME(Height), height);
        pdf_dict_put(ctx, d, PDF_NAME(ColorSpace), colorspace);
        pdf_dict_put_int(ctx, d, PDF_NAME(BitsPerComponent), 8);
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, d);
        fz_rethrow(ctx);
    }
    return d;
}

// An image XObject (RGB with a soft mask) from BGRA pixels.
pdf_obj* add_bgra_image(fz_context* ctx, pdf_document* doc, const unsigned char* pixels, int width,
                        int height) {
    // Both sizes are widened before the multiply, so 65536 by 65536, which GenerateImageLayer
    // allows, does not overflow int.
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    unsigned char* rgb = nullptr;
    unsigned char* alpha = nullptr;
    pdf_obj* mask_dict = nullptr;
    pdf_obj* image_dict = nullptr;
    pdf_obj* mask = nullptr;
    pdf_obj* image = nullptr;
    fz_var(rgb);
    fz_var(alpha);
    fz_var(mask_dict);
    fz_var(image_dict);
    fz_var(mask);
    fz_var(image);
    fz_try(ctx) {
        rgb = static_cast<unsigned char*>(fz_malloc(ctx, count * 3));
        alpha = static_cast<unsigned char*>(fz_malloc(ctx, count));
        // Each BGRA pixel becomes three RGB bytes in reversed order plus one alpha byte. For
        // example, the bytes 10 20 30 255 become rgb 30 20 10 and alpha 255.
        for (size_t i = 0; i < count; ++i) {
            rgb[i * 3] = pixels[i * 4 + 2];
            rgb[i * 3 + 1] = pixels[i * 4 + 1];
            rgb[i * 3 + 2] = pixels[i * 4];
            alpha[i] = pixels[i * 4 + 3];
        }
        mask_dict = new_image_dict(ctx, doc, width, height, PDF_NAME(DeviceGray));
        // The alpha plane becomes a DeviceGray image that the colour image then names as its
        // /SMask.
        mask = add_deflated_stream(ctx, doc, alpha, count, mask_dict);
        image_dict = new_image_dict(ctx, doc, width, height, PDF_NAME(DeviceRGB));
        pdf_dict_put(ctx, image_dict, PDF_NAME(SMask), mask);
        image = add_deflated_stream(ctx, doc, rgb, count * 3, image_dict);
    }
    fz_always(ctx) {
        fz_free(ctx, rgb);
        fz_free(ctx, alpha);
        pdf_drop_obj(ctx, mask_dict);
        pdf_drop_obj(ctx, image_dict);
        // Dropping the mask reference here is safe because image_dict already holds it through
        // /SMask. The image itself is returned, and the caller owns that reference.
        pdf_drop_obj(ctx, mask);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return image;
}

// A new, empty stream object (filled by one of the layer steps).
pdf_obj* new_stream(fz_context* ctx, pdf_document* doc) {
    // A one-byte-capacity, empty buffer gives a stream object with no data yet. The reference
    // returned is an indirect object that the layer steps fill later through pdf_update_stream.
    fz_buffer* buf = fz_new_buffer(ctx, 1);
    pdf_obj* ref = nullptr;
    fz_try(ctx) { ref = pdf_add_stream(ctx, doc, buf, nullptr, 0); }
    fz_always(ctx) { fz_drop_buffer(ctx, buf); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return ref;
}

}  // namespace

// Each Generate function returns false on a null argument or on any MuPDF error, so the caller can
// turn any failure into one throw.
bool GenerateBlankLayer(pdf_document* doc, pdf_obj* stream) {
    PDF_LAYER_GUARD;
    if (!doc || !stream) return false;
    fz_context* ctx = pdf_layer_context();
    volatile bool ok = false;
    fz_try(ctx) {
        // The blank layer always has a 100 by 100 box, whatever the field's rectangle; its content
        // is only a PDF comment line.
        put_form_keys(ctx, doc, stream, 100, 100, true);
        set_stream_text(ctx, doc, stream, "% DSBlank\n");
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

bool GenerateImageLayer(pdf_document* doc, pdf_obj* stream, const FS_RECTF* rect,
                        const unsigned char* pixels, int width, int height) {
    PDF_LAYER_GUARD;
    // Sizes are bounded on both sides, so the pixel count and its multiples stay small enough for
    // the allocations in add_bgra_image.
    if (!doc || !stream || !rect || !pixels || width <= 0 || height <= 0 || width > 65536 || height > 65536)
        return false;
    fz_context* ctx = pdf_layer_context();
    volatile bool ok = false;
    pdf_obj* image = nullptr;
    fz_var(image);
    fz_try(ctx) {
        rect_size s = size_of(rect);
        image = add_bgra_image(ctx, doc, pixels, width, height);
        char name[32];
        // The resource name comes from the image's object number, so object 12 gives "img12".
        fz_snprintf(name, sizeof name, "img%d", pdf_to_num(ctx, image));
        char content[128];
        // The cm scales the unit image square to the rectangle's size, cut to whole units. With w
        // 100 and h 50 the content reads "q 100 0 0 50 0 0 cm /img12 Do Q".
        fz_snprintf(content, sizeof content, "q %d 0 0 %d 0 0 cm /%s Do Q\n", static_cast<int>(s.w),
                    static_cast<int>(s.h), name);
        put_form_keys(ctx, doc, stream, s.w, s.h, false);
        const char* names[] = {name};
        pdf_obj* refs[] = {image};
        put_xobject_resources(ctx, stream, names, refs, 1);
        set_stream_text(ctx, doc, stream, content);
        ok = true;
    }
    // Once /Resources holds the image, this reference is no longer needed. On failure, dropping it
    // also releases the image, though its objects stay in the document.
    fz_always(ctx) { pdf_drop_obj(ctx, image); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// Draws n0 first and n2 over it, both with an identity matrix, inside a box the size of the
// rectangle.
bool GenerateLayeredForm(pdf_document* doc, pdf_obj* stream, const FS_RECTF* rect, pdf_obj* n0, pdf_obj* n2) {
    PDF_LAYER_GUARD;
    if (!doc || !stream || !rect || !n0 || !n2) return false;
    fz_context* ctx = pdf_layer_context();
    volatile bool ok = false;
    fz_try(ctx) {
        rect_size s = size_of(rect);
        put_form_keys(ctx, doc, stream, s.w, s.h, true);
        const char* names[] = {"n0", "n2"};
        pdf_obj* refs[] = {n0, n2};
        put_xobject_resources(ctx, stream, names, refs, 2);
        set_stream_text(ctx, doc, stream, "q 1 0 0 1 0 0 cm /n0 Do Q\nq 1 0 0 1 0 0 cm /n2 Do Q\n");
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// The outermost layer: it only draws FRM, so the chain from the widget's /N appearance runs
// through FRM to n0 and n2.
bool GenerateAppearanceStream(pdf_document* doc, pdf_obj* stream, const FS_RECTF* rect, pdf_obj* frm) {
    PDF_LAYER_GUARD;
    if (!doc || !stream || !rect || !frm) return false;
    fz_context* ctx = pdf_layer_context();
    volatile bool ok = false;
    fz_try(ctx) {
        rect_size s = size_of(rect);
        put_form_keys(ctx, doc, stream, s.w, s.h, true);
        const char* names[] = {"FRM"};
        pdf_obj* refs[] = {frm};
        put_xobject_resources(ctx, stream, names, refs, 1);
        set_stream_text(ctx, doc, stream, "q 1 0 0 1 0 0 cm /FRM Do Q\n");
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

bool FillSignatureDictionary(pdf_document* doc, pdf_obj* sig, const char* reason, const char* location,
                             const char* contact, const char* signing_time, int permission,
                             int timestamp_only, int contents_size) {
    // signing_time must be non-null but may be empty, in which case /M is left out. contents_size
    // must be at least kMinSignatureContentsSize.
    if (!doc || !sig || !signing_time || contents_size < kMinSignatureContentsSize) return false;
    fz_context* ctx = pdf_layer_context();
    volatile bool ok = false;
    char* contents = nullptr;
    fz_var(contents);
    fz_try(ctx) {
        pdf_dict_put(ctx, sig, PDF_NAME(Type), PDF_NAME(Sig));
        pdf_dict_put(ctx, sig, PDF_NAME(Filter), PDF_NAME(Adobe_PPKLite));
        // A nonzero timestamp_only selects the RFC 3161 subfilter, and zero selects detached
        // PKCS#7.
        pdf_dict_put_name(ctx, sig, PDF_NAME(SubFilter), timestamp_only ? "ETSI.RFC3161" : "adbe.pkcs7.detached");
        pdf_obj* build = pdf_dict_put_dict(ctx, sig, PDF_NAME(Prop_Build), 1);
        pdf_obj* app = pdf_dict_put_dict(ctx, build, PDF_NAME(App), 1);
        pdf_dict_put_string(ctx, app, PDF_NAME(Name), kProducerName, sizeof kProducerName - 1);
        if (reason && *reason) pdf_dict_put_text_string(ctx, sig, PDF_NAME(Reason), reason);
        if (location && *location) pdf_dict_put_text_string(ctx, sig, PDF_NAME(Location), location);
        if (contact && *contact) pdf_dict_put_text_string(ctx, sig, PDF_NAME(ContactInfo), contact);
        if (*signing_time) pdf_dict_put_string(ctx, sig, PDF_NAME(M), signing_time, std::strlen(signing_time));

        // Certification entries are written only for a permission of 1, 2 or 3. The caller passes
        // 0 unless certify is 1, so a plain signature skips this block.
        if (permission >= 1 && permission <= 3) {
            pdf_obj* refs = pdf_dict_put_array(ctx, sig, PDF_NAME(Reference), 1);
            pdf_obj* ref = pdf_new_dict(ctx, doc, 3);
            pdf_array_push_drop(ctx, refs, ref);
            pdf_dict_put(ctx, ref, PDF_NAME(TransformMethod), PDF_NAME(DocMDP));
            pdf_obj* params = pdf_dict_put_dict(ctx, ref, PDF_NAME(TransformParams), 3);
            pdf_dict_put_int(ctx, params, PDF_NAME(P), permission);
            pdf_dict_put(ctx, params, PDF_NAME(Type), PDF_NAME(TransformParams));
            pdf_dict_put_real(ctx, params, PDF_NAME(V), 1.2);
            pdf_dict_put(ctx, ref, PDF_NAME(Type), PDF_NAME(SigRef));

            // The catalog's /Perms names this signature as the certifying one.
            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
            // pdf_dict_put_dict puts a new dictionary under /Perms, replacing any that was there,
            // so this signature becomes the only /DocMDP entry.
            pdf_obj* perms = pdf_dict_put_dict(ctx, root, PDF_NAME(Perms), 1);
            pdf_dict_put(ctx, perms, PDF_NAME(DocMDP), sig);
        }

        // A zero-filled block of exactly contents_size bytes, with the marker at its start, sets
        // the size of the /Contents string.
        contents = static_cast<char*>(fz_calloc(ctx, static_cast<size_t>(contents_size), 1));
        std::memcpy(contents, kSignatureContentsMarker, kMarkerLength);
        pdf_dict_put_string(ctx, sig, PDF_NAME(Contents), contents, static_cast<size_t>(contents_size));

        // Four equal placeholder integers, one per entry of the eventual byte range.
        pdf_obj* range = pdf_dict_put_array(ctx, sig, PDF_NAME(ByteRange), 4);
        for (int i = 0; i < 4; ++i) pdf_array_push_int(ctx, range, kByteRangePlaceholder);
        ok = true;
    }
    fz_always(ctx) { fz_free(ctx, contents); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// The field dictionary doubles as its own widget annotation, which is why /FT, /T and /V sit next
// to /Type /Annot and /Subtype /Widget.
bool FillSignatureFieldDictionary(pdf_document* doc, pdf_obj* page, pdf_obj* field, const char* field_name,
                                  bool visible, const FS_RECTF* rect, int lock, pdf_obj* sig,
                                  pdf_obj* appearance, pdf_obj* frm) {
    if (!doc || !field || !field_name || !sig) return false;
    // The appearance comes whole or not at all.
    const int given = (visible ? 1 : 0) + (appearance ? 1 : 0) + (frm ? 1 : 0);
    // With visible false and both streams null, given is 0 and the field has no /AP. Any mix of
    // one or two of the three is rejected before anything is written.
    if (given != 0 && given != 3) return false;
    fz_context* ctx = pdf_layer_context();
    volatile bool ok = false;
    fz_try(ctx) {
        pdf_dict_put(ctx, field, PDF_NAME(FT), PDF_NAME(Sig));
        pdf_dict_put_text_string(ctx, field, PDF_NAME(T), field_name);
        pdf_dict_put(ctx, field, PDF_NAME(V), sig);
        pdf_dict_put_int(ctx, field, PDF_NAME(F), 132);
        pdf_dict_put(ctx, field, PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put(ctx, field, PDF_NAME(Subtype), PDF_NAME(Widget));

        // /Rect is [left bottom right top], moved by the origin of the page's
        // own crop box unless the rectangle is that crop box.
        float r[4] = {0, 0, 0, 0};
        // A null rect leaves /Rect as four zeros.
        if (rect) {
            r[0] = rect->left;
            r[1] = rect->bottom;
            r[2] = rect->right;
            r[3] = rect->top;
        }
        // Only the page's own /CropBox is read, not one inherited from a parent. A null or short
        // array has length below 4 and leaves the rectangle unmoved.
        pdf_obj* crop = page ? pdf_dict_get(ctx, page, PDF_NAME(CropBox)) : nullptr;
        if (pdf_array_len(ctx, crop) >= 4) {
            float c[4];
            for (int i = 0; i < 4; ++i) c[i] = pdf_to_real(ctx, pdf_array_get(ctx, crop, i));
            // For example, crop box [10 20 600 800] and rect [0 0 100 50] differ, so /Rect becomes
            // [10 20 110 70]. A rect equal to the crop box is written as given.
            if (c[0] != r[0] || c[1] != r[1] || c[2] != r[2] || c[3] != r[3]) {
                r[0] += c[0];
                r[2] += c[0];
                r[1] += c[1];
                r[3] += c[1];
            }
        }
        pdf_dict_put_drop(ctx, field, PDF_NAME(Rect), new_array_of(ctx, doc, {r[0], r[1], r[2], r[3]}));

        if (visible) {
            pdf_obj* ap = pdf_dict_put_dict(ctx, field, PDF_NAME(AP), 1);
            pdf_dict_put(ctx, ap, PDF_NAME(N), appearance);
        }
        // /Lock is a new indirect object handed to the field by pdf_dict_put_drop. The caller
        // passes 0 whenever certify is not 0, so only a field that does not certify gets a lock.
        if (lock) {
            pdf_obj* l = pdf_add_new_dict(ctx, doc, 3);
            pdf_dict_put_drop(ctx, field, PDF_NAME(Lock), l);
            pdf_dict_put(ctx, l, PDF_NAME(Action), PDF_NAME(All));
            pdf_dict_put_int(ctx, l, PDF_NAME(P), 1);
            pdf_dict_put_name(ctx, l, PDF_NAME(Type), "SigFieldLock");
        }
        if (page) pdf_dict_put(ctx, field, PDF_NAME(P), page);
        if (visible) {
            pdf_obj* dr = pdf_dict_put_dict(ctx, field, PDF_NAME(DR), 1);
            pdf_obj* xobj = pdf_dict_put_dict(ctx, dr, PDF_NAME(XObject), 1);
            // /DR names the same FRM form that the appearance stream draws.
            pdf_dict_put(ctx, xobj, PDF_NAME(FRM), frm);
        }
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

bool AddFieldToAcroForm(pdf_document* doc, pdf_obj* field) {
    PDF_LAYER_GUARD;
    if (!doc || !field) return false;
    fz_context* ctx = pdf_layer_context();
    volatile bool ok = false;
    fz_try(ctx) {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        pdf_obj* form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
        // An existing /AcroForm or /Fields is reused; a new one is created only when the entry is
        // missing or of the wrong type.
        if (!pdf_is_dict(ctx, form)) form = pdf_dict_put_dict(ctx, root, PDF_NAME(AcroForm), 2);
        pdf_obj* fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
        if (!pdf_is_array(ctx, fields)) fields = pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 1);
        // The array keeps its own reference, so the caller still owns field. SigFlags is set on
        // every call, whatever the form held before.
        pdf_array_push(ctx, fields, field);
        pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), 3);
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// An annotation handle: page is borrowed, while field is one reference owned by the handle and
// dropped by FPDFPage_CloseAnnot.
struct fpdf_annotation_t__ {
    FPDF_PAGE page = nullptr;
    pdf_obj* field = nullptr;
};

FPDF_ANNOTATION FPDFPage_CreateSignatureField(FPDF_PAGE page, const char* field_name, const char* reason,
                                              const char* location, const char* contact,
                                              const char* signing_time, const FS_RECTF* rect,
                                              const unsigned char* pixels, int width, int height, int certify,
                                              int lock, int permission, int timestamp_only, int contents_size) {
    PDF_LAYER_GUARD;
    pdf_page* p = pdf_layer_page(page);
    pdf_document* doc = p ? page->doc->pdf : nullptr;
    if (!p || !doc) return nullptr;
    auto* annot = new (std::nothrow) fpdf_annotation_t__;
    if (!annot) return nullptr;

    fz_context* ctx = pdf_layer_context();
    // Visibility needs pixels, nonzero sizes and a rectangle of nonzero area. A negative width or
    // height still counts as visible, but GenerateImageLayer then rejects it and creation fails.
    const bool visible = pixels && width != 0 && height != 0 && rect && rect->right - rect->left != 0 &&
                         rect->top - rect->bottom != 0;
    pdf_obj* n0 = nullptr;
    pdf_obj* n2 = nullptr;
    pdf_obj* frm = nullptr;
    pdf_obj* ap = nullptr;
    pdf_obj* sig = nullptr;
    pdf_obj* field = nullptr;
    volatile bool ok = false;
    // fz_var keeps these values readable in fz_always and after fz_catch, since a throw unwinds
    // with longjmp.
    fz_var(visible);
    fz_var(n0);
    fz_var(n2);
    fz_var(frm);
    fz_var(ap);
    fz_var(sig);
    fz_var(field);
    fz_try(ctx) {
        if (visible) {
            n0 = new_stream(ctx, doc);
            n2 = new_stream(ctx, doc);
            frm = new_stream(ctx, doc);
            ap = new_stream(ctx, doc);
            // The four streams must already exist as objects because each later layer names the
            // ones before it. The || chain stops at the first step that fails.
            if (!GenerateBlankLayer(doc, n0) || !GenerateImageLayer(doc, n2, rect, pixels, width, height) ||
                !GenerateLayeredForm(doc, frm, rect, n0, n2) || !GenerateAppearanceStream(doc, ap, rect, frm))
                fz_throw(ctx, FZ_ERROR_GENERIC, "the appearance cannot be made");
        }
        sig = pdf_add_new_dict(ctx, doc, 10);
        // Only a certifying call passes a permission on, which turns on the /Reference and /Perms
        // entries.
        if (!FillSignatureDictionary(doc, sig, reason, location, contact, signing_time, certify == 1 ? permission : 0,
                                     timestamp_only, contents_size))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the signature dictionary cannot be made");
        field = pdf_add_new_dict(ctx, doc, 12);
        if (!FillSignatureFieldDictionary(doc, p->obj, field, field_name, visible, rect, certify == 0 ? lock : 0,
                                          sig, ap, frm))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the field dictionary cannot be made");
        if (!AddFieldToAcroForm(doc, field)) fz_throw(ctx, FZ_ERROR_GENERIC, "the field cannot join the form");
        pdf_obj* annots = pdf_dict_get(ctx, p->obj, PDF_NAME(Annots));
        // The page's own /Annots is reused when it is an array; otherwise a new array replaces it.
        // The array keeps its own reference to field.
        if (!pdf_is_array(ctx, annots)) annots = pdf_dict_put_array(ctx, p->obj, PDF_NAME(Annots), 1);
        pdf_array_push(ctx, annots, field);
        ok = true;
    }
    // The document, the form and the field hold what they need, so the creation references are
    // dropped whether or not creation succeeded.
    fz_always(ctx) {
        pdf_drop_obj(ctx, n0);
        pdf_drop_obj(ctx, n2);
        pdf_drop_obj(ctx, frm);
        pdf_drop_obj(ctx, ap);
        pdf_drop_obj(ctx, sig);
    }
    fz_catch(ctx) { ok = false; }
    // On failure, objects already added stay in the document; only the field reference and the
    // handle are released, and the layer error is set.
    if (!ok) {
        pdf_drop_obj(ctx, field);
        delete annot;
        pdf_layer_set_error(FPDF_ERR_UNKNOWN, "the signature field cannot be created");
        return nullptr;
    }
    // The document has one more signature field.
    pdf_layer_forget_signatures(page->doc);
    // Dropping the cached listing first means the next call to pdf_layer_signatures walks the form
    // again and includes the new field.
    annot->page = page;
    annot->field = field;
    return annot;
}

// Releases the handle's field reference; the field itself stays in the page and the form.
void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot) {
    PDF_LAYER_GUARD;
    if (!annot) return;
    pdf_drop_obj(pdf_layer_context(), annot->field);
    delete annot;
}
