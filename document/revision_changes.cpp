// What was written after a signature, in three steps a reader can hold apart:
//
//  1. The change set. The signed revision is opened as a document of its own
//     over the first `signed_end` bytes of the document's own open stream.
//     Only the objects that the later cross-reference sections define are
//     candidates (never the whole length of the table); each is compared with
//     its definition in the signed revision by value: numbers by value,
//     references by number, streams by their dictionaries and raw bytes, and
//     whether an object is a stream is asked of its number. When MuPDF had to
//     repair the file, the signed revision is repaired too and every object of
//     the two repaired tables is compared.
//  2. The rules. The whole document is walked from its trailer and every
//     object reached gets the part it plays: page content (whatever else also
//     lists it), the page tree, the catalog, the form, a field, an
//     annotation, validation data, metadata, the structure tree. Each changed
//     object is claimed by the rule of its part; what no rule claims is a
//     change of what was signed. Objects of a signature that the signed
//     revision already held never change.
//  3. The permission. The certification of the signed revision's catalog and
//     the signature's /Lock as it was signed decide which claimed classes of
//     change are allowed.
//
// MuPDF unwinds with longjmp: the functions that run inside fz_try below keep
// no object with a destructor of their own; their containers live in states
// made outside, and grow only through as_mupdf_error (no C++ exception may
// cross fz_try).
#include "document/revision_changes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/diagnostics.h"
#include "app/worker_flags.h"
#include "document/pdf_block_stream.h"
#include "document/pdf_layer_mupdf.h"

namespace {

// ---- small tools ----------------------------------------------------------------

template <typename Op>
void grow(fz_context* ctx, Op&& op) {
    as_mupdf_error(ctx, std::forward<Op>(op));
}

// Long walks give up when the program is shutting down.
struct stop_check {
    unsigned steps = 0;
    void operator()(fz_context* ctx) {
        if ((++steps & 4095) == 0 && stop_workers.load(std::memory_order_relaxed))
            fz_throw(ctx, FZ_ERROR_GENERIC, "stopped");
    }
};

bool name_is(fz_context* ctx, pdf_obj* name, const char* text) {
    return pdf_is_name(ctx, name) && std::strcmp(pdf_to_name(ctx, name), text) == 0;
}

int ref_num(fz_context* ctx, pdf_obj* o) { return pdf_is_indirect(ctx, o) ? pdf_to_num(ctx, o) : 0; }

bool same_leaf(fz_context* ctx, pdf_obj* a, pdf_obj* b) {
    if (pdf_is_number(ctx, a) || pdf_is_number(ctx, b)) {
        if (!pdf_is_number(ctx, a) || !pdf_is_number(ctx, b)) return false;
        if (pdf_is_int(ctx, a) && pdf_is_int(ctx, b)) return pdf_to_int64(ctx, a) == pdf_to_int64(ctx, b);
        return static_cast<double>(pdf_to_real(ctx, a)) == static_cast<double>(pdf_to_real(ctx, b));
    }
    if (pdf_is_name(ctx, a) || pdf_is_name(ctx, b))
        return pdf_is_name(ctx, a) && pdf_is_name(ctx, b) && std::strcmp(pdf_to_name(ctx, a), pdf_to_name(ctx, b)) == 0;
    if (pdf_is_string(ctx, a) || pdf_is_string(ctx, b)) {
        if (!pdf_is_string(ctx, a) || !pdf_is_string(ctx, b)) return false;
        const size_t n = pdf_to_str_len(ctx, a);
        return n == pdf_to_str_len(ctx, b) && std::memcmp(pdf_to_str_buf(ctx, a), pdf_to_str_buf(ctx, b), n) == 0;
    }
    if (pdf_is_bool(ctx, a) || pdf_is_bool(ctx, b))
        return pdf_is_bool(ctx, a) && pdf_is_bool(ctx, b) && pdf_to_bool(ctx, a) == pdf_to_bool(ctx, b);
    // Both null (or missing).
    return pdf_is_null(ctx, a) && pdf_is_null(ctx, b);
}

// Equal values: references by number, arrays and dictionaries item by item,
// numbers by value (612 is 612.0), names and strings by their bytes. Not
// pdf_objcmp: for two alike dictionaries of two documents MuPDF 1.21 looks up
// one's object numbers in the other's table and writes past its end. Nested
// values are compared with a stack of their own, at any depth.
struct same_value_state {
    std::vector<std::pair<pdf_obj*, pdf_obj*>> stack;
};

bool same_value(fz_context* ctx, pdf_obj* a, pdf_obj* b) {
    if (a == b) return true;
    // Most values are leaves or references: no stack for them.
    if (!pdf_is_array(ctx, a) && !pdf_is_dict(ctx, a) && !pdf_is_array(ctx, b) && !pdf_is_dict(ctx, b)) {
        if (pdf_is_indirect(ctx, a) || pdf_is_indirect(ctx, b))
            return pdf_is_indirect(ctx, a) && pdf_is_indirect(ctx, b) && pdf_to_num(ctx, a) == pdf_to_num(ctx, b);
        return same_leaf(ctx, a, b);
    }
    same_value_state* s = nullptr;
    grow(ctx, [&] { s = new same_value_state; });
    volatile int same = 1;
    fz_try(ctx) {
        grow(ctx, [&] { s->stack.emplace_back(a, b); });
        while (same && !s->stack.empty()) {
            pdf_obj* x = s->stack.back().first;
            pdf_obj* y = s->stack.back().second;
            s->stack.pop_back();
            if (x == y) continue;
            if (pdf_is_indirect(ctx, x) || pdf_is_indirect(ctx, y)) {
                same = pdf_is_indirect(ctx, x) && pdf_is_indirect(ctx, y) && pdf_to_num(ctx, x) == pdf_to_num(ctx, y);
            } else if (pdf_is_array(ctx, x) || pdf_is_array(ctx, y)) {
                const int n = pdf_array_len(ctx, x);
                same = pdf_is_array(ctx, x) && pdf_is_array(ctx, y) && n == pdf_array_len(ctx, y);
                for (int i = 0; same && i < n; ++i) {
                    pdf_obj* xi = pdf_array_get(ctx, x, i);
                    pdf_obj* yi = pdf_array_get(ctx, y, i);
                    // Two references (most items of long arrays) are compared here.
                    if (pdf_is_indirect(ctx, xi) && pdf_is_indirect(ctx, yi))
                        same = pdf_to_num(ctx, xi) == pdf_to_num(ctx, yi);
                    else
                        grow(ctx, [&] { s->stack.emplace_back(xi, yi); });
                }
            } else if (pdf_is_dict(ctx, x) || pdf_is_dict(ctx, y)) {
                const int n = pdf_dict_len(ctx, x);
                same = pdf_is_dict(ctx, x) && pdf_is_dict(ctx, y) && n == pdf_dict_len(ctx, y);
                for (int i = 0; same && i < n; ++i) {
                    pdf_obj* other = pdf_dict_get(ctx, y, pdf_dict_get_key(ctx, x, i));
                    if (!other) same = 0;
                    else grow(ctx, [&] { s->stack.emplace_back(pdf_dict_get_val(ctx, x, i), other); });
                }
            } else {
                same = same_leaf(ctx, x, y);
            }
        }
    }
    fz_always(ctx) { delete s; }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return same != 0;
}

// Calls `changed(key, old value, new value)` once for every key whose value
// differs between the two dictionaries (a key of either one; a missing
// dictionary has no keys).
template <typename F>
void for_each_changed_key(fz_context* ctx, pdf_obj* old_d, pdf_obj* new_d, F changed) {
    if (!pdf_is_dict(ctx, old_d)) old_d = nullptr;
    if (!pdf_is_dict(ctx, new_d)) new_d = nullptr;
    for (pdf_obj* d : {old_d, new_d})
        for (int i = 0, n = pdf_dict_len(ctx, d); i < n; ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, d, i);
            if (d == new_d && pdf_dict_get(ctx, old_d, key)) continue;  // seen with the old dictionary
            pdf_obj* a = pdf_dict_get(ctx, old_d, key);
            pdf_obj* b = pdf_dict_get(ctx, new_d, key);
            if (!same_value(ctx, a, b)) changed(key, a, b);
        }
}

bool is_key(fz_context* ctx, pdf_obj* key, std::initializer_list<pdf_obj*> names) {
    for (pdf_obj* n : names)
        if (pdf_name_eq(ctx, key, n)) return true;
    return false;
}

// A document time stamp is a signature dictionary of that SubFilter, whatever
// its /Type says.
bool is_document_timestamp(fz_context* ctx, pdf_obj* v) {
    return name_is(ctx, pdf_dict_get(ctx, v, PDF_NAME(SubFilter)), "ETSI.RFC3161");
}

// ---- 1. the change set ------------------------------------------------------------

using entry_map = std::unordered_map<int, pdf_xref_entry*>;

// The entries that sections [first, last) of `doc` define (newest first wins;
// `want` limits them to some numbers). Only the subsections MuPDF read are
// visited: MuPDF's own lookup grows its table to the number asked for.
void collect_entries(fz_context* ctx, pdf_document* doc, int first, int last, const entry_map* want, entry_map& out,
                     stop_check& stop) {
    for (int j = first; j < last && j < doc->num_xref_sections; ++j)
        for (pdf_xref_subsec* sub = doc->xref_sections[j].subsec; sub; sub = sub->next)
            for (int k = 0; k < sub->len; ++k) {
                stop(ctx);
                pdf_xref_entry* e = &sub->table[k];
                const int num = sub->start + k;
                if (!e->type || num <= 0) continue;
                if (want && !want->count(num)) continue;
                grow(ctx, [&] { out.emplace(num, e); });
            }
}

// The entry that defines `num` in `doc`, or null; without growing the table.
pdf_xref_entry* find_entry(pdf_document* doc, int num) {
    for (int j = 0; j < doc->num_xref_sections; ++j)
        for (pdf_xref_subsec* sub = doc->xref_sections[j].subsec; sub; sub = sub->next)
            if (num >= sub->start && num < sub->start + sub->len && sub->table[num - sub->start].type)
                return &sub->table[num - sub->start];
    return nullptr;
}

// Two sections that list the same entries the same way (the same table
// read twice).
bool same_section(fz_context* ctx, const pdf_xref* a, const pdf_xref* b, stop_check& stop) {
    const pdf_xref_subsec* x = a->subsec;
    const pdf_xref_subsec* y = b->subsec;
    for (; x && y; x = x->next, y = y->next) {
        if (x->start != y->start || x->len != y->len) return false;
        for (int k = 0; k < x->len; ++k) {
            stop(ctx);
            const pdf_xref_entry& e = x->table[k];
            const pdf_xref_entry& f = y->table[k];
            if (e.type != f.type || e.ofs != f.ofs || e.gen != f.gen) return false;
        }
    }
    return !x && !y;
}

bool in_use(const pdf_xref_entry* e) { return e && (e->type == 'n' || e->type == 'o'); }

struct change_set {
    std::vector<int> changed;                // ascending: redefined, freed or added, and not equal
    std::vector<bool> changed_nums;          // by object number: in `changed`
    std::unordered_set<int> added;           // of which not defined in the signed revision
    const char* fact = nullptr;              // a fact of the later tables that is a change by itself
    int fact_num = 0;
};

bool is_changed(const change_set* c, int num) {
    return num > 0 && static_cast<size_t>(num) < c->changed_nums.size() && c->changed_nums[num];
}

struct compare_state {
    fz_context* ctx;
    pdf_document* old_doc;
    pdf_document* new_doc;
    int64_t signed_end;
    bool repaired;
    bool whole;  // every object is compared, not only the later sections' ones
    entry_map new_entries, old_entries;
    stop_check stop;
    change_set* out;
};

void note_fact(change_set* c, const char* what, int num) {
    if (c->fact) return;
    c->fact = what;
    c->fact_num = num;
}

bool stream_moved(compare_state* c, int stm) {
    auto n = c->new_entries.find(stm);
    if (n == c->new_entries.end()) return c->whole && c->old_entries.count(stm);  // not redefined later
    auto o = c->old_entries.find(stm);
    if (o == c->old_entries.end()) return true;
    return n->second->type != o->second->type || n->second->ofs != o->second->ofs;
}

// Same definition by place: the same bytes of the file.
bool same_place(compare_state* c, int num, const pdf_xref_entry* o, const pdf_xref_entry* e) {
    if (!in_use(o) && !in_use(e)) return true;
    if (in_use(o) != in_use(e) || o->type != e->type || o->ofs != e->ofs || o->gen != e->gen) return false;
    if (e->type == 'o') {
        const int64_t stm = e->ofs;
        if (stm <= 0 || stm == num || stm > INT32_MAX) return false;
        return !stream_moved(c, static_cast<int>(stm));
    }
    return true;
}

bool same_stream_bytes(fz_context* ctx, compare_state* c, int num) {
    fz_buffer* x = nullptr;
    fz_buffer* y = nullptr;
    volatile int same = 0;
    fz_var(x);
    fz_var(y);
    fz_try(ctx) {
        x = pdf_load_raw_stream_number(ctx, c->old_doc, num);
        y = pdf_load_raw_stream_number(ctx, c->new_doc, num);
        unsigned char *px = nullptr, *py = nullptr;
        const size_t nx = fz_buffer_storage(ctx, x, &px), ny = fz_buffer_storage(ctx, y, &py);
        same = nx == ny && (nx == 0 || std::memcmp(px, py, nx) == 0);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, x);
        fz_drop_buffer(ctx, y);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return same != 0;
}

// Whether object `num` has the same definition in both revisions: by value,
// and for streams (as their numbers say, not as a loaded dictionary says) by
// their raw bytes too.
bool same_definition(fz_context* ctx, compare_state* c, int num, const pdf_xref_entry* o, const pdf_xref_entry* e) {
    if (!in_use(o) || !in_use(e)) return !in_use(o) && !in_use(e);
    const bool old_stream = pdf_obj_num_is_stream(ctx, c->old_doc, num) != 0;
    const bool new_stream = pdf_obj_num_is_stream(ctx, c->new_doc, num) != 0;
    if (old_stream != new_stream) return false;
    pdf_obj* a = nullptr;
    pdf_obj* b = nullptr;
    volatile int same = 0;
    fz_var(a);
    fz_var(b);
    fz_try(ctx) {
        a = pdf_load_object(ctx, c->old_doc, num);
        b = pdf_load_object(ctx, c->new_doc, num);
        same = same_value(ctx, a, b) && (!old_stream || same_stream_bytes(ctx, c, num));
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, a);
        pdf_drop_obj(ctx, b);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return same != 0;
}

// The objects the later revisions define differently from the signed one,
// and the facts of their tables.
void find_changes(fz_context* ctx, compare_state* c) {
    pdf_document* o = c->old_doc;
    pdf_document* n = c->new_doc;
    change_set* out = c->out;
    int later = n->num_xref_sections;
    if (!c->repaired) {
        // The later sections come first in MuPDF's list; the ones after them
        // must be the signed revision's own. When they are not (a later table
        // that skips the signed one), every object is compared.
        later = n->num_xref_sections - o->num_xref_sections;
        bool chained = later >= 0;
        for (int k = 0; chained && k < o->num_xref_sections; ++k)
            chained = same_section(ctx, &n->xref_sections[later + k], &o->xref_sections[k], c->stop);
        if (!chained) {
            c->whole = true;
            later = n->num_xref_sections;
        }
    }
    collect_entries(ctx, n, 0, later, nullptr, c->new_entries, c->stop);
    entry_map want;
    if (c->repaired) c->whole = true;
    if (!c->whole) {
        for (const auto& kv : c->new_entries) {
            grow(ctx, [&] { want.emplace(kv.first, nullptr); });
            if (kv.second->type == 'o' && kv.second->ofs > 0 && kv.second->ofs <= INT32_MAX)
                grow(ctx, [&] { want.emplace(static_cast<int>(kv.second->ofs), nullptr); });
        }
    }
    collect_entries(ctx, o, 0, o->num_xref_sections, c->whole ? nullptr : &want, c->old_entries, c->stop);

    std::vector<int>& nums = out->changed;
    for (const auto& kv : c->new_entries) grow(ctx, [&] { nums.push_back(kv.first); });
    if (c->whole)
        for (const auto& kv : c->old_entries)
            if (!c->new_entries.count(kv.first)) grow(ctx, [&] { nums.push_back(kv.first); });
    std::sort(nums.begin(), nums.end());
    size_t kept = 0;
    for (int num : nums) {
        c->stop(ctx);
        auto ei = c->new_entries.find(num);
        auto oi = c->old_entries.find(num);
        const pdf_xref_entry* e = ei == c->new_entries.end() ? nullptr : ei->second;
        const pdf_xref_entry* oe = oi == c->old_entries.end() ? nullptr : oi->second;
        if (same_place(c, num, oe, e)) continue;
        // A later table that sends an object back into the signed bytes
        // makes a definition the signature did not sign as current.
        if (!c->repaired && e && e->type == 'n' && e->ofs < c->signed_end)
            note_fact(out, "a later xref points into the signed bytes", num);
        if (same_definition(ctx, c, num, oe, e)) continue;
        nums[kept++] = num;
        grow(ctx, [&] {
            if (out->changed_nums.size() <= static_cast<size_t>(num)) out->changed_nums.resize(static_cast<size_t>(num) + 1);
            out->changed_nums[num] = true;
        });
        if (!in_use(oe)) grow(ctx, [&] { out->added.insert(num); });
    }
    nums.resize(kept);
}

// ---- 2. the rules ---------------------------------------------------------------

// The part an object plays in the whole document, from its trailer. The
// structural parts are judged key by key against the signed revision; the
// others claim any change of theirs for one class.
enum role : unsigned char {
    role_none = 0,       // not reached: a change of it alone changes nothing
    role_content,        // drawn by a page, or a document-level object no rule claims
    role_catalog,
    role_page_node,      // an inner node of the page tree (or a /Parent a page inherits from)
    role_page,
    role_annots,         // a page's /Annots array as an object of its own
    role_names,          // the catalog's /Names
    role_acroform,
    role_fields,         // /Fields or a field's /Kids as an object of its own
    role_field,          // a form field or a widget
    role_annot,          // an annotation other than a widget
    role_annot_part,     // what an annotation holds, and the /Names /AP tree
    role_signature_part, // a signature's value and appearance, an empty signature field's parts, /AcroForm /DR
    role_timestamp_part, // a document time stamp's value and appearance
    role_form_part,      // a field's value and appearance
    role_validation,     // /DSS, /Extensions
    role_metadata,       // the catalog's /Metadata and the trailer's /Info
    role_structure,      // the structure tree of a tagged document
};

enum change_class : unsigned {
    class_validation = 1u << 0,
    class_timestamp = 1u << 1,
    class_metadata = 1u << 2,
    class_signing = 1u << 3,
    class_form = 1u << 4,
    class_annotations = 1u << 5,
    class_structure = 1u << 6,
    class_other = 1u << 7,
};

// A FieldMDP lock: which fields, and the DocMDP-like level it allows (0: none given).
struct lock_spec {
    enum { none, all, include, exclude } action = none;
    std::vector<std::string> names;
    int level = 0;
};

bool lock_names(const lock_spec& lock, const std::string& field) {
    if (lock.action == lock_spec::none) return false;
    if (lock.action == lock_spec::all) return true;
    bool listed = false;
    for (const std::string& n : lock.names)
        if (field == n || (field.size() > n.size() && field.compare(0, n.size(), n) == 0 && field[n.size()] == '.'))
            listed = true;
    return lock.action == lock_spec::include ? listed : !listed;
}

struct field_item {
    pdf_obj* field;
    int name;   // index into names of the qualified name above, -1 at the top
    int kind;   // 0 unknown, 1 signature field, 2 other field: the /FT above
    pdf_obj* v; // the value above
};

// Where a part starts: an object, or the values of a field's or an
// annotation's dictionary but its links up (/P, /Parent, and /Kids with
// `kids_too`), which are parts of their own.
struct part_root {
    pdf_obj* obj;
    role r;
    bool values = false;
    bool kids_too = false;
};

// A value whose reach is page content: an object, or an object number met
// in the bytes of a page (see read_page_bytes).
struct content_root {
    pdf_obj* obj;
    int num = 0;
    int gen = 0;
};

// What a page holds, read by its bytes: its /Parent, its /Annots (a
// reference, or the references of an array written in the page) and the
// references under its other keys but /Type and /StructParents.
struct page_bytes {
    int parent = 0, parent_gen = 0;
    int annots = 0, annots_gen = 0;
    std::vector<std::pair<int, int>> annot_refs, content_refs;
    std::vector<std::string> keys;
    size_t key_count = 0;
};

// Character classes of the lexer below: 1 white space, 2 delimiter, 4 hex digit.
constexpr unsigned char class_of(unsigned char c) {
    return (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) ? 1
           : (c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
              c == '/' || c == '%')
               ? 2
           : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) ? 4
                                                                                           : 0;
}

struct class_table {
    unsigned char of[256];
    constexpr class_table() : of() {
        for (int c = 0; c < 256; ++c) of[c] = class_of(static_cast<unsigned char>(c));
    }
};
constexpr class_table char_classes{};

// A lexer over bytes already in memory, for the objects read by their bytes.
// It knows the plain forms of tokens only: numbers of digits with one sign
// and one point, names without '#', literal strings without a backslash or a
// parenthesis inside, hex strings, and the keywords the readers below meet.
// Anything else (a comment, an escape, the end of the bytes in hand) is
// PDF_TOK_ERROR, which leaves the object to be read whole by MuPDF: where it
// answers, it answers as pdf_lex would.
struct span_lexer {
    const unsigned char* p = nullptr;
    const unsigned char* end = nullptr;

    static bool white(unsigned char c) { return char_classes.of[c] == 1; }
    static bool regular(unsigned char c) { return (char_classes.of[c] & 3) == 0; }
    static bool hex(unsigned char c) { return char_classes.of[c] == 4; }
    // A token must end at white space, a delimiter or the end of the bytes
    // in hand (which is no end: the reader gives up there).
    bool ends_here() const { return p < end && !regular(*p); }

    pdf_token next(pdf_lexbuf* lex) {
        while (p < end && white(*p)) ++p;
        if (p >= end) return PDF_TOK_ERROR;
        const unsigned char c = *p++;
        switch (c) {
        case '[': return PDF_TOK_OPEN_ARRAY;
        case ']': return PDF_TOK_CLOSE_ARRAY;
        case '<':
            if (p < end && *p == '<') {
                ++p;
                return PDF_TOK_OPEN_DICT;
            }
            while (p < end && (hex(*p) || white(*p))) ++p;
            if (p >= end || *p != '>') return PDF_TOK_ERROR;
            ++p;
            return PDF_TOK_STRING;
        case '>':
            if (p < end && *p == '>') {
                ++p;
                return PDF_TOK_CLOSE_DICT;
            }
            return PDF_TOK_ERROR;
        case '(':
            while (p < end && *p != ')' && *p != '(' && *p != '\\') ++p;
            if (p >= end || *p != ')') return PDF_TOK_ERROR;
            ++p;
            return PDF_TOK_STRING;
        case '/': {
            const unsigned char* start = p;
            while (p < end && regular(*p) && *p != '#') ++p;
            const size_t n = static_cast<size_t>(p - start);
            if (!ends_here() || n + 1 > static_cast<size_t>(lex->size)) return PDF_TOK_ERROR;
            std::memcpy(lex->scratch, start, n);
            lex->scratch[n] = 0;
            lex->len = n;
            return PDF_TOK_NAME;
        }
        default:
            break;
        }
        if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            const bool negative = c == '-';
            p = (c == '+' || c == '-') ? p : p - 1;
            int digits = 0, points = 0;
            int64_t value = 0;
            for (; p < end && ((*p >= '0' && *p <= '9') || *p == '.'); ++p) {
                if (*p == '.') {
                    ++points;
                    continue;
                }
                if (++digits > 18) return PDF_TOK_ERROR;
                if (!points) value = value * 10 + (*p - '0');
            }
            if (!digits || points > 1 || !ends_here()) return PDF_TOK_ERROR;
            if (points) return PDF_TOK_REAL;  // its value is never asked
            lex->i = negative ? -value : value;
            return PDF_TOK_INT;
        }
        const unsigned char* start = p - 1;
        while (p < end && regular(*p)) ++p;
        if (!ends_here()) return PDF_TOK_ERROR;
        static const struct {
            const char* text;
            pdf_token token;
        } keywords[] = {{"R", PDF_TOK_R},         {"true", PDF_TOK_TRUE},     {"false", PDF_TOK_FALSE},
                        {"null", PDF_TOK_NULL},   {"obj", PDF_TOK_OBJ},       {"endobj", PDF_TOK_ENDOBJ},
                        {"stream", PDF_TOK_STREAM}};
        const size_t n = static_cast<size_t>(p - start);
        for (const auto& k : keywords)
            if (std::strlen(k.text) == n && std::memcmp(k.text, start, n) == 0) return k.token;
        return PDF_TOK_ERROR;
    }
};

struct rule_state {
    fz_context* ctx;
    pdf_document* old_doc;
    pdf_document* new_doc;
    const change_set* changes;
    stop_check stop;

    std::vector<unsigned char> roles;  // by object number: many objects have one
    std::vector<unsigned char> inert;  // by object number: annotations read by their bytes alone (see below)
    pdf_lexbuf lex;                    // for reading them
    span_lexer span;                   // over the bytes of the one being read
    std::unordered_set<int> tree_seen, climbed, fields_seen, paired, readonly_only;
    std::vector<pdf_obj*> annots_arrays;  // every page's /Annots (resolved)
    std::vector<pdf_obj*> page_annots;    // each page's /Annots, the pages in the order of the tree
    std::vector<part_root> roots;  // parts to mark, in order of strength
    std::vector<content_root> content_roots;
    page_bytes page;                  // the page being read by its bytes
    std::vector<pdf_obj*> owned;      // objects made here for pages read by their bytes
    std::vector<pdf_obj*> stack;
    std::unordered_map<int, std::string> field_names;  // qualified names of the fields and widgets
    std::vector<pdf_obj*> todo_nodes, locked;
    std::vector<field_item> todo_fields;
    std::vector<std::string> names;

    // The signed revision: its signatures' objects (frozen), its signed
    // fields, this signature's field and lock, its certification.
    std::unordered_set<int> frozen, old_signed_fields, old_fields;
    pdf_obj* own_field = nullptr;
    lock_spec own_lock;
    int certification = 0;
    std::vector<lock_spec> new_locks;  // of the signatures added later
    std::unordered_set<int> lock_reach;  // what the fields this signature locks reach

    unsigned classes = 0;
    bool form_defaults_changed = false;  // /DA, /DR or /NeedAppearances: what widgets without appearances draw with
    const char* other = nullptr;
    int other_num = 0;
    int num = 0;  // the object being judged
    revision_changes* out;
};

role role_of(const rule_state* w, int num) {
    return num > 0 && static_cast<size_t>(num) < w->roles.size() ? static_cast<role>(w->roles[num]) : role_none;
}

// Gives `num` its part unless it has one; true when it is given now.
bool claim(rule_state* w, int num, role r) {
    if (num <= 0 || role_of(w, num) != role_none) return false;
    if (static_cast<size_t>(num) >= w->roles.size())
        grow(w->ctx, [&] { w->roles.resize(std::max<size_t>(static_cast<size_t>(num) + 1, w->roles.size() * 2)); });
    w->roles[num] = r;
    return true;
}

bool claim(rule_state* w, pdf_obj* o, role r) {
    return pdf_is_indirect(w->ctx, o) && claim(w, pdf_to_num(w->ctx, o), r);
}

void note(rule_state* w, unsigned cls) { w->classes |= cls; }

void note_other(rule_state* w, const char* what) {
    w->classes |= class_other;
    if (w->other) return;
    w->other = what;
    w->other_num = w->num;
}

template <typename T>
void push(fz_context* ctx, std::vector<T>& v, T item) {
    grow(ctx, [&] { v.push_back(item); });
}

// Every indirect object reached from `root` (at any depth, each once) is
// added to `into`; with `skip_links`, the /P and /Parent links (to the page
// and the field above) and /Data are not followed.
void reach(fz_context* ctx, rule_state* w, pdf_obj* root, std::unordered_set<int>& into, bool skip_links) {
    w->stack.clear();
    push(ctx, w->stack, root);
    while (!w->stack.empty()) {
        w->stop(ctx);
        pdf_obj* o = w->stack.back();
        w->stack.pop_back();
        if (pdf_is_indirect(ctx, o)) {
            bool added = false;
            grow(ctx, [&] { added = into.insert(pdf_to_num(ctx, o)).second; });
            if (!added) continue;
            o = pdf_resolve_indirect(ctx, o);
        }
        if (pdf_is_dict(ctx, o)) {
            for (int i = 0, n = pdf_dict_len(ctx, o); i < n; ++i) {
                pdf_obj* key = pdf_dict_get_key(ctx, o, i);
                if (skip_links && is_key(ctx, key, {PDF_NAME(P), PDF_NAME(Parent), PDF_NAME(Data)})) continue;
                push(ctx, w->stack, pdf_dict_get_val(ctx, o, i));
            }
        } else if (pdf_is_array(ctx, o)) {
            for (int i = 0, n = pdf_array_len(ctx, o); i < n; ++i) push(ctx, w->stack, pdf_array_get(ctx, o, i));
        }
    }
}

// Gives `r` to every indirect object reached from the stack that has no part
// yet, not going past the ones that have.
// An object that no later revision touched and that refers to no other
// object reaches nothing a rule or the drawing could ask about: it needs only
// its part. So does an annotation that refers to others only through /P and
// /Parent (with `annotation`; whether it is a widget is told too). Such an
// object is read by its bytes with MuPDF's lexer, without building its
// objects: a page of tens of thousands of notes, or thousands of pages of
// content streams, cost no dictionary each. Anything unusual (an object in an
// object stream, a header that names another object, a repeated /Subtype, a
// read error) leaves the object to be read whole as before, and so does the
// first reference met.
enum : unsigned char { inert_annot = 1, inert_widget = 2 };

bool may_scan(fz_context* ctx, rule_state* w, int num) {
    return num > 0 && num < pdf_xref_len(ctx, w->new_doc) && w->new_doc->file && !is_changed(w->changes, num);
}

// Puts the lexer after "num gen obj <<" of object `num` when MuPDF has not
// loaded it and it is not in an object stream. It may throw.
bool begin_scan(fz_context* ctx, rule_state* w, int num) {
    pdf_document* doc = w->new_doc;
    pdf_lexbuf* lex = &w->lex;
    pdf_xref_entry* x = pdf_get_xref_entry(ctx, doc, num);
    if (!x || x->type != 'n' || x->obj || x->ofs <= 0) return false;
    fz_seek(ctx, doc->file, x->ofs, SEEK_SET);
    const size_t held = fz_available(ctx, doc->file, 1 << 16);
    w->span.p = doc->file->rp;
    w->span.end = doc->file->rp + held;
    span_lexer& s = w->span;
    return s.next(lex) == PDF_TOK_INT && lex->i == num && s.next(lex) == PDF_TOK_INT && lex->i == x->gen &&
           s.next(lex) == PDF_TOK_OBJ && s.next(lex) == PDF_TOK_OPEN_DICT;
}

unsigned char scan_inert(fz_context* ctx, rule_state* w, int num, bool annotation) {
    if (!may_scan(ctx, w, num)) return 0;
    pdf_lexbuf* lex = &w->lex;
    volatile unsigned char kind = 0;
    fz_try(ctx) {
        bool ok = begin_scan(ctx, w, num);
        // At depth 1 a name in the place of a key is a key; a value ends the
        // place of a value, and a number value may go on as the two more
        // tokens of a reference ("12 0 R"). Deeper, only references count,
        // under the key whose value holds them.
        int depth = 1, subtypes = 0, tokens = 0, numbers = 0;
        bool want_key = true, linked = false, widget = false;
        enum { other_key, link_key, subtype_key } key = other_key;
        while (ok && !linked && depth > 0) {
            ok = ++tokens <= 4096;
            const pdf_token t = w->span.next(lex);
            if (depth > 1) {
                if (t == PDF_TOK_OPEN_DICT || t == PDF_TOK_OPEN_ARRAY) ++depth;
                else if (t == PDF_TOK_CLOSE_DICT || t == PDF_TOK_CLOSE_ARRAY) --depth;
                else if (t == PDF_TOK_R) linked = linked || key != link_key;
                else if (t == PDF_TOK_ERROR || t == PDF_TOK_EOF || t == PDF_TOK_OPEN_BRACE ||
                         t == PDF_TOK_CLOSE_BRACE || t == PDF_TOK_KEYWORD || t >= PDF_TOK_OBJ)
                    ok = false;
                continue;
            }
            if (!want_key) {
                want_key = true;
                numbers = t == PDF_TOK_INT ? 1 : 0;
                if (t == PDF_TOK_OPEN_DICT || t == PDF_TOK_OPEN_ARRAY) ++depth;
                else if (t == PDF_TOK_NAME && key == subtype_key) widget = !strcmp(lex->scratch, "Widget");
                else if (t != PDF_TOK_NAME && t != PDF_TOK_INT && t != PDF_TOK_REAL && t != PDF_TOK_STRING &&
                         t != PDF_TOK_TRUE && t != PDF_TOK_FALSE && t != PDF_TOK_NULL)
                    ok = false;
            } else if (t == PDF_TOK_INT && numbers == 1) {
                numbers = 2;
            } else if (t == PDF_TOK_R && numbers == 2) {
                numbers = 0;
                linked = linked || key != link_key;
            } else if (t == PDF_TOK_NAME && numbers != 2) {
                numbers = 0;
                key = !annotation                                                     ? other_key
                      : !strcmp(lex->scratch, "P") || !strcmp(lex->scratch, "Parent") ? link_key
                      : !strcmp(lex->scratch, "Subtype")                             ? subtype_key
                                                                                     : other_key;
                subtypes += key == subtype_key;
                want_key = false;
            } else if (t == PDF_TOK_CLOSE_DICT && numbers != 2) {
                depth = 0;
            } else {
                ok = false;
            }
        }
        if (ok && subtypes <= 1 && !linked) {
            const pdf_token end = w->span.next(lex);
            ok = end == PDF_TOK_ENDOBJ || (!annotation && end == PDF_TOK_STREAM);
        } else {
            ok = false;
        }
        if (ok) kind = widget ? inert_widget : inert_annot;
    }
    fz_catch(ctx) { kind = 0; }
    return kind;
}

// A page that no later revision touched is read by its bytes too, when it
// has the shape of a page: each key once, no /Kids, a /Parent that is a
// reference, an /Annots that is a reference or an array of references, and
// values that MuPDF would parse as they stand. Its content is then known by
// the object numbers its values name, and no dictionary is built for it: a
// document of thousands of pages costs no page object each. Any other shape
// leaves the page to be read whole.
struct page_reader {
    fz_context* ctx;
    span_lexer& span;
    pdf_lexbuf* lex;
    page_bytes& p;

    pdf_token next() { return span.next(lex); }

    // A reference met: into `sink`, or dropped with none.
    bool ref(int64_t num, int64_t gen, std::vector<std::pair<int, int>>* sink) {
        if (num <= 0 || num > PDF_MAX_OBJECT_NUMBER || gen < 0 || gen > 65535) return false;
        if (sink) grow(ctx, [&] { sink->emplace_back(static_cast<int>(num), static_cast<int>(gen)); });
        return true;
    }

    // A value that does not start with a number, its first token `t` read.
    bool value(pdf_token t, std::vector<std::pair<int, int>>* sink, int depth) {
        switch (t) {
        case PDF_TOK_NAME:
        case PDF_TOK_REAL:
        case PDF_TOK_STRING:
        case PDF_TOK_TRUE:
        case PDF_TOK_FALSE:
        case PDF_TOK_NULL:
            return true;
        case PDF_TOK_OPEN_ARRAY:
            return depth < 32 && array(sink, depth + 1, false);
        case PDF_TOK_OPEN_DICT:
            return depth < 32 && dict(sink, depth + 1);
        default:
            return false;
        }
    }

    // After "[": numbers are held two back, as a reference may follow.
    bool array(std::vector<std::pair<int, int>>* sink, int depth, bool refs_only) {
        int64_t held[2];
        int n = 0;
        for (;;) {
            const pdf_token t = next();
            if (t == PDF_TOK_INT) {
                if (n == 2) {
                    if (refs_only) return false;
                    held[0] = held[1];
                    n = 1;
                }
                held[n++] = lex->i;
                continue;
            }
            if (t == PDF_TOK_R) {
                if (n != 2 || !ref(held[0], held[1], sink)) return false;
                n = 0;
                continue;
            }
            if (n && refs_only) return false;
            n = 0;
            if (t == PDF_TOK_CLOSE_ARRAY) return true;
            if (refs_only || !value(t, sink, depth)) return false;
        }
    }

    // A dictionary's value, its first token `t` read; `t` becomes the token
    // after it.
    bool dict_value(pdf_token& t, std::vector<std::pair<int, int>>* sink, int depth) {
        if (t != PDF_TOK_INT) {
            if (!value(t, sink, depth)) return false;
            t = next();
            return true;
        }
        const int64_t num = lex->i;
        t = next();
        if (t != PDF_TOK_INT) return true;  // a number, and `t` is what follows it
        const int64_t gen = lex->i;
        if (next() != PDF_TOK_R || !ref(num, gen, sink)) return false;
        t = next();
        return true;
    }

    // After "<<" of a dictionary inside the page.
    bool dict(std::vector<std::pair<int, int>>* sink, int depth) {
        pdf_token t = next();
        for (;;) {
            if (t == PDF_TOK_CLOSE_DICT) return true;
            if (t != PDF_TOK_NAME) return false;
            t = next();
            if (!dict_value(t, sink, depth)) return false;
        }
    }

    // After "<<" of the page itself.
    bool page() {
        pdf_token t = next();
        for (;;) {
            if (t == PDF_TOK_CLOSE_DICT) return next() == PDF_TOK_ENDOBJ;
            if (t != PDF_TOK_NAME) return false;
            const char* key = lex->scratch;
            if (!std::strcmp(key, "Kids")) return false;
            for (size_t i = 0; i < p.key_count; ++i)
                if (p.keys[i] == key) return false;
            grow(ctx, [&] {
                if (p.key_count == p.keys.size()) p.keys.emplace_back();
                p.keys[p.key_count++] = key;
            });
            const bool parent = !std::strcmp(key, "Parent"), annots = !std::strcmp(key, "Annots");
            const bool ignored = !std::strcmp(key, "Type") || !std::strcmp(key, "StructParents");
            t = next();
            if (parent || annots) {
                // A reference, or for /Annots an array of references.
                std::vector<std::pair<int, int>>& into = annots ? p.annot_refs : p.content_refs;
                const size_t before = into.size();
                if (annots && t == PDF_TOK_OPEN_ARRAY) {
                    if (!array(&into, 2, true)) return false;
                    t = next();
                    continue;
                }
                if (t != PDF_TOK_INT || !dict_value(t, &into, 1) || into.size() != before + 1) return false;
                (parent ? p.parent : p.annots) = into.back().first;
                (parent ? p.parent_gen : p.annots_gen) = into.back().second;
                into.pop_back();
                continue;
            }
            if (!dict_value(t, ignored ? nullptr : &p.content_refs, 1)) return false;
        }
    }
};

bool read_page_bytes(fz_context* ctx, rule_state* w, int num) {
    page_bytes& p = w->page;
    p.parent = p.parent_gen = p.annots = p.annots_gen = 0;
    p.annot_refs.clear();
    p.content_refs.clear();
    p.key_count = 0;
    if (!may_scan(ctx, w, num)) return false;
    volatile bool ok = false;
    fz_try(ctx) {
        page_reader r{ctx, w->span, &w->lex, p};
        ok = begin_scan(ctx, w, num) && r.page() && p.parent > 0;
    }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// An object made here for the open document, dropped with the rules' state.
pdf_obj* owned_ref(fz_context* ctx, rule_state* w, int num, int gen) {
    grow(ctx, [&] { w->owned.reserve(w->owned.size() + 1); });
    pdf_obj* ref = pdf_new_indirect(ctx, w->new_doc, num, gen);
    w->owned.push_back(ref);
    return ref;
}

// The values of a dictionary or the items of an array, onto the stack.
void push_values(fz_context* ctx, rule_state* w, pdf_obj* o) {
    if (pdf_is_dict(ctx, o)) {
        for (int i = 0, n = pdf_dict_len(ctx, o); i < n; ++i) push(ctx, w->stack, pdf_dict_get_val(ctx, o, i));
    } else if (pdf_is_array(ctx, o)) {
        for (int i = 0, n = pdf_array_len(ctx, o); i < n; ++i) push(ctx, w->stack, pdf_array_get(ctx, o, i));
    }
}

void mark_stacked(fz_context* ctx, rule_state* w, role r) {
    while (!w->stack.empty()) {
        w->stop(ctx);
        pdf_obj* o = w->stack.back();
        w->stack.pop_back();
        if (pdf_is_indirect(ctx, o)) {
            const int num = pdf_to_num(ctx, o);
            if (!claim(w, num, r) || scan_inert(ctx, w, num, false)) continue;
            o = pdf_resolve_indirect(ctx, o);
        }
        push_values(ctx, w, o);
    }
}

void mark_reached(fz_context* ctx, rule_state* w, pdf_obj* root, role r) {
    w->stack.clear();
    push(ctx, w->stack, root);
    mark_stacked(ctx, w, r);
}

// Gives `r` to object `num` and what it reaches, as mark_reached does for a
// reference to it.
void mark_number(fz_context* ctx, rule_state* w, int num, int gen, role r) {
    if (!claim(w, num, r) || scan_inert(ctx, w, num, false)) return;
    w->stack.clear();
    push_values(ctx, w, pdf_resolve_indirect(ctx, owned_ref(ctx, w, num, gen)));
    mark_stacked(ctx, w, r);
}

void mark_part(fz_context* ctx, rule_state* w, const part_root& p) {
    if (!p.values) return mark_reached(ctx, w, p.obj, p.r);
    w->stack.clear();
    for (int i = 0, n = pdf_dict_len(ctx, p.obj); i < n; ++i) {
        pdf_obj* key = pdf_dict_get_key(ctx, p.obj, i);
        if (is_key(ctx, key, {PDF_NAME(P), PDF_NAME(Parent)}) || (p.kids_too && pdf_name_eq(ctx, key, PDF_NAME(Kids))))
            continue;
        push(ctx, w->stack, pdf_dict_get_val(ctx, p.obj, i));
    }
    mark_stacked(ctx, w, p.r);
}

// The values of `dict` but the ones under `except`, as content roots.
void add_content_roots(fz_context* ctx, rule_state* w, pdf_obj* dict, std::initializer_list<pdf_obj*> except) {
    for (int i = 0, n = pdf_dict_len(ctx, dict); i < n; ++i)
        if (!is_key(ctx, pdf_dict_get_key(ctx, dict, i), except))
            push(ctx, w->content_roots, content_root{pdf_dict_get_val(ctx, dict, i)});
}

// The values of a field's or an annotation's `dict` as roots of part `r`.
void add_part_roots(fz_context* ctx, rule_state* w, pdf_obj* dict, role r, bool kids_too) {
    if (pdf_is_dict(ctx, dict)) push(ctx, w->roots, part_root{dict, r, true, kids_too});
}

// The /Parent chain above a page: what a page inherits from a /Parent
// outside the tree is content too.
void climb_parents(fz_context* ctx, rule_state* w, pdf_obj* p) {
    for (; pdf_is_indirect(ctx, p); p = pdf_dict_get(ctx, p, PDF_NAME(Parent))) {
        bool first = false;
        grow(ctx, [&] { first = w->climbed.insert(pdf_to_num(ctx, p)).second; });
        if (!first) break;
        claim(w, p, role_page_node);
        add_content_roots(ctx, w, pdf_resolve_indirect(ctx, p),
                          {PDF_NAME(Kids), PDF_NAME(Parent), PDF_NAME(Count), PDF_NAME(Type)});
    }
}

// A page read by its bytes, taken as walk_pages takes a page dictionary.
void take_page_bytes(fz_context* ctx, rule_state* w, pdf_obj* node) {
    const page_bytes& p = w->page;
    claim(w, node, role_page);
    pdf_obj* annots = nullptr;
    if (p.annots) {
        claim(w, p.annots, role_annots);
        annots = pdf_resolve_indirect(ctx, owned_ref(ctx, w, p.annots, p.annots_gen));
    } else if (!p.annot_refs.empty()) {
        grow(ctx, [&] { w->owned.reserve(w->owned.size() + 1); });
        annots = pdf_new_array(ctx, w->new_doc, static_cast<int>(p.annot_refs.size()));
        w->owned.push_back(annots);
        for (const auto& r : p.annot_refs) pdf_array_push_drop(ctx, annots, pdf_new_indirect(ctx, w->new_doc, r.first, r.second));
    }
    push(ctx, w->page_annots, annots);
    if (pdf_is_array(ctx, annots)) push(ctx, w->annots_arrays, annots);
    for (const auto& r : p.content_refs) push(ctx, w->content_roots, content_root{nullptr, r.first, r.second});
    if (!w->climbed.count(p.parent)) climb_parents(ctx, w, owned_ref(ctx, w, p.parent, p.parent_gen));
}

// The page tree at any depth, each node once; what a page inherits from a
// /Parent outside the tree is content too.
void walk_pages(fz_context* ctx, rule_state* w, pdf_obj* pages) {
    std::vector<pdf_obj*>& todo = w->todo_nodes;
    todo.clear();
    push(ctx, todo, pages);
    while (!todo.empty()) {
        w->stop(ctx);
        pdf_obj* node = todo.back();
        todo.pop_back();
        if (pdf_is_indirect(ctx, node)) {
            bool first = false;
            grow(ctx, [&] { first = w->tree_seen.insert(pdf_to_num(ctx, node)).second; });
            if (!first) continue;
            if (read_page_bytes(ctx, w, pdf_to_num(ctx, node))) {
                take_page_bytes(ctx, w, node);
                continue;
            }
        }
        pdf_obj* dict = pdf_resolve_indirect(ctx, node);
        pdf_obj* kids = pdf_dict_get(ctx, dict, PDF_NAME(Kids));
        if (pdf_is_array(ctx, kids)) {
            claim(w, node, role_page_node);
            claim(w, kids, role_page_node);
            // Last kid first on the stack: the pages come off in order.
            for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i) push(ctx, todo, pdf_array_get(ctx, kids, i));
            add_content_roots(ctx, w, dict, {PDF_NAME(Kids), PDF_NAME(Parent), PDF_NAME(Count), PDF_NAME(Type)});
            continue;
        }
        claim(w, node, role_page);
        pdf_obj* annots = pdf_dict_get(ctx, dict, PDF_NAME(Annots));
        push(ctx, w->page_annots, annots);
        if (!pdf_is_dict(ctx, dict)) continue;
        claim(w, annots, role_annots);
        if (pdf_is_array(ctx, annots)) push(ctx, w->annots_arrays, pdf_resolve_indirect(ctx, annots));
        add_content_roots(ctx, w, dict, {PDF_NAME(Parent), PDF_NAME(Annots), PDF_NAME(StructParents), PDF_NAME(Type)});
        climb_parents(ctx, w, pdf_dict_get(ctx, dict, PDF_NAME(Parent)));
    }
}

void read_lock(fz_context* ctx, pdf_obj* lock, lock_spec& l) {
    if (!pdf_is_dict(ctx, lock)) return;
    pdf_obj* action = pdf_dict_get(ctx, lock, PDF_NAME(Action));
    if (name_is(ctx, action, "All")) l.action = lock_spec::all;
    else if (name_is(ctx, action, "Include")) l.action = lock_spec::include;
    else if (name_is(ctx, action, "Exclude")) l.action = lock_spec::exclude;
    pdf_obj* fields = pdf_dict_get(ctx, lock, PDF_NAME(Fields));
    for (int i = 0, n = pdf_array_len(ctx, fields); i < n; ++i) {
        pdf_obj* s = pdf_array_get(ctx, fields, i);
        if (pdf_is_string(ctx, s))
            grow(ctx, [&] { l.names.emplace_back(pdf_to_str_buf(ctx, s), pdf_to_str_len(ctx, s)); });
    }
    pdf_obj* p = pdf_dict_get(ctx, lock, PDF_NAME(P));
    if (pdf_is_int(ctx, p) && pdf_to_int(ctx, p) >= 1 && pdf_to_int(ctx, p) <= 3) l.level = pdf_to_int(ctx, p);
}

// The lock a signature field carries: its /Lock, else the FieldMDP reference
// of its signature dictionary.
void lock_of(fz_context* ctx, pdf_obj* field, pdf_obj* sig, lock_spec& l) {
    read_lock(ctx, pdf_dict_get(ctx, field, PDF_NAME(Lock)), l);
    pdf_obj* refs = pdf_dict_get(ctx, sig, PDF_NAME(Reference));
    for (int i = 0, n = pdf_array_len(ctx, refs); i < n && l.action == lock_spec::none; ++i) {
        pdf_obj* r = pdf_array_get(ctx, refs, i);
        if (name_is(ctx, pdf_dict_get(ctx, r, PDF_NAME(TransformMethod)), "FieldMDP"))
            read_lock(ctx, pdf_dict_get(ctx, r, PDF_NAME(TransformParams)), l);
    }
}

int64_t byte_range_end(fz_context* ctx, pdf_obj* sig) {
    pdf_obj* br = pdf_dict_get(ctx, sig, PDF_NAME(ByteRange));
    const int n = pdf_array_len(ctx, br);
    if (n < 2 || n % 2) return -1;
    return pdf_array_get_int(ctx, br, n - 2) + pdf_array_get_int(ctx, br, n - 1);
}

// A field tree walked at any depth, each field once: the walk starts with
// the items of `fields`, and next_field gives the next field that `seen` has
// not met yet (only indirect ones: a field is an object of its own).
void start_fields(fz_context* ctx, rule_state* w, pdf_obj* fields) {
    w->todo_fields.clear();
    for (int i = 0, n = pdf_array_len(ctx, fields); i < n; ++i)
        push(ctx, w->todo_fields, field_item{pdf_array_get(ctx, fields, i), -1, 0, nullptr});
}

bool next_field(fz_context* ctx, rule_state* w, std::unordered_set<int>& seen, field_item& f, int& num) {
    std::vector<field_item>& todo = w->todo_fields;
    while (!todo.empty()) {
        w->stop(ctx);
        f = todo.back();
        todo.pop_back();
        if (!pdf_is_indirect(ctx, f.field)) continue;
        num = pdf_to_num(ctx, f.field);
        bool first = false;
        grow(ctx, [&] { first = seen.insert(num).second; });
        if (first) return true;
    }
    return false;
}

// What a field inherits from above that it may state itself: its type.
void read_kind(fz_context* ctx, field_item& f) {
    pdf_obj* ft = pdf_dict_get(ctx, f.field, PDF_NAME(FT));
    if (ft) f.kind = pdf_name_eq(ctx, ft, PDF_NAME(Sig)) ? 1 : 2;
}

// The kids of `f` join the walk with what they inherit.
void push_kids(fz_context* ctx, rule_state* w, const field_item& f, int name) {
    pdf_obj* kids = pdf_dict_get(ctx, f.field, PDF_NAME(Kids));
    for (int i = 0, n = pdf_array_len(ctx, kids); i < n; ++i)
        push(ctx, w->todo_fields, field_item{pdf_array_get(ctx, kids, i), name, f.kind, f.v});
}

// The signed revision's form: every signature it holds (field, widgets,
// value, appearances: frozen), this signature's field and lock, and its
// certification from the catalog's /Perms.
void walk_signed_revision(fz_context* ctx, rule_state* w, int64_t signed_end) {
    pdf_obj* catalog = pdf_dict_get(ctx, pdf_trailer(ctx, w->old_doc), PDF_NAME(Root));
    pdf_obj* docmdp = pdf_dict_getp(ctx, catalog, "Perms/DocMDP");
    if (pdf_is_dict(ctx, docmdp)) {
        w->certification = 2;
        pdf_obj* refs = pdf_dict_get(ctx, docmdp, PDF_NAME(Reference));
        for (int i = 0, n = pdf_array_len(ctx, refs); i < n; ++i) {
            pdf_obj* r = pdf_array_get(ctx, refs, i);
            if (!name_is(ctx, pdf_dict_get(ctx, r, PDF_NAME(TransformMethod)), "DocMDP")) continue;
            pdf_obj* p = pdf_dict_get(ctx, pdf_dict_get(ctx, r, PDF_NAME(TransformParams)), PDF_NAME(P));
            if (pdf_is_int(ctx, p) && pdf_to_int(ctx, p) >= 1 && pdf_to_int(ctx, p) <= 3) w->certification = pdf_to_int(ctx, p);
        }
    }
    start_fields(ctx, w, pdf_dict_getp(ctx, catalog, "AcroForm/Fields"));
    {
        field_item f;
        int num = 0;
        while (next_field(ctx, w, w->old_fields, f, num)) {
            if (!pdf_is_dict(ctx, f.field)) continue;
            read_kind(ctx, f);
            if (pdf_obj* v = pdf_dict_get(ctx, f.field, PDF_NAME(V))) f.v = v;
            if (f.kind == 1 && pdf_is_dict(ctx, f.v)) {
                grow(ctx, [&] { w->old_signed_fields.insert(num); });
                reach(ctx, w, f.field, w->frozen, true);
                if (pdf_dict_get(ctx, f.field, PDF_NAME(V)) && !w->own_field && byte_range_end(ctx, f.v) == signed_end) {
                    w->own_field = f.field;
                    lock_of(ctx, f.field, f.v, w->own_lock);
                }
            }
            push_kids(ctx, w, f, -1);
        }
    }
}

// The whole document's form at any depth, each field once: parts for the
// values and appearances, qualified names, signatures and empty fields added,
// the locks of the signatures added, and what the fields locked by this
// signature reach.
void walk_fields(fz_context* ctx, rule_state* w, pdf_obj* fields) {
    std::vector<std::string>& names = w->names;
    std::vector<pdf_obj*>& locked = w->locked;
    claim(w, fields, role_fields);
    start_fields(ctx, w, fields);
    {
        field_item f;
        int num = 0;
        while (next_field(ctx, w, w->fields_seen, f, num)) {
            claim(w, num, role_field);
            if (role_of(w, num) != role_field || !pdf_is_dict(ctx, f.field)) continue;
            read_kind(ctx, f);
            pdf_obj* own_v = pdf_dict_get(ctx, f.field, PDF_NAME(V));
            if (own_v) f.v = own_v;
            pdf_obj* t = pdf_dict_get(ctx, f.field, PDF_NAME(T));
            int name = f.name;
            if (pdf_is_string(ctx, t)) {
                grow(ctx, [&] {
                    std::string q = f.name >= 0 ? names[f.name] + "." : std::string();
                    q.append(pdf_to_str_buf(ctx, t), pdf_to_str_len(ctx, t));
                    names.push_back(std::move(q));
                    name = static_cast<int>(names.size()) - 1;
                });
            }
            if (name >= 0) grow(ctx, [&] { w->field_names[num] = names[name]; });
            if (name >= 0 && lock_names(w->own_lock, names[name])) push(ctx, locked, f.field);
            role parts = role_form_part;
            if (f.kind == 1) {
                const bool signed_now = pdf_is_dict(ctx, f.v);
                parts = signed_now && is_document_timestamp(ctx, f.v) ? role_timestamp_part : role_signature_part;
                if (own_v && signed_now && !w->old_signed_fields.count(num)) {
                    ++w->out->signatures_added;
                    if (parts == role_timestamp_part) ++w->out->timestamps_added;
                    grow(ctx, [&] { w->new_locks.emplace_back(); });
                    lock_of(ctx, f.field, f.v, w->new_locks.back());
                } else if (!signed_now && pdf_is_string(ctx, t) && !w->old_fields.count(num)) {
                    ++w->out->empty_fields_added;
                }
            }
            add_part_roots(ctx, w, pdf_resolve_indirect(ctx, f.field), parts, true);
            claim(w, pdf_dict_get(ctx, f.field, PDF_NAME(Kids)), role_fields);
            push_kids(ctx, w, f, name);
        }
        // A locked field changes when anything its value or appearance
        // reaches changes (its own dictionary and its widgets included).
        for (pdf_obj* f : locked) reach(ctx, w, f, w->lock_reach, true);
    }
}

// The annotations of every page: widgets not in the form are still fields;
// the others and what they hold are annotations.
void walk_annotations(fz_context* ctx, rule_state* w) {
    for (pdf_obj* annots : w->annots_arrays)
        for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
            w->stop(ctx);
            pdf_obj* a = pdf_array_get(ctx, annots, i);
            if (const unsigned char kind = pdf_is_indirect(ctx, a) ? scan_inert(ctx, w, pdf_to_num(ctx, a), true) : 0) {
                const int num = pdf_to_num(ctx, a);
                if (static_cast<size_t>(num) >= w->inert.size())
                    grow(ctx, [&] { w->inert.resize(std::max<size_t>(static_cast<size_t>(num) + 1, w->inert.size() * 2)); });
                w->inert[num] = kind;
                claim(w, num, kind == inert_widget ? role_field : role_annot);
                continue;
            }
            const bool widget = pdf_name_eq(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)), PDF_NAME(Widget));
            if (widget) {
                if (!pdf_is_indirect(ctx, a) || claim(w, a, role_field)) {
                    const bool sig = pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, a, PDF_NAME(FT)), PDF_NAME(Sig));
                    add_part_roots(ctx, w, pdf_resolve_indirect(ctx, a), sig ? role_signature_part : role_form_part,
                                   true);
                }
            } else if (!pdf_is_indirect(ctx, a) || claim(w, a, role_annot)) {
                add_part_roots(ctx, w, pdf_resolve_indirect(ctx, a), role_annot_part, false);
            }
        }
}

// Every object the whole document reaches, with its part.
void walk_document(fz_context* ctx, rule_state* w) {
    pdf_obj* trailer = pdf_trailer(ctx, w->new_doc);
    pdf_obj* root = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
    claim(w, root, role_catalog);
    pdf_obj* catalog = pdf_resolve_indirect(ctx, root);
    walk_pages(ctx, w, pdf_dict_get(ctx, catalog, PDF_NAME(Pages)));
    pdf_obj* acroform = pdf_dict_get(ctx, catalog, PDF_NAME(AcroForm));
    claim(w, acroform, role_acroform);
    for (int i = 0, n = pdf_dict_len(ctx, acroform); i < n; ++i) {
        pdf_obj* key = pdf_dict_get_key(ctx, acroform, i);
        pdf_obj* val = pdf_dict_get_val(ctx, acroform, i);
        if (pdf_name_eq(ctx, key, PDF_NAME(Fields))) continue;
        if (pdf_name_eq(ctx, key, PDF_NAME(DR))) push(ctx, w->roots, part_root{val, role_signature_part});
        else if (pdf_name_eq(ctx, key, PDF_NAME(DA))) push(ctx, w->roots, part_root{val, role_form_part});
        else push(ctx, w->content_roots, content_root{val});
    }
    push(ctx, w->content_roots, content_root{pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt))});
    for (int i = 0, n = pdf_dict_len(ctx, catalog); i < n; ++i) {
        pdf_obj* key = pdf_dict_get_key(ctx, catalog, i);
        pdf_obj* val = pdf_dict_get_val(ctx, catalog, i);
        if (is_key(ctx, key, {PDF_NAME(Pages), PDF_NAME(AcroForm), PDF_NAME(Type)})) continue;
        if (name_is(ctx, key, "DSS") || name_is(ctx, key, "Extensions")) {
            push(ctx, w->roots, part_root{val, role_validation});
        } else if (pdf_name_eq(ctx, key, PDF_NAME(Metadata))) {
            push(ctx, w->roots, part_root{val, role_metadata});
        } else if (name_is(ctx, key, "StructTreeRoot")) {
            push(ctx, w->roots, part_root{val, role_structure});
        } else if (pdf_name_eq(ctx, key, PDF_NAME(Names))) {
            claim(w, val, role_names);
            pdf_obj* names = pdf_resolve_indirect(ctx, val);
            for (int k = 0, m = pdf_dict_len(ctx, names); k < m; ++k) {
                if (pdf_name_eq(ctx, pdf_dict_get_key(ctx, names, k), PDF_NAME(AP)))
                    push(ctx, w->roots, part_root{pdf_dict_get_val(ctx, names, k), role_annot_part});
                else
                    push(ctx, w->content_roots, content_root{pdf_dict_get_val(ctx, names, k)});
            }
        } else {
            push(ctx, w->content_roots, content_root{val});  // /Perms, /OpenAction, /Outlines and the rest
        }
    }
    for (size_t i = 0; i < w->content_roots.size(); ++i) {
        const content_root c = w->content_roots[i];
        if (c.num) mark_number(ctx, w, c.num, c.gen, role_content);
        else mark_reached(ctx, w, c.obj, role_content);
    }
    walk_fields(ctx, w, pdf_dict_get(ctx, acroform, PDF_NAME(Fields)));
    walk_annotations(ctx, w);
    push(ctx, w->roots, part_root{pdf_dict_get(ctx, trailer, PDF_NAME(Info)), role_metadata});
    // Stronger parts first: what a signature holds, then a field's, then an
    // annotation's; the structure tree last (it names pages and widgets).
    for (role r : {role_signature_part, role_timestamp_part, role_form_part, role_annot_part, role_validation,
                   role_metadata, role_structure})
        for (size_t i = 0; i < w->roots.size(); ++i)
            if (w->roots[i].r == r) mark_part(ctx, w, w->roots[i]);
}

// -- judging the structural parts key by key ---------------------------------------

bool defined_in_signed(rule_state* w, int num) { return in_use(find_entry(w->old_doc, num)); }

bool is_widget(fz_context* ctx, pdf_obj* a) {
    return pdf_name_eq(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)), PDF_NAME(Widget));
}

// The class of a signature field's change: a document time stamp's, or signing.
unsigned signing_class(fz_context* ctx, pdf_obj* field) {
    pdf_obj* v = pdf_dict_get_inheritable(ctx, field, PDF_NAME(V));
    return pdf_is_dict(ctx, v) && is_document_timestamp(ctx, v) ? class_timestamp : class_signing;
}

// A reference that now names another object: the two objects are judged as
// one (the new number is then not judged again as added).
template <typename F>
void judge_pair(rule_state* w, pdf_obj* a, pdf_obj* b, F judge) {
    if (pdf_is_indirect(w->ctx, b)) grow(w->ctx, [&] { w->paired.insert(pdf_to_num(w->ctx, b)); });
    judge(pdf_resolve_indirect(w->ctx, a), pdf_resolve_indirect(w->ctx, b));
}

// The numbers `array` refers to, sorted, each once (a page's /Annots can
// hold tens of thousands); `direct` counts its items that are no reference.
void item_numbers(fz_context* ctx, pdf_obj* array, std::vector<int>& out, int* direct = nullptr) {
    out.clear();
    int others = 0;
    for (int i = 0, n = pdf_array_len(ctx, array); i < n; ++i) {
        if (int num = ref_num(ctx, pdf_array_get(ctx, array, i))) grow(ctx, [&] { out.push_back(num); });
        else ++others;
    }
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (direct) *direct = others;
}

bool holds(const std::vector<int>& sorted, int num) { return std::binary_search(sorted.begin(), sorted.end(), num); }

// Two arrays of references: `removed(item of old)` and `added(item of new)`
// for the numbers only one of them holds, and for items that are no
// reference, in the order of the arrays.
template <typename R, typename A>
void compare_items(rule_state* w, pdf_obj* old_a, pdf_obj* new_a, R removed, A added) {
    fz_context* ctx = w->ctx;
    std::vector<int>* lists = nullptr;  // old, new, only in old, only in new
    grow(ctx, [&] { lists = new std::vector<int>[4]; });
    fz_try(ctx) {
        int direct_old = 0, direct_new = 0;
        item_numbers(ctx, old_a, lists[0], &direct_old);
        item_numbers(ctx, new_a, lists[1], &direct_new);
        grow(ctx, [&] {
            std::set_difference(lists[0].begin(), lists[0].end(), lists[1].begin(), lists[1].end(),
                                std::back_inserter(lists[2]));
            std::set_difference(lists[1].begin(), lists[1].end(), lists[0].begin(), lists[0].end(),
                                std::back_inserter(lists[3]));
        });
        if (direct_old || !lists[2].empty())
            for (int i = 0, n = pdf_array_len(ctx, old_a); i < n; ++i) {
                pdf_obj* x = pdf_array_get(ctx, old_a, i);
                if (!pdf_is_indirect(ctx, x) || holds(lists[2], pdf_to_num(ctx, x))) removed(x);
            }
        if (direct_new || !lists[3].empty())
            for (int i = 0, n = pdf_array_len(ctx, new_a); i < n; ++i) {
                pdf_obj* x = pdf_array_get(ctx, new_a, i);
                if (!pdf_is_indirect(ctx, x) || holds(lists[3], pdf_to_num(ctx, x))) added(x);
            }
    }
    fz_always(ctx) { delete[] lists; }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// /AcroForm /Fields (or a field's /Kids). A field new to the document is
// judged as an added object of its own; one the signed revision held
// elsewhere moved, which no rule explains.
void judge_fields(rule_state* w, pdf_obj* old_a, pdf_obj* new_a) {
    fz_context* ctx = w->ctx;
    compare_items(
        w, old_a, new_a,
        [&](pdf_obj* x) {
            note_other(w, w->old_signed_fields.count(ref_num(ctx, x)) ? "a signature field was removed"
                                                                        : "a form field was removed");
        },
        [&](pdf_obj* x) {
            if (!pdf_is_indirect(ctx, x) || defined_in_signed(w, pdf_to_num(ctx, x)))
                note_other(w, "the form's field tree changed");
        });
}

void judge_annots(rule_state* w, pdf_obj* old_a, pdf_obj* new_a) {
    fz_context* ctx = w->ctx;
    compare_items(
        w, old_a, new_a,
        [&](pdf_obj* x) {
            if (w->frozen.count(ref_num(ctx, x))) note_other(w, "a signature's widget was removed");
            else if (is_widget(ctx, x)) note_other(w, "a form field's widget was removed");
            else note(w, class_annotations);
        },
        [&](pdf_obj* x) {
            if (pdf_is_indirect(ctx, x) && !defined_in_signed(w, pdf_to_num(ctx, x))) return;  // judged as added
            if (is_widget(ctx, x)) note_other(w, "a form field's widget was moved");
            else note(w, class_annotations);
        });
}

void judge_page(rule_state* w, pdf_obj* old_p, pdf_obj* new_p) {
    fz_context* ctx = w->ctx;
    if (!pdf_is_dict(ctx, old_p)) return note_other(w, "a page was added");
    if (!pdf_is_dict(ctx, new_p)) return note_other(w, "a page was removed");
    for_each_changed_key(ctx, old_p, new_p, [&](pdf_obj* key, pdf_obj* a, pdf_obj* b) {
        if (pdf_name_eq(ctx, key, PDF_NAME(Annots)))
            judge_pair(w, a, b, [&](pdf_obj* x, pdf_obj* y) { judge_annots(w, x, y); });
        else if (pdf_name_eq(ctx, key, PDF_NAME(StructParents)))
            note(w, class_structure);
        else
            note_other(w, "a page's content, resources or geometry changed");
    });
}

bool readonly_set(fz_context* ctx, pdf_obj* a, pdf_obj* b) {
    const int before = pdf_to_int(ctx, a), after = pdf_to_int(ctx, b);
    return pdf_is_int(ctx, b) && (!a || pdf_is_int(ctx, a)) && after == (before | 1) && after != before;
}

bool locked_by_added_signature(rule_state* w, int num) {
    auto it = w->field_names.find(num);
    if (it == w->field_names.end()) return false;
    for (const lock_spec& l : w->new_locks)
        if (lock_names(l, it->second)) return true;
    return false;
}

// A field or widget. The signatures the signed revision held are frozen and
// never reach here.
void judge_field(rule_state* w, int num, pdf_obj* old_f, pdf_obj* new_f) {
    fz_context* ctx = w->ctx;
    if (!pdf_is_dict(ctx, new_f)) {
        if (pdf_is_dict(ctx, old_f)) note_other(w, "a form field was removed");
        return;
    }
    const bool sig_now = pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, new_f, PDF_NAME(FT)), PDF_NAME(Sig));
    if (!pdf_is_dict(ctx, old_f)) {
        // Signature fields, signed or empty, may be added; other fields not.
        if (sig_now) note(w, signing_class(ctx, new_f));
        else note_other(w, "a form field was added");
        return;
    }
    const bool sig = pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, old_f, PDF_NAME(FT)), PDF_NAME(Sig));
    bool only_readonly = true;
    for_each_changed_key(ctx, old_f, new_f, [&](pdf_obj* key, pdf_obj* a, pdf_obj* b) {
        if (pdf_name_eq(ctx, key, PDF_NAME(StructParent))) {
            note(w, class_structure);
            return;
        }
        if (pdf_name_eq(ctx, key, PDF_NAME(Ff)) && readonly_set(ctx, a, b) && locked_by_added_signature(w, num)) {
            note(w, class_signing);  // the lock of a signature added later
            return;
        }
        only_readonly = false;
        if (sig && (is_key(ctx, key, {PDF_NAME(V), PDF_NAME(AP), PDF_NAME(AS), PDF_NAME(MK), PDF_NAME(P), PDF_NAME(F),
                                     PDF_NAME(Lock)}) || name_is(ctx, key, "SV")))
            note(w, signing_class(ctx, new_f));  // an empty signature field signed
        else if (!sig && is_key(ctx, key, {PDF_NAME(V), PDF_NAME(I), PDF_NAME(AS), PDF_NAME(AP), PDF_NAME(MK)}))
            note(w, class_form);
        else
            note_other(w, "a form field was changed beyond its value");
    });
    if (only_readonly) grow(ctx, [&] { w->readonly_only.insert(num); });
}

void judge_acroform(rule_state* w, pdf_obj* old_f, pdf_obj* new_f) {
    fz_context* ctx = w->ctx;
    for_each_changed_key(ctx, old_f, new_f, [&](pdf_obj* key, pdf_obj* a, pdf_obj* b) {
        if (pdf_name_eq(ctx, key, PDF_NAME(Fields))) {
            judge_pair(w, a, b, [&](pdf_obj* x, pdf_obj* y) { judge_fields(w, x, y); });
        } else if (pdf_name_eq(ctx, key, PDF_NAME(SigFlags))) {
            note(w, class_signing);
        } else if (pdf_name_eq(ctx, key, PDF_NAME(DR))) {
            note(w, class_signing);
            w->form_defaults_changed = true;
        } else if (pdf_name_eq(ctx, key, PDF_NAME(DA)) || name_is(ctx, key, "NeedAppearances")) {
            note(w, class_form);
            w->form_defaults_changed = true;
        } else {
            note_other(w, "the form's dictionary changed");
        }
    });
}

void judge_names(rule_state* w, pdf_obj* old_n, pdf_obj* new_n) {
    fz_context* ctx = w->ctx;
    for_each_changed_key(ctx, old_n, new_n, [&](pdf_obj* key, pdf_obj*, pdf_obj*) {
        if (pdf_name_eq(ctx, key, PDF_NAME(AP))) note(w, class_annotations);
        else note_other(w, "the document's name trees changed");
    });
}

void judge_catalog(rule_state* w, pdf_obj* old_c, pdf_obj* new_c) {
    fz_context* ctx = w->ctx;
    for_each_changed_key(ctx, old_c, new_c, [&](pdf_obj* key, pdf_obj* a, pdf_obj* b) {
        if (name_is(ctx, key, "DSS") || name_is(ctx, key, "Extensions"))
            note(w, class_validation);
        else if (is_key(ctx, key, {PDF_NAME(Metadata), PDF_NAME(Version)}))
            note(w, class_metadata);  // the version is raised with the extensions of validation data
        else if (pdf_name_eq(ctx, key, PDF_NAME(AcroForm)))
            judge_pair(w, a, b, [&](pdf_obj* x, pdf_obj* y) { judge_acroform(w, x, y); });
        else if (pdf_name_eq(ctx, key, PDF_NAME(Names)))
            judge_pair(w, a, b, [&](pdf_obj* x, pdf_obj* y) { judge_names(w, x, y); });
        else if (name_is(ctx, key, "StructTreeRoot"))
            note(w, class_structure);
        else if (pdf_name_eq(ctx, key, PDF_NAME(Perms)))
            note_other(w, "the document's permissions changed");
        else if (pdf_name_eq(ctx, key, PDF_NAME(Pages)))
            note_other(w, "the page tree changed");
        else
            note_other(w, "the document catalog changed");
    });
}

// One changed object, by its part. `added`: not defined in the signed revision.
void judge_object(rule_state* w, int num, bool added) {
    fz_context* ctx = w->ctx;
    w->num = num;
    role r = role_of(w, num);
    fz_var(r);
    if (r == role_content) return note_other(w, "page content, resources or document-level objects changed");
    if (w->frozen.count(num)) return note_other(w, "a signature signed before was changed");
    if (r == role_none) return;  // nothing the document shows reaches it
    pdf_obj* a = added ? nullptr : pdf_load_object(ctx, w->old_doc, num);
    pdf_obj* b = nullptr;
    fz_var(a);
    fz_var(b);
    fz_try(ctx) {
        b = pdf_load_object(ctx, w->new_doc, num);
        switch (r) {
            case role_catalog: judge_catalog(w, a, b); break;
            case role_page_node: note_other(w, "the page tree changed"); break;
            case role_page: judge_page(w, a, b); break;
            case role_annots: judge_annots(w, a, b); break;
            case role_names: judge_names(w, a, b); break;
            case role_acroform: judge_acroform(w, a, b); break;
            case role_fields: judge_fields(w, a, b); break;
            case role_field: judge_field(w, num, a, b); break;
            case role_annot:
            case role_annot_part: note(w, class_annotations); break;
            case role_signature_part:
                note(w, class_signing);
                if (!added) w->form_defaults_changed = true;  // perhaps the form's /DR
                break;
            case role_timestamp_part: note(w, class_timestamp); break;
            case role_form_part: note(w, class_form); break;
            case role_validation: note(w, class_validation); break;
            case role_metadata: note(w, class_metadata); break;
            case role_structure: note(w, class_structure); break;
            case role_content:
            case role_none: break;
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, a);
        pdf_drop_obj(ctx, b);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    // Anything a locked field's value or appearance reaches, its own
    // dictionary included (unless only a later lock made it read-only).
    if (w->lock_reach.count(num) && !w->readonly_only.count(num)) w->out->locked_field_changed = true;
}

void judge_changes(fz_context* ctx, rule_state* w) {
    const change_set& c = *w->changes;
    // Redefined and freed objects first: the pairs they judge are not judged
    // again as added.
    for (int num : c.changed)
        if (!c.added.count(num)) {
            w->stop(ctx);
            judge_object(w, num, false);
        }
    for (int num : c.changed)
        if (c.added.count(num) && !w->paired.count(num)) {
            w->stop(ctx);
            judge_object(w, num, true);
        }
}

// ---- what the pages show ------------------------------------------------------

// This runs only when the objects allow every change. Each page's annotations
// and widgets of both revisions are rendered at a low resolution and
// compared, leaving out only the rectangles of those whose own objects
// changed or came and went (they were judged above). A widget or annotation
// that was not rewritten but draws differently (through a shared resource,
// the form's defaults) is a change of what was signed. The page contents are
// not drawn: the change set compares them, and a page holding a picture of
// hundreds of megabytes would be decoded twice for nothing.
constexpr float kCompareSide = 160.0f;  // pixels of the longer side of a page
constexpr int kMaskMargin = 2;           // pixels around a left-out rectangle

struct page_render {
    fz_pixmap* pixmap = nullptr;
    fz_matrix ctm;  // page space to pixels
};

page_render render_page(fz_context* ctx, pdf_page* page) {
    page_render r;
    fz_rect box = pdf_bound_page(ctx, page);
    const float side = std::max(box.x1 - box.x0, box.y1 - box.y0);
    const float scale = side > 0 ? kCompareSide / side : 1.0f;
    const fz_matrix to_pixels = fz_scale(scale, scale);
    fz_matrix page_ctm;
    pdf_page_transform(ctx, page, nullptr, &page_ctm);
    r.ctm = fz_concat(page_ctm, to_pixels);
    r.pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), fz_round_rect(fz_transform_rect(box, to_pixels)),
                                       nullptr, 0);
    fz_device* dev = nullptr;
    fz_var(dev);
    fz_try(ctx) {
        fz_clear_pixmap_with_value(ctx, r.pixmap, 255);
        dev = fz_new_draw_device(ctx, fz_identity, r.pixmap);
        pdf_run_page_annots_with_usage(ctx, page, dev, to_pixels, "View", nullptr);
        pdf_run_page_widgets_with_usage(ctx, page, dev, to_pixels, "View", nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) { fz_drop_device(ctx, dev); }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, r.pixmap);
        fz_rethrow(ctx);
    }
    return r;
}

struct render_state {
    const change_set* changes;
    bool form_defaults_changed;
    std::vector<int> old_annots, new_annots;
    std::unordered_set<int> reached;
    std::vector<pdf_obj*> stack;
    std::vector<int> pages;  // the pages to draw
    const std::vector<unsigned char>* inert = nullptr;  // the annotations the rules read by their bytes
};

// Whether an annotation of a page's `annots` (in the whole document) that was not
// rewritten may draw differently: it reaches a changed object, or it is a
// widget and the form's defaults changed. Only such pages are drawn: the
// others draw their annotations from the same objects. The objects are read
// in the open document, where the rules loaded them already; nothing there
// is drawn or written.
bool page_may_draw_differently(fz_context* ctx, pdf_obj* annots, render_state* s) {
    s->reached.clear();
    stop_check stop;
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
        pdf_obj* annot = pdf_array_get(ctx, annots, i);
        const int num = ref_num(ctx, annot);
        if (!num || is_changed(s->changes, num)) continue;  // judged
        if (static_cast<size_t>(num) < s->inert->size() && (*s->inert)[num]) {
            if (s->form_defaults_changed && (*s->inert)[num] == inert_widget) return true;
            continue;  // it reaches nothing
        }
        if (s->form_defaults_changed && pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Widget)))
            return true;
        // The annotation itself is not remembered as reached: /Annots
        // lists each one once, mostly, and the set stays small.
        s->stack.clear();
        push(ctx, s->stack, pdf_resolve_indirect(ctx, annot));
        while (!s->stack.empty()) {
            stop(ctx);
            pdf_obj* o = s->stack.back();
            s->stack.pop_back();
            if (pdf_is_indirect(ctx, o)) {
                bool first = false;
                grow(ctx, [&] { first = s->reached.insert(pdf_to_num(ctx, o)).second; });
                if (!first) continue;
                if (is_changed(s->changes, pdf_to_num(ctx, o))) return true;
                o = pdf_resolve_indirect(ctx, o);
            }
            if (pdf_is_dict(ctx, o)) {
                for (int k = 0, m = pdf_dict_len(ctx, o); k < m; ++k)
                    if (!is_key(ctx, pdf_dict_get_key(ctx, o, k), {PDF_NAME(P), PDF_NAME(Parent)}))
                        push(ctx, s->stack, pdf_dict_get_val(ctx, o, k));
            } else if (pdf_is_array(ctx, o)) {
                for (int k = 0, m = pdf_array_len(ctx, o); k < m; ++k) push(ctx, s->stack, pdf_array_get(ctx, o, k));
            }
        }
    }
    return false;
}

// Blanks in both renders the rectangles of the annotations of `annots` that
// changed or that `other` does not hold.
void mask_judged(fz_context* ctx, const render_state* s, pdf_obj* annots, const std::vector<int>& other,
                 const page_render& in, page_render* a, page_render* b) {
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
        pdf_obj* annot = pdf_array_get(ctx, annots, i);
        const int num = ref_num(ctx, annot);
        if (num && !is_changed(s->changes, num) && holds(other, num)) continue;
        fz_irect box = fz_round_rect(fz_transform_rect(pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect)), in.ctm));
        box.x0 -= kMaskMargin;
        box.y0 -= kMaskMargin;
        box.x1 += kMaskMargin;
        box.y1 += kMaskMargin;
        for (page_render* r : {a, b}) {
            fz_irect area = fz_intersect_irect(box, fz_pixmap_bbox(ctx, r->pixmap));
            if (fz_is_empty_irect(area)) continue;
            fz_clear_pixmap_rect_with_value(ctx, r->pixmap, 255, area);
        }
    }
}

bool pixmaps_differ(fz_context* ctx, fz_pixmap* a, fz_pixmap* b) {
    if (fz_pixmap_width(ctx, a) != fz_pixmap_width(ctx, b) || fz_pixmap_height(ctx, a) != fz_pixmap_height(ctx, b))
        return true;
    const int w = fz_pixmap_width(ctx, a), h = fz_pixmap_height(ctx, a), n = fz_pixmap_components(ctx, a);
    const unsigned char* pa = fz_pixmap_samples(ctx, a);
    const unsigned char* pb = fz_pixmap_samples(ctx, b);
    const int sa = fz_pixmap_stride(ctx, a), sb = fz_pixmap_stride(ctx, b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * n; ++x)
            if (std::abs(pa[y * sa + x] - pb[y * sb + x]) > 24) return true;
    return false;
}

bool page_renders_differ(fz_context* ctx, pdf_document* old_doc, pdf_document* new_doc, int index, render_state* s) {
    pdf_page* old_page = nullptr;
    pdf_page* new_page = nullptr;
    page_render a, b;
    volatile int differ = 0;
    fz_var(old_page);
    fz_var(new_page);
    fz_var(a);
    fz_var(b);
    fz_try(ctx) {
        // Each document in turn has the resource store to itself.
        pdf_layer_use_document(ctx, old_doc);
        old_page = pdf_load_page(ctx, old_doc, index);
        pdf_layer_use_document(ctx, new_doc);
        new_page = pdf_load_page(ctx, new_doc, index);
        pdf_layer_use_document(ctx, old_doc);
        a = render_page(ctx, old_page);
        pdf_layer_use_document(ctx, new_doc);
        b = render_page(ctx, new_page);
        pdf_obj* old_annots = pdf_dict_get(ctx, old_page->obj, PDF_NAME(Annots));
        pdf_obj* new_annots = pdf_dict_get(ctx, new_page->obj, PDF_NAME(Annots));
        item_numbers(ctx, old_annots, s->old_annots);
        item_numbers(ctx, new_annots, s->new_annots);
        mask_judged(ctx, s, old_annots, s->new_annots, a, &a, &b);
        mask_judged(ctx, s, new_annots, s->old_annots, b, &a, &b);
        differ = pixmaps_differ(ctx, a.pixmap, b.pixmap);
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, a.pixmap);
        fz_drop_pixmap(ctx, b.pixmap);
        fz_drop_page(ctx, old_page ? &old_page->super : nullptr);
        fz_drop_page(ctx, new_page ? &new_page->super : nullptr);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return differ != 0;
}

// Whether the pages the rules walked are the document's pages in its own
// order (not so when its tree lists a page or a node twice).
bool pages_walked(fz_context* ctx, const rule_state* w) {
    return w->page_annots.size() == static_cast<size_t>(pdf_count_pages(ctx, w->new_doc));
}

// The pages to draw: found in the page tree as the rules walked it, or else
// looked up in `whole` (the whole document opened again) by its page tree.
void find_pages_to_draw(fz_context* ctx, const rule_state* w, pdf_document* whole, render_state* s,
                        revision_changes& out) {
    const int pages = pdf_count_pages(ctx, w->old_doc);
    out.pages_compared = true;
    if (pages != pdf_count_pages(ctx, w->new_doc)) {
        out.pages_differ = true;
        return;
    }
    if (whole) pdf_load_page_tree(ctx, whole);
    fz_try(ctx) {
        stop_check stop;
        for (int i = 0; i < pages; ++i) {
            stop(ctx);
            pdf_obj* annots =
                whole ? pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, whole, i), PDF_NAME(Annots)) : w->page_annots[i];
            if (page_may_draw_differently(ctx, annots, s)) push(ctx, s->pages, i);
        }
    }
    fz_always(ctx) {
        if (whole) pdf_drop_page_tree(ctx, whole);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

void draw_pages(fz_context* ctx, pdf_document* old_doc, pdf_document* new_doc, render_state* s,
                revision_changes& out) {
    pdf_load_page_tree(ctx, old_doc);
    fz_try(ctx) {
        pdf_load_page_tree(ctx, new_doc);
        fz_try(ctx) {
            for (size_t i = 0; i < s->pages.size() && !out.pages_differ; ++i)
                if (page_renders_differ(ctx, old_doc, new_doc, s->pages[i], s)) out.pages_differ = true;
        }
        fz_always(ctx) { pdf_drop_page_tree(ctx, new_doc); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    }
    fz_always(ctx) { pdf_drop_page_tree(ctx, old_doc); }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// ---- 3. the permission ----------------------------------------------------------

void refuse(revision_changes& r, const std::string& why) {
    if (!r.permitted) return;
    r.permitted = false;
    r.first_refused = why;
}

// The level in force after this signature: the certification of its signed
// revision and its own lock, the stricter (3 when neither restricts).
int level_in_force(const rule_state& w) {
    int level = 3;
    if (w.certification >= 1 && w.certification <= 3) level = std::min(level, w.certification);
    if (w.own_lock.level >= 1) level = std::min(level, w.own_lock.level);
    return level;
}

void judge_permission(const rule_state& w, revision_changes& out) {
    const unsigned c = w.classes;
    out.validation_data = (c & class_validation) != 0;
    out.form_filled = (c & class_form) != 0;
    out.annotations_changed = (c & class_annotations) != 0;
    if (c & class_other) {
        out.other_changes = true;
        std::string why = w.other ? w.other : "anything else";
        if (w.other_num > 0) why += " (object " + std::to_string(w.other_num) + ")";
        refuse(out, why);
    }
    if (out.locked_field_changed) refuse(out, "a locked field was changed");
    // The structure tree changes with what it tags: alone, it is a change.
    if ((c & class_structure) && !(c & (class_signing | class_timestamp | class_form | class_annotations))) {
        out.other_changes = true;
        refuse(out, "the structure tree changed");
    }
    const int level = level_in_force(w);
    if (level == 1) {
        if (c & class_form) refuse(out, "form filling where the certification or lock permits no change");
        if (c & class_annotations) refuse(out, "annotations where the certification or lock permits no change");
        if (c & (class_signing | class_structure))
            refuse(out, "a signature or signature field where the certification or lock permits no change");
    } else if (level == 2 && (c & class_annotations)) {
        refuse(out, "annotations where the certification or lock permits form filling only");
    }
    // What the user reads names at least one change of a refused update.
    if (!out.permitted && !out.signatures_added && !out.empty_fields_added && !out.validation_data &&
        !out.form_filled && !out.annotations_changed)
        out.other_changes = true;
}

}  // namespace

revision_changes changes_after_signing(FPDF_DOCUMENT doc, int64_t signed_end) {
    revision_changes out;
    PDF_LAYER_GUARD;
    if (!doc || !doc->pdf || signed_end <= 0) return out;
    const auto size = static_cast<int64_t>(pdf_layer_source_size(doc));
    if (signed_end >= size) return out;

    fz_context* ctx = pdf_layer_context();
    change_set changes;
    compare_state c{ctx, nullptr, doc->pdf, signed_end, false, false, {}, {}, {}, &changes};
    rule_state w{};
    w.ctx = ctx;
    w.new_doc = doc->pdf;
    w.changes = &changes;
    w.out = &out;
    pdf_lexbuf_init(ctx, &w.lex, PDF_LEXBUF_SMALL);
    render_state render{&changes, false, {}, {}, {}, {}, {}, &w.inert};
    fz_stream* base = nullptr;
    fz_stream* prefix = nullptr;
    pdf_document* old_doc = nullptr;
    pdf_document* whole = nullptr;
    const char* failure = nullptr;
    fz_var(whole);
    fz_var(base);
    fz_var(prefix);
    fz_var(old_doc);
    fz_var(failure);
    fz_try(ctx) {
        base = doc->file ? fz_keep_stream(ctx, doc->file) : fz_open_buffer(ctx, doc->source);
        prefix = open_prefix_stream(ctx, base, signed_end);
        failure = "the signed bytes are not a whole revision of the document";
        old_doc = pdf_open_document_with_stream(ctx, prefix);
        if (pdf_count_pages(ctx, old_doc) <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no pages");
        failure = "the document could not be compared with its signed revision";
        const bool new_repaired = doc->repaired || pdf_was_repaired(ctx, doc->pdf);
        const bool old_repaired = old_doc->repair_attempted || pdf_was_repaired(ctx, old_doc);
        // A file MuPDF had to repair is compared with its signed revision
        // repaired the same way. Only the later part broken is a change.
        if (new_repaired && !old_repaired) {
            failure = "the cross-reference tables written after signing are broken (the file had to be repaired)";
            fz_throw(ctx, FZ_ERROR_GENERIC, "repaired");
        }
        if (old_repaired && !new_repaired) {
            failure = "the signed bytes are not a whole revision of the document";
            fz_throw(ctx, FZ_ERROR_GENERIC, "repaired");
        }
        c.old_doc = old_doc;
        c.repaired = new_repaired;
        w.old_doc = old_doc;
        out.later_revisions = std::max(0, pdf_count_versions(ctx, doc->pdf) - pdf_count_versions(ctx, old_doc));
        if (c.repaired && out.later_revisions == 0) out.later_revisions = 1;

        find_changes(ctx, &c);
        walk_signed_revision(ctx, &w, signed_end);
        walk_document(ctx, &w);
        // The trailer's own facts.
        pdf_obj* old_trailer = pdf_trailer(ctx, old_doc);
        pdf_obj* new_trailer = pdf_trailer(ctx, doc->pdf);
        if (ref_num(ctx, pdf_dict_get(ctx, old_trailer, PDF_NAME(Root))) !=
            ref_num(ctx, pdf_dict_get(ctx, new_trailer, PDF_NAME(Root))))
            note_other(&w, "the trailer names another catalog");
        if (!same_value(ctx, pdf_dict_get(ctx, old_trailer, PDF_NAME(Encrypt)),
                        pdf_dict_get(ctx, new_trailer, PDF_NAME(Encrypt))))
            note_other(&w, "the encryption changed");
        if (changes.fact) {
            w.num = changes.fact_num;
            note_other(&w, changes.fact);
        }
        judge_changes(ctx, &w);
        w.num = 0;
        judge_permission(w, out);
        // What the pages show, once the objects allow the change: a change
        // that keeps the objects but alters what they draw is seen here.
        if (out.permitted) {
            // The whole file is opened again to draw pages: loading a page
            // makes MuPDF synthesise appearances into the document it
            // belongs to, and the open document stays as it was read.
            auto open_whole = [&] {
                if (whole) return;
                fz_drop_stream(ctx, prefix);
                prefix = nullptr;
                prefix = open_prefix_stream(ctx, base, size);
                whole = pdf_open_document_with_stream(ctx, prefix);
                old_doc->resynth_required = 0;
                whole->resynth_required = 0;
            };
            render.form_defaults_changed = w.form_defaults_changed;
            const bool walked = pages_walked(ctx, &w);
            if (!walked) open_whole();
            find_pages_to_draw(ctx, &w, walked ? nullptr : whole, &render, out);
            if (!out.pages_differ && !render.pages.empty()) {
                open_whole();
                draw_pages(ctx, old_doc, whole, &render, out);
            }
            if (out.pages_differ) {
                out.other_changes = true;
                refuse(out, "the pages draw differently from the signed revision");
            }
        }
        failure = nullptr;
    }
    fz_always(ctx) {
        for (pdf_obj* o : w.owned) pdf_drop_obj(ctx, o);
        pdf_lexbuf_fin(ctx, &w.lex);
        // The store forgets the closed revisions with them.
        pdf_layer_drop_document(ctx, whole);
        pdf_layer_drop_document(ctx, old_doc);
        fz_drop_stream(ctx, prefix);
        fz_drop_stream(ctx, base);
    }
    fz_catch(ctx) {
        out.other_changes = true;
        refuse(out, failure ? failure : "the later revisions could not be read");
    }
    if (out.later_revisions == 0 && !out.permitted) out.later_revisions = 1;
    if (!out.permitted)
        diag_print("\n [INFO] %s(), not permitted after signing: %s\n", "", out.first_refused.c_str());
    return out;
}
