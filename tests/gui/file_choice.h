#pragma once
// Answers a file dialog as wxExpectModal<wxFileDialog> does, the path set in
// the dialog and the result returned:
//     wxTEST_DIALOG(save_it(), file_choice("/tmp/out.pdf"));
// First it lets GTK's file chooser take in the name it was given. The
// chooser reads its name box on a timer that outlives the chooser: a dialog
// answered and destroyed at once would have that timer reach its destroyed
// file list.
#include <wx/filedlg.h>
#include <wx/testing.h>

#include "gui/gui_harness.h"

class file_choice : public wxExpectModalBase<wxFileDialog, file_choice> {
public:
    explicit file_choice(const wxString& path, int id = wxID_OK) : path(path), id(id) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        dialog->SetPath(path);
        gui_test::run_until([] { return !gui_test::file_chooser_busy(); });
        return id;
    }
    wxString path;
    int id;
};
