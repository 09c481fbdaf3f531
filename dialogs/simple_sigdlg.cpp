/*
 * Shows a short validation verdict for a sig_result. The constructor decides whether the result is
 * complete enough (full) to show a verdict, an integrity line and an identity line, or only a
 * single failure line with the links hidden. The two links open the full properties dialog or the
 * certificate dialog modelessly under the main window, bound to the document, and then close this
 * dialog through finish. keep holds the result's share, which the certificate dialog receives
 * through keep_alive.
 */
#include "dialogs/simple_sigdlg.h"

#include "app/screen_layout.h"
#include "forms/dialog_keys.h"
#include "crypto/x509ui.h"
#include "dialogs/cert_infodlg.h"
#include "dialogs/dialog_support.h"
#include "dialogs/sig_infodlg.h"
#include "forms/dynamic_resource.h"
#include "forms/pictures.h"
#include "ui/status_texts.h"
#include "widgets/wxt_hyperlink.h"

simple_sigdlg::simple_sigdlg(wxWindow* parent, sig_result* result_)
    : simple_sigdlg_base(parent, wxID_ANY, dialog_title(tr("Signatrue Validation Status")), wxDefaultPosition,
                         wxSize(549, 221)),
      result(result_),
      keep(share_result(result_)) {
    const int code = result && result->sig ? result->sig->status : sigerr_unknown;
    set_program_icon(this);
    screen_scale_percent = dpi_scale_percent(this);
    status_bitmap->SetBitmap(picture_pair(bitmap_sig_valid_28(), bitmap_sig_valid_56()));
    const wxBitmapBundle invalid_picture = picture_pair(bitmap_sig_invalid_28(), bitmap_sig_invalid_56());
    sigdata_record* data = result && result->sig ? result->sig->data : nullptr;
    cert_chain_ui* chain = result ? result->signer_chain : nullptr;
    // Statuses -1, 2, 3, 6 and 7 never give the full view, nor does a missing record or chain.
    full = code != -1 && code != 2 && code != 3 && code != 6 && code != 7 && data && chain;

    if (full) {
        signature_record = data;
        signer_chain = chain;
        const int cert_code = signer_chain->empty() ? certerr_unknown : signer_chain->front().status;
        wxString verdict;
        // The headline follows check_valid, while the integrity line follows the raw status code,
        // so the two can disagree.
        if (result->check_valid()) {
            verdict = signature_status_text(0) + ". ";
        } else {
            verdict = signature_status_text(1) + "! ";
            status_bitmap->SetBitmap(invalid_picture);
            status_label->SetForegroundColour(*wxRED);
        }
        verdict += tr("Signed by ") + wxString(signature_record->signer.subject_cn);
        if (!signature_record->signer.subject_email.empty())
            verdict += "<" + wxString::FromUTF8(signature_record->signer.subject_email) + ">";
        status_label->SetLabel(verdict);
        // As in sig_infodlg, 0 and 13 both count as unmodified.
        if (code != 0 && code != 13) {
            integrity_label->SetLabel("- " + signature_status_text(code));
            integrity_label->SetForegroundColour(*wxRED);
        } else {
            // A signature that does not cover the whole file says what came after it.
            const wxString later = later_revisions_text(*result);
            integrity_label->SetLabel("- " + (later.empty() ? tr("File is not modified since signed") : later));
        }
        if (cert_code != 0) {
            identity_label->SetLabel("- " + certificate_status_text(cert_code));
            identity_label->SetForegroundColour(*wxRED);
        } else {
            identity_label->SetLabel("- " + tr("Certificate's identity is VALID"));
        }
        // Without a chain there is no certificate to show.
        certificate_link->Show(cert_infodlg::can_show(signer_chain));
    } else {
        status_bitmap->SetBitmap(invalid_picture);
        wxString verdict;
        // Status 3 has its own text. Other codes say invalid, followed by the code's own text when
        // record and chain exist and the code is not 2, 6 or 7, or else the text for 2. E.g. -1
        // with record and chain gives status 1 text plus the text for -1.
        if (code == 3) {
            verdict = signature_status_text(3);
        } else {
            verdict = signature_status_text(1) + ". ";
            if (data && chain && code != 2 && code != 6 && code != 7)
                verdict += signature_status_text(code);
            else
                verdict += signature_status_text(2);
        }
        status_label->SetLabel(verdict);
        status_label->SetForegroundColour(*wxRED);
        integrity_label->SetLabel(wxString());
        integrity_label->Hide();
        identity_label->SetLabel(wxString());
        identity_label->Hide();
        signature_properties_link->Hide();
        certificate_link->Hide();
        // Only Close remains useful, so the button is relabelled.
        close_button->SetLabel(tr("Close"));
    }
    Layout();
}

// wxGTK initialises at every Show(): scale and bind keys once.
void simple_sigdlg::on_init_dialog(wxInitDialogEvent& event) {
    // wxGTK initialises at every Show(): enlarge once.
    if (initialised) {
        event.Skip();
        return;
    }
    initialised = true;
    scale_dialog_to_screen(this);
    close_on_escape(this, close_button);
    signature_properties_link->set_action_colour(*wxBLACK, true);
    certificate_link->set_action_colour(*wxBLACK, true);
    event.Skip();
}

// Only a full result has a record to show. The new dialog is owned by the main window because this
// one closes right after.
void simple_sigdlg::on_signature_properties(wxMouseEvent&) {
    if (!full) return;
    wxWindow* owner = main_window_receiver();
    auto* dialog = new sig_infodlg(owner, 0, result);
    dialog->bind_to_document();
    dialog->CentreOnParent();
    dialog->Show();
    finish();
}

void simple_sigdlg::on_certificate(wxMouseEvent&) {
    if (!full || !cert_infodlg::can_show(signer_chain)) return;
    wxWindow* owner = main_window_receiver();
    auto* dialog = new cert_infodlg(owner, true, signer_chain, true, nullptr);
    dialog->keep_alive(keep);
    dialog->bind_to_document();
    dialog->CentreOnParent();
    dialog->Show();
    finish();
}

void simple_sigdlg::on_close_button(wxCommandEvent&) { finish(); }

// Ends a modal run with wxID_OK or destroys a modeless dialog, so the links' handlers can call it
// either way.
void simple_sigdlg::finish() {
    if (IsModal())
        EndModal(wxID_OK);
    else
        Destroy();
}
