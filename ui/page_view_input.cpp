// What the page view does under the wheel, the keys, the scroll bars and the
// mouse: zoom and scroll steps, page turns, hovering over signatures, and
// drawing and moving the stamp rectangle.
#include <wx/defs.h>

#include <cmath>
#include <cstdlib>

#include "app/settings.h"
#include "app/worker_flags.h"
#include "document/doc_base.h"
#include "document/sig_result.h"
#include "ui/page_view_model.h"
#include "ui/view_hooks.h"

// Records a page turn for the next paint: requested_page changes, while page keeps the painted
// page until commit_painted takes the request. A target outside the document is clamped by calling
// itself once with the first or last index, e.g. 7 in a 5-page document becomes 4. Any turn drops
// the signature-tree highlight.
void page_view_model::go_to_page(int target) {
    if (target == page) return;
    const int count = page_count();
    // A document with no pages only loses its highlight; requested_page is left as it was.
    if (count <= 0) {
        highlight = false;
        repaint();
        return;
    }
    if (target < 0)
        go_to_page(0);
    else if (target >= count)
        go_to_page(count - 1);
    else
        requested_page = target;
    highlight = false;
    repaint();
}

void page_view_model::handle_size(int w, int h, int window_w, int window_h) {
    // A view with a zero side gives no fit (fit_zoom is 0 then), so the old layout is kept until a
    // real size arrives.
    if (w == 0 || h == 0) return;
    // Judged against the old size: a page that filled the view keeps filling
    // it, or opening a pane would leave it cut off and scrolled sideways.
    const shown_fit fit = current_fit();
    client_width = w;
    client_height = h;
    const float page_w = page_box.x1 - page_box.x0, page_h = page_box.y1 - page_box.y0;
    if (fit == shown_fit::page) {
        fit_page();
    } else if (fit == shown_fit::width) {
        // Fit width recomputes both offsets; the old vertical position is saved first and clamped
        // into the new range, so the reader stays at the same height of the page.
        const int v = v_offset;
        take_fit(fit_to_width(w, h, page_w, page_h));
        // Still taller than the view: the part of the page shown stays.
        if (page_taller()) v_offset = clamp_v(v);
    } else if (fit == shown_fit::height) {
        // Same as fit width, across: the old horizontal position is kept while the page is still
        // wider than the view.
        const int x = h_offset;
        take_fit(fit_to_height(w, h, page_w, page_h));
        if (page_wider()) h_offset = clamp_h(x);
    } else if (w < page_width_px || h < page_height_px) {
        // A zoomed page that does not fit whole is centred in the window's size rather than the
        // client area; a 1000-pixel-high page in an 800-pixel window gets v_offset (800 - 1000) /
        // 2 = -100, showing its middle.
        client_width = window_w;
        client_height = window_h;
        v_offset = (client_height - page_height_px) / 2;
        h_offset = (client_width - page_width_px) / 2;
    } else {
        // A zoomed page that now fits whole in both directions is fitted.
        fit_page();
    }
}

void page_view_model::handle_wheel(bool up, bool ctrl, bool shift, bool right_down, bool pointer_inside) {
    // Before the first paint there are no painted values to step from, and a wheel outside the
    // view is ignored.
    if (!painted || !pointer_inside) return;
    // Each non-zoom wheel notch moves three scroll steps.
    const int step = scroll_step_pixels();
    if (ctrl) {
        set_zoom(painted_zoom + (up ? zoom_step : -zoom_step));
    } else if ((shift || right_down) && page_wider()) {
        // Shift or a held right button pans sideways when the page is wider than the view; wheel
        // up adds to h_offset, moving the page right to show more of its left side.
        h_offset = clamp_h(painted_h_offset + (up ? 3 * step : -3 * step));
    } else if (page_count() == 1) {
        set_zoom(painted_zoom + (up ? zoom_step : -zoom_step));
    } else if (!shift) {
        scroll_step(up);
    }
    repaint();
}

// Scrolls a tall page by three steps, or turns the page once its end is shown. v_offset runs from
// client_height - page_height_px (page top at the view's top) to 0 (page bottom at the view's
// bottom), so scrolling down raises it towards 0, and a painted 0 sends the next notch to page +
// 1.
void page_view_model::scroll_step(bool up) {
    const int s = 3 * scroll_step_pixels();
    if (!up) {
        if (page_taller() && painted_v_offset != 0)
            v_offset = clamp_v(v_offset + s);
        else
            go_to_page(page + 1);
    } else {
        // Upward: a painted offset of client_height - page_height_px means the page's top already
        // shows, so the previous page comes instead.
        if (page_taller() && painted_v_offset != client_height - page_height_px)
            v_offset = clamp_v(v_offset - s);
        else
            go_to_page(page - 1);
    }
}

void page_view_model::handle_hscroll(scroll_kind kind, int position) {
    if (!painted) return;
    const int step = scroll_step_pixels();
    switch (kind) {
        case scroll_kind::line_up:
        case scroll_kind::page_up:
            // Line or page left adds one step to the painted offset, revealing more of the page's
            // left side; clamp_h keeps it within [client - page, 0].
            if (page_wider()) h_offset = clamp_h(painted_h_offset + step);
            break;
        case scroll_kind::line_down:
        case scroll_kind::page_down: h_offset = clamp_h(painted_h_offset - step); break;
        // The bar counts pixels from the page's left edge. For a non-positive offset
        // std::abs(h_offset) + h_offset is 0 and the result is -position: a thumb at 120 puts the
        // page's left edge 120 pixels left of the view.
        case scroll_kind::thumb_track: h_offset = std::abs(h_offset) + h_offset - position; break;
        default: break;
    }
    // Repaints only when the event actually moved the page.
    if (h_offset != painted_h_offset) repaint();
}

void page_view_model::handle_vscroll(scroll_kind kind, int position, int range, int thumb) {
    if (!painted) return;
    const int count = page_count();
    // With one page the bar scrolls pixels; with more pages its positions are page indices.
    if (count == 1) {
        const int step = scroll_step_pixels();
        switch (kind) {
            case scroll_kind::line_up:
            case scroll_kind::page_up:
                // With the page's top already shown, or a page that fits, there is nothing to
                // scroll: only the highlight is dropped.
                if (!page_taller() || painted_v_offset == client_height - page_height_px) {
                    highlight = false;
                    repaint();
                } else {
                    v_offset = clamp_v(v_offset - step);
                }
                break;
            case scroll_kind::line_down:
            case scroll_kind::page_down:
                if (!page_taller() || painted_v_offset == 0) {
                    highlight = false;
                    repaint();
                } else {
                    v_offset = clamp_v(v_offset + step);
                }
                break;
            case scroll_kind::thumb_track:
                // The bar counts from the top, so range - |painted_v_offset| - thumb is where the
                // thumb stood for the painted offset, and the offset moves by the thumb's travel.
                // Example: range 1000, thumb 200, painted -300 give 500; a drag to 520 adds 20,
                // giving -280 when v_offset was still the painted value, showing 20 more pixels of
                // the lower part.
                v_offset = v_offset + position - (range - std::abs(painted_v_offset) - thumb);
                break;
            default: break;
        }
        if (v_offset != painted_v_offset) repaint();
        return;
    }
    int target = requested_page;
    switch (kind) {
        case scroll_kind::line_up:
        // Going up from page 0 or 1 lands on 0, so the index never goes negative.
        case scroll_kind::page_up: target = requested_page < 2 ? 0 : requested_page - 1; break;
        case scroll_kind::line_down:
        case scroll_kind::page_down: target = std::min(requested_page + 1, count - 1); break;
        // The thumb's position is taken as the page index; go_to_page clamps it to the document.
        case scroll_kind::thumb_track: target = position; break;
        default: return;
    }
    // Compared with the painted page, so a drag back to the shown page requests nothing.
    if (target == page) return;
    go_to_page(target);
}

void page_view_model::handle_key(int key, bool ctrl, bool shift, bool alt) {
    const int step = scroll_step_pixels();
    const int count = page_count();
    // A turn by the arrow and page keys: no repaint of its own (the key's
    // common end decides), clamped to the document.
    auto turn = [&](int target) {
        if (count <= 0) return;
        if (target < 0) target = 0;
        if (target >= count) target = count - 1;
        requested_page = target;
        highlight = false;
    };
    // Each key only sets the requested state; the single test after the switch repaints once for
    // any change.
    switch (key) {
        case WXK_END:
            // In a one-page document End and Home scroll to the page's bottom (v_offset 0) and top
            // instead of turning.
            if (count == 1) {
                if (page_taller()) v_offset = 0;
            } else {
                go_to_page(count - 1);
            }
            break;
        case WXK_HOME:
            if (count == 1) {
                if (page_taller()) v_offset = client_height - page_height_px;
            } else {
                go_to_page(0);
            }
            break;
        case WXK_LEFT:
            // Ctrl+Left jumps to the page's left edge (offset 0); a plain Left moves one step.
            if (page_wider()) h_offset = ctrl ? 0 : clamp_h(painted_h_offset + step);
            break;
        case WXK_RIGHT:
            if (page_wider()) h_offset = ctrl ? client_width - page_width_px : clamp_h(painted_h_offset - step);
            break;
        // Up scrolls a tall page until its top shows, then turns back a page; Ctrl+Up jumps
        // straight to the top without turning.
        case WXK_UP:
            if (ctrl) {
                if (page_taller()) v_offset = client_height - page_height_px;
            } else if (!page_taller() || painted_v_offset == client_height - page_height_px) {
                turn(page - 1);
            } else {
                v_offset = clamp_v(v_offset - step);
            }
            break;
        case WXK_DOWN:
            if (ctrl) {
                if (page_taller()) v_offset = 0;
            } else if (page_taller() && painted_v_offset != 0) {
                v_offset = clamp_v(v_offset + step);
            } else {
                turn(page + 1);
            }
            break;
        case WXK_PAGEUP:
            // Page Up: painted_v_offset + page_height_px is the height of the page's top above the
            // view's bottom; above client_height the top is hidden, so it jumps there first,
            // otherwise it turns back a page.
            if (client_height < painted_v_offset + page_height_px)
                v_offset = client_height - page_height_px;
            else
                turn(page - 1);
            break;
        case WXK_PAGEDOWN:
            // Page Down: a negative painted offset means the page's bottom lies below the view, so
            // it is brought into sight before any turn.
            if (painted_v_offset < 0)
                v_offset = 0;
            else
                turn(page + 1);
            break;
        case WXK_NUMPAD_ADD: set_zoom(painted_zoom + zoom_step); break;
        case WXK_NUMPAD_SUBTRACT: set_zoom(painted_zoom - zoom_step); break;
        case WXK_SPACE:
            // Only Ctrl+Alt+Space fits the page; Space alone does nothing here.
            if (ctrl && alt) fit_page();
            break;
        default: break;
    }
    // Compared against the painted values, this catches changes made by turn, by scrolling, by
    // set_zoom and by fit_page alike.
    if (page != requested_page || painted_h_offset != h_offset || painted_v_offset != v_offset ||
        painted_zoom != zoom)
        repaint();
}

void page_view_model::handle_dclick() {
    if (!painted) return;
    // A double click ends any stamp drag or move that its presses began.
    drawing = moving = false;
    if (page_view_rect.contains((float)pointer_x, (float)pointer_y)) {
        // Toggles between a close-up and the fit: with a fit of 80 % the target is 120 %, so a
        // page below 120 % zooms to 120 and a page at or above it is fitted again.
        const int target = (int)(fit_zoom() * 1.5f);
        if (painted_zoom < target)
            set_zoom(target);
        else
            fit_page();
        repaint();
    }
}

// Used whenever a new rectangle is started, so no earlier rectangle, anchor or outline survives
// into it.
void page_view_model::clear_stamp() {
    drawing = moving = false;
    drag_anchor_x = drag_anchor_y = 0;
    stamp_rect = gl_rect{};
    last_good_stamp_rect = gl_rect{};
    hover = highlight = false;
}

// Placing needs a document that still takes signatures, is_expand_right, and the view hook
// reporting a visible stamp selected.
bool page_view_model::placing_mode() const {
    return !document_locked_for_signing(current_document) && is_expand_right &&
           ask_hook(the_view_hooks().visible_stamp_selected);
}

// A press may start a new rectangle only inside the page and outside the current stamp; a press
// inside the stamp moves it instead (over_stamp).
bool page_view_model::can_start_stamp() const {
    return placing_mode() && page_view_rect.contains((float)pointer_x, (float)pointer_y) &&
           !stamp_rect.contains((float)pointer_x, (float)pointer_y);
}

bool page_view_model::over_stamp() const {
    return placing_mode() && page_view_rect.contains((float)pointer_x, (float)pointer_y) &&
           stamp_rect.contains((float)pointer_x, (float)pointer_y);
}

namespace {
// Edges may touch: a rectangle lying on the page's border counts as inside.
bool inside_page(const gl_rect& r, const gl_rect& page) {
    return r.x0 >= page.x0 && r.x1 <= page.x1 && r.y0 >= page.y0 && r.y1 <= page.y1;
}
}  // namespace

void page_view_model::fit_stamp_to_drag(int pw, int ph) {
    // A stamp picture that could not be read has no size: no rectangle can
    // keep its proportions, so none is drawn (and nothing divides by zero).
    if (pw <= 0 || ph <= 0) {
        stamp_rect = gl_rect{};
        return;
    }
    // Drag vector in view pixels from the press point; long long keeps the products below from
    // overflowing int.
    const long long dx = pointer_x - drag_anchor_x, dy = pointer_y - drag_anchor_y;
    long long w, h;
    // The longer side of the drag sets the size and the other follows the picture's proportions,
    // so the rectangle keeps the picture's aspect up to integer division.
    if (std::llabs(dy) < std::llabs(dx)) {
        w = dx;
        h = dx * ph / pw;
    } else {
        w = dy * pw / ph;
        h = dy;
    }
    // The side derived from the other axis carries that axis's sign, so each side is flipped to
    // its own drag direction. Example: anchor (100,100), pointer (40,130), picture 200x100: dx
    // -60, dy 30, w -60, h -30 flipped to 30, giving x 40..100 and y 100..130.
    if ((w < 0) != (dx <= 0)) w = -w;
    if ((h < 0) != (dy <= 0)) h = -h;
    // A drag along one axis only, or one too short for the division, gives a zero side and no
    // rectangle.
    if (w == 0 || h == 0) {
        stamp_rect = gl_rect{};
        return;
    }
    gl_rect r;
    // Normalises the corners so x0 <= x1 and y0 <= y1 whichever way the drag went.
    r.x0 = (float)(w < 0 ? drag_anchor_x + w : drag_anchor_x);
    r.y0 = (float)(h < 0 ? drag_anchor_y + h : drag_anchor_y);
    r.x1 = r.x0 + (float)std::llabs(w);
    r.y1 = r.y0 + (float)std::llabs(h);
    stamp_rect = r;
    // A rectangle crossing the page's edge is refused and the last one inside the page is shown
    // again, so the stamp never leaves the page while dragging.
    if (inside_page(r, page_view_rect))
        last_good_stamp_rect = r;
    else
        stamp_rect = last_good_stamp_rect;
}

// The anchor follows the pointer on every call, so each call moves by one step only; a step
// refused at the page's edge is dropped, the stamp waits there and follows the next step that
// keeps it inside.
void page_view_model::move_stamp() {
    const int dx = pointer_x - move_anchor_x, dy = pointer_y - move_anchor_y;
    move_anchor_x = pointer_x;
    move_anchor_y = pointer_y;
    const gl_rect& g = last_good_stamp_rect;
    const gl_rect moved{g.x0 + dx, g.y0 + dy, g.x1 + dx, g.y1 + dy};
    if (inside_page(moved, page_view_rect)) {
        last_good_stamp_rect = moved;
        stamp_rect = moved;
    } else {
        stamp_rect = last_good_stamp_rect;
    }
}

void page_view_model::handle_motion(bool left_down) {
    // Without a pressed button the motion only updates the hover and the cursor.
    if (!left_down) {
        // No hover while a verification is about to replace the results, or
        // a signing in place may delete the document.
        if (!placing_mode() && current_document && !document_busy()) {
            // The first result on this page whose view rectangle holds the pointer sets the hover
            // and outlines it; a result not holding it clears a hover left from earlier, and a
            // repaint follows only a change.
            for (sig_result* r : current_document->topsigs) {
                if (!r || !r->record) continue;
                const sigcheck_record& c = *r->record;
                // The record's rectangle is in page points; page_rect_to_view maps it with the
                // record's own rotation.
                const gl_rect rect{c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
                // A result with an empty rectangle has nothing to hover over.
                if (rect.degenerate() || c.page_index != page) continue;
                const gl_rect v = page_rect_to_view(rect, c.rotation);
                if (v.contains((float)pointer_x, (float)pointer_y)) {
                    if (!hover) {
                        hover = true;
                        highlight_rect = rect;
                        highlight_rotation = c.rotation;
                        repaint();
                    }
                    break;
                }
                if (hover) {
                    hover = false;
                    highlight_rect = gl_rect{};
                    repaint();
                }
            }
        }
        update_cursor();
        return;
    }
    // Presses outside the page neither start a stamp nor pan.
    if (!page_view_rect.contains((float)pointer_x, (float)pointer_y)) return;
    if (placing_mode()) {
        const bool inside = stamp_rect.contains((float)pointer_x, (float)pointer_y);
        // The first motion of a press decides: inside the stamp it starts a move from the pointer,
        // outside it drops the old rectangle and anchors a new drag there. The rectangle itself is
        // recomputed by fit_stamp_to_drag or move_stamp, not here.
        if (inside && !drawing && !moving) {
            move_anchor_x = pointer_x;
            move_anchor_y = pointer_y;
            last_good_stamp_rect = stamp_rect;
            moving = true;
        } else if (!inside && !drawing && !moving) {
            clear_stamp();
            drag_anchor_x = pointer_x;
            drag_anchor_y = pointer_y;
            drawing = true;
        }
        if (drawing || moving) repaint();
        return;
    }
    if (page_taller() || page_wider()) {
        // The first motion of a pan only records the anchor, so the page does not jump by the
        // distance from the press.
        if (!drawing) {
            drag_anchor_x = pointer_x;
            drag_anchor_y = pointer_y;
            drawing = true;
            return;
        }
        if (page_wider()) {
            // The page follows the pointer: a pointer 10 pixels further right adds 10 to h_offset.
            h_offset = clamp_h(h_offset + pointer_x - drag_anchor_x);
            drag_anchor_x = pointer_x;
        }
        if (page_taller()) {
            // v_offset counts upward, so a pointer 10 pixels lower (larger pointer_y) lowers the
            // page by taking 10 from v_offset.
            v_offset = clamp_v(v_offset + drag_anchor_y - pointer_y);
            drag_anchor_y = pointer_y;
        }
        repaint();
    }
}

// The same test as the hover in handle_motion, without its placing-mode condition; null while the
// document is busy.
sig_result* page_view_model::signature_under_pointer() const {
    if (!current_document || document_busy()) return nullptr;
    for (sig_result* r : current_document->topsigs) {
        if (!r || !r->record) continue;
        const sigcheck_record& c = *r->record;
        const gl_rect rect{c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
        if (rect.degenerate() || c.page_index != page) continue;
        if (page_rect_to_view(rect, c.rotation).contains((float)pointer_x, (float)pointer_y)) return r;
    }
    return nullptr;
}

int page_view_model::margin_under_pointer() const {
    // Margins exist only beside a page narrower than the view (painted_h_offset > 0). Example:
    // offset 100, page 600, view 800: x 50 gives 1, x 750 gives 2 (700 < 750 < 800), x 300 gives
    // 0.
    if (0 < pointer_x && pointer_x < painted_h_offset) return 1;
    if (painted_h_offset + page_width_px < pointer_x && pointer_x < client_width) return 2;
    return 0;
}
