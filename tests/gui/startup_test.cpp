// Start-up and its early end: the command line, the trust list at start-up,
// the first-run agreement and its dialog, the one end path, the restart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/translation.h>

#include "app/data_dirs.h"
#include "app/process_exit.h"
#include "app/restart_command.h"
#include "app/screen_layout.h"
#include "app/settings.h"
#include "app/ui_language.h"
#include "app/worker_flags.h"
#include "crypto/trust_list.h"
#include "dialogs/agreement_dlg.h"
#include "gui/gui_harness.h"
#include "platform/resources.h"
#include "program/startup.h"
#include "program/startup_services.h"
#include "service/device_id.h"
#include "support/test_support.h"
#include "ui/dialog_calls.h"
#include "ui/frame.h"
#include "widgets/wxt_colorbutton.h"

// Lets wxTEST_DIALOG expect an agreement_dlg and end it itself with the given return code, such as
// wxID_OK or wxID_CANCEL, so the dialog's own buttons are never pressed in those tests.
template <>
class wxExpectModal<agreement_dlg> : public wxExpectDismissableModal<agreement_dlg> {
public:
    explicit wxExpectModal(int id) : wxExpectDismissableModal<agreement_dlg>(id) {}
};

namespace {

using namespace std::chrono_literals;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

// Polls the shared worker count every 10 ms until it reaches zero; false once the deadline passes,
// so with the default 20 s the loop makes about 2000 checks at most before giving up.
bool wait_for_workers(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running_workers.load() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A fresh data folder, settings as a first start reads them, an empty trust
// list, the Documents folder inside the scratch folder, and a final step of
// shutdown that only counts its calls.
class startup : public ::testing::Test {
protected:
    // Order matters: the data root is set before anything reads data_dir, and the settings
    // document is reset before load_settings, so every test reads the scratch folder and never
    // what an earlier test left in memory.
    void SetUp() override {
        root_ = scratch_.path();
        set_data_root(root_);
        app_data_dir();
        settings_document = wxXmlDocument();
        cfgpi = product_info();
        load_settings();
        // Marks the settings as read; the early-end test clears it again to act out an end before
        // they were read.
        settings_loaded = true;
        {
            // The trust list is shared with worker threads, so it is emptied only under its mutex,
            // as everywhere else in these tests.
            trust_list_lock lock(trust_list_mutex);
            trust_list.clear();
        }
        trust_list_id.clear();
        trust_list_file.clear();
        certcache_dir.clear();
        trust_list_loaded = false;
        trust_list_ready = false;
        stop_workers = false;
        startup_document.clear();
        loaded_product_version.clear();
        documents_ = root_ + "/Documents";
        // The user's folder settings, read from the home folder's .config
        // (the toolkit takes the named folder only when it exists).
        wxFileName::Mkdir(wxString::FromUTF8(root_ + "/.config"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(wxString::FromUTF8(documents_), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        // With HOME pointed at the scratch folder below, this file makes the toolkit's Documents
        // folder resolve to documents_, which is where the agreement tests look for the guide.
        write_file(root_ + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
        // The old values are kept for TearDown; had_config_home_ tells an unset XDG_CONFIG_HOME
        // from an empty one, so only a variable that existed is set back.
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        const char* old = std::getenv("XDG_CONFIG_HOME");
        old_config_home_ = old ? old : "";
        had_config_home_ = old != nullptr;
        setenv("HOME", root_.c_str(), 1);
        // Unset so that the .config folder under the new HOME is the one read for the folder
        // settings.
        unsetenv("XDG_CONFIG_HOME");
        // Replaces the last step of shutdown with a counter, so end_program_early returns to the
        // test instead of ending the process; each early-end test expects exactly one call.
        set_final_exit([this] { ++final_exits_; });
        // The approved roots: one test root as the system set.
        const auto made = testsupport::run_command(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj /CN=System-Root "
            "-keyout " + root_ + "/system.key -out " + root_ + "/system.pem 2>&1");
        // An ASSERT in SetUp stops this test before its body runs when openssl could not make the
        // root.
        ASSERT_EQ(made.status, 0) << made.output;
        // Points the system set at the one generated root; the trust-list test checks
        // system_roots_source against this same path.
        system_roots_ = std::make_unique<testsupport::system_roots_override>(root_ + "/system.pem");
    }
    // Workers are told to stop and waited for first, then the flag is cleared again so the next
    // test starts with workers allowed to run.
    void TearDown() override {
        stop_workers = true;
        EXPECT_TRUE(wait_for_workers());
        stop_workers = false;
        trust_list_ready = false;
        // Both hooks are cleared before the fixture goes away, since the final-exit hook captures
        // this.
        set_final_exit(nullptr);
        set_restart_launcher(nullptr);
        restart_command.clear();
        // XDG_CONFIG_HOME is set back only when it existed; otherwise it stays unset as SetUp left
        // it.
        setenv("HOME", old_home_.c_str(), 1);
        if (had_config_home_) setenv("XDG_CONFIG_HOME", old_config_home_.c_str(), 1);
        {
            trust_list_lock lock(trust_list_mutex);
            trust_list.clear();
        }
        trust_list_file.clear();
        certcache_dir.clear();
        set_data_root(root_ + "/gone");  // never fall back to the real home folder
        system_roots_.reset();
    }

    // data_dir ends in a separator: the trust file name is appended directly, and the cache test
    // expects data_folder() + "certcache/".
    std::string data_folder() const { return data_dir; }
    std::string trust_file() const { return data_dir + kTrustListFileName; }
    std::string settings_file() const { return wxString(settings_path).utf8_string(); }

    // A stored trust list with the system set's entries, as an earlier run
    // leaves it; the list in memory is emptied again.
    void store_built_trust_list() {
        // Pointing trust_list_file at the data folder makes the rebuild, run here on the test's
        // own thread, write the stored file there; memory is then emptied and ready cleared so
        // start-up must read the file again. The ASSERTs in this helper return only from the
        // helper.
        trust_list_file = trust_file();
        trust_list_rebuild_thread();
        ASSERT_TRUE(file_exists(trust_file()));
        trust_list_lock lock(trust_list_mutex);
        ASSERT_FALSE(trust_list.empty());
        trust_list.clear();
        trust_list_ready = false;
    }

    testsupport::scratch_dir scratch_;
    std::string root_;
    std::string documents_;
    std::string old_home_;
    std::string old_config_home_;
    bool had_config_home_ = false;
    int final_exits_ = 0;
    std::unique_ptr<testsupport::system_roots_override> system_roots_;
};

// ------------------------------------------------------------ command line

TEST_F(startup, command_line_table) {
    // dir.pdf is made as a folder with a document name, so the table checks that a folder is
    // refused even when its name ends in .pdf.
    const std::string folder = root_ + "/in";
    wxFileName::Mkdir(wxString::FromUTF8(folder + "/dir.pdf"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const char* name : {"a.pdf", "B.PDF", "c.cer", "d.CRT", "e.Pem", "f.png", "g.txt", "h.bin"})
        write_file(folder + "/" + name, "x");
    // document: the request names a document; cert: cert_path is set; recent: add_to_recent. The
    // rows show .pdf in any case is added to the recent files, .cer, .crt and .pem in any case are
    // certificates, other existing files are documents only, and a missing, empty or folder path
    // gives nothing.
    struct row {
        std::vector<std::string> args;  // after the program
        bool document;
        bool cert;
        bool recent;
    };
    const std::vector<row> rows = {
        {{}, false, false, false},
        {{""}, false, false, false},
        {{folder + "/missing.pdf"}, false, false, false},
        {{folder + "/dir.pdf"}, false, false, false},  // a folder is no file
        {{folder + "/a.pdf"}, true, false, true},
        {{folder + "/B.PDF"}, true, false, true},
        {{folder + "/c.cer"}, true, true, false},
        {{folder + "/d.CRT"}, true, true, false},
        {{folder + "/e.Pem"}, true, true, false},
        {{folder + "/f.png"}, true, false, false},
        {{folder + "/g.txt"}, true, false, false},
        {{folder + "/h.bin"}, true, false, false},  // opened by content later
        {{folder + "/a.pdf", folder + "/c.cer"}, true, false, true},  // only the first argument counts
        {{folder + "/missing.pdf", folder + "/a.pdf"}, false, false, false},
    };
    // argv[0] is the program name, as on a real command line; the row's arguments follow it.
    for (const row& r : rows) {
        wxArrayString argv;
        argv.Add("velkorant");
        for (const std::string& a : r.args) argv.Add(wxString::FromUTF8(a));
        SCOPED_TRACE(argv.size() > 1 ? argv[1].utf8_string() : std::string("(none)"));
        const command_line_request request = read_command_line(argv);
        EXPECT_EQ(!request.document.empty(), r.document);
        EXPECT_EQ(!request.cert_path.empty(), r.cert);
        EXPECT_EQ(request.add_to_recent, r.recent);
        // All paths in the table are absolute, so the document must come back exactly as passed,
        // whatever read_command_line does to a relative one.
        if (r.document) {
            EXPECT_EQ(wxString(request.document).utf8_string(), r.args[0]);
        }
        // A certificate is named twice: as the document and again as cert_path.
        if (r.cert) {
            EXPECT_EQ(request.cert_path, request.document);
        }
    }
}

TEST_F(startup, command_line_pdf_goes_first_into_the_saved_recent_files_as_an_absolute_path) {
    wxFileName::Mkdir(wxString::FromUTF8(root_ + "/work"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    write_file(root_ + "/work/old.pdf", "x");
    write_file(root_ + "/work/new.pdf", "x");
    add_recent_file(wxString::FromUTF8(root_ + "/work/old.pdf").ToStdWstring());
    // A new process: nothing read yet when the command line is parsed.
    settings_document = wxXmlDocument();
    recent_files.clear();
    const wxString cwd = wxGetCwd();
    // A relative argument is used so the test shows parse_command_line making it absolute from the
    // working folder: new.pdf becomes root_/work/new.pdf.
    ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(root_ + "/work")));
    wxArrayString argv;
    argv.Add("velkorant");
    argv.Add("new.pdf");
    const command_line_request request = parse_command_line(argv);
    // Set back straight after parsing, so the later steps and later tests do not depend on the
    // changed working folder.
    wxSetWorkingDirectory(cwd);
    // Read before remembering, so the recent list holds old.pdf from the file and new.pdf goes in
    // front of it: two entries, the new one first.
    load_settings();
    remember_command_line_document(request);
    const std::wstring expected = wxString::FromUTF8(root_ + "/work/new.pdf").ToStdWstring();
    EXPECT_TRUE(request.cert_path.empty());
    EXPECT_EQ(startup_document, expected);
    ASSERT_EQ(recent_files.size(), 2u);
    EXPECT_EQ(recent_files[0], expected);
    // Saved, as the next run reads it.
    load_settings();
    ASSERT_EQ(recent_files.size(), 2u);
    EXPECT_EQ(recent_files[0], expected);

    // A certificate is remembered for the certificate dialog, not in the recent files.
    write_file(root_ + "/work/c.pem", "x");
    argv[1] = wxString::FromUTF8(root_ + "/work/c.pem");
    const command_line_request cert = parse_command_line(argv);
    remember_command_line_document(cert);
    EXPECT_EQ(wxString(cert.cert_path).utf8_string(), root_ + "/work/c.pem");
    // The recent list is unchanged by the certificate: the PDF is still first.
    EXPECT_EQ(recent_files[0], expected);
}

TEST_F(startup, cert_cache_folder_is_made_private_and_remembered) {
    // stat -c %a prints the permission bits in octal, so "700\n" means only the owner may enter or
    // read the cache folder.
    make_cert_cache_dir();
    EXPECT_EQ(certcache_dir, data_folder() + "certcache/");
    EXPECT_TRUE(wxDirExists(wxString::FromUTF8(certcache_dir)));
    EXPECT_EQ(testsupport::run_command("stat -c %a " + testsupport::shell_quote(certcache_dir)).output, "700\n");
    // A path that cannot become a folder ends start-up with a file-system error.
    certcache_dir.clear();
    // A regular file named blocked is made part of the data root, so no folder can be created
    // beneath it and make_cert_cache_dir must throw.
    write_file(root_ + "/blocked", "x");
    set_data_root(root_ + "/blocked/");
    EXPECT_THROW(make_cert_cache_dir(), std::exception);
}

// ------------------------------------------------------ trust list at start

TEST_F(startup, every_start_reads_the_system_set_and_records_a_new_version) {
    // stored_list: a trust file exists before start-up. previous: the version the last run left,
    // where nullptr means the running version and "" means none recorded.
    struct row {
        const char* name;
        bool stored_list;
        const char* previous;
    };
    for (const row& r : {row{"same version", true, nullptr}, row{"new version", true, "0.9.0.0"},
                         row{"empty list", false, nullptr}, row{"no version", true, ""}}) {
        SCOPED_TRACE(r.name);
        {
            trust_list_lock lock(trust_list_mutex);
            trust_list.clear();
        }
        // Each round starts with no file on disk and the loaded flag cleared, so no round sees
        // what the one before it stored.
        std::remove(trust_file().c_str());
        trust_list_loaded = false;
        if (r.stored_list) store_built_trust_list();
        // A root of an older set, kept in the stored list from an earlier run.
        if (r.stored_list) {
            trust_list_lock lock(trust_list_mutex);
            load_trust_list(data_folder());
            trust_cert_info old;
            old.id = "0BSOLETE";
            old.sb = old.is = L"Old Root";
            trust_list[old.id] = old;
            save_trust_list();
            trust_list.clear();
        }
        loaded_product_version = r.previous ? r.previous : own_file_version();
        // The start-up report has already recorded the running version: the
        // decision must still see the version the previous run left.
        cfgpi.version = own_file_version();
        // start_trust_list finishes on a worker: run_until keeps events flowing until
        // trust_list_ready is set, then the workers are awaited before the list is read.
        start_trust_list();
        EXPECT_TRUE(gui_test::run_until([] { return trust_list_ready.load(); }, 20s));
        EXPECT_TRUE(wait_for_workers());
        EXPECT_TRUE(trust_list_loaded);
        trust_list_lock lock(trust_list_mutex);
        ASSERT_EQ(trust_list.size(), 1u);  // the system root alone: the old one is gone
        EXPECT_TRUE(trust_list.begin()->second.sys);
        EXPECT_EQ(system_roots_source, root_ + "/system.pem");
        EXPECT_TRUE(file_exists(trust_file()));
        // For any recorded earlier version, "" included, the settings file must now hold the
        // running version; the same-version round does not check the file.
        if (r.previous) {
            EXPECT_NE(read_file(settings_file()).find("<version>" + own_file_version() + "</version>"),
                      std::string::npos);
        }
    }
}

// No fixture here: the environment is saved by hand and put back after the loop, which EXPECT
// failures do not leave early. No bus address, or an empty one, selects the memory back end; a
// real bus leaves the variable unset; a back end the user chose is kept.
TEST(toolkit_environment, settings_back_end_is_memory_only_without_a_session_bus) {
    struct row {
        const char* bus;
        const char* chosen;
        const char* expected;
    } rows[] = {
        {nullptr, nullptr, "memory"},
        {"", nullptr, "memory"},
        {"unix:path=/run/user/1000/bus", nullptr, nullptr},
        {nullptr, "dconf", "dconf"},  // the user's choice stays
    };
    const char* old_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved_bus = old_bus ? old_bus : "";
    const char* old_backend = std::getenv("GSETTINGS_BACKEND");
    const std::string saved_backend = old_backend ? old_backend : "";
    for (const row& r : rows) {
        // The conditional picks setenv or unsetenv, so a null in the table means the variable is
        // absent, not empty.
        r.bus ? setenv("DBUS_SESSION_BUS_ADDRESS", r.bus, 1) : unsetenv("DBUS_SESSION_BUS_ADDRESS");
        r.chosen ? setenv("GSETTINGS_BACKEND", r.chosen, 1) : unsetenv("GSETTINGS_BACKEND");
        prepare_toolkit_environment();
        const char* now = std::getenv("GSETTINGS_BACKEND");
        EXPECT_EQ(now ? std::string(now) : std::string("(unset)"), r.expected ? r.expected : "(unset)")
            << (r.bus ? r.bus : "(no bus)");
    }
    old_bus ? setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1) : unsetenv("DBUS_SESSION_BUS_ADDRESS");
    old_backend ? setenv("GSETTINGS_BACKEND", saved_backend.c_str(), 1) : unsetenv("GSETTINGS_BACKEND");
}

// ------------------------------------------------------------- agreement

TEST_F(startup, agreement_already_accepted_shows_nothing) {
    // With agree already set, first_run_agreement must return true without any dialog, wx
    // assertion or guide file.
    agree = true;
    bool accepted = false;
    const int asserts_before = gui_test::assert_count();
    {
        wxTestingModalHook no_dialog_expected;  // a dialog shown here fails the test
        accepted = first_run_agreement();
        no_dialog_expected.CheckUnmetExpectations();
    }
    EXPECT_EQ(gui_test::assert_count(), asserts_before);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(file_exists(documents_ + "/Velkorant.pdf"));
}

TEST_F(startup, agreement_accepted_records_it_and_replaces_the_start_document_with_the_guide) {
    // The start document stands for one from the command line; accepting must replace it with the
    // guide just written to Documents.
    agree = false;
    startup_document = L"/some/document/from/the/command/line.pdf";
    bool accepted = false;
    wxTEST_DIALOG(accepted = first_run_agreement(), wxExpectModal<agreement_dlg>(wxID_OK));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(agree);
    const std::string guide = documents_ + "/Velkorant.pdf";
    EXPECT_EQ(wxString(startup_document).utf8_string(), guide);
    ASSERT_TRUE(file_exists(guide));
    // The guide is the embedded resource written byte for byte; the check of the "%PDF-" header
    // shows that resource is a PDF.
    EXPECT_EQ(read_file(guide), platform::resource_bytes("VELKORANT", "TXTFILE"));
    EXPECT_EQ(read_file(guide).compare(0, 5, "%PDF-"), 0);
    // Recorded in the file.
    agree = false;
    load_settings();
    EXPECT_TRUE(agree);
}

TEST_F(startup, agreement_declined_or_closed_leaves_everything_as_it_was) {
    // Cancel, Close and a zero return code must each count as not accepted; accepted starts true
    // so the test sees it turned false.
    for (int answer : {int(wxID_CANCEL), int(wxID_CLOSE), 0}) {
        SCOPED_TRACE(answer);
        agree = false;
        startup_document = L"/from/the/command/line.pdf";
        bool accepted = true;
        wxTEST_DIALOG(accepted = first_run_agreement(), wxExpectModal<agreement_dlg>(answer));
        EXPECT_FALSE(accepted);
        EXPECT_FALSE(agree);
        EXPECT_EQ(startup_document, L"/from/the/command/line.pdf");
        EXPECT_FALSE(file_exists(documents_ + "/Velkorant.pdf"));
        load_settings();
        EXPECT_FALSE(agree);
    }
}

// The dialog itself, in a real modal loop: what each way out returns.
int answer_of(agreement_dlg* d, const std::function<void()>& act) {
    // If the action does not end the dialog, this timer ends it after one second with -77, so a
    // wrong way out fails on the answer instead of leaving ShowModal waiting forever.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [d](wxTimerEvent&) {
        if (d->IsModal()) d->EndModal(-77);
    });
    // CallAfter queues the action, so it runs inside the modal loop that ShowModal below starts;
    // the timer is armed only after the action has been tried.
    d->CallAfter([&] {
        act();
        guard.StartOnce(1000);
    });
    return d->ShowModal();
}

// Sends a button event straight to the button's handler and processes it at once, as a click
// would, with no mouse involved.
void click(wxWindow* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

// Escape goes in as a char hook on the dialog, the first stage a key press takes before any child
// sees it.
void press_escape(wxDialog* d) {
    wxKeyEvent k(wxEVT_CHAR_HOOK);
    k.m_keyCode = WXK_ESCAPE;
    k.SetEventObject(d);
    d->GetEventHandler()->ProcessEvent(k);
}

// Searches only the direct children and returns the first colour button whose label matches
// exactly, or nullptr when none does.
wxt_colorbutton* button_labelled(wxWindow* d, const wxString& label) {
    for (wxWindow* c : d->GetChildren())
        if (auto* b = dynamic_cast<wxt_colorbutton*>(c); b && b->GetLabel() == label) return b;
    return nullptr;
}

// Destroys the dialog when the scope ends, so each dialog is freed even when an ASSERT leaves the
// test early.
struct dialog_closer {
    wxDialog* d;
    ~dialog_closer() { d->Destroy(); }
};

// Mode 0 is the first-run dialog, mode 1 the view mode. In mode 0 only Agree returns wxID_OK;
// Decline, Escape and the title bar close return wxID_CANCEL. In mode 1 both Close and Escape
// return wxID_OK.
TEST(agreement_dialog, each_way_out_gives_its_answer) {
    struct row {
        const char* name;
        int mode;
        std::function<void(agreement_dlg*)> act;
        int expected;
    };
    const std::vector<row> rows = {
        {"agree", 0, [](agreement_dlg* d) { click(button_labelled(d, "Agree")); }, wxID_OK},
        {"decline", 0, [](agreement_dlg* d) { click(button_labelled(d, "Decline")); }, wxID_CANCEL},
        // The hidden Close button of the view mode must not accept.
        {"escape", 0, [](agreement_dlg* d) { press_escape(d); }, wxID_CANCEL},
        {"title bar close", 0, [](agreement_dlg* d) { d->Close(); }, wxID_CANCEL},
        {"close", 1, [](agreement_dlg* d) { click(button_labelled(d, "Close")); }, wxID_OK},
        {"escape in view mode", 1, [](agreement_dlg* d) { press_escape(d); }, wxID_OK},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a fresh dialog, so one row's answer cannot carry over into the next.
        auto* d = new agreement_dlg(nullptr, r.mode);
        dialog_closer closer{d};
        EXPECT_EQ(answer_of(d, [&] { r.act(d); }), r.expected);
    }
}

// A new user must be able to answer on any screen: at 200 % a 1920 x 1200
// screen leaves 960 x 600 of logical room. The window can be resized, the
// content never needs more than the window's own height, Agree and Decline
// stay inside the window below the text at every size, and the keyboard
// reaches them: Tab from the text to Agree, then Return accepts.
TEST(agreement_dialog, answers_stay_in_sight_and_take_the_keyboard) {
    auto* d = new agreement_dlg(nullptr, agreement_dlg::first_run_mode);
    dialog_closer closer{d};
    d->Show();
    d->InitDialog();
    gui_test::settle(100ms);
    EXPECT_TRUE(d->HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(fitted_scroller(d), nullptr) << "the buttons must not scroll away with the content";
    // The sizer's minimum height must stay at most 520, under the 600 logical pixels of the
    // smallest screen named above.
    EXPECT_LE(d->GetSizer()->CalcMin().y, 520);
    wxTextCtrl* text = nullptr;
    for (wxWindow* c : d->GetChildren())
        if (auto* t = dynamic_cast<wxTextCtrl*>(c)) text = t;
    ASSERT_NE(text, nullptr);
    wxt_colorbutton* agree = button_labelled(d, "Agree");
    wxt_colorbutton* decline = button_labelled(d, "Decline");
    // A wide and a narrow window at 520 high, one at 580, and one taller than the screen: at each,
    // both answers must lie inside the client area, below the text, and at least their best
    // height.
    for (const wxSize size : {wxSize(700, 520), wxSize(420, 520), wxSize(900, 580), wxSize(960, 1100)}) {
        d->SetSize(size);
        d->Layout();
        gui_test::settle(50ms);
        // Child rectangles are in client coordinates, so the client area is taken with its origin
        // at 0, 0.
        const wxRect client(wxPoint(0, 0), d->GetClientSize());
        for (wxWindow* b : {(wxWindow*)agree, (wxWindow*)decline}) {
            EXPECT_TRUE(client.Contains(b->GetRect())) << size.x << "x" << size.y << " " << b->GetLabel();
            EXPECT_GT(b->GetRect().y, text->GetRect().GetBottom()) << size.x << "x" << size.y;
            EXPECT_GE(b->GetSize().y, b->GetBestSize().y) << size.x << "x" << size.y;
        }
    }

    // Tab goes through the children in their order: the first one after the
    // text that takes the keyboard's focus is Agree.
    wxWindow* after_text = nullptr;
    bool passed_text = false;
    for (wxWindow* c : d->GetChildren()) {
        if (passed_text && c->IsShown() && c->AcceptsFocusFromKeyboard()) {
            after_text = c;
            break;
        }
        if (c == text) passed_text = true;
    }
    EXPECT_EQ(after_text, agree);
    const int answer = answer_of(d, [&] {
        // Return on the focused button goes past the dialog's own key
        // handling to the button.
        wxKeyEvent hook(wxEVT_CHAR_HOOK);
        hook.m_keyCode = WXK_RETURN;
        hook.SetEventObject(agree);
        d->GetEventHandler()->ProcessEvent(hook);
        // After the dialog's char hook, the key-down is sent to Agree itself; an answer of wxID_OK
        // shows the button, and not the dialog, took Return.
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = WXK_RETURN;
        down.SetEventObject(agree);
        agree->GetEventHandler()->ProcessEvent(down);
    });
    EXPECT_EQ(answer, wxID_OK);
}

TEST(agreement_dialog, modes_show_their_buttons_and_the_text_of_the_language) {
    // Agree and Decline are shown only in mode 0, Close only in mode 1; both modes keep the dialog
    // on top with the same title.
    for (int mode : {0, 1}) {
        auto* d = new agreement_dlg(nullptr, mode);
        dialog_closer closer{d};
        d->Show();
        d->InitDialog();
        gui_test::settle(100ms);
        EXPECT_EQ(button_labelled(d, "Agree")->IsShown(), mode == 0);
        EXPECT_EQ(button_labelled(d, "Decline")->IsShown(), mode == 0);
        EXPECT_EQ(button_labelled(d, "Close")->IsShown(), mode == 1);
        EXPECT_TRUE(d->HasFlag(wxSTAY_ON_TOP));
        EXPECT_EQ(d->GetTitle(), "Velkorant - Application Agreement");
        wxTextCtrl* text = nullptr;
        for (wxWindow* c : d->GetChildren())
            if (auto* t = dynamic_cast<wxTextCtrl*>(c)) text = t;
        ASSERT_NE(text, nullptr);
        // The control holds the text for the interface language plus one trailing newline.
        EXPECT_EQ(text->GetValue(), agreement_dlg::agreement_text_for_ui() + "\n");
        EXPECT_EQ(text->GetInsertionPoint(), text->GetLastPosition());
        // The caret waits at the end, but the reader starts at the top.
        long column = -1, line = -1;
        text->HitTest(wxPoint(4, 4), &column, &line);
        EXPECT_EQ(line, 0);
    }
    // Both texts exist, without their byte-order mark, one per language.
    const wxString english = agreement_dlg::agreement_text_for_ui();
    EXPECT_TRUE(english.StartsWith("Velkorant Application Agreement"));
    // The language setting is switched to Chinese only to read the second text, and is set back
    // before the check so a failure leaves the later tests in English.
    set_ui_language_setting("中文");
    const wxString chinese = agreement_dlg::agreement_text_for_ui();
    set_ui_language_setting("oslang");
    EXPECT_TRUE(chinese.StartsWith(wxString::FromUTF8("Velkorant 应用协议"))) << chinese.substr(0, 30).utf8_string();
}

// --------------------------------------------------------- one end path

TEST_F(startup, early_end_before_the_list_was_loaded_keeps_the_stored_list_byte_identical) {
    // The file left by a rebuild is kept byte for byte; the dummy entry "0000" in memory must
    // never reach it, because the list was not loaded from that file.
    store_built_trust_list();
    const std::string stored = read_file(trust_file());
    // A list in memory that was never loaded from the file (as after a failed step).
    {
        trust_list_lock lock(trust_list_mutex);
        trust_list["0000"] = trust_cert_info{};
    }
    trust_list_loaded = false;
    // Static, so the capture-less lambda can reach it and it lives as long as the counted thread
    // that uses it.
    static report_worker_refs refs{&running_workers, &stop_workers};
    start_counted_thread([] { report_worker(&refs); });
    // A width no default gives: finding 777 in the file proves the settings were saved during the
    // early end.
    frame_w = 777;
    // Workers get up to 5 s to finish; the report sender is expected to be counted and waited for
    // within that bound.
    end_program_early(5s);
    EXPECT_EQ(final_exits_, 1);
    EXPECT_TRUE(stop_workers);
    EXPECT_EQ(running_workers.load(), 0);  // the report sender was waited for
    EXPECT_EQ(read_file(trust_file()), stored);
    EXPECT_NE(read_file(settings_file()).find("<frame-w>777</frame-w>"), std::string::npos);
}

TEST_F(startup, early_end_before_the_settings_were_read_leaves_the_settings_file_alone) {
    // As when the certificate cache folder cannot be made: the settings in
    // memory are defaults and must not replace the user's file.
    frame_w = 1234;
    // Writes the user's file first with a width of 1234, then puts defaults in memory and marks
    // the settings as never read; ending early must leave the file exactly as written.
    save_ui_status();
    const std::string stored = read_file(settings_file());
    set_default_settings();
    recent_files.clear();
    settings_loaded = false;
    end_program_early(1s);
    EXPECT_EQ(final_exits_, 1);
    EXPECT_EQ(read_file(settings_file()), stored);
}

TEST_F(startup, early_end_after_loading_writes_the_list_back_whole) {
    store_built_trust_list();
    const std::string stored = read_file(trust_file());
    // Once the list has been loaded from the file, an early end writes it back, and the unchanged
    // bytes show every entry was kept.
    load_stored_trust_list();  // as the certificate-file mode does
    end_program_early(5s);
    EXPECT_EQ(final_exits_, 1);
    EXPECT_EQ(read_file(trust_file()), stored);
}

TEST_F(startup, early_end_waits_only_for_its_bound_for_a_worker_that_ignores_the_stop_flag) {
    // Shared, so the flag lives as long as the thread that spins on it; it is set at the end so
    // the thread exits before TearDown waits for workers.
    auto release = std::make_shared<std::atomic<bool>>(false);
    start_counted_thread([release] {
        while (!*release) std::this_thread::sleep_for(5ms);
    });
    const auto begin = std::chrono::steady_clock::now();
    end_program_early(300ms);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(final_exits_, 1);
    // The settings file is still written even though a worker was left running.
    EXPECT_LT(took, 8s);  // its bound, not the 10 s it waits by default; the rest is room for a busy machine
    EXPECT_TRUE(file_exists(settings_file()));
    *release = true;
}

// ------------------------------------------------- first document, version

TEST_F(startup, first_document_or_the_home_page) {
    // Rows: an existing start document opens; a missing one, or none, falls back to the most
    // recent file; with the recent file not wanted, missing, or absent, the home page is shown.
    const std::string doc = testsupport::write_minimal_pdf(root_ + "/start.pdf");
    const std::string recent = testsupport::write_minimal_pdf(root_ + "/recent.pdf");
    struct row {
        const char* name;
        std::string start;        // startup_document
        bool open_recent;         // "is-open-recent"
        std::string recent_file;  // first of the recent files
        bool home;                // the home page is expected
    };
    const std::vector<row> rows = {
        {"start document", doc, true, recent, false},
        {"start document gone, most recent file", root_ + "/gone.pdf", true, recent, false},
        {"no start document, most recent file", "", true, recent, false},
        {"most recent file not wanted", "", false, recent, true},
        {"most recent file gone", "", true, root_ + "/gone.pdf", true},
        {"nothing", "", true, "", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        startup_document = wxString::FromUTF8(r.start).ToStdWstring();
        is_open_recent = r.open_recent;
        recent_files.clear();
        if (!r.recent_file.empty()) recent_files.push_back(wxString::FromUTF8(r.recent_file).ToStdWstring());
        // A new frame at a fixed size for each row, so each row starts from a fresh window.
        auto* f = new frame(wxPoint(0, 0), wxSize(1280, 800));
        open_startup_document();
        EXPECT_TRUE(f->IsShown());
        EXPECT_EQ(f->home_page_shown(), r.home);
        if (!r.home) {
            // The document shown is the start document only when the row's start is that file;
            // every other row that opens something opens the recent file.
            const std::wstring expected = wxString::FromUTF8(r.start == doc ? doc : recent).ToStdWstring();
            EXPECT_TRUE(gui_test::run_until([&] { return f->document_path == expected; }, 10s))
                << wxString(f->document_path).utf8_string();
        }
        // Workers of the document end on the stop flag.
        stop_workers = true;
        EXPECT_TRUE(gui_test::run_until([] { return running_workers.load() == 0; }, 10s));
        stop_workers = false;
        // The loading and verifying flags are cleared so the next row's frame does not start from
        // a document still marked busy.
        doc_loading = false;
        doc_verifying = false;
        // Destroy is deferred; settling lets the frame go before the next row makes a new one.
        f->Destroy();
        gui_test::settle(50ms);
    }
}

TEST_F(startup, version_result_shows_the_dialog_only_after_a_successful_check_with_news) {
    int shown = 0;
    int shown_mode = -1;
    // The dialog table's calls are replaced by recorders, so no window appears and each call and
    // its mode can be counted.
    dialog_calls().show_version = [&](wxWindow*, int mode) {
        ++shown;
        shown_mode = mode;
    };
    bool newer = false;
    dialog_calls().newer_version_found = [&] { return newer; };
    struct row {
        const char* result;
        bool newer;
        bool updated;
        bool shown;
    };
    // The dialog appears only for the success result together with a newer version or the first
    // run after an update; a failed check or an empty result shows nothing.
    const row rows[] = {
        {"chek version succeed", true, false, true},
        {"chek version succeed", false, true, true},  // first run after an update
        {"chek version succeed", false, false, false},
        {"chek version failed", true, true, false},
        {"", true, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.result) + (r.newer ? " newer" : "") + (r.updated ? " updated" : ""));
        shown = 0;
        newer = r.newer;
        updated_tip = r.updated;
        show_version_result(r.result);
        EXPECT_EQ(shown, r.shown ? 1 : 0);
        if (r.shown) {
            // When shown, it opens in mode 1 and the update tip is cleared; when not shown, the
            // tip is left as the row set it.
            EXPECT_EQ(shown_mode, 1);
            EXPECT_FALSE(updated_tip);
        } else {
            EXPECT_EQ(updated_tip, r.updated);
        }
    }
    // Default calls are put back so later tests see the real dialogs.
    dialog_calls() = dialog_call_table{};
}

// ------------------------------------------------------------- restart

TEST_F(startup, restart_runs_only_the_programs_own_executable) {
    std::vector<std::vector<std::string>> started;
    // The launcher is replaced by a recorder that reports success, so nothing is started and each
    // requested argv can be checked.
    set_restart_launcher([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    restart_command.clear();
    // An empty command, another program, and a shell command with arguments are each refused, and
    // none of them reaches the launcher.
    EXPECT_FALSE(run_restart_command());
    restart_command = L"/bin/true";
    EXPECT_FALSE(run_restart_command());
    restart_command = L"/bin/sh -c true";
    EXPECT_FALSE(run_restart_command());
    EXPECT_TRUE(started.empty());
    const wxString own = wxStandardPaths::Get().GetExecutablePath();
    // Only the running program's own executable path is accepted, and it is launched with an argv
    // of that path alone, without arguments.
    restart_command = own.ToStdWstring();
    EXPECT_TRUE(run_restart_command());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], std::vector<std::string>{own.utf8_string()});
}

// ------------------------------------------------------------- gallery

TEST(gallery, agreement_dialog) {
    // Screenshots of both modes in English, then mode 0 in Chinese with the locale set up as
    // start-up does it.
    for (int mode : {0, 1}) {
        auto* d = new agreement_dlg(nullptr, mode);
        dialog_closer closer{d};
        d->InitDialog();
        gui_test::save_screenshot(d, mode == 0 ? "agreement_dlg_first_run" : "agreement_dlg_view");
    }
    // In Chinese, as start-up sets the language up.
    set_ui_language_setting("中文");
    {
        // Kept on the heap so it can be released at a chosen point: after the dialog is destroyed
        // and events have settled.
        auto locale = std::make_unique<wxLocale>();
        setup_ui_language(*locale);
        {
            auto* d = new agreement_dlg(nullptr, 0);
            dialog_closer closer{d};
            d->InitDialog();
            EXPECT_EQ(d->GetTitle(), wxString::FromUTF8("Velkorant - 应用协议"));
            gui_test::save_screenshot(d, "agreement_dlg_first_run_chinese");
        }
        // Lets the dialog's deferred destroy finish while its locale still exists.
        gui_test::settle(50ms);
        locale.reset();
        // Drops any translations still installed, so later tests read untranslated labels such as
        // "Agree".
        if (wxTranslations::Get()) wxTranslations::Set(nullptr);
    }
    set_ui_language_setting("oslang");
    // The C library locale is reset to C.UTF-8 so later tests do not keep the one the locale
    // object set up.
    std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace
