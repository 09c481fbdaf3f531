// The signature fields of a document, listed once and kept with the document
// handle until the document changes.
//
// The field tree is walked without recursion and with a visited set, so a
// field listed twice, a field that is its own kid, a /Kids DAG and a tree of
// any depth all cost time linear in the fields. A signature that a later
// update freed or unlinked still exists in the revision it signed: every
// earlier revision's form is walked too (MuPDF reads an earlier revision
// when its `xref_base` names that revision's cross-reference section), and
// its signatures that the document no longer reaches are listed after the
// others.
//
// MuPDF unwinds with longjmp: the walks keep their containers in a
// `field_walk` made outside fz_try and grow them only through
// as_mupdf_error.
#include "document/pdf_layer_mupdf.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/worker_flags.h"

struct signature_listing {
    pdf_document* pdf = nullptr;
    // What the document looked like when listed: a change adds a section or objects.
    int sections = 0;
    int xref_len = 0;
    // Fields in the order of the form's field list, then the signatures
    // only earlier revisions hold; each kept.
    std::vector<pdf_obj*> fields;
    // Fields only an earlier revision holds: the file version (1: the
    // revision before the last update) they are read in.
    std::unordered_map<pdf_obj*, int> earlier;
    // Object number of each annotation to the first page whose /Annots
    // holds it, made when first asked for.
    std::unordered_map<int, int> annotation_pages;
    bool annotation_pages_made = false;
};

namespace {

// Every listing by its MuPDF document, for the getters that get only a
// field. Under the library lock.
std::unordered_map<pdf_document*, signature_listing*>& listings() {
    static std::unordered_map<pdf_document*, signature_listing*> all;
    return all;
}

// The stop flag is read once in this many steps of a walk.
constexpr unsigned kStopCheckSteps = 1024;

struct walk_frame {
    pdf_obj* kids;
    int next;
    pdf_obj* ft;     // inherited /FT
    pdf_obj* field;  // the field whose kids these are (null for /Fields)
};

struct field_walk {
    std::unordered_set<pdf_obj*> visited;  // resolved field dictionaries
    std::unordered_set<pdf_obj*> on_path;  // the fields above the one in hand
    std::vector<walk_frame> stack;
    std::vector<pdf_obj*> found;           // signature fields as listed in their arrays (references or dictionaries)
    std::unordered_set<int64_t> listed;    // signature_identity of what is listed so far
    unsigned steps = 0;
    // Ready for the walk of another revision; what is listed stays.
    void restart() {
        visited.clear();
        on_path.clear();
        stack.clear();
        found.clear();
    }
};

void check_stop(fz_context* ctx, field_walk* w) {
    if (++w->steps % kStopCheckSteps == 0 && stop_workers.load())
        fz_throw(ctx, FZ_ERROR_GENERIC, "the walk was stopped");
}

// Whether any kid of `field` is a field of its own (it has /T), leaving out
// the field itself and the fields above it, so a loop ends in a field that
// holds no further fields.
bool has_child_fields(fz_context* ctx, field_walk* w, pdf_obj* field, pdf_obj* kids) {
    for (int k = 0, n = pdf_array_len(ctx, kids); k < n; ++k) {
        check_stop(ctx, w);
        pdf_obj* kid = pdf_resolve_indirect(ctx, pdf_array_get(ctx, kids, k));
        if (!pdf_is_dict(ctx, kid) || kid == field || w->on_path.count(kid)) continue;
        if (pdf_dict_get(ctx, kid, PDF_NAME(T))) return true;
    }
    return false;
}

// Walks the field tree under `fields` (a /Fields array) into w->found, in
// the order of the arrays. A field whose (inherited) /FT is /Sig is a
// signature field when it holds no further fields, or when it carries a
// signature dictionary of its own (a signature whose field tree loops back
// to it is still found).
void walk_signature_fields(fz_context* ctx, field_walk* w, pdf_obj* fields) {
    if (!pdf_is_array(ctx, fields)) return;
    push_back_checked(ctx, w->stack, walk_frame{fields, 0, nullptr, nullptr});
    while (!w->stack.empty()) {
        check_stop(ctx, w);
        walk_frame& top = w->stack.back();
        if (top.next >= pdf_array_len(ctx, top.kids)) {
            if (top.field) w->on_path.erase(top.field);
            w->stack.pop_back();
            continue;
        }
        pdf_obj* entry = pdf_array_get(ctx, top.kids, top.next++);
        pdf_obj* field = pdf_resolve_indirect(ctx, entry);
        if (!pdf_is_dict(ctx, field)) continue;
        bool fresh = false;
        as_mupdf_error(ctx, [&] { fresh = w->visited.insert(field).second; });
        if (!fresh) continue;
        pdf_obj* ft = pdf_dict_get(ctx, field, PDF_NAME(FT));
        if (!ft) ft = top.ft;
        const bool is_sig = pdf_name_eq(ctx, ft, PDF_NAME(Sig));
        pdf_obj* kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
        if (has_child_fields(ctx, w, field, kids)) {
            if (is_sig && pdf_is_dict(ctx, pdf_dict_get(ctx, field, PDF_NAME(V)))) push_back_checked(ctx, w->found, entry);
            as_mupdf_error(ctx, [&] { w->on_path.insert(field); });
            // `top` may move when the stack grows.
            push_back_checked(ctx, w->stack, walk_frame{kids, 0, ft, field});
        } else if (is_sig) {
            push_back_checked(ctx, w->found, entry);
        }
    }
}

pdf_obj* form_fields(fz_context* ctx, pdf_document* doc) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    return pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(AcroForm)), PDF_NAME(Fields));
}

// What makes two listed signatures one: the object number of the signature
// dictionary, or of the field when the dictionary is written inside it; 0
// when the field holds no signature dictionary (a /V naming a freed object
// holds none) or neither is an object of its own.
int64_t signature_identity(fz_context* ctx, pdf_obj* entry) {
    pdf_obj* v = pdf_dict_get(ctx, entry, PDF_NAME(V));
    if (!pdf_is_dict(ctx, v)) return 0;
    if (pdf_is_indirect(ctx, v)) return pdf_to_num(ctx, v);
    if (pdf_is_indirect(ctx, entry)) return -static_cast<int64_t>(pdf_to_num(ctx, entry));
    return 0;
}

void drop_listing(fz_context* ctx, signature_listing* list) {
    if (!list) return;
    listings().erase(list->pdf);
    for (pdf_obj* field : list->fields) pdf_drop_obj(ctx, field);
    delete list;
}

// Lists the signatures of the earlier revision in view (file version
// `version`) that nothing listed so far holds, each with a handle of its
// own: the array that lists it may be the very array the document as it
// stands still holds.
void list_earlier_revision(fz_context* ctx, pdf_document* pdf, signature_listing* list, field_walk* w,
                           int version) {
    w->restart();
    walk_signature_fields(ctx, w, form_fields(ctx, pdf));
    for (pdf_obj* entry : w->found) {
        const int64_t id = signature_identity(ctx, entry);
        if (!id) continue;
        bool fresh = false;
        as_mupdf_error(ctx, [&] { fresh = w->listed.insert(id).second; });
        if (!fresh) continue;
        pdf_obj* handle = pdf_is_indirect(ctx, entry)
                              ? pdf_new_indirect(ctx, pdf, pdf_to_num(ctx, entry), pdf_to_gen(ctx, entry))
                              : pdf_copy_dict(ctx, entry);
        as_mupdf_error(ctx, [&] {
            try {
                list->fields.push_back(handle);
            } catch (...) {
                pdf_drop_obj(ctx, handle);
                throw;
            }
            list->earlier[handle] = version;
        });
    }
}

// Lists the fields of the document as it stands, then the signatures that
// only its earlier revisions reach. Throws (a MuPDF error) when stopped.
void list_fields(fz_context* ctx, pdf_document* pdf, signature_listing* list, field_walk* w) {
    walk_signature_fields(ctx, w, form_fields(ctx, pdf));
    for (pdf_obj* entry : w->found) {
        push_back_checked(ctx, list->fields, pdf_keep_obj(ctx, entry));
        const int64_t id = signature_identity(ctx, entry);
        if (id) as_mupdf_error(ctx, [&] { w->listed.insert(id); });
    }
    // Only what the file holds has earlier revisions; sections added in
    // memory since it was opened come first. A broken object of an earlier
    // revision leaves that revision unread: it is never a reason to rebuild
    // the document's table (a repair would drop the sections being read).
    const int unsaved = pdf->num_incremental_sections;
    const int base = pdf->xref_base;
    const int repair = pdf->repair_attempted;
    pdf->repair_attempted = 1;
    fz_try(ctx) {
        for (volatile int section = unsaved + 1; section < pdf->num_xref_sections; ++section) {
            pdf->xref_base = section;
            fz_try(ctx) { list_earlier_revision(ctx, pdf, list, w, section - unsaved); }
            fz_catch(ctx) {
                if (stop_workers.load() || fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
            }
        }
    }
    fz_always(ctx) {
        pdf->xref_base = base;
        pdf->repair_attempted = repair;
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

signature_listing* listing_of(pdf_document* pdf) {
    auto it = listings().find(pdf);
    return it == listings().end() ? nullptr : it->second;
}

}  // namespace

signature_listing* pdf_layer_signatures(FPDF_DOCUMENT doc) {
    if (!doc || !doc->pdf) return nullptr;
    fz_context* ctx = pdf_layer_context();
    pdf_document* pdf = doc->pdf;
    signature_listing* list = doc->signatures;
    if (list && list->sections == pdf->num_xref_sections && list->xref_len == pdf_xref_len(ctx, pdf)) return list;
    pdf_layer_forget_signatures(doc);

    field_walk walk;
    try {
        list = new signature_listing;
        list->pdf = pdf;
        listings()[pdf] = list;
    } catch (const std::bad_alloc&) {
        delete list;
        return nullptr;
    }
    volatile bool ok = false;
    fz_try(ctx) {
        list_fields(ctx, pdf, list, &walk);
        ok = true;
    }
    fz_catch(ctx) { ok = false; }
    if (!ok) {
        drop_listing(ctx, list);
        return nullptr;
    }
    // Measured after the walk: reading an object the file does not define
    // may have grown the table.
    list->sections = pdf->num_xref_sections;
    list->xref_len = pdf_xref_len(ctx, pdf);
    doc->signatures = list;
    return list;
}

void pdf_layer_forget_signatures(FPDF_DOCUMENT doc) {
    if (!doc || !doc->signatures) return;
    drop_listing(pdf_layer_context(), doc->signatures);
    doc->signatures = nullptr;
}

int pdf_layer_signature_count(const signature_listing* list) {
    return list ? static_cast<int>(list->fields.size()) : -1;
}

pdf_obj* pdf_layer_signature_at(const signature_listing* list, int index) {
    if (!list || index < 0 || static_cast<size_t>(index) >= list->fields.size()) return nullptr;
    return list->fields[static_cast<size_t>(index)];
}

int pdf_layer_earlier_version(fz_context* ctx, pdf_obj* field) {
    pdf_document* pdf = pdf_get_indirect_document(ctx, field);
    if (!pdf) pdf = pdf_get_bound_document(ctx, field);
    signature_listing* list = pdf ? listing_of(pdf) : nullptr;
    if (!list) return 0;
    auto it = list->earlier.find(field);
    return it == list->earlier.end() ? 0 : it->second;
}

signature_revision_view::signature_revision_view(FPDF_SIGNATURE sig) {
    fz_context* ctx = pdf_layer_context();
    pdf_obj* field = pdf_layer_field(sig);
    if (!ctx || !field) return;
    const int version = pdf_layer_earlier_version(ctx, field);
    if (version <= 0) return;
    pdf_document* pdf = pdf_get_indirect_document(ctx, field);
    if (!pdf) pdf = pdf_get_bound_document(ctx, field);
    const int section = version + pdf->num_incremental_sections;
    if (section >= pdf->num_xref_sections) return;
    pdf_ = pdf;
    base_ = pdf->xref_base;
    repair_ = pdf->repair_attempted;
    pdf->xref_base = section;
    // A broken object there makes the getter fail, never the document rebuilt.
    pdf->repair_attempted = 1;
}

signature_revision_view::~signature_revision_view() {
    if (!pdf_) return;
    pdf_->xref_base = base_;
    pdf_->repair_attempted = repair_;
}

int pdf_layer_annotation_page(fz_context* ctx, pdf_document* pdf, pdf_obj* annot) {
    if (!pdf_is_indirect(ctx, annot)) return -1;
    const int num = pdf_to_num(ctx, annot);
    signature_listing* list = listing_of(pdf);
    // The map is made of the document as it stands, once; an earlier
    // revision in view, or a document without a listing, is searched page
    // by page.
    const bool mapped = list && pdf->xref_base == 0;
    if (mapped && list->annotation_pages_made) {
        auto it = list->annotation_pages.find(num);
        return it == list->annotation_pages.end() ? -1 : it->second;
    }
    int found = -1;
    for (int i = 0, n = pdf_count_pages(ctx, pdf); i < n && (mapped || found < 0); ++i) {
        pdf_obj* annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, i), PDF_NAME(Annots));
        for (int k = 0, m = pdf_array_len(ctx, annots); k < m; ++k) {
            pdf_obj* a = pdf_array_get(ctx, annots, k);
            if (!pdf_is_indirect(ctx, a)) continue;
            const int a_num = pdf_to_num(ctx, a);
            if (a_num == num && found < 0) found = i;
            if (mapped) as_mupdf_error(ctx, [&] { list->annotation_pages.emplace(a_num, i); });
        }
    }
    if (mapped) list->annotation_pages_made = true;
    return found;
}
