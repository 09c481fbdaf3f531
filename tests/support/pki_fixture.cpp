/*
 * Builds a throwaway PKI in a scratch folder by running one generated openssl shell script, then
 * starts the network peers its certificates name. The constructor starts the loopback HTTP server
 * first, because its port goes into the certificates. It then picks the OCSP and dead ports, runs
 * the script through sh, and launches an openssl ocsp responder. ok_ becomes true only when both
 * the script and the responder succeed, and log_ collects the output of both. The destructor stops
 * the responder; the HTTP server and the folder go with their members.
 */
#include "support/pki_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testsupport {

namespace {

// The three ports are baked into the extension sections. OCSP URIs name ocsp_port. caIssuers and
// the garbage OCSP URI use the HTTP server. deadocsp names dead_port, where nothing listens. The
// script runs under set -e, so the first failing command fails the whole build.
std::string pki_script(int ocsp_port, int http_port, int dead_port) {
    std::string o = "http://127.0.0.1:" + std::to_string(ocsp_port) + "/";
    std::string h = "http://127.0.0.1:" + std::to_string(http_port);
    std::string d = "http://127.0.0.1:" + std::to_string(dead_port) + "/";
    // Each bracketed section is an extension profile that the sign helper picks by name. noaia
    // carries no authorityInfoAccess.
    std::string ext =
        "[inter]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign,digitalSignature\n"
        "authorityInfoAccess=OCSP;URI:" + o + ",caIssuers;URI:" + h + "/root.cer\n"
        "[leaf]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
        "extendedKeyUsage=clientAuth,emailProtection\n"
        "authorityInfoAccess=OCSP;URI:" + o + ",caIssuers;URI:" + h + "/inter.cer\n"
        "[noaia]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth,emailProtection\n"
        "[deadocsp]\nbasicConstraints=CA:FALSE\nauthorityInfoAccess=OCSP;URI:" + d + "\n"
        "[garbageocsp]\nbasicConstraints=CA:FALSE\nauthorityInfoAccess=OCSP;URI:" + h + "/garbage\n"
        "[tsa]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n";
    // The /tsa and /reject routes read these two openssl ts sections. tsa_ok accepts sha256,
    // sha384 and sha512 imprints, while tsa_reject accepts only sha512.
    std::string tsa_cnf =
        "[ tsa_ok ]\nserial = ./tsaserial\ncrypto_device = builtin\nsigner_cert = ./tsa.pem\n"
        "certs = ./tsa.pem\nsigner_key = ./tsa.key\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
        "digests = sha256, sha384, sha512\naccuracy = secs:1\nordering = no\ntsa_name = no\n"
        "ess_cert_id_chain = no\ness_cert_id_alg = sha256\n"
        "[ tsa_reject ]\nserial = ./tsaserial\ncrypto_device = builtin\nsigner_cert = ./tsa.pem\n"
        "signer_key = ./tsa.key\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha512\n";
    // printf '%s' writes the quoted configs literally. The serials passed to sign reappear as hex
    // in index.txt (0x2001 gives row 2001), which the responder matches. leaf and ec are listed
    // valid and revoked.pem is listed revoked. noaia, dead, garbage and tsa have no row. subj
    // prints subjects in the compat form the rows need. Every PFX bundles the intermediate and
    // uses password pw.
    return "set -e\n"
           "printf '%s' " + shell_quote(ext) + " > ext.cnf\n"
           "printf '%s' " + shell_quote(tsa_cnf) + " > tsa.cnf\n"
           "echo 01 > tsaserial\n"
           "openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 "
           "-subj '/CN=Velk Test Root' -addext basicConstraints=critical,CA:TRUE "
           "-addext keyUsage=critical,keyCertSign,cRLSign,digitalSignature\n"
           "openssl x509 -in root.pem -outform DER -out root.cer\n"
           "openssl req -new -newkey rsa:2048 -nodes -keyout inter.key -out inter.csr -subj '/CN=Velk Test Inter'\n"
           "openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -set_serial 0x1001 -days 30 "
           "-extfile ext.cnf -extensions inter -out inter.pem\n"
           "openssl x509 -in inter.pem -outform DER -out inter.cer\n"
           "openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj '/CN=Velk RSA Signer'\n"
           "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.csr "
           "-subj '/CN=Velk EC Signer'\n"
           "sign() { openssl x509 -req -in $1 -CA $2.pem -CAkey $2.key -set_serial $3 -days 20 "
           "-extfile ext.cnf -extensions $4 -out $5; }\n"
           "sign leaf.csr inter 0x2001 leaf leaf.pem\n"
           "sign ec.csr inter 0x2002 leaf ec.pem\n"
           "sign leaf.csr inter 0x2003 leaf revoked.pem\n"
           "sign leaf.csr inter 0x2004 noaia noaia.pem\n"
           "sign leaf.csr inter 0x2005 deadocsp dead.pem\n"
           "sign leaf.csr inter 0x2006 garbageocsp garbage.pem\n"
           "openssl req -new -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj '/CN=Velk Test TSA'\n"
           "sign tsa.csr root 0x3001 tsa tsa.pem\n"
           "p12() { openssl pkcs12 -export -inkey $1 -in $2 -certfile inter.pem -out $3 -passout pass:pw; }\n"
           "p12 leaf.key leaf.pem leaf.p12\np12 ec.key ec.pem ec.p12\np12 leaf.key revoked.pem revoked.p12\n"
           "p12 leaf.key noaia.pem noaia.p12\n"
           "cat root.pem inter.pem > cas.pem\n"
           "subj() { openssl x509 -in $1 -noout -subject -nameopt compat | sed 's/^subject=//'; }\n"
           "T=\"$(printf '\\t')\"\n"
           "{ echo \"V${T}301231000000Z${T}${T}1001${T}unknown${T}$(subj inter.pem)\"\n"
           "  echo \"V${T}301231000000Z${T}${T}2001${T}unknown${T}$(subj leaf.pem)\"\n"
           "  echo \"V${T}301231000000Z${T}${T}2002${T}unknown${T}$(subj ec.pem)\"\n"
           "  echo \"R${T}301231000000Z${T}240101000000Z${T}2003${T}unknown${T}$(subj revoked.pem)\"\n"
           "} > index.txt\n"
           "printf '\\060\\005\\060\\003\\002\\001\\000' > notoken.der\n"
           "head -c 4097 /dev/urandom > data4097.bin\n";
}

}  // namespace

// Output is appended to *log, never replacing it, so successive setup steps accumulate in log_.
bool test_pki::sh(const std::string& script, std::string* log) const {
    auto r = run_command("cd " + shell_quote(dir_.path()) + " && (" + script + ") 2>&1");
    if (log != nullptr) *log += r.output;
    return r.status == 0;
}

test_pki::test_pki() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(v);
    const std::string d = dir_.path();
    // Each TSA route feeds the request to openssl ts -reply on standard input. It runs from the
    // scratch folder so that the relative paths in tsa.cnf resolve. The route appends its own
    // section name.
    const std::string tsa_reply =
        "cd " + shell_quote(d) + " && openssl ts -reply -config tsa.cnf -queryfile /dev/stdin -section ";
    std::string routes =
        "{\"/root.cer\": {\"body_file\": \"" + d + "/root.cer\"},"
        " \"/inter.cer\": {\"body_file\": \"" + d + "/inter.cer\"},"
        " \"/tsa\": {\"command\": \"" + tsa_reply + "tsa_ok 2>/dev/null\", \"content_type\": \"application/timestamp-reply\"},"
        " \"/reject\": {\"command\": \"" + tsa_reply + "tsa_reject 2>/dev/null\"},"
        " \"/garbage\": {\"body\": \"this is not DER\"},"
        " \"/notoken\": {\"body_file\": \"" + d + "/notoken.der\"},"
        " \"/error\": {\"status\": 500, \"body\": \"\"}}";
    // A PKI may be made once per process and used by tests that a shuffled
    // run spreads over the whole run: its server stops itself only after a
    // whole run's time (the destructor stops it first), not after the
    // default two minutes.
    const char* limit = std::getenv("LOOPBACK_SERVER_LIMIT");
    // The forked server inherits the environment at fork time, so the old value is put back right
    // after it starts. Later servers keep the caller's setting.
    const std::string saved_limit = limit ? limit : "";
    setenv("LOOPBACK_SERVER_LIMIT", "1800", 1);
    http_ = std::make_unique<loopback_server>(routes);
    if (limit)
        setenv("LOOPBACK_SERVER_LIMIT", saved_limit.c_str(), 1);
    else
        unsetenv("LOOPBACK_SERVER_LIMIT");
    // The responder's port is written into the certificates before the
    // responder listens on it. Should another process take it in between,
    // the responder cannot start: make the PKI again on other ports.
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
        ocsp_port_ = unused_port();
        dead_port_ = unused_port();
        // A script failure ends the constructor with ok_ false and the openssl output in log_.
        // Only a responder that fails to start leads to another try with new ports, up to three in
        // all.
        if (!sh(pki_script(ocsp_port_, http_->port(), dead_port_), &log_)) return;
        ok_ = start_ocsp_responder();
    }
}

bool test_pki::start_ocsp_responder() {
    const std::string d = dir_.path();
    // Removed so that text from an earlier attempt is not read as this attempt's readiness or
    // failure.
    std::remove(f("ocsp.log").c_str());
    // Stopped by its pid in the destructor. It answers as the signers'
    // issuer (the intermediate): only the issuer or a responder it
    // delegated may speak for a certificate.
    auto r = run_command("cd " + shell_quote(d) + " && { openssl ocsp -port " + std::to_string(ocsp_port_) +
                         " -index index.txt -CA cas.pem -rsigner inter.pem -rkey inter.key -ndays 1"
                         " -ignore_err >ocsp.log 2>&1 & echo $!; }");
    // $! is the background responder's pid. run_command returns once the shell exits, because the
    // responder writes to ocsp.log, not to the pipe. Empty output parses as 0 and fails.
    ocsp_pid_ = static_cast<pid_t>(std::atoi(r.output.c_str()));
    if (ocsp_pid_ <= 0) return false;
    // Ready once it says so (a probe connection would block the responder,
    // which serves one connection at a time); given up as soon as it has
    // ended (a port it could not bind).
    for (int i = 0; i < 1200; ++i) {
        const std::string said = read_file(f("ocsp.log"));
        if (said.find("waiting for OCSP client") != std::string::npos) return true;
        // Signal 0 only tests that the pid still exists. An exited responder or an Error line ends
        // the wait at once.
        if (::kill(ocsp_pid_, 0) != 0 || said.find("Error") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    log_ += "\nOCSP responder on port " + std::to_string(ocsp_port_) + " did not start:\n" + read_file(f("ocsp.log"));
    ::kill(ocsp_pid_, SIGTERM);
    // Cleared so that the destructor never signals this pid again.
    ocsp_pid_ = -1;
    return false;
}

test_pki::~test_pki() {
    // Members are destroyed in reverse order, so http_ stops before dir_ removes the folder.
    if (ocsp_pid_ > 0) ::kill(ocsp_pid_, SIGTERM);
}

}  // namespace testsupport
