/*
 * Builds the shared fixtures of the dialog tests. pki runs one bash script in its folder to make,
 * with the openssl command line, a CA, a leaf with its PKCS#12 and a detached CMS signature. It
 * then makes an SM2 PKCS#12 through the program's own maker, and sets ok only when both steps
 * succeed. data_env points the data root at a scratch folder and empties the trust list and
 * certificate stores when it is created and again when it is destroyed, so no store state passes
 * from one test to the next. make_result assembles a verification result tree from a result_spec,
 * event_recorder takes over the payloads of thread events, and chinese_ui switches the interface
 * language for its own lifetime.
 */
#include "gui/dialog_fixtures.h"

#include <clocale>
#include <filesystem>

#include <openssl/obj_mac.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "app/data_dirs.h"
#include "app/thread_event.h"
#include "app/ui_language.h"
#include "crypto/cert_chain.h"
#include "crypto/cert_loading.h"
#include "crypto/certstore.h"
#include "crypto/crypto_init.h"
#include "crypto/pfx.h"
#include "crypto/system_store.h"
#include "crypto/trust_list.h"
#include "gui/gui_harness.h"
#include "ui/dialog_calls.h"

namespace dialog_test {

using testsupport::run_command;
using testsupport::shell_quote;

// The script starts with set -e, so the first openssl call that fails stops it with a nonzero
// status. The shell changes to dir before bash starts, so every file it writes lands in that
// folder.
pki::pki(const std::string& folder) : dir(folder) {
    const std::string script = R"(set -e
cat > ext.cnf <<'X'
[leaf]
basicConstraints=CA:FALSE
keyUsage=digitalSignature,nonRepudiation,keyEncipherment
extendedKeyUsage=emailProtection,clientAuth
subjectAltName=email:alice@example.org,DNS:alice.example.org
authorityInfoAccess=caIssuers;URI:http://127.0.0.1:9/ca.cer,OCSP;URI:http://127.0.0.1:9/ocsp
crlDistributionPoints=URI:http://127.0.0.1:9/ca.crl
certificatePolicies=1.2.3.4
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
X
openssl req -x509 -newkey rsa:2048 -nodes -days 300 -subj "/O=Velk Test/CN=Velk Test Root" -keyout root.key -out root.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
openssl req -new -newkey rsa:2048 -nodes -subj "/C=CN/O=Velk Test/CN=Alice Signer/emailAddress=alice@example.org" -keyout leaf.key -out leaf.csr
openssl x509 -req -in leaf.csr -CA root.pem -CAkey root.key -CAcreateserial -days 200 -extfile ext.cnf -extensions leaf -out leaf.pem
openssl pkcs12 -export -inkey leaf.key -in leaf.pem -certfile root.pem -passout pass:pw -out leaf.p12
openssl req -new -newkey rsa:2048 -nodes -subj "/O=Plain Org" -keyout v1.key -out v1.csr
openssl x509 -req -in v1.csr -signkey v1.key -days 30 -out v1.pem
printf 'signed content\n' > data.txt
openssl cms -sign -binary -in data.txt -signer leaf.pem -inkey leaf.key -certfile root.pem -outform DER -out sig.p7s
)";
    // The 2>&1 folds openssl's diagnostics into output, so log carries them into the ASSERT
    // message that data_folder_test::SetUp prints when ok is false.
    const auto made = run_command("cd " + shell_quote(dir) + " && bash -c " + shell_quote(script) + " 2>&1");
    log = made.output;
    // If the script fails, ok keeps its default false and the SM2 file is never attempted.
    if (made.status != 0) return;
    // The maker hands back the certificate it made through this pointer. Only the file matters
    // here, so the certificate is freed at once. X509_free also accepts the null left behind when
    // nothing was made.
    X509* sm2 = nullptr;
    // The maker takes a wide path, so the UTF-8 name goes through wxString. A return of 0 is the
    // only result that sets ok.
    const int rc = make_self_signed_pfx("/CN=SM2 Signer", pfx_key_sm2, pfx_digest_sm3, {NID_client_auth}, "pw",
                                        wxString::FromUTF8(f("sm2.p12")).ToStdWstring(), &sm2);
    X509_free(sm2);
    ok = rc == 0;
}

data_env::data_env() {
    // The crypto setup runs before load_certstore and before any certificate is read in the tests.
    init_crypto();
    scratch = std::make_unique<testsupport::scratch_dir>();
    // set_data_root has to come before app_data_dir, whose result is read on the next line.
    // certcache_dir and trust_list_file are then built by plain concatenation onto data.
    set_data_root(scratch->file("home"));
    data = app_data_dir();
    certcache_dir = data + "certcache/";
    std::filesystem::create_directories(certcache_dir);
    trust_list_file = data + kTrustListFileName;
    {
        // Other code takes trust_list_mutex, so the list is cleared while holding it. The store
        // vectors that follow are cleared without a lock.
        trust_list_lock lock(trust_list_mutex);
        trust_list.clear();
    }
    certstore_entries.clear();
    syscert_entries.clear();
    certstore_file.clear();
    // The stores are cleared before they are loaded, so after loading they hold only what the
    // fresh folder yields.
    load_certstore(data);
    // Every data_env sets store_chain_check back to store_chain_trusted, so a test that replaces
    // the check does not hand its choice on to the next test.
    store_chain_check = store_chain_trusted;
}

// Clears the same globals as the constructor and sets dialog_receivers back to a
// default-constructed table. It moves the data root to a path inside the scratch folder, and only
// then lets the folder go.
data_env::~data_env() {
    certstore_entries.clear();
    syscert_entries.clear();
    certstore_file.clear();
    {
        trust_list_lock lock(trust_list_mutex);
        trust_list.clear();
    }
    trust_list_file.clear();
    certcache_dir.clear();
    dialog_receivers() = dialog_receiver_table();
    // The root is moved before scratch.reset() deletes the folder, so nothing afterwards resolves
    // paths into the removed data folder.
    set_data_root(scratch->file("gone"));
    scratch.reset();
}

const pki& shared_pki() {
    // The scratch_dir is made with new and never deleted, so its destructor never runs. The
    // function-local static pki is built on the first call only, and later calls return that same
    // object.
    static testsupport::scratch_dir* folder = new testsupport::scratch_dir;  // outlives the tests
    static const pki made(folder->path());
    return made;
}

// If the file does not load, cert is null, the returned record is default-constructed, and
// X509_free receives null.
x509ui record_of(const std::string& pem_path) {
    x509ui record;
    X509* cert = load_certificate_file(pem_path.c_str());
    if (cert) build_x509ui(cert, record);
    X509_free(cert);
    return record;
}

// The caller owns the returned chain. Each entry pairs status with a copy of one record, in the
// order given.
cert_chain_ui* new_chain(const std::vector<x509ui>& certs, int32_t status) {
    auto* chain = new cert_chain_ui;
    for (const x509ui& c : certs) chain->push_back({status, c});
    return chain;
}

owned_result::~owned_result() { free_sig_result(result); }

// The result's record points at out->field, so the result must not outlive out. snprintf copies
// the strings into field's fixed arrays and truncates them if needed. The timestamp cell shares
// the ts record that hangs under the signature data, and its data is null when with_record is
// false. Example: the default spec yields a dstn_pkcs7 result whose signer chain has two entries,
// signer then root, both with status 0, and no timestamp.
std::unique_ptr<owned_result> make_result(const result_spec& spec, const x509ui& signer, const x509ui& root) {
    auto out = std::make_unique<owned_result>();
    auto* r = new sig_result;
    r->record = &out->field;
    std::snprintf(out->field.type, sizeof out->field.type, "%s", spec.type.c_str());
    out->field.status = spec.sig_status;
    std::snprintf(out->field.mtime, sizeof out->field.mtime, "%s", spec.mtime.c_str());
    r->sig = new sig_status_cell;
    r->sig->status = spec.sig_status;
    if (spec.with_record) {
        auto* data = new sigdata_record;
        data->type = spec.type;
        data->signer = signer;
        data->sig_alg = "sha256WithRSAEncryption";
        data->digest_alg = "sha256";
        data->sign_time = spec.sign_time;
        data->digest_hex = "0A0B";
        if (spec.with_timestamp) {
            auto* ts = new sigdata_record;
            ts->type = "dstn_rfc3161ts";
            ts->signer = root;
            ts->sig_alg = "sha256WithRSAEncryption";
            ts->sign_time = spec.ts_time;
            data->ts = ts;
        }
        r->sig->data = data;
    }
    if (spec.with_chain) r->signer_chain = new_chain({signer, root}, spec.signer_status);
    if (spec.with_timestamp) {
        r->ts = new sig_status_cell;
        r->ts->status = spec.ts_status;
        r->ts->data = r->sig->data ? r->sig->data->ts : nullptr;
        r->ts_chain = new_chain({root}, spec.ts_signer_status);
    }
    out->result = r;
    return out;
}

// Each thread event carries a raw pointer of the type that kind names. The handler reads the id
// from it, deletes it, and records the event string with that id, or with an empty id when the
// payload is null.
event_recorder::event_recorder(payload kind_) : wxFrame(nullptr, wxID_ANY, "recorder"), kind(kind_) {
    Bind(wxEVT_THREAD, [this](wxThreadEvent& e) {
        received r{e.GetString(), {}};
        switch (kind) {
            case payload::x509: {
                x509ui* p = e.GetPayload<x509ui*>();
                r.id = p ? p->certid : "";
                delete p;
                break;
            }
            case payload::trust_entry: {
                trust_cert_info* p = e.GetPayload<trust_cert_info*>();
                r.id = p ? p->id : "";
                delete p;
                break;
            }
            case payload::store_entry: {
                certstore_sumfile_entry* p = e.GetPayload<certstore_sumfile_entry*>();
                r.id = p ? p->info.sn : "";
                delete p;
                break;
            }
        }
        events.push_back(r);
    });
}

event_recorder::~event_recorder() = default;

namespace {
void collect(wxWindow* w, wxString& out) {
    // wxTextCtrl is tested first because it is also a wxControl, and its typed value is the text
    // wanted here. The recursion then visits every child depth first, hidden or not.
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        out += t->GetValue() + "\n";
    else if (auto* c = dynamic_cast<wxControl*>(w))
        out += c->GetLabel() + "\n";
    for (wxWindow* child : w->GetChildren()) collect(child, out);
}
}  // namespace

wxString all_texts(wxWindow* root) {
    wxString out;
    collect(root, out);
    return out;
}

chinese_ui::chinese_ui() : locale(std::make_unique<wxLocale>()) {
    // The setting is written before setup_ui_language reads it, and loaded keeps what
    // setup_ui_language returns.
    set_ui_language_setting("中文");
    loaded = setup_ui_language(*locale);
}

chinese_ui::~chinese_ui() {
    // Undoes the set-up in reverse order: the wxLocale is destroyed, any global wxTranslations
    // left over is dropped, the setting goes back to oslang, and the C library locale is fixed to
    // C.UTF-8 for the tests that follow.
    locale.reset();
    if (wxTranslations::Get()) wxTranslations::Set(nullptr);
    set_ui_language_setting("oslang");
    std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace dialog_test
