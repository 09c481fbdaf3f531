/*
 * Builds and drives the signature pane. build_tree turns each result in current_document's topsigs
 * into a branch of rows for the verdict, checks, signing time, trust and details, and then lists
 * the empty fields. It records each clickable row in item_map as a pair of index and
 * tree_item_kind. Selection and label-edit events pass through clicks_allowed to act_on_item,
 * which looks the row up and either moves the page canvas to the field or calls a view hook to
 * open a dialog. fit_width resizes the pane after each rebuild and each expansion, and the mouse
 * handlers use expand_click and the pressed flags of page_canvas and left_expandbar to decide
 * whether a click closes the pane.
 */
#include "ui/left_panel.h"

#include <algorithm>
#include <vector>

#include <wx/imaglist.h>
#include <wx/settings.h>

#include "app/screen_layout.h"
#include "app/theme_colours.h"
#include "app/worker_flags.h"
#include "document/doc_base.h"
#include "document/sig_result.h"
#include "forms/dynamic_resource.h"
#include "forms/pictures.h"
#include "ui/expandbar.h"
#include "ui/page_glcanvas.h"
#include "ui/status_texts.h"
#include "ui/view_hooks.h"

// The constructor sets this, and the destructor clears it only while it still points at the pane
// being destroyed, so deleting an older pane does not clear a newer pane's registration.
left_panel* signature_pane = nullptr;

namespace {
// The text colour of the rows that give the reason a check failed.
const wxColour red(255, 0, 0);
}

left_panel::left_panel(wxWindow* parent, const wxPoint& pos, const wxSize& size, const wxString& name)
    : leftpanel_base(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL, name) {
    signature_pane = this;
    item_map.clear();
    expand_click = false;
    setup();
}

left_panel::~left_panel() {
    if (signature_pane == this) signature_pane = nullptr;
}

void left_panel::setup() {
    title_label->SetForegroundColour(theme_text_colour);
    signature_tree->SetForegroundColour(theme_text_colour);
    signature_tree->SetBackgroundColour(theme_control_colour);
    SetBackgroundColour(theme_control_colour);
    signature_tree->SetIndent(16);
    const bool doubled = screen_scale_percent >= doubled_picture_scale;
    const wxBitmap& valid = doubled ? bitmap_sig_valid_56() : bitmap_sig_valid_28();
    const wxBitmap& invalid = doubled ? bitmap_sig_invalid_56() : bitmap_sig_invalid_28();
    // The image indices used in build_tree follow the order of the Add calls: 0 is valid, 1 is
    // invalid and 2 is the pen of an empty field. The list takes its size from the valid picture.
    auto* images = new wxImageList(valid.GetWidth(), valid.GetHeight(), true);
    images->Add(valid);
    images->Add(invalid);
    images->Add(doubled ? bitmap_pen_56() : bitmap_pen_28());  // a field awaiting a signature
    // AssignImageList hands the list's ownership to the tree, so it is not deleted here.
    signature_tree->AssignImageList(images);
    // Opening a branch can reveal a wider row, so the width is refitted after each expansion. Skip
    // lets the tree's own handling go on.
    signature_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, [this](wxTreeEvent& event) {
        event.Skip();
        fit_width();
    });
    Layout();
}

void left_panel::fit_width() {
    // The first call records the width the window gave: the minimum size if one is set, else the
    // current size. This must happen before SetMinSize below replaces that minimum.
    if (base_width <= 0) base_width = GetMinSize().x > 0 ? GetMinSize().x : GetSize().x;
    wxWindow* top = wxGetTopLevelParent(this);
    // Up to three fifths of the window: at 200 % on a 1920-pixel screen half
    // of it cut the source of trust and the later revisions short.
    const int limit = std::max(base_width, top ? top->GetClientSize().x * 3 / 5 : base_width);
    wxTreeCtrl* t = signature_tree;
    // The tree lays its rows out when it is idle; asking its best size lays
    // them out now. Then the right edge of the widest open row is measured.
    t->InvalidateBestSize();
    t->GetBestSize();
    int widest = 0;
    // The walk is breadth first and queues only expanded items, so rows inside collapsed branches
    // are not measured and the root's own row never is.
    std::vector<wxTreeItemId> open{t->GetRootItem()};
    for (size_t n = 0; n < open.size(); ++n) {
        if (!open[n].IsOk()) continue;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = t->GetFirstChild(open[n], cookie); c.IsOk(); c = t->GetNextChild(open[n], cookie)) {
            wxRect r;
            if (t->GetBoundingRect(c, r, true)) widest = std::max(widest, r.GetRight() + 1);
            if (t->IsExpanded(c)) open.push_back(c);
        }
    }
    int scrolled = 0;
    t->GetViewStart(&scrolled, nullptr);
    int unit = 0;
    t->GetScrollPixelsPerUnit(&unit, nullptr);
    // The rectangles are in client coordinates and shift left as the tree scrolls sideways, so the
    // scrolled distance is added back. A view start of 3 units of 10 pixels adds 30.
    widest += scrolled * unit;
    // Beside the rows the pane keeps its margins and room for the scroll bar.
    const int bar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, t));
    // The last term is how much the pane's size exceeds the tree's client width. For example,
    // widest 300, bar 17 and a difference of 10 give 335, which is then kept within base_width and
    // limit.
    const int wanted = widest + 8 + bar + (GetSize().x - t->GetClientSize().x);
    const int width = std::clamp(wanted, base_width, limit);
    if (width == GetMinSize().x && width == GetMaxSize().x) return;
    // An equal minimum and maximum pin the pane to this width, and the parent's Layout applies it.
    // An unchanged width returned above, so no relayout happens then.
    SetMinSize(wxSize(width, -1));
    SetMaxSize(wxSize(width, -1));
    if (GetParent()) GetParent()->Layout();
}

// Returns what the tree's Enable returns; the pane itself stays enabled.
bool left_panel::Enable(bool enable) { return signature_tree->Enable(enable); }

void left_panel::clear() {
    item_map.clear();
    signature_tree->DeleteAllItems();
}

void left_panel::build_tree() {
    wxTreeCtrl* t = signature_tree;
    wxFont bold = t->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    // Clearing first drops the old item ids from item_map before any new rows exist.
    clear();
    doc_base* doc = current_document;
    if (!doc) return;
    const wxTreeItemId root = t->AddRoot(wxString());
    // item_map stores the position i in topsigs, so a null entry is skipped without shifting the
    // indices that follow.
    for (size_t i = 0; i < doc->topsigs.size(); ++i) {
        sig_result* r = doc->topsigs[i];
        if (!r) continue;
        const sigcheck_record* c = r->record;
        const int st = r->sig ? r->sig->status : -1;
        wxTreeItemId top;
        // Status 3, statuses 2, 6, 7 and -1, and a missing sig or signer chain all get the invalid
        // picture and no item_map entry, so their heading opens nothing.
        if (st == 3) {
            top = t->AppendItem(root, _("Unsupported Signatrue"), 1);
        } else if (st == 2 || st == 6 || st == 7 || st == -1 || !r->sig || !r->signer_chain) {
            top = t->AppendItem(root, _("Signature is INVALID"), 1);
            const wxTreeItemId why = t->AppendItem(top, signature_status_text(st));
            t->SetItemTextColour(why, red);
        } else {
            // check_valid alone picks the heading's picture and the verdict text. The status code
            // then picks the rows that follow.
            const bool valid = r->check_valid();
            const int status = r->sig->status;
            const sigdata_record* data = r->sig->data;
            wxString signer = _("Signed by ");
            if (data) {
                signer += wxString(data->signer.subject_cn);
                if (!data->signer.subject_email.empty())
                    signer += "<" + wxString::FromUTF8(data->signer.subject_email) + ">";
            }
            top = t->AppendItem(root, signer, valid ? 0 : 1);
            item_map[top] = {(int)i, tree_item_signature};

            const wxTreeItemId verdict = t->AppendItem(top, signature_status_text(valid ? 0 : 1));
            if (!valid) t->SetItemTextColour(verdict, red);
            // Only statuses 0 and 13 get the coverage and certificate rows; any other status is
            // named in red instead.
            const bool good_code = status == 0 || status == 13;
            // After a signature that does not cover the whole file, the file
            // was changed: what came after is said instead.
            const wxString later = later_revisions_text(*r);
            if (good_code) {
                t->AppendItem(verdict, later.empty() ? signature_status_text(5) : later);
                // The chain's first certificate decides the certificate row. An empty chain is
                // passed on as status 14, and only 0 reads as a valid identity.
                const int cs = r->signer_chain->empty() ? 14 : r->signer_chain->front().status;
                if (cs == 0) {
                    t->AppendItem(verdict, _("Certificate's identity is VALID"));
                } else {
                    const wxTreeItemId id = t->AppendItem(verdict, certificate_status_text(cs));
                    t->SetItemTextColour(id, red);
                }
            } else {
                const wxTreeItemId why = t->AppendItem(verdict, signature_status_text(status));
                t->SetItemTextColour(why, red);
                // With status sigerr_modified, any later revisions are also listed in red.
                if (status == sigerr_modified && !later.empty()) t->SetItemTextColour(t->AppendItem(verdict, later), red);
            }
            if (data && data->type == dstn_rfc3161ts)
                t->AppendItem(verdict, _("Signature is a document timestamp signature"));

            std::string time;
            bool from_ts = false, zone_known = true;
            r->signing_time(time, from_ts, zone_known);
            // A /M that names no zone is shown as written, without claiming it is local.
            if (!time.empty())
                t->AppendItem(top, _("Signing time") + _(": ") + wxString::FromUTF8(time) +
                                       (from_ts || !zone_known ? wxString() : _("(local time)")));

            const wxTreeItemId trust =
                t->AppendItem(top, _("Source of Trust obtained from Velkorant Approved Trust List(VATL)"));
            if (!time.empty() && from_ts) t->AppendItem(trust, _("Signature includes an embedded timestamp"));
            if (valid && c && c->ltv_enabled) t->AppendItem(trust, _("Signature is LTV enabled"));
            t->Expand(trust);

            const wxTreeItemId details = t->AppendItem(top, _("Signature Details..."));
            t->SetItemFont(details, bold);
            item_map[details] = {(int)i, tree_item_details};
            if (c) {
                // The record's texts are tested by their first character, so an empty text adds no
                // row.
                if (c->reason[0]) t->AppendItem(details, _("Reason: ") + wxString::FromUTF8(c->reason));
                if (c->location[0]) t->AppendItem(details, _("Location: ") + wxString::FromUTF8(c->location));
                if (c->contact[0]) t->AppendItem(details, _("Contact: ") + wxString::FromUTF8(c->contact));
                wxString lock;
                // A locked record always reads as locked. Otherwise a certified one is described
                // by its permission: 1 reads as locked, 2 and 3 name what stays allowed, and any
                // other value leaves the text empty.
                if (c->locked) {
                    lock = _("Document is locked");
                } else if (c->certified) {
                    switch (c->permission) {
                        case 1: lock = _("Document is locked"); break;
                        case 2: lock = _("Form fill-in and digital signatures"); break;
                        case 3: lock = _("Anotations, form fill-in, and digital signatures"); break;
                        default: break;
                    }
                }
                if (c->locked || c->certified) t->AppendItem(details, lock);
            }
            // The certificate row is added and mapped even without a record; act_on_item checks
            // the chain when the row is clicked.
            const wxTreeItemId cert = t->AppendItem(details, _("Certificate Details..."));
            t->SetItemFont(cert, bold);
            item_map[cert] = {(int)i, tree_item_certificate};
            t->Expand(details);
        }
        // This runs for every result, invalid ones too. A field whose left and right edges differ
        // is listed with its name and page; a field of zero width, or a result with no record, is
        // listed as invisible.
        if (c && c->rect[0] != c->rect[2]) {
            const wxTreeItemId field =
                t->AppendItem(top, _("Field: ") + wxString::FromUTF8(c->field_name) + page_text(c->page_index));
            t->SetItemFont(field, bold);
            // A field no page holds has nowhere to be shown.
            if (c->page_index >= 0) item_map[field] = {(int)i, tree_item_field};
        } else {
            t->AppendItem(top, _("Invisible Signature") + _(": ") + wxString::FromUTF8(c ? c->field_name : ""));
        }
    }
    add_empty_fields(root);
    // The flag is cleared after the rebuild, whatever the expansions above left in it, so the next
    // mouse-up is judged afresh.
    expand_click = false;
    fit_width();
}

wxString left_panel::page_text(int page_index) {
    // Pages count from 1 for the reader; a widget that no page lists (-1)
    // gets no page rather than a page 0.
    if (page_index < 0) return wxString();
    // Index 0 gives " on page 1".
    return _(" on page ") + wxString::Format("%d", page_index + 1);
}

void left_panel::add_empty_fields(const wxTreeItemId& root) {
    const doc_base* doc = current_document;
    // A prepared field (its value a placeholder awaiting the signing) is
    // the signing's own business and is not listed.
    for (int32_t k = 0; doc->swis && k < doc->swis_num; ++k) {
        const sigcheck_record& c = doc->swis[k];
        if (!c.empty_field || c.status == sigerr_tosign) continue;
        wxString text = _("Empty signature field: ") + wxString::FromUTF8(c.field_name);
        // A field must have width and a known page to be clickable. A field with width but page -1
        // is still listed, without page text.
        const bool visible = c.rect[0] != c.rect[2] && c.page_index >= 0;
        if (c.rect[0] != c.rect[2]) text += page_text(c.page_index);
        const wxTreeItemId item = signature_tree->AppendItem(root, text, 2);
        // The stored index is k into swis, which act_on_item reads for tree_item_empty_field.
        if (visible) item_map[item] = {(int)k, tree_item_empty_field};
    }
}

void left_panel::show_field(const sigcheck_record& c) {
    if (!page_canvas) return;
    doc_base* doc = current_document;
    const int target = c.page_index;
    if (target != page_canvas->requested_page && target != page_canvas->page) {
        // The target is clamped into the document: index -1 goes to page 0, and 10 in a 4-page
        // document goes to page 3.
        const int last = std::max(0, doc->page_count - 1);
        page_canvas->go_to_page(std::min(std::max(target, 0), last));
    }
    if (doc->swis) page_canvas->set_highlight({c.rect[0], c.rect[1], c.rect[2], c.rect[3]}, c.rotation);
    page_canvas->repaint();
}

bool left_panel::clicks_allowed() const {
    return current_document && current_document->loaded && !document_busy() &&
           !ask_hook(the_view_hooks().sign_panel_busy);
}

void left_panel::act_on_item(const wxTreeItemId& item) {
    auto it = item_map.find(item);
    if (it == item_map.end()) return;
    doc_base* doc = current_document;
    const int index = it->second.first;
    if (!doc) return;
    // For an empty field the index points into swis and is checked against swis_num; every other
    // kind indexes topsigs and is checked against its current size.
    if (it->second.second == tree_item_empty_field) {
        if (doc->swis && index >= 0 && index < doc->swis_num) show_field(doc->swis[index]);
        return;
    }
    if (index < 0 || index >= (int)doc->topsigs.size()) return;
    sig_result* r = doc->topsigs[index];
    if (!r) return;
    view_hooks& hooks = the_view_hooks();
    switch (it->second.second) {
        case tree_item_signature:
        case tree_item_field:
            if (r->record) show_field(*r->record);
            break;
        case tree_item_certificate:
            // A missing or empty chain opens no certificate dialog.
            if (r->signer_chain && !r->signer_chain->empty() && hooks.show_signer_certificate)
                hooks.show_signer_certificate(wxGetTopLevelParent(this), r);
            break;
        case tree_item_details:
            if (hooks.show_sig_infodlg) hooks.show_sig_infodlg(wxGetTopLevelParent(this), r, 0);
            break;
        default: break;
    }
}

void left_panel::on_tree_sel_changed(wxTreeEvent& event) {
    if (!clicks_allowed()) {
        event.Skip();
        return;
    }
    event.StopPropagation();
    const wxTreeItemId item = event.GetItem();
    // In a dark theme the chosen row's text is set to the theme colour, red rows included.
    if (is_dark_theme && item.IsOk()) signature_tree->SetItemTextColour(item, theme_text_colour);
    act_on_item(item);
}

// A label edit is turned into the same action as a selection, and it is vetoed in every case, so
// no label can be changed.
void left_panel::on_tree_begin_label_edit(wxTreeEvent& event) {
    if (clicks_allowed()) {
        const wxTreeItemId item = event.GetItem();
        if (is_dark_theme && item.IsOk()) signature_tree->SetItemTextColour(item, theme_text_colour);
        act_on_item(item);
    }
    event.Veto();
}

void left_panel::on_tree_item_collapsing(wxTreeEvent& event) {
    // The flag tells the next mouse-up that this click opened or closed a branch and so must not
    // close the pane.
    expand_click = true;
    event.Skip();
}

void left_panel::on_tree_item_expanding(wxTreeEvent& event) {
    expand_click = true;
    event.Skip();
}

void left_panel::on_left_down(wxMouseEvent& event) {
    // A press in the pane clears the press flags of the canvas and the expand bar, so the
    // following mouse-up treats the press as the pane's own.
    if (page_canvas) page_canvas->left_pressed = false;
    if (left_expandbar) left_expandbar->pressed = false;
    event.Skip();
}

void left_panel::on_tree_left_up(wxMouseEvent& event) {
    if (expand_click) {
        expand_click = false;
    } else {
        const bool pressed_elsewhere =
            (page_canvas && page_canvas->left_pressed) || (left_expandbar && left_expandbar->pressed);
        // A click that toggled a branch only uses up the flag. Any other click closes the pane,
        // unless the press started on the canvas or the expand bar.
        if (!pressed_elsewhere && left_expandbar) left_expandbar->set_expanded(false);
    }
    if (page_canvas) page_canvas->left_pressed = false;
    event.Skip();
}

void left_panel::on_left_up(wxMouseEvent& event) { on_tree_left_up(event); }
