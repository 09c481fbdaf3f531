/*
 * Breaks each newline-separated paragraph of a text into lines measured in a window's font. Each
 * line is filled greedily while remembering the last place it may end, which is after a space or a
 * CJK character; a line with no such place ends where the next character would overflow.
 */
#include "widgets/text_wrap.h"

#include <wx/stattext.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

namespace {

// Characters after which a line may end without a space: CJK ideographs,
// kana, Hangul and their punctuation and full-width forms.
bool breaks_after(wxUniChar c) {
    const unsigned v = c.GetValue();
    return (v >= 0x2E80 && v <= 0x9FFF) || (v >= 0xAC00 && v <= 0xD7AF) || (v >= 0xF900 && v <= 0xFAFF) ||
           (v >= 0xFE30 && v <= 0xFE4F) || (v >= 0xFF00 && v <= 0xFFEF);
}

}  // namespace

wxString wrapped_to_width(const wxWindow* window, const wxString& text, int width) {
    if (width <= 0) return text;
    wxString out;
    const wxArrayString paragraphs = wxSplit(text, '\n', '\0');
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        if (p) out += '\n';
        wxString line;
        size_t last_break = 0;  // characters of `line` before the last place it may end
        for (wxUniChar c : paragraphs[p]) {
            const wxString candidate = line + c;
            // Spaces never trigger a break, so they may hang past the width until trimmed; the
            // first character of a line is always placed.
            if (!line.empty() && c != ' ' && window->GetTextExtent(candidate).x > width) {
                // Example: adding "e" to "ab cd" overflows and last_break is 3 (after "ab "), so
                // "ab" ends the line and "cde" starts the next.
                if (last_break > 0) {
                    wxString kept = line.Left(last_break), rest = line.Mid(last_break);
                    kept.Trim();
                    rest.Trim(false);
                    out += kept + '\n';
                    line = rest + c;
                } else {
                    out += line + '\n';
                    line = c;
                }
                last_break = 0;
            } else {
                line = candidate;
            }
            if (c == ' ' || breaks_after(c)) last_break = line.length();
        }
        out += line;
    }
    return out;
}

void wrap_label(wxStaticText* label, const wxString& text, int width) {
    const wxString wrapped = wrapped_to_width(label, text, width);
    if (label->GetLabelText() != wrapped) label->SetLabelText(wrapped);
}
