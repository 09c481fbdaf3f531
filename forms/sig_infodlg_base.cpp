/*
 * Lays out a signature information dialog as a notebook with a Signature page and a Timestamp
 * page, plus a centred Close button below it. Each page stacks blocks made of a header row
 * (picture and title) over text, a list or buttons. The anonymous-namespace helpers hold the
 * shared creation arguments, the title font and the multi-line text that both summary labels start
 * with. The constructor ends with wire(true) once every control exists, and the destructor calls
 * wire(false) with the same binding table.
 */
#include "forms/sig_infodlg_base.h"

#include <wx/sizer.h>

#include "forms/maker_addresses.h"
#include "forms/pictures.h"

namespace {

const long centred = wxALL | wxALIGN_CENTER_VERTICAL;

// By default the text is plain and unwrapped. Callers can pass a style such as
// wxST_ELLIPSIZE_MIDDLE, or a positive wrap width in pixels, as the timestamp note does with 440.
wxStaticText* label(wxWindow* parent, const wxString& text, long style = 0, int wrap = -1) {
    auto* l = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style, "staticText");
    l->Wrap(wrap);
    return l;
}

// Unlike label, this takes the untranslated source string, runs it through tr itself and then sets
// the title font.
wxStaticText* title(wxWindow* parent, const char* text) {
    wxStaticText* l = label(parent, tr(text));
    l->SetFont(form_font(wxFONTFAMILY_MODERN));
    return l;
}

wxStaticBitmap* picture(wxWindow* parent, const wxBitmap& bitmap) {
    return new wxStaticBitmap(parent, wxID_ANY, bitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
}

wxButton* button(wxWindow* parent, const char* text) {
    return new wxButton(parent, wxID_ANY, tr(text), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
}

// The lines a verified signature's summary shows, as an example; the dialog
// writes the real ones before it is shown.
wxString example_summary(const char* verdict) {
    // A blank line ("\n\n") separates the fields. Only the verdict and the field captions go
    // through tr; the values are appended as they are.
    const wxString signer = wxString::FromUTF8(maker_company_name) + " <" + wxString::FromUTF8(maker_support_mail) + ">";
    return tr(verdict) + "\n\n" + tr("Signer: ") + signer + "\n\n" + tr("Signing time: ") + "2020-12-22 10:30:00" +
           "\n\n" + tr("Signature algorithm: ") + "sha256RSA" + "\n\n" + tr("Data digest: ") +
           "3F2A9C0D4E5B6A7988716253443526170819AABB";
}

}  // namespace

sig_infodlg_base::sig_infodlg_base(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                   const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetFont(form_font(wxFONTFAMILY_MODERN));

    auto* top = new wxBoxSizer(wxVERTICAL);
    // wxNB_FIXEDWIDTH gives every tab the same width on Windows.
    properties_book = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_FIXEDWIDTH);

    // ---- Signature page
    signature_page = new wxPanel(properties_book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                 "panel");
    auto* sig_sizer = new wxBoxSizer(wxVERTICAL);

    auto* summary = new wxBoxSizer(wxVERTICAL);
    auto* summary_head = new wxBoxSizer(wxHORIZONTAL);
    signature_summary_bitmap = picture(signature_page, bitmap_sig_valid_28());
    summary_head->Add(signature_summary_bitmap, 0, centred, 5);
    signature_summary_title_label = title(signature_page, "Signature Summary");
    summary_head->Add(signature_summary_title_label, 0, centred, 5);
    summary->Add(summary_head, 0, wxALL | wxEXPAND, 5);
    // wxST_ELLIPSIZE_MIDDLE shortens any line too wide for the label by replacing its middle with
    // an ellipsis.
    signature_summary_label =
        label(signature_page, example_summary("Signature is invalid."), wxST_ELLIPSIZE_MIDDLE);
    summary->Add(signature_summary_label, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    // This fixed 10-pixel gap has proportion 0, so the space between the summary text and its
    // button stays the same at every dialog height.
    summary->Add(0, 10, 0, wxEXPAND, 5);
    signer_certificate_button = button(signature_page, "Show Signer's Certificate...");
    summary->Add(signer_certificate_button, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 5);
    // The summary block has proportion 0, and the validity and embedded blocks have 2 each. The
    // summary keeps its natural height while spare height splits evenly; 100 spare pixels give 50
    // to each of the other two.
    sig_sizer->Add(summary, 0, wxALL | wxEXPAND, 5);

    auto* validity = new wxBoxSizer(wxVERTICAL);
    auto* validity_head = new wxBoxSizer(wxHORIZONTAL);
    signature_validity_bitmap = picture(signature_page, bitmap_sig_valid_28());
    validity_head->Add(signature_validity_bitmap, 0, centred, 5);
    signature_validity_title_label = title(signature_page, "Validaty Summary");
    validity_head->Add(signature_validity_title_label, 0, centred, 5);
    validity->Add(validity_head, 0, wxALL | wxEXPAND, 5);
    signature_validity_label = label(signature_page, tr("variable text..."));
    validity->Add(signature_validity_label, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    sig_sizer->Add(validity, 2, wxALL | wxEXPAND, 5);

    auto* embedded = new wxBoxSizer(wxVERTICAL);
    auto* embedded_head = new wxBoxSizer(wxHORIZONTAL);
    embedded_bitmap = picture(signature_page, bitmap_pen_28());
    embedded_head->Add(embedded_bitmap, 0, centred, 5);
    embedded_title_label = title(signature_page, "Embedded Signatures");
    embedded_head->Add(embedded_title_label, 0, centred, 5);
    embedded->Add(embedded_head, 0, wxALL | wxEXPAND, 5);
    embedded_list = new wxDataViewListCtrl(signature_page, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                                           wxDefaultValidator);
    // The three columns cannot be edited and can be resized; they start at 150, 120 and 150
    // pixels, 420 in all.
    embedded_signer_column = embedded_list->AppendIconTextColumn(tr("Signer"), wxDATAVIEW_CELL_INERT, 150,
                                                                 wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    embedded_algorithm_column = embedded_list->AppendTextColumn(tr("Signature algorithm"), wxDATAVIEW_CELL_INERT,
                                                                120, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    embedded_time_column = embedded_list->AppendTextColumn(tr("Signing time"), wxDATAVIEW_CELL_INERT, 150,
                                                           wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    // Lower than its scroll bar's own length, the list would have GTK
    // allocate the bar a negative size: it keeps room for a few rows.
    embedded_list->SetMinSize(wxSize(-1, 80));
    // The list has no bottom border and the details button below has only a right border, so the
    // button sits directly under the list.
    embedded->Add(embedded_list, 1, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    embedded_details_button = button(signature_page, "Embedded Signature Details...");
    embedded->Add(embedded_details_button, 0, wxALIGN_RIGHT | wxRIGHT, 5);
    sig_sizer->Add(embedded, 2, wxALL | wxEXPAND, 5);

    signature_page->SetSizer(sig_sizer, true);
    signature_page->Layout();
    sig_sizer->Fit(signature_page);
    // This page is added without selection. The Timestamp page is added with true, so it is the
    // tab shown first.
    properties_book->AddPage(signature_page, tr("Signature"), false);

    // ---- Timestamp page
    timestamp_page = new wxPanel(properties_book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                 "panel");
    auto* ts_sizer = new wxBoxSizer(wxVERTICAL);

    auto* ts_summary = new wxBoxSizer(wxVERTICAL);
    auto* ts_summary_head = new wxBoxSizer(wxHORIZONTAL);
    timestamp_summary_bitmap = picture(timestamp_page, bitmap_timestamp_28());
    ts_summary_head->Add(timestamp_summary_bitmap, 0, centred, 5);
    timestamp_summary_title_label = title(timestamp_page, "Timestamp Summary");
    ts_summary_head->Add(timestamp_summary_title_label, 0, centred, 5);
    ts_summary->Add(ts_summary_head, 0, wxALL | wxEXPAND, 5);
    timestamp_summary_label = label(timestamp_page, example_summary("Timestamp is valid."), wxST_ELLIPSIZE_MIDDLE);
    ts_summary->Add(timestamp_summary_label, 0, wxALL | wxEXPAND, 5);
    ts_summary->Add(0, 10, 0, wxEXPAND, 5);
    timestamper_certificate_button = button(timestamp_page, "Show Timestamper's Certificate...");
    ts_summary->Add(timestamper_certificate_button, 0, wxALIGN_RIGHT | wxALL, 5);
    ts_sizer->Add(ts_summary, 0, wxALL | wxEXPAND, 5);

    auto* ts_validity = new wxBoxSizer(wxVERTICAL);
    auto* ts_validity_head = new wxBoxSizer(wxHORIZONTAL);
    timestamp_validity_bitmap = picture(timestamp_page, bitmap_timestamp_28());
    ts_validity_head->Add(timestamp_validity_bitmap, 0, centred, 5);
    timestamp_validity_title_label = title(timestamp_page, "Validaty Summary");
    ts_validity_head->Add(timestamp_validity_title_label, 0, centred, 5);
    ts_validity->Add(ts_validity_head, 0, wxALL | wxEXPAND, 5);
    // Wrap(440) breaks the note's paragraphs into lines of at most 440 pixels, whatever the
    // dialog's width.
    timestamp_note_label = label(timestamp_page,
                                 tr("For timestamp signature to be valid you must have trusted the Timestamp "
                                    "Authority that signed the timestamp.\n\nClick show timestamp certificate to "
                                    "view details of the timestamp certificate."),
                                 0, 440);
    ts_validity->Add(timestamp_note_label, 1, wxALL | wxEXPAND, 5);
    // Both timestamp blocks go into the page with proportion 0, so they keep their natural height.
    // The note's proportion 1 and this spacer share nothing, and any spare page height stays empty
    // below them.
    ts_validity->Add(0, 0, 1, wxEXPAND, 5);
    ts_sizer->Add(ts_validity, 0, wxALL | wxEXPAND, 5);

    timestamp_page->SetSizer(ts_sizer, true);
    timestamp_page->Layout();
    ts_sizer->Fit(timestamp_page);
    properties_book->AddPage(timestamp_page, tr("Timestamp"), true);
    // The notebook has proportion 10 and the Close row has 1; 110 spare pixels give 100 to the
    // notebook and 10 to the row.
    top->Add(properties_book, 10, wxALL | wxEXPAND, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    // The spacers on each side and the Close column each have proportion 1, so a 600-pixel row
    // gives 200 pixels to each and the column sits in the middle.
    bottom->Add(0, 0, 1, 0, 5);
    auto* close_column = new wxBoxSizer(wxVERTICAL);
    // Inside the column, spacers of 1 around the button's 4 split spare height 1:4:1; 60 spare
    // pixels give 10, 40 and 10.
    close_column->Add(0, 0, 1, 0, 5);
    close_button = button(this, "Close");
    // SetDefault makes Close the default item of the dialog.
    close_button->SetDefault();
    close_column->Add(close_button, 4, wxALL | wxEXPAND, 0);
    close_column->Add(0, 0, 1, 0, 5);
    bottom->Add(close_column, 1, wxEXPAND, 5);
    bottom->Add(0, 0, 1, 0, 5);
    top->Add(bottom, 1, wxEXPAND, 5);

    SetSizer(top, true);
    Layout();
    Centre(wxBOTH);
    // Binding must come last because wire uses every control pointer assigned above.
    wire(true);
}

// Unbinding uses the same table as the constructor, so each binding added to wire is also removed
// here.
sig_infodlg_base::~sig_infodlg_base() { wire(false); }

void sig_infodlg_base::wire(bool c) {
    form_link(c, this, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(sig_infodlg_base::on_close));
    form_link(c, this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(sig_infodlg_base::on_init_dialog));
    // on_size receives every wxEVT_SIZE of the dialog itself.
    form_link(c, this, wxEVT_SIZE, wxSizeEventHandler(sig_infodlg_base::on_size));
    form_link(c, signer_certificate_button, wxEVT_BUTTON,
              wxCommandEventHandler(sig_infodlg_base::on_show_signer_cert), this);
    // Activating a row (double-click or Enter) and pressing the details button are separate
    // bindings, each with its own handler.
    form_link(c, embedded_list, wxEVT_DATAVIEW_ITEM_ACTIVATED,
              wxDataViewEventHandler(sig_infodlg_base::on_embedded_activated), this);
    form_link(c, embedded_details_button, wxEVT_BUTTON,
              wxCommandEventHandler(sig_infodlg_base::on_embedded_details), this);
    form_link(c, timestamper_certificate_button, wxEVT_BUTTON,
              wxCommandEventHandler(sig_infodlg_base::on_show_timestamp_cert), this);
    form_link(c, close_button, wxEVT_BUTTON, wxCommandEventHandler(sig_infodlg_base::on_close_button), this);
}
