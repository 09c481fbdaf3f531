#include "gui/desktop_checks.h"

#include <dlfcn.h>

#include <algorithm>
#include <functional>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/scrolwin.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "app/screen_layout.h"
#include "widgets/wxt_colorbutton.h"

namespace gui_test {
namespace {

// The few GTK, GObject and Pango calls the checks make, looked up in the
// running process (wx brought the libraries in; their headers are not needed).
struct toolkit {
    struct allocation {
        int x, y, width, height;
    };
    using callback = void (*)(void* widget, void* data);
    unsigned long (*type_from_name)(const char*) = nullptr;
    int (*is_a)(void* instance, unsigned long type) = nullptr;
    const char* (*type_name_of)(void* instance) = nullptr;
    void (*forall)(void* container, callback, void* data) = nullptr;
    int (*mapped)(void* widget) = nullptr;
    void (*get_allocation)(void* widget, allocation*) = nullptr;
    void* (*label_layout)(void* label) = nullptr;
    const char* (*label_text)(void* label) = nullptr;
    void (*pixel_size)(void* layout, int* width, int* height) = nullptr;
    int (*ellipsized)(void* layout) = nullptr;
    int (*translate)(void* from, void* to, int x, int y, int* to_x, int* to_y) = nullptr;
    void* (*parent_of)(void* widget) = nullptr;

    template <class F>
    static void find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }
    toolkit() {
        find(type_from_name, "g_type_from_name");
        find(is_a, "g_type_check_instance_is_a");
        find(type_name_of, "g_type_name_from_instance");
        find(forall, "gtk_container_forall");
        find(mapped, "gtk_widget_get_mapped");
        find(get_allocation, "gtk_widget_get_allocation");
        find(label_layout, "gtk_label_get_layout");
        find(label_text, "gtk_label_get_text");
        find(pixel_size, "pango_layout_get_pixel_size");
        find(ellipsized, "pango_layout_is_ellipsized");
        find(translate, "gtk_widget_translate_coordinates");
        find(parent_of, "gtk_widget_get_parent");
    }
    bool ok() const {
        return type_from_name && is_a && type_name_of && forall && mapped && get_allocation && label_layout &&
               label_text && pixel_size && ellipsized && translate && parent_of;
    }
    bool is(void* widget, const char* type) const {
        const unsigned long t = type_from_name(type);
        return t != 0 && is_a(widget, t);
    }
};

const toolkit& gtk() {
    static const toolkit t;
    return t;
}

std::string rect_text(int x, int y, int w, int h) {
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
}
std::string rect_text(const wxRect& r) { return rect_text(r.x, r.y, r.width, r.height); }

// Every mapped widget under `widget`, internal ones (tab labels, column
// headers, scroll bars) included.
void walk(void* widget, const std::function<void(void*)>& visit) {
    const toolkit& t = gtk();
    if (!t.mapped(widget)) return;
    visit(widget);
    if (!t.is(widget, "GtkContainer")) return;
    std::vector<void*> children;
    t.forall(
        widget, [](void* child, void* data) { static_cast<std::vector<void*>*>(data)->push_back(child); },
        &children);
    for (void* child : children) walk(child, visit);
}

// A label GTK draws: its text, measured as GTK lays it out (with its font,
// markup, wrapping), must fit the room it was allocated.
void check_label(void* label, std::vector<std::string>& faults) {
    const toolkit& t = gtk();
    const std::string text = t.label_text(label) ? t.label_text(label) : "";
    if (text.empty()) return;
    toolkit::allocation a{};
    t.get_allocation(label, &a);
    void* layout = t.label_layout(label);
    int w = 0, h = 0;
    t.pixel_size(layout, &w, &h);
    if (w > a.width || h > a.height)
        faults.push_back("\"" + text + "\" needs " + std::to_string(w) + "x" + std::to_string(h) + " and has " +
                         std::to_string(a.width) + "x" + std::to_string(a.height));
    else if (t.ellipsized(layout))
        faults.push_back("\"" + text + "\" is shortened to fit " + std::to_string(a.width) + " pixels");
}

// The text of the first label inside a widget (a column header's title).
std::string text_inside(void* widget) {
    std::string text;
    walk(widget, [&](void* w) {
        if (text.empty() && gtk().is(w, "GtkLabel") && gtk().label_text(w)) text = gtk().label_text(w);
    });
    return text;
}

// A column header of a list reaching past the list's right edge: its title
// is cut where the list ends ("Signing tim").
void check_column_header(void* header, std::vector<std::string>& faults) {
    const toolkit& t = gtk();
    void* list = t.parent_of(header);
    if (!list || !t.is(list, "GtkTreeView")) return;
    toolkit::allocation h{}, l{};
    t.get_allocation(header, &h);
    t.get_allocation(list, &l);
    int x = 0, y = 0;
    if (!t.translate(header, list, 0, 0, &x, &y)) return;
    if (x < 0 || x + h.width > l.width)
        faults.push_back("column \"" + text_inside(header) + "\" spans " + std::to_string(x) + ".." +
                         std::to_string(x + h.width) + " of a list " + std::to_string(l.width) + " wide");
}

std::string describe(wxWindow* w) {
    wxString label = wxStripMenuCodes(w->GetLabel());
    if (label.length() > 40) label = label.Left(40) + "...";
    return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " \"" + label.utf8_string() + "\"";
}

// The action buttons of a dialog, by id or by their (translated) label.
bool is_action_button(wxWindow* w) {
    if (!dynamic_cast<wxButton*>(w) && !dynamic_cast<wxt_colorbutton*>(w)) return false;
    switch (w->GetId()) {
        case wxID_OK:
        case wxID_CANCEL:
        case wxID_CLOSE:
        case wxID_YES:
        case wxID_NO:
        case wxID_APPLY:
        case wxID_SAVE:
            return true;
        default:
            break;
    }
    auto plain = [](wxString s) {
        s = wxStripMenuCodes(s);
        s.Trim().Trim(false);
        while (s.EndsWith(".") || s.EndsWith(wxString::FromUTF8("…"))) s.RemoveLast();
        return s;
    };
    static const char* const actions[] = {"Close",   "OK",       "Cancel",  "Agree",   "Decline",
                                          "Import",  "Create",   "Save",    "Apply",   "Send",
                                          "Submit",  "Yes",      "No",      "Confirm", "Copy Value",
                                          "Done",    "Continue", "Disagree", "Create/Import",
                                          "Save Certificate to File"};
    const wxString label = plain(w->GetLabel());
    for (const char* a : actions)
        if (label == a || label == plain(wxGetTranslation(a))) return true;
    return false;
}

void find_action_buttons(wxWindow* w, std::vector<wxWindow*>& out) {
    for (wxWindow* child : w->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        if (is_action_button(child)) out.push_back(child);
        find_action_buttons(child, out);
    }
}

// The part of the screen where `w` can be seen: its top-level window's
// client area, less whatever its parents hide. With `by_scrolling`, what a
// scrolled parent hides above or below counts as seen (it is one scroll
// away); what it hides at its sides does not.
wxRect seen_part(wxWindow* w, bool by_scrolling) {
    wxRect seen = w->GetScreenRect();
    bool scrolled = false;
    for (wxWindow* p = w->GetParent(); p; p = p->GetParent()) {
        const wxRect client(p->ClientToScreen(wxPoint(0, 0)), p->GetClientSize());
        scrolled = scrolled || (by_scrolling && dynamic_cast<wxScrollHelperBase*>(p));
        if (scrolled) {
            const int left = std::max(seen.x, client.x), right = std::min(seen.GetRight(), client.GetRight());
            seen.x = left;
            seen.width = std::max(0, right - left + 1);
        } else {
            seen.Intersect(client);
        }
        if (p->IsTopLevel()) break;
    }
    return seen;
}

bool inside(wxWindow* w, wxWindow* ancestor) {
    for (; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

// A control the user sees only in part: cut by a parent, or reaching past
// the sides of a scrolled one (content scrolls up and down, never across).
void find_cut_controls(wxWindow* w, std::vector<std::string>& faults) {
    for (wxWindow* child : w->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        const wxRect r = child->GetScreenRect();
        const wxRect seen = seen_part(child, true);
        // A notebook's pages fill what GTK leaves inside its frame, which wx
        // reports a few pixels smaller: what they hold is checked instead.
        const bool page = dynamic_cast<wxBookCtrlBase*>(w) != nullptr;
        if (!page && !r.IsEmpty() && seen != r) {
            faults.push_back(describe(child) + " at " + rect_text(r) + " is seen only at " + rect_text(seen));
            continue;  // its children are cut with it
        }
        find_cut_controls(child, faults);
    }
}

// The program's own flat buttons draw their text themselves.
void find_narrow_flat_buttons(wxWindow* w, std::vector<std::string>& faults) {
    for (wxWindow* child : w->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        if (auto* b = dynamic_cast<wxt_colorbutton*>(child)) {
            const wxString label = wxStripMenuCodes(b->GetLabel());
            const wxSize text = b->GetTextExtent(label);
            const wxSize room = b->GetClientSize();
            if (!label.empty() && (text.x > room.x || text.y > room.y))
                faults.push_back(describe(b) + " needs " + std::to_string(text.x) + "x" + std::to_string(text.y) +
                                 " and has " + std::to_string(room.x) + "x" + std::to_string(room.y));
        }
        find_narrow_flat_buttons(child, faults);
    }
}

}  // namespace

std::vector<std::string> desktop_faults(wxWindow* top) {
    std::vector<std::string> faults;
    if (!top || !top->IsShown()) return faults;
    const wxRect area = display_client_area(top);
    const wxRect outer = top->GetScreenRect();
    if (!area.Contains(outer))
        faults.push_back("the window at " + rect_text(outer) + " lies outside the work area " + rect_text(area));

    std::vector<wxWindow*> buttons;
    find_action_buttons(top, buttons);
    // Content taller than the work area scrolls above a fixed button row:
    // the buttons of its sections (Create, Import) are one scroll away.
    wxWindow* scroller = fitted_scroller(top);
    for (wxWindow* b : buttons) {
        const wxRect r = b->GetScreenRect();
        const bool scrolls = scroller && inside(b, scroller);
        wxRect seen = seen_part(b, scrolls);
        seen.Intersect(scrolls ? wxRect(area.x, seen.y, area.width, seen.height) : area);
        if (seen != r) faults.push_back(describe(b) + " at " + rect_text(r) + " is out of reach: seen at " + rect_text(seen));
    }
    for (std::string& fault : control_faults(top)) faults.push_back(std::move(fault));
    return faults;
}

std::vector<std::string> control_faults(wxWindow* root) {
    std::vector<std::string> faults;
    if (!root || !root->IsShownOnScreen()) return faults;
    find_cut_controls(root, faults);
    find_narrow_flat_buttons(root, faults);

    const toolkit& t = gtk();
    if (!t.ok()) {
        faults.push_back("the toolkit's functions were not found");
        return faults;
    }
    walk(root->GetHandle(), [&](void* widget) {
        toolkit::allocation a{};
        t.get_allocation(widget, &a);
        if (a.width <= 0 || a.height <= 0) {
            std::string what = t.type_name_of(widget);
            if (t.is(widget, "GtkLabel") && t.label_text(widget)) what += std::string(" \"") + t.label_text(widget) + "\"";
            faults.push_back(what + " is allocated " + rect_text(a.x, a.y, a.width, a.height));
            return;
        }
        if (t.is(widget, "GtkLabel")) check_label(widget, faults);
        if (t.is(widget, "GtkButton")) check_column_header(widget, faults);
    });
    return faults;
}

}  // namespace gui_test
