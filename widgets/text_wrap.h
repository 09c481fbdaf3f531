#pragma once
// Text broken into lines that fit a width, as a label draws it: lines break
// at spaces, and between any two characters of a script written without
// spaces (Chinese), where GTK's own wrapping of a wx label never gets to.
#include <wx/string.h>

class wxStaticText;
class wxWindow;

// `text` with line breaks added so that no line is wider than `width` in the
// window's font; a word wider than `width` stays whole on its own line.
wxString wrapped_to_width(const wxWindow* window, const wxString& text, int width);

// Shows `text` (taken as it is, without mnemonics) wrapped to `width`.
void wrap_label(wxStaticText* label, const wxString& text, int width);
