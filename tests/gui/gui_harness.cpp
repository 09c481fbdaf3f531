#include "gui/gui_harness.h"
#include "gui/desktop_checks.h"
#include "ui/install_window_parts.h"
#include "app/ui_language.h"
#include <clocale>
#include <wx/translation.h>

#include "app/screen_layout.h"
#include "app/theme_colours.h"
#include "app/worker_flags.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/scrolwin.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace gui_test {
namespace {

int asserts_seen = 0;

void assert_to_failure(const wxString& file, int line, const wxString& func, const wxString& cond,
                       const wxString& msg) {
    ++asserts_seen;
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assert in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

// GLib's structured log record and writer, as GLib declares them.
struct log_field {
    const char* key;
    const void* value;
    long length;
};
using log_writer = int (*)(int level, const log_field* fields, size_t count, void* data);
constexpr int log_level_critical = 1 << 3;

std::atomic<int> criticals_seen{0};
log_writer default_writer = nullptr;

std::string field_text(const log_field& f) {
    const char* text = static_cast<const char*>(f.value);
    if (!text) return {};
    return f.length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(f.length));
}

// A critical of the toolkit means a widget was misused (a negative size, a
// call on a destroyed widget): the running test fails; the message is
// printed as GLib prints it.
int critical_to_failure(int level, const log_field* fields, size_t count, void* data) {
    if (level & log_level_critical) {
        std::string domain, message;
        for (size_t i = 0; i < count; ++i) {
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = field_text(fields[i]);
            if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = field_text(fields[i]);
        }
        if (domain.rfind("Gtk", 0) == 0 || domain.rfind("Gdk", 0) == 0) {
            ++criticals_seen;
            ADD_FAILURE() << domain << "-CRITICAL: " << message;
        }
    }
    return default_writer ? default_writer(level, fields, count, data) : 0;
}

void fail_on_toolkit_criticals() {
    using set_writer = void (*)(log_writer, void*, void (*)(void*));
    auto* set = reinterpret_cast<set_writer>(dlsym(RTLD_DEFAULT, "g_log_set_writer_func"));
    default_writer = reinterpret_cast<log_writer>(dlsym(RTLD_DEFAULT, "g_log_writer_default"));
    if (set && default_writer) set(critical_to_failure, nullptr, nullptr);
}

class test_app : public wxApp {
public:
    bool OnInit() override { return true; }
};

class wx_environment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "test_gui";
        static char* argv[] = {arg0, nullptr};
        fail_on_toolkit_criticals();
        wxApp::SetInstance(new test_app);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxInitAllImageHandlers();
        // The main window's form builds this program's windows, as at start-up.
        install_window_parts();
        // The light theme, as start-up sets it on a light desktop.
        is_dark_theme = false;
        apply_theme_colours();
        set_fixed_colours();
        wxSetAssertHandler(assert_to_failure);
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // An active loop, so that Yield, timers and modal-dialog hooks work
        // without running the application's main loop.
        loop = new wxGUIEventLoop;
        wxEventLoopBase::SetActive(loop);
    }
    // wx stays up until the process ends: the picture accessors hold bitmaps
    // in function statics that outlive the tests.
    wxGUIEventLoop* loop = nullptr;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new wx_environment);

// Every test starts in the light theme, as the program starts on a light
// desktop: a test that loads settings saved with the dark theme (or sets it)
// leaves the theme's colours behind, and a shuffled run would hand them to
// whichever test comes next.
class light_theme_per_test : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        is_dark_theme = false;
        apply_theme_colours();
        set_fixed_colours();
    }
};

const bool light_theme_listener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new light_theme_per_test);
    return true;
}();

}  // namespace

bool file_chooser_busy() {
    // GLib has no list of its sources, but numbers them in order: the
    // chooser's timer is looked for by its name among the newest numbers.
    using source_callback = int (*)(void*);
    static auto idle_add = reinterpret_cast<unsigned (*)(source_callback, void*)>(dlsym(RTLD_DEFAULT, "g_idle_add"));
    static auto remove = reinterpret_cast<int (*)(unsigned)>(dlsym(RTLD_DEFAULT, "g_source_remove"));
    static auto find = reinterpret_cast<void* (*)(void*, unsigned)>(dlsym(RTLD_DEFAULT, "g_main_context_find_source_by_id"));
    static auto name_of = reinterpret_cast<const char* (*)(void*)>(dlsym(RTLD_DEFAULT, "g_source_get_name"));
    if (!idle_add || !remove || !find || !name_of) return false;
    const unsigned newest = idle_add([](void*) { return 0; }, nullptr);
    remove(newest);
    constexpr unsigned window = 1u << 14;
    for (unsigned id = newest > window ? newest - window : 1; id < newest; ++id) {
        void* source = find(nullptr, id);
        const char* name = source ? name_of(source) : nullptr;
        if (name && std::strcmp(name, "[gtk+] location_changed_timeout_cb") == 0) return true;
    }
    return false;
}

int assert_count() { return asserts_seen; }

int toolkit_critical_count() { return criticals_seen.load(); }

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool workers_idle(std::chrono::milliseconds timeout) {
    return run_until([] { return running_workers.load() == 0 && !doc_verifying; }, timeout);
}

bool run_queued(wxEvtHandler* handler) {
    auto reached = std::make_shared<bool>(false);
    handler->CallAfter([reached] { *reached = true; });
    return run_until([reached] { return *reached; });
}

int modal_result(wxDialog* dialog, const std::function<void()>& act) {
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [dialog](wxTimerEvent&) {
        if (dialog->IsModal()) dialog->EndModal(no_answer);
    });
    dialog->CallAfter([&] {
        act();
        guard.StartOnce(300);
    });
    return dialog->ShowModal();
}

void settle(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    run_until([&] { return std::chrono::steady_clock::now() > until; }, time + std::chrono::seconds(1));
}

void post_and_run(wxWindow* target, const wxEvent& event) {
    bool delivered = false;
    wxEvent* copy = event.Clone();
    target->GetEventHandler()->QueueEvent(copy);
    target->GetEventHandler()->CallAfter([&] { delivered = true; });
    run_until([&] { return delivered; });
}

std::string gallery_dir() {
    if (const char* dir = std::getenv("VELK_GALLERY_DIR")) return dir;
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    exe.RemoveLastDir();
    exe.AppendDir("gallery");
    return exe.GetPath().utf8_string();
}

std::string scale_suffix() {
    wxTopLevelWindow probe(nullptr, wxID_ANY, "");
    const double f = probe.GetContentScaleFactor();
    return std::to_string(static_cast<int>(f * 100 + 0.5));
}

std::string save_picture(wxWindow* window, const std::string& name, bool check);


std::string save_screenshot(wxWindow* window, const std::string& name) {
    return save_picture(window, name, true);
}

std::string save_form_picture(wxWindow* window, const std::string& name) {
    return save_picture(window, name, false);
}

std::string save_picture(wxWindow* window, const std::string& name, bool check) {
    wxWindow* top = wxGetTopLevelParent(window);
    top->Show();
    top->Raise();
    run_until([&] { return window->IsShownOnScreen(); });
    top->Refresh();
    settle(std::chrono::milliseconds(400));
    window->Update();
    // What the picture shows is checked as a user would see it.
    if (check)
        for (const std::string& fault : desktop_faults(top)) ADD_FAILURE() << name << ": " << fault;
    // Under Xvfb wxScreenDC reads logical pixels (half the picture at 200 %)
    // and may return what was on screen before the last page switch, so the
    // device pixels are read from the X server with ImageMagick's import;
    // wxScreenDC remains the fallback.
    const double scale = window->GetContentScaleFactor();
    const wxRect logical = window->GetScreenRect();
    wxFileName::Mkdir(wxString::FromUTF8(gallery_dir()), 0755, wxPATH_MKDIR_FULL);
    const std::string path = gallery_dir() + "/" + name + "_" + scale_suffix() + ".png";
    {
        const wxRect r(wxRound(logical.x * scale), wxRound(logical.y * scale), wxRound(logical.width * scale),
                       wxRound(logical.height * scale));
        const wxString crop = wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y);
        const char* argv[] = {"import", "-window", "root", "-crop", crop.c_str(), path.c_str(), nullptr};
        wxArrayString out, err;
        if (wxExecute(const_cast<char**>(argv), wxEXEC_SYNC | wxEXEC_NODISABLE) == 0) return path;
    }
    wxScreenDC screen;
    wxBitmap shot(logical.GetSize());
    {
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, logical.width, logical.height, &screen, logical.x, logical.y);
    }
    shot.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    return path;
}
namespace {

std::string describe(wxWindow* w) {
    return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " \"" + w->GetName().utf8_string() + "\"";
}

void check_children(wxWindow* parent, std::vector<std::string>& faults) {
    // A scrolled window's children may reach past its client area, as far
    // as its virtual size: that part is shown by scrolling.
    const bool scrolls = dynamic_cast<wxScrollHelperBase*>(parent) != nullptr;
    const wxSize client = scrolls ? parent->GetVirtualSize() : parent->GetClientSize();
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        shown.push_back(child);
        const wxRect r = child->GetRect();
        if (r.x < 0 || r.y < 0 || r.GetRight() >= client.x || r.GetBottom() >= client.y)
            faults.push_back(describe(child) + " lies outside " + describe(parent));
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->GetRect().Intersects(shown[j]->GetRect()))
                faults.push_back(describe(shown[i]) + " overlaps " + describe(shown[j]));
    for (wxWindow* child : shown) check_children(child, faults);
}

}  // namespace

std::vector<std::string> windows_off_the_screen() {
    auto text_of = [](const wxRect& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    };
    std::vector<std::string> faults;
    for (wxWindow* w : wxTopLevelWindows) {
        if (!w->IsShown()) continue;
        const wxRect area = display_client_area(w);
        const wxRect r = w->GetScreenRect();
        if (!area.Contains(r))
            faults.push_back("\"" + w->GetLabel().utf8_string() + "\" at " + text_of(r) + " outside the work area " +
                             text_of(area));
    }
    return faults;
}

std::vector<std::string> layout_faults(wxWindow* root) {
    std::vector<std::string> faults;
    check_children(root, faults);
    return faults;
}

chinese_interface::chinese_interface() : locale(std::make_unique<wxLocale>()) {
    set_ui_language_setting("中文");
    // The machine need not have a zh_CN locale: the catalogue loads all the same.
    loaded = setup_ui_language(*locale);
}

chinese_interface::~chinese_interface() {
    locale.reset();
    if (wxTranslations::Get()) wxTranslations::Set(nullptr);
    set_ui_language_setting("oslang");
    std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace gui_test
