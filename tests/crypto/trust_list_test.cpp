// The trust list: its file, merging bundles, the issuer cache, issuer lookup,
// the approved part from the system certificate set and the online update.
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <wx/init.h>

#include "app/data_dirs.h"
#include "app/exceptionex.h"
#include "app/thread_event.h"
#include "app/worker_flags.h"
#include "crypto/cert_chain.h"
#include "crypto/cert_loading.h"
#include "crypto/crypto_init.h"
#include "crypto/digests.h"
#include "crypto/system_roots.h"
#include "net/http_client.h"
#include "net/service_addresses.h"
#include "crypto/trust_list.h"
#include "crypto/x509ui.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Each call of the update report hook is stored as one "old|new|ok" or "old|new|failed" string, so
// a test can compare a whole report with a single string; SetUp empties it before every test.
std::vector<std::string> report_calls;
// Installed as trust_update_report_hook in SetUp; for example, old "OLD", new "NEW" and ok false
// are stored as "OLD|NEW|failed", and an empty old id gives a leading bar, as in "|BUNDLE-1|ok".
void record_report(const std::string& old_id, const std::string& new_id, bool ok) {
    report_calls.push_back(old_id + "|" + new_id + "|" + (ok ? "ok" : "failed"));
}

// Collects the string of every wxEVT_THREAD event it handles; queued events are handled only when
// the test calls ProcessPendingEvents, so tags stays empty until then.
struct update_receiver : wxEvtHandler {
    std::vector<wxString> tags;
    update_receiver() {
        Bind(wxEVT_THREAD, [this](wxThreadEvent& e) { tags.push_back(e.GetString()); });
    }
};

// The four certificates and the bundle are made once for the whole suite, while each test gets its
// own data root through root_, so no test sees another's list file or certificate cache.
class trust_list_test : public ::testing::Test {
protected:
    // Certificates a, b, c, d; bundle.p7c holds a, b, c.
    static void SetUpTestSuite() {
        // Crypto setup comes before any certificate is loaded, and the wx initializer must exist
        // before update_receiver objects bind events.
        init_crypto();
        wx_ = std::make_unique<wxInitializer>();
        // A raw pointer owned by the fixture; TearDownTestSuite deletes it and sets it back to
        // null.
        certs_ = new scratch_dir();
        for (const char* name : {"a", "b", "c", "d"}) {
            // Each certificate is self-signed on P-256 with its own CN "Root <name>", so the four
            // ids differ; stderr is merged into the output so a failing openssl run shows its
            // message.
            auto r = run_command("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 "
                                 "-subj '/O=Trust Test/CN=Root " + std::string(name) + "' -keyout " +
                                 certs_->file(std::string(name) + ".key") + " -out " +
                                 certs_->file(std::string(name) + ".pem") + " 2>&1");
            ASSERT_EQ(r.status, 0) << r.output;
        }
        // The bundle is DER PKCS#7 with no CRL and holds a, b and c, leaving d outside it so tests
        // can tell the user's own entries from the bundle's.
        auto r = run_command("openssl crl2pkcs7 -nocrl -certfile " + certs_->file("a.pem") + " -certfile " +
                             certs_->file("b.pem") + " -certfile " + certs_->file("c.pem") + " -outform DER -out " +
                             certs_->file("bundle.p7c"));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
        wx_.reset();
    }

    // The cache folder and list file paths are derived from app_data_dir after the root is set, so
    // both point into this test's scratch folder.
    void SetUp() override {
        set_data_root(root_.path());
        data_ = app_data_dir();
        certcache_dir = data_ + "certcache/";
        trust_list_file = data_ + kTrustListFileName;
        trust_list.clear();
        trust_list_id.clear();
        report_calls.clear();
        // Routes every report from the code under test into report_calls.
        trust_update_report_hook = record_report;
        // These flags start false, which the stop-flag test relies on: without ready and page
        // filled set, the update thread keeps waiting.
        trust_list_ready = false;
        trust_page_filled = false;
        doc_verifying = false;
        stop_workers = false;
    }
    // Every global that SetUp or a test touched is reset here; clearing trust_update_receiver
    // matters because tests point it at a receiver on their own stack.
    void TearDown() override {
        trust_list.clear();
        trust_list_id.clear();
        trust_list_file.clear();
        certcache_dir.clear();
        trust_update_report_hook = nullptr;
        trust_update_receiver = nullptr;
        trust_list_ready = false;
        trust_page_filled = false;
        stop_workers = false;
        reset_service_addresses();
        set_data_root("");
    }

    // The caller must X509_free the result; a load failure is reported but the test goes on with a
    // null pointer.
    static X509* cert(const std::string& name) {
        X509* c = load_certificate_file(certs_->file(name + ".pem").c_str());
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Gives the id the code itself derives with x509_certid, the same string used as the
    // trust_list key and in the cache file names.
    static std::string id_of(const std::string& name) {
        X509* c = cert(name);
        std::string id = x509_certid(c);
        X509_free(c);
        return id;
    }
    static std::string bundle() { return read_file(certs_->file("bundle.p7c")); }
    // Only a view of the string's bytes; it stays valid only while the string lives and is not
    // changed.
    static const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

    // A missing id fails the test and returns a default-constructed entry, so later field checks
    // still run.
    trust_cert_info entry(const std::string& id) {
        trust_cert_info e;
        EXPECT_TRUE(trust_list_find(id, &e)) << id;
        return e;
    }
    std::string list_file() { return read_file(trust_list_file); }
    // A file that JsonCpp cannot parse fails the test, with the raw text added to the failure
    // message.
    Json::Value list_json() {
        Json::Value root;
        Json::CharReaderBuilder b;
        std::string text = list_file(), errors;
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
        return root;
    }
    // The test frees its certificate right after the import call returns.
    void import(const std::string& name) {
        X509* c = cert(name);
        trust_list_import_cert(c);
        X509_free(c);
    }
    void add_issuer(const std::string& name) {
        X509* c = cert(name);
        trust_list_add_issuer(c);
        X509_free(c);
    }

    // The static members are defined just after the class.
    static std::unique_ptr<wxInitializer> wx_;
    static scratch_dir* certs_;
    scratch_dir root_;
    std::string data_;
};
std::unique_ptr<wxInitializer> trust_list_test::wx_;
scratch_dir* trust_list_test::certs_ = nullptr;

}  // namespace

TEST_F(trust_list_test, load_reads_current_and_older_keys) {
    write_file(trust_list_file, R"({"guid": "G1", "trustlist": [
        {"id": "A1", "name": "CN = R\u00e9seau", "skid": "K1", "sb": "S", "is": "I", "sn": "01", "exp": "2030"},
        {"id": "A2", "untrust": true, "usr_untrust": false, "trust": [], "usr": true},
        {"id": "A3", "usr_untrust": true, "untrust": null, "trust": false},
        {"id": "A4", "trust": true, "usr": false},
        {"id": "A4", "trust": false, "usr": true},
        {"id": "A5", "name": ["not text"], "trust": {}}
    ]})");
    EXPECT_EQ(load_trust_list(data_), 5);
    EXPECT_EQ(trust_list_id, "G1");
    trust_cert_info a1 = entry("A1");
    EXPECT_EQ(a1.name, L"CN = Réseau");
    EXPECT_EQ(a1.skid, "K1");
    EXPECT_EQ(a1.sn, "01");
    EXPECT_EQ(a1.exp, "2030");
    EXPECT_TRUE(a1.trust);  // missing "trust" reads as trusted
    EXPECT_FALSE(a1.usr);
    EXPECT_FALSE(a1.usr_untrust);
    trust_cert_info a2 = entry("A2");
    // A2's "untrust": true overrides its own "usr_untrust": false.
    EXPECT_TRUE(a2.usr_untrust);  // the older key wins when present
    EXPECT_TRUE(a2.trust);        // an empty array counts as missing
    EXPECT_TRUE(a2.usr);
    // A3's "untrust" is null, so it does not override "usr_untrust": true, and "trust": false is
    // read as false.
    EXPECT_TRUE(entry("A3").usr_untrust);
    EXPECT_FALSE(entry("A3").trust);
    trust_cert_info a4 = entry("A4");  // the later element wins
    EXPECT_FALSE(a4.trust);
    EXPECT_TRUE(a4.usr);
    // A name that is not text becomes empty, and a "trust" that is an object is read as trusted,
    // like a missing one.
    EXPECT_EQ(entry("A5").name, L"");
    EXPECT_TRUE(entry("A5").trust);
}

// A missing file and a broken file both return 0, but they differ: only the broken file empties
// the list.
TEST_F(trust_list_test, load_of_a_missing_or_broken_file) {
    trust_list["KEEP"] = trust_cert_info{};
    EXPECT_EQ(load_trust_list(data_), 0);  // missing: the list is left alone
    EXPECT_EQ(trust_list.size(), 1u);
    // Truncated JSON whose array is never closed.
    write_file(trust_list_file, "{\"guid\": \"G\", \"trustlist\": [");
    EXPECT_EQ(load_trust_list(data_), 0);
    EXPECT_TRUE(trust_list.empty());
    // The unreadable file is kept aside, not destroyed.
    EXPECT_FALSE(file_exists(trust_list_file));
    // The .broken copy keeps the exact bytes that failed to parse.
    EXPECT_EQ(read_file(trust_list_file + ".broken"), "{\"guid\": \"G\", \"trustlist\": [");
}

TEST_F(trust_list_test, save_writes_the_whole_list_atomically_and_reads_back) {
    trust_cert_info e;
    e.id = "B1";
    e.name = L"CN = 名字";
    e.sb = L"名字";
    e.usr = true;
    e.usr_untrust = true;
    trust_list["B1"] = e;
    trust_cert_info f;
    f.id = "B0";
    f.trust = false;
    trust_list["B0"] = f;
    trust_list_id = "LIST-ID";
    // The old content must be replaced as a whole, not appended to.
    write_file(trust_list_file, "old content");
    save_trust_list();
    std::string text = list_file();
    EXPECT_EQ(text.find("\"untrust\""), std::string::npos);
    EXPECT_NE(text.find("\"usr_untrust\""), std::string::npos);
    EXPECT_NE(text.find("名字"), std::string::npos);
    EXPECT_LT(text.find("\"B0\""), text.find("\"B1\""));  // key order
    struct stat st {};
    ASSERT_EQ(stat(trust_list_file.c_str(), &st), 0);
    // Only the permission bits are compared: the owner may read and write, and nobody else has any
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file may be left in the data folder after the save.
    EXPECT_EQ(run_command("ls -A " + shell_quote(data_)).output.find(".tmp"), std::string::npos);

    // Round trip: the map is copied, cleared and reloaded from the file, then every saved field is
    // compared per id.
    trust_list_map saved = trust_list;
    trust_list.clear();
    trust_list_id.clear();
    EXPECT_EQ(load_trust_list(data_), 2);
    EXPECT_EQ(trust_list_id, "LIST-ID");
    for (const auto& item : saved) {
        trust_cert_info got = entry(item.first);
        EXPECT_EQ(got.name, item.second.name);
        EXPECT_EQ(got.sb, item.second.sb);
        EXPECT_EQ(got.trust, item.second.trust);
        EXPECT_EQ(got.usr, item.second.usr);
        EXPECT_EQ(got.usr_untrust, item.second.usr_untrust);
    }
}

TEST_F(trust_list_test, entries_are_built_from_the_certificate) {
    X509* c = cert("a");
    x509ui ui;
    build_x509ui(c, ui);
    // The true argument makes this a user entry: usr and trust set, usr_untrust not set.
    trust_cert_info e = trust_cert_info_from_x509ui(ui, true);
    EXPECT_EQ(e.id, x509_certid(c));
    EXPECT_EQ(e.skid, ui.subject_key_id);
    EXPECT_FALSE(e.skid.empty());
    // The multi-line subject is joined into one line for the name.
    EXPECT_EQ(e.name.find(L'\n'), std::wstring::npos);
    EXPECT_NE(e.name.find(L"CN = Root a"), std::wstring::npos);
    // For these self-signed certificates, subject and issuer names are both the CN "Root a".
    EXPECT_EQ(e.sb, L"Root a");
    EXPECT_EQ(e.is, L"Root a");
    EXPECT_EQ(e.sn, ui.serial_hex);
    EXPECT_EQ(e.exp, ui.not_after);
    EXPECT_TRUE(e.usr && e.trust && !e.usr_untrust);
    X509_free(c);
}

TEST_F(trust_list_test, merge_keeps_the_users_choices_and_promotes_the_issuer_cache) {
    // a: withdrawn by the user; b: added by the user; c: in the issuer cache
    // with a copy already on disk, which must not be rewritten.
    import("a");
    // The withdrawal mark is set after the import, so the merge must keep it even though the
    // bundle holds a.
    trust_list[id_of("a")].usr_untrust = true;
    import("b");
    // The cache folder must exist before the existing copy of c is written there.
    make_private_dirs(certcache_dir);
    write_file(certcache_dir + id_of("c") + ".cer", "existing copy");
    // An issuer added to the cache is untrusted until a bundle holding it is merged.
    add_issuer("c");
    EXPECT_FALSE(entry(id_of("c")).trust);

    std::string b = bundle();
    // An empty id makes the merge use the SHA-1 hex of the bundle bytes as the list id.
    merge_trust_bundle("", bytes(b), b.size());
    // a, b and c merge into the existing entries, so the size stays three and no id appears twice.
    EXPECT_EQ(trust_list.size(), 3u);
    EXPECT_EQ(trust_list_id, sha1_hex(bytes(b), b.size()));
    trust_cert_info a = entry(id_of("a")), bb = entry(id_of("b")), c = entry(id_of("c"));
    EXPECT_TRUE(a.usr_untrust);
    EXPECT_FALSE(a.anchors_trust());
    EXPECT_TRUE(bb.usr && bb.anchors_trust());
    EXPECT_TRUE(c.trust && !c.usr && !c.usr_untrust);
    EXPECT_EQ(read_file(certcache_dir + id_of("c") + ".cer"), "existing copy");
    // The merge wrote a cache copy for a, which must load back as the same certificate.
    X509* copy = load_certificate_file((certcache_dir + id_of("a") + ".cer").c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(x509_certid(copy), id_of("a"));
    X509_free(copy);
    // The merge saved the list: the file reads back the same.
    Json::Value root = list_json();
    EXPECT_EQ(root["guid"].asString(), trust_list_id);
    EXPECT_EQ(root["trustlist"].size(), 3u);

    // A given id is taken as it is; a GM-labelled bundle reads the same.
    PKCS7* p7 = parse_pkcs7_der(bytes(b), static_cast<uint32_t>(b.size()));
    ASSERT_NE(p7, nullptr);
    unsigned char* gm = nullptr;
    uint32_t gm_len = 0;
    pkcs7_to_der(p7, &gm, &gm_len, true);
    PKCS7_free(p7);
    ASSERT_NE(gm, nullptr);
    // Only the bundle-only entry c goes; a carries the user's mark and b is the user's own.
    trust_list_drop_builtin();
    EXPECT_EQ(trust_list.size(), 2u);  // the withdrawn and the user entry stay
    merge_trust_bundle("GM-ID", gm, gm_len);
    std::free(gm);
    EXPECT_EQ(trust_list_id, "GM-ID");
    EXPECT_TRUE(entry(id_of("c")).anchors_trust());
}

// The list is merged first, so a failed merge or reset has a real map, id and file that must stay
// exactly as they were.
TEST_F(trust_list_test, a_broken_bundle_changes_nothing) {
    import("d");
    std::string b = bundle();
    merge_trust_bundle("", bytes(b), b.size());
    const trust_list_map before = trust_list;
    const std::string id_before = trust_list_id;
    const std::string file_before = list_file();
    // Half the bundle: for a bundle of N bytes this keeps N/2 bytes, and that length must end the
    // error text.
    std::string broken = b.substr(0, b.size() / 2);
    try {
        merge_trust_bundle("NEW", bytes(broken), broken.size());
        FAIL() << "a broken bundle merged";
    } catch (const exceptionex& ex) {
        // The whole message is compared, so any change to its wording breaks this check.
        EXPECT_EQ(std::string(ex.what()),
                  "(), parse trustlist from p7c failed: trustlistp7len: " + std::to_string(broken.size()));
    }
    EXPECT_THROW(reset_trust_list(bytes(broken), broken.size()), exceptionex);
    // A null buffer with zero length is rejected too; it is not treated as an empty bundle.
    EXPECT_THROW(reset_trust_list(nullptr, 0), exceptionex);
    EXPECT_EQ(trust_list.size(), before.size());
    EXPECT_TRUE(trust_list_find(id_of("d")));
    EXPECT_EQ(trust_list_id, id_before);
    EXPECT_EQ(list_file(), file_before);

    // A good reset keeps only the bundle's entries.
    reset_trust_list(bytes(b), b.size());
    EXPECT_EQ(trust_list.size(), 3u);
    EXPECT_FALSE(trust_list_find(id_of("d")));
    for (const char* n : {"a", "b", "c"}) EXPECT_TRUE(entry(id_of(n)).anchors_trust());
}

TEST_F(trust_list_test, adding_issuers_and_importing_certificates) {
    std::string b = bundle();
    merge_trust_bundle("", bytes(b), b.size());
    // An issuer already present, of any kind, changes nothing.
    trust_list[id_of("b")].usr_untrust = true;
    const trust_list_map before = trust_list;
    // a comes from the bundle and b is withdrawn; neither may change when added as an issuer.
    for (const char* n : {"a", "b"}) add_issuer(n);
    for (const auto& item : before) {
        EXPECT_EQ(entry(item.first).trust, item.second.trust);
        EXPECT_EQ(entry(item.first).usr_untrust, item.second.usr_untrust);
    }
    // A new issuer: untrusted cache entry with a copy, not yet in the file.
    add_issuer("d");
    trust_cert_info d = entry(id_of("d"));
    EXPECT_FALSE(d.trust || d.usr || d.usr_untrust);
    EXPECT_TRUE(file_exists(certcache_dir + id_of("d") + ".cer"));
    // The new cache entry is held in memory only until the next save.
    EXPECT_EQ(list_file().find(id_of("d")), std::string::npos);

    // Importing a built-in certificate makes it a user entry, appended to the file.
    import("a");
    trust_cert_info a = entry(id_of("a"));
    EXPECT_TRUE(a.usr && a.anchors_trust());
    Json::Value root = list_json();
    int elements_for_a = 0;
    for (const Json::Value& e : root["trustlist"])
        if (e["id"].asString() == id_of("a")) ++elements_for_a;
    EXPECT_EQ(elements_for_a, 2);
    // Importing a withdrawn entry's certificate trusts it again.
    import("b");
    EXPECT_TRUE(entry(id_of("b")).anchors_trust());
    // The next full save leaves one element per id.
    save_trust_list();
    EXPECT_EQ(list_json()["trustlist"].size(), trust_list.size());
}

TEST_F(trust_list_test, appending_to_a_broken_file_writes_the_whole_list) {
    std::string b = bundle();
    merge_trust_bundle("", bytes(b), b.size());
    // The file is made unreadable before the import, which then has to write the whole list.
    write_file(trust_list_file, "not json");
    import("d");
    Json::Value root = list_json();
    // Four elements: the three from the bundle and the imported d, with the guid kept.
    EXPECT_EQ(root["trustlist"].size(), 4u);
    EXPECT_EQ(root["guid"].asString(), trust_list_id);
}

TEST_F(trust_list_test, issuer_lookup_by_name_and_key_id) {
    // Each entry put here has only id, name and key id set.
    auto put = [](const std::string& id, const std::wstring& name, const std::string& skid) {
        trust_cert_info e;
        e.id = id;
        e.name = name;
        e.skid = skid;
        trust_list[id] = e;
    };
    put("1", L"C = CN, O = Alpha, CN = Alpha CA", "AAAA");
    put("2", L"C = CN, O = Beta, CN = Beta CA", "BBBB");
    put("3", L"C = CN, O = Gamma, CN = Gamma CA", "");
    put("4", L"C = CN, O = Delta, CN = Delta CA", "D2D2");
    // Each row gives the key id asked for, the issuer name asked for, and the id expected back,
    // where empty means no match.
    struct { std::string key; std::wstring name; std::string expected; } cases[] = {
        {"AAAA", L"c = cn, o = alpha, cn = ALPHA ca", "1"},  // letter case ignored
        {"", L"C = CN, O = Alpha, CN = Alpha CA", "1"},       // no key id asked
        {"BBBB", L"C = CN, O = Other, CN = Other CA", ""},    // right key id, other name
        {"9999", L"C = CN, O = Beta, CN = Beta CA", ""},      // right name, other key id
        {"9999", L"C = CN, O = Gamma, CN = Gamma CA", "3"},   // entry without key id: name alone
        {"D1D1", L"C = CN, O = Delta, CN = Delta CA", ""},
        {"AAAA", L"", ""},
    };
    // The key id is streamed so a failing row can be told apart.
    for (const auto& c : cases) EXPECT_EQ(trust_list_find_issuer(c.key, c.name), c.expected) << c.key;
    // An authority re-keyed under its name: every entry that fits is offered.
    put("5", L"C = CN, O = Alpha, CN = Alpha CA", "");
    put("6", L"C = CN, O = Alpha, CN = Alpha CA", "A2A2");
    EXPECT_EQ(trust_list_find_issuers("", L"C = CN, O = Alpha, CN = Alpha CA"),
              (std::vector<std::string>{"1", "5", "6"}));
    // With key id A2A2, entry 1 drops out because it has another key id, while 5 stays because it
    // has no key id.
    EXPECT_EQ(trust_list_find_issuers("A2A2", L"C = CN, O = Alpha, CN = Alpha CA"),
              (std::vector<std::string>{"5", "6"}));
    trust_list.clear();
    EXPECT_EQ(trust_list_find_issuer("AAAA", L"C = CN, O = Alpha, CN = Alpha CA"), "");
}

TEST_F(trust_list_test, the_system_set_becomes_the_approved_part_and_keeps_the_users_marks) {
    // An earlier list: a bundle's built-in a, b, c (not from the system), the
    // user's d, b withdrawn.
    std::string b = bundle();
    merge_trust_bundle("OLD", bytes(b), b.size());
    import("d");
    trust_list[id_of("b")].usr_untrust = true;
    // c came in unmarked, as in a list written before entries named their bundle.
    trust_list[id_of("c")].bundle.clear();
    scratch_dir sys;
    // The system file holds a, b and d, with a block that is no certificate and a repeat of a.
    write_file(sys.file("ca-certificates.crt"), read_file(certs_->file("a.pem")) + "junk\n" +
                                                    read_file(certs_->file("b.pem")) + read_file(certs_->file("d.pem")) +
                                                    read_file(certs_->file("a.pem")));
    // Points the system set at this one file for the rest of this test body.
    system_roots_override roots(sys.file("ca-certificates.crt"));
    // Starting the counter at zero lets the check after the rebuild show that the worker count
    // came back to zero.
    running_workers = 0;
    // Runs the rebuild on the test thread, so its results can be checked right after it returns.
    trust_list_rebuild_thread();
    EXPECT_TRUE(trust_list_ready.load());
    EXPECT_EQ(running_workers.load(), 0);
    EXPECT_EQ(system_roots_source, sys.file("ca-certificates.crt"));
    EXPECT_TRUE(entry(id_of("a")).sys && entry(id_of("a")).anchors_trust());
    EXPECT_TRUE(entry(id_of("b")).usr_untrust);  // withdrawn stays withdrawn
    EXPECT_TRUE(entry(id_of("d")).usr && entry(id_of("d")).anchors_trust());
    EXPECT_FALSE(trust_list_find(id_of("c")));  // built-in, from no known bundle, not in the system set
    EXPECT_EQ(trust_list_id, "");               // so an online bundle is fetched again
    EXPECT_TRUE(file_exists(certcache_dir + id_of("a") + ".cer"));
    EXPECT_EQ(list_json()["trustlist"].size(), trust_list.size());
    // A second start with the same set changes nothing and writes nothing.
    const std::string stored = list_file();
    trust_list.clear();
    // The system mark must survive a save and reload.
    load_trust_list(data_);
    EXPECT_TRUE(entry(id_of("a")).sys);
    {
        const system_root_set set = read_system_roots();
        // Three certificates: the junk block is skipped and the repeated a counts once.
        EXPECT_EQ(set.certs.size(), 3u);
        // False means nothing changed, and the file compared below shows that nothing was written.
        EXPECT_FALSE(sync_system_roots(set.certs, set.source));
    }
    EXPECT_EQ(list_file(), stored);

    // The folder form, as OpenSSL reads it: hashed names only, several folders.
    scratch_dir one, two;
    for (const char* n : {"a", "c"}) write_file(one.file(std::string(n) + ".pem"), read_file(certs_->file(std::string(n) + ".pem")));
    write_file(two.file("d.pem"), read_file(certs_->file("d.pem")));
    // openssl rehash makes the hash-named links that the folder form reads.
    ASSERT_EQ(run_command("openssl rehash " + one.path() + " " + two.path()).status, 0);
    write_file(two.file("b.pem"), read_file(certs_->file("b.pem")));  // not hashed: not read
    // An empty file with a colon-separated folder list; the source reported back is that same
    // string.
    system_roots_override folders("", one.path() + ":" + two.path());
    const system_root_set set = read_system_roots();
    EXPECT_EQ(set.source, one.path() + ":" + two.path());
    std::vector<std::string> got;
    for (X509* c : set.certs) got.push_back(x509_certid(c));
    // Both lists are sorted, so the order the folders are read in is not checked.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want{id_of("a"), id_of("c"), id_of("d")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(trust_list_test, without_a_system_set_the_approved_part_is_empty_and_the_reset_changes_nothing) {
    std::string b = bundle();
    merge_trust_bundle("OLD", bytes(b), b.size());
    import("d");
    // Empty file and folder list: no system set at all.
    system_roots_override none("", "");
    testing::internal::CaptureStdout();
    trust_list_rebuild_thread();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The rebuild reports the missing set on stdout and still marks the list ready.
    EXPECT_NE(printed.find("no system certificate set"), std::string::npos) << printed;
    EXPECT_TRUE(trust_list_ready.load());
    EXPECT_EQ(system_roots_source, "");
    EXPECT_EQ(trust_list.size(), 4u);  // the user's own and the merged bundle's
    EXPECT_TRUE(entry(id_of("d")).anchors_trust());
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(entry(id_of(name)).bundle, "OLD") << name;
    EXPECT_EQ(trust_list_id, "OLD");
    const std::string stored = list_file();
    // Without a set, resetting to the system throws instead of emptying the list, and neither the
    // list nor the file changes.
    EXPECT_THROW(reset_trust_list_to_system(), exceptionex);
    EXPECT_EQ(trust_list.size(), 4u);
    EXPECT_EQ(list_file(), stored);
}

TEST_F(trust_list_test, reset_to_the_system_set_keeps_only_the_set) {
    import("d");
    // A non-empty id is set first, so the check below shows that the reset clears it.
    trust_list_id = "ONLINE";
    scratch_dir sys;
    write_file(sys.file("roots.pem"), read_file(certs_->file("a.pem")) + read_file(certs_->file("b.pem")));
    system_roots_override roots(sys.file("roots.pem"));
    trust_list_rebuild_thread();
    // The reset must clear this withdrawal mark, as shown by a being anchored again.
    trust_list[id_of("a")].usr_untrust = true;
    reset_trust_list_to_system();
    // Only a and b stay; the user's d is dropped.
    EXPECT_EQ(trust_list.size(), 2u);
    EXPECT_TRUE(entry(id_of("a")).anchors_trust() && entry(id_of("a")).sys);
    EXPECT_TRUE(entry(id_of("b")).anchors_trust());
    EXPECT_EQ(trust_list_id, "");
    EXPECT_EQ(list_json()["trustlist"].size(), 2u);
}

TEST_F(trust_list_test, a_merged_bundle_survives_a_restart) {
    // The machine's set holds a and d; the online bundle holds a, b and c.
    scratch_dir sys;
    write_file(sys.file("roots.pem"), read_file(certs_->file("a.pem")) + read_file(certs_->file("d.pem")));
    system_roots_override roots(sys.file("roots.pem"));
    // Each server route maps a path to a body or to a file served as the body; the info body names
    // the bundle by its absolute address on the other server.
    loopback_server lists(R"({"/bundle.p7c": {"body_file": ")" + certs_->file("bundle.p7c") + R"("}})");
    loopback_server info(R"({"/info": {"body": "{\"id\": \"BUNDLE-1\", \"url\": \")" + lists.url("/bundle.p7c") +
                         R"(\"}"}})");
    trustlist_info_url = info.url("/info");
    // A certificate counts as anchored when verifying it alone gives a chain whose first status is
    // okay.
    auto anchored = [&](const char* name) {
        X509* c = cert(name);
        std::vector<chain_status> chain;
        verify_cert_chain(c, nullptr, chain, chain_purpose_none);
        X509_free(c);
        return !chain.empty() && chain.front().certerr == certerr_okay;
    };
    auto start = [&] {
        // What start-up does: read the file, rebuild from the system set, then update online.
        trust_list.clear();
        trust_list_id.clear();
        trust_list_ready = false;
        load_trust_list(data_);
        trust_list_rebuild_thread();
        trust_page_filled = true;
        trust_list_update_thread();
    };

    // The first start finds no id in the file, so it downloads the bundle once.
    start();
    ASSERT_EQ(trust_list_id, "BUNDLE-1");
    EXPECT_EQ(lists.request_count(), 1);
    for (int restart = 1; restart <= 2; ++restart) {
        start();
        // Later starts ask for the info each time but skip the download, because the stored id
        // already matches.
        EXPECT_EQ(lists.request_count(), 1) << "fetched again at restart " << restart;
        EXPECT_EQ(info.request_count(), restart + 1);
        EXPECT_EQ(trust_list_id, "BUNDLE-1");
        // report_calls is emptied only in SetUp, so its single entry is the first start's report,
        // with an empty old id.
        EXPECT_TRUE(report_calls.size() == 1u && report_calls[0] == "|BUNDLE-1|ok");
        for (const char* name : {"a", "b", "c"}) {
            const trust_cert_info e = entry(id_of(name));
            EXPECT_EQ(e.bundle, "BUNDLE-1") << name;
            EXPECT_TRUE(e.anchors_trust() && !e.usr) << name;
            EXPECT_TRUE(anchored(name)) << name;
        }
        EXPECT_TRUE(entry(id_of("a")).sys);
        EXPECT_FALSE(entry(id_of("b")).sys);
        // d comes only from the system set and carries no bundle tag.
        EXPECT_TRUE(entry(id_of("d")).sys && entry(id_of("d")).bundle.empty());
    }
    // The set loses a, which the bundle still holds: a stays, now from the bundle only.
    write_file(sys.file("roots.pem"), read_file(certs_->file("d.pem")));
    start();
    EXPECT_EQ(lists.request_count(), 1);
    EXPECT_TRUE(entry(id_of("a")).anchors_trust() && !entry(id_of("a")).sys);
    EXPECT_TRUE(anchored("a"));
    EXPECT_EQ(list_json()["guid"].asString(), "BUNDLE-1");
}

TEST_F(trust_list_test, online_update_with_the_same_id_does_nothing) {
    std::string b = bundle();
    merge_trust_bundle("CURRENT", bytes(b), b.size());
    const std::string file_before = list_file();
    // The current id, and a new id without a bundle address.
    loopback_server server(R"({"/same": {"body": "{\"id\": \"CURRENT\", \"url\": \"/list.p7c\"}"},
                              "/no-url": {"body": "{\"id\": \"NEWER\", \"url\": \"\"}"},
                              "/list.p7c": {"body": "x"}})");
    int requests = 0;
    for (const char* info : {"/same", "/no-url"}) {
        trustlist_info_url = server.url(info);
        // Both flags are set first; the last test shows that without them the update only waits.
        trust_list_ready = true;
        trust_page_filled = true;
        trust_list_update_thread();
        // Each round adds exactly one request, the info itself, so "/list.p7c" is never fetched.
        EXPECT_EQ(server.request_count(), ++requests) << info;  // no bundle download
        EXPECT_FALSE(trust_list_updating.load());
    }
    EXPECT_TRUE(report_calls.empty());
    EXPECT_EQ(trust_list_id, "CURRENT");
    EXPECT_EQ(list_file(), file_before);
}

TEST_F(trust_list_test, online_update_replaces_the_built_in_part) {
    std::string old = bundle();
    merge_trust_bundle("OLD", bytes(old), old.size());
    import("d");
    scratch_dir dir;
    // The new bundle holds only a.
    ASSERT_EQ(run_command("openssl crl2pkcs7 -nocrl -certfile " + certs_->file("a.pem") + " -outform DER -out " +
                          dir.file("new.p7c")).status, 0);
    // The bundle on one server, the information naming its address on another.
    loopback_server server(R"({"/new.p7c": {"body_file": ")" + dir.file("new.p7c") + R"("}})");
    loopback_server info(R"({"/info": {"body": "{\"id\": \"NEW\", \"url\": \")" + server.url("/new.p7c") + R"(\"}"}})");
    trustlist_info_url = info.url("/info");
    update_receiver receiver;
    trust_update_receiver = &receiver;
    trust_list_ready = true;
    trust_page_filled = true;
    // The system mark is what keeps c, even though the new bundle drops it.
    trust_list[id_of("c")].sys = true;  // from the system set: the update leaves it
    trust_list_update_thread();
    EXPECT_EQ(trust_list_id, "NEW");
    EXPECT_TRUE(entry(id_of("a")).anchors_trust());
    // b was built in and is not in the new bundle, so it goes.
    EXPECT_FALSE(trust_list_find(id_of("b")));
    EXPECT_TRUE(entry(id_of("c")).anchors_trust() && entry(id_of("c")).sys);
    EXPECT_TRUE(entry(id_of("d")).usr);
    EXPECT_EQ(list_json()["guid"].asString(), "NEW");
    ASSERT_EQ(report_calls.size(), 1u);
    EXPECT_EQ(report_calls[0], "OLD|NEW|ok");
    // The update event is only queued, and it shows up once pending events are handled.
    receiver.ProcessPendingEvents();
    ASSERT_EQ(receiver.tags.size(), 1u);
    EXPECT_EQ(receiver.tags[0], evt_update);
}

TEST_F(trust_list_test, a_failed_online_update_restores_the_list) {
    std::string b = bundle();
    merge_trust_bundle("OLD", bytes(b), b.size());
    import("d");
    // d is already present after the import, so adding it as an issuer changes nothing.
    add_issuer("d");
    const trust_list_map before = trust_list;
    const std::string file_before = list_file();
    scratch_dir dir;
    // Three failure forms are served: the first 100 bytes of the bundle, an empty body and a 404.
    write_file(dir.file("broken.p7c"), b.substr(0, 100));
    loopback_server lists(R"({"/broken.p7c": {"body_file": ")" + dir.file("broken.p7c") + R"("},
                             "/empty.p7c": {"body": ""}, "/gone.p7c": {"status": 404, "body": "x"}})");
    // Builds one info route per bundle path, all with id "NEW"; a comma goes before every item but
    // the first, since routes is just "{" then.
    std::string routes = "{";
    for (const char* name : {"/broken.p7c", "/empty.p7c", "/gone.p7c"})
        routes += std::string(routes.size() > 1 ? "," : "") + "\"" + name + R"(": {"body": "{\"id\": \"NEW\", \"url\": \")" +
                  lists.url(name) + R"(\"}"})";
    loopback_server info(routes + "}");
    for (const char* name : {"/broken.p7c", "/empty.p7c", "/gone.p7c"}) {
        trustlist_info_url = info.url(name);
        // A fresh receiver each round; the pointer is cleared at the end of the round, before the
        // receiver goes out of scope.
        update_receiver receiver;
        trust_update_receiver = &receiver;
        trust_list_ready = true;
        trust_page_filled = true;
        report_calls.clear();
        trust_list_update_thread();
        ASSERT_EQ(report_calls.size(), 1u) << name;
        EXPECT_EQ(report_calls[0], "OLD|NEW|failed");
        EXPECT_EQ(trust_list_id, "OLD");
        EXPECT_EQ(trust_list.size(), before.size()) << name;
        for (const auto& item : before) EXPECT_EQ(entry(item.first).trust, item.second.trust);
        EXPECT_EQ(list_file(), file_before);
        receiver.ProcessPendingEvents();
        // A failed update queues no update event.
        EXPECT_TRUE(receiver.tags.empty());
        trust_update_receiver = nullptr;
    }
}

TEST_F(trust_list_test, the_update_waits_end_on_the_stop_flag) {
    // The bundle address points to port 1 on loopback, and it is never used, since no info request
    // is made.
    loopback_server info(R"({"/info": {"body": "{\"id\": \"NEW\", \"url\": \"http://127.0.0.1:1/x\"}"}})");
    trustlist_info_url = info.url("/info");
    // The counter starts at zero so the end check can show the thread leaves it at zero.
    running_workers = 0;
    // ready and page filled are still false from SetUp, so the thread has to wait.
    auto done = std::async(std::launch::async, [] { trust_list_update_thread(); });
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);  // still waiting
    // Setting the stop flag must end the wait; ten seconds is the limit for the thread to finish.
    stop_workers = true;
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The thread stopped before asking for the info and made no report.
    EXPECT_EQ(info.request_count(), 0);
    EXPECT_EQ(running_workers.load(), 0);
    EXPECT_TRUE(report_calls.empty());
}
