// The MuPDF side of the PDF layer, for code in document/ that builds PDFs with
// MuPDF directly (conversions to PDF) and for the layer's own sources.
// Rule for every user: no C++ exception may be thrown inside fz_try, and no
// object with a destructor may live inside one (MuPDF unwinds with longjmp).
#pragma once

#include "document/pdf_layer.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

// The calling thread's MuPDF context (cloned from the process's base context
// on first use, dropped when the thread ends).
fz_context* pdf_layer_context();

struct signature_listing;

struct fpdf_document_t__ {
    pdf_document* pdf = nullptr;
    fz_buffer* source = nullptr;  // the bytes the document was opened from, when opened from memory
    fz_stream* file = nullptr;    // the open file, when opened from a path (MuPDF reads it as needed)
    FILE* fp = nullptr;           // what `file` reads; closed after it
    int64_t file_size = 0;        // its size when it was opened
    bool repaired = false;        // MuPDF had to rebuild the cross-reference table
    signature_listing* signatures = nullptr;  // the signature fields, listed when first asked for
};

struct fpdf_page_t__ {
    FPDF_DOCUMENT doc = nullptr;
    pdf_page* page = nullptr;
    int index = -1;
};

// A new, empty PDF document (no pages).
FPDF_DOCUMENT FPDF_CreateNewDocument();
// A document read from `file` as it needs it (the handle takes the stream
// over, also on failure); null with the layer's error set when it does not open.
FPDF_DOCUMENT pdf_layer_load_stream(fz_stream* file, const char* password);
// Drops a MuPDF document and makes the shared resource store forget it.
// Every document is dropped through here, never by pdf_drop_document alone.
// Takes the library lock.
void pdf_layer_drop_document(fz_context* ctx, pdf_document* doc);
// Readies the shared resource store for work on `doc` that loads fonts,
// images, colour spaces and the like (loading pages, rendering, saving): the
// store is emptied first when it may hold another document's objects. Under
// the library lock, before such work on a document.
void pdf_layer_use_document(fz_context* ctx, pdf_document* doc);
// The MuPDF objects behind the handles (owned by the handles).
pdf_document* pdf_layer_document(FPDF_DOCUMENT doc);
pdf_page* pdf_layer_page(FPDF_PAGE page);
// The handle of a signature field object, and back.
inline FPDF_SIGNATURE pdf_layer_signature(pdf_obj* field) { return reinterpret_cast<FPDF_SIGNATURE>(field); }
inline pdf_obj* pdf_layer_field(FPDF_SIGNATURE sig) { return reinterpret_cast<pdf_obj*>(sig); }

// The bytes a document was opened from: from memory, or its open file (the
// file as it was opened, even when a rename has replaced it on disk since).
// A new document has none.
bool pdf_layer_has_source(FPDF_DOCUMENT doc);
size_t pdf_layer_source_size(FPDF_DOCUMENT doc);
// Copies source bytes [offset, offset + n); false when they cannot all be
// read. Takes the library lock.
bool pdf_layer_read_source(FPDF_DOCUMENT doc, size_t offset, void* out, size_t n);

// Runs `op`, C++ code that can throw (growing a container), inside fz_try,
// which no C++ exception may cross: running out of memory there becomes a
// MuPDF error, thrown once the C++ handler has ended.
template <typename Op>
void as_mupdf_error(fz_context* ctx, Op&& op) {
    bool failed = false;
    try {
        op();
    } catch (const std::bad_alloc&) {
        failed = true;
    } catch (const std::length_error&) {
        failed = true;
    }
    if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
}

// Appends to a vector inside fz_try: running out of memory is a MuPDF error.
template <typename T>
void push_back_checked(fz_context* ctx, std::vector<T>& v, T item) {
    as_mupdf_error(ctx, [&] { v.push_back(item); });
}

// ---- the signature fields of a document (pdf_signature_list.cpp) ------------
// Listed once and kept with the handle: the fields of the form's field list
// in order, then the signatures that only earlier revisions reach (a later
// update freed or unlinked them). Under the library lock.

// The listing of the document, made anew when the document changed since
// (more cross-reference sections or objects); null when it cannot be made
// (a MuPDF error, or the stop flag during the walk).
signature_listing* pdf_layer_signatures(FPDF_DOCUMENT doc);
// Drops the listing (the document changed, or closes).
void pdf_layer_forget_signatures(FPDF_DOCUMENT doc);
// Count and entries of a listing (-1 and null for none).
int pdf_layer_signature_count(const signature_listing* list);
pdf_obj* pdf_layer_signature_at(const signature_listing* list, int index);
// The file version (1: the revision before the last update, and so on) in
// which a listed field is read when only an earlier revision holds it; 0
// for the fields of the document as it stands.
int pdf_layer_earlier_version(fz_context* ctx, pdf_obj* field);
// The first page whose /Annots lists the annotation object, -1 when none;
// the pages are gone through once per listing.
int pdf_layer_annotation_page(fz_context* ctx, pdf_document* pdf, pdf_obj* annot);

// While it lives, the document of a signature that only an earlier revision
// holds reads as of that revision (its references resolve there). Made
// outside fz_try, after the library lock is taken.
class signature_revision_view {
public:
    explicit signature_revision_view(FPDF_SIGNATURE sig);
    ~signature_revision_view();
    signature_revision_view(const signature_revision_view&) = delete;
    signature_revision_view& operator=(const signature_revision_view&) = delete;

private:
    pdf_document* pdf_ = nullptr;
    int base_ = 0;
    int repair_ = 0;
};

// Why an incremental save of the document is refused (when MuPDF refuses it).
const char* incremental_refusal(FPDF_DOCUMENT doc);

// MuPDF appends no update to a file whose cross-reference sections mix
// classic tables and streams (it would not know which kind to write), and
// such files are common: a later tool wrote its update in the other kind.
// Written in the kind of the newest section, the update is one every reader
// follows (a /Prev may lead from either kind to either kind), so while this
// lives the document counts as one of that kind only. Made outside fz_try,
// around an incremental save.
class newest_xref_kind {
public:
    newest_xref_kind(fz_context* ctx, pdf_document* doc);
    ~newest_xref_kind();
    newest_xref_kind(const newest_xref_kind&) = delete;
    newest_xref_kind& operator=(const newest_xref_kind&) = delete;

private:
    pdf_document* doc_ = nullptr;
    int streams_ = 0;
    int tables_ = 0;
};

// Sets the calling thread's last error (code and text).
void pdf_layer_set_error(unsigned long code, const char* text);

// Taken at the top of every layer function and by code that calls MuPDF itself.
#define PDF_LAYER_GUARD std::lock_guard<std::recursive_mutex> pdf_layer_guard_{pdf_library_lock()}
// The same for a getter of one signature: its revision is in view.
#define SIGNATURE_GUARD(sig) \
    PDF_LAYER_GUARD;         \
    signature_revision_view signature_view_ { sig }
