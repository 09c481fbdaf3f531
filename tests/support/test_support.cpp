/*
 * Shared test helpers. They run shell commands through popen with output captured, and make
 * temporary folders and tmpfs mounts that go away on destruction. They read and write files, build
 * PDF and CMS inputs byte by byte, and run a loopback HTTP server as a python3 child process. The
 * guard types set SSL_CERT_FILE, SSL_CERT_DIR or TZ in their constructors and restore or unset the
 * earlier values in their destructors, so guards on one variable must end in reverse order of
 * creation. unused_port serves servers whose port is named before they listen.
 */
#include "support/test_support.h"

#include "platform/private_temp.h"

#include <openssl/asn1.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <random>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

// Reads until EOF, so it blocks while any process still holds the pipe open. A failed popen
// returns the default result. A command ended by a signal gets status -1; otherwise the status is
// the exit code.
command_result run_command(const std::string& command) {
    command_result result;
    std::string full = "( " + command + " ) 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.output.append(buf.data(), n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Inside single quotes the shell takes every character literally. Each embedded quote therefore
// becomes '\'' (close, escaped quote, reopen): it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

scratch_dir::scratch_dir() {
    std::string templ = platform::private_temp_dir() + "/test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp edits its argument in place, hence the writable NUL-terminated copy. It replaces
    // XXXXXX with a unique suffix and creates the folder for the owner only.
    if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot make scratch folder");
    path_ = buf.data();
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    // Errors go into ec and are dropped, so the destructor never throws.
    fs::remove_all(path_, ec);
}

// A missing or unreadable file yields an empty string rather than an error. The OCSP readiness
// poll depends on this before its log exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Checked after the write, so it catches both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string support_dir() { return std::string(VELK_SOURCE_DIR) + "/tests/support"; }
std::string corpus_dir() {
    const char* env = std::getenv("VELK_CORPUS_DIR");
    // A non-empty environment value overrides the folder fixed at build time.
    return env && *env ? env : VELK_CORPUS_DIR;
}

bool corpus_available() { return file_exists(corpus_dir() + "/pyhanko/minimal.pdf"); }

// Returns der, which must be a ContentInfo holding SignedData, with two entries tagged [1] and [2]
// appended to its certificates set. Returns an empty string when the layout does not match the
// walk below.
std::string with_attribute_certificates(const std::string& der) {
    // acinfo (a version only), signature algorithm sha256WithRSAEncryption,
    // an empty signature value: enough for a decoder that skips the choice.
    static const unsigned char body[] = {0x30, 0x03, 0x02, 0x01, 0x01, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48,
                                         0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B, 0x05, 0x00, 0x03, 0x01, 0x00};
    std::string extra;
    // Each entry is the context tag, a one-byte short-form length and the body.
    for (unsigned char tag : {0xA1, 0xA2}) {
        extra += static_cast<char>(tag);
        extra += static_cast<char>(sizeof body);
        extra.append(reinterpret_cast<const char*>(body), sizeof body);
    }
    const auto* base = reinterpret_cast<const unsigned char*>(der.data());
    // The element at pos: its header length and contents length; 0 when unreadable.
    auto element = [&](std::size_t pos, long* length) -> std::size_t {
        if (pos >= der.size()) return 0;
        const unsigned char* p = base + pos;
        int tag = 0, cls = 0;
        // The 0x80 bit of the result marks a parse error. On success p has moved past the header,
        // so the pointer difference is the header size.
        if (ASN1_get_object(&p, length, &tag, &cls, static_cast<long>(der.size() - pos)) & 0x80) return 0;
        return static_cast<std::size_t>(p - (base + pos));
    };
    std::vector<std::size_t> enclosing;  // headers whose lengths grow
    long length = 0;
    std::size_t pos = 0, header = 0;
    auto enter = [&]() {
        header = element(pos, &length);
        // Only four-byte headers with a two-byte long-form length (0x82) are accepted, because the
        // patch below rewrites exactly bytes 2 and 3.
        if (header != 4 || base[pos + 1] != 0x82) return false;
        enclosing.push_back(pos);
        pos += header;
        return true;
    };
    auto skip = [&]() {
        header = element(pos, &length);
        if (header == 0) return false;
        pos += header + static_cast<std::size_t>(length);
        return true;
    };
    // ContentInfo { type, [0] { SignedData { version, digestAlgorithms, encapContentInfo, [0] certificates ...
    if (!enter() || !skip() || !enter() || !enter() || !skip() || !skip() || !skip()) return "";
    // Entering the certificates set leaves length as its content size, so pos + length is its end.
    // The new entries land after the existing certificates.
    if (pos >= der.size() || base[pos] != 0xA0 || !enter()) return "";
    std::string out = der;
    out.insert(pos + static_cast<std::size_t>(length), extra);
    // Every entered header, from ContentInfo down to the set, grows by extra.size(). The insertion
    // lies after all of them, so their offsets stay valid. Example: 0x0512 grown by 0x40 becomes
    // 0x0552.
    for (std::size_t at : enclosing) {
        const std::size_t grown = ((static_cast<unsigned char>(out[at + 2]) << 8) | static_cast<unsigned char>(out[at + 3])) +
                                  extra.size();
        // A length past two bytes would need a longer header, which this patch cannot write.
        if (grown > 0xFFFF) return "";
        out[at + 2] = static_cast<char>(grown >> 8);
        out[at + 3] = static_cast<char>(grown & 0xFF);
    }
    return out;
}

// Objects are numbered from 1 in push order: catalog 1, page tree 2, font 3. Page i is 4 + 2i and
// its content stream is 5 + 2i, which Kids and /Contents must match. For two pages, Kids is 4 0 R
// 6 0 R.
std::string write_minimal_pdf(const std::string& path, int pages, int width, int height) {
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        std::string text = "BT /F1 24 Tf 20 " + std::to_string(height / 2) + " Td (Page " + std::to_string(i + 1) + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) + "] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    // The xref opens with the free entry for object 0, so its count and /Size are objects + 1.
    // Each entry line is 20 bytes: ten-digit offset, space, five-digit generation, space, type,
    // space, newline.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    write_file(path, out);
    return path;
}

// Streams about megabytes MiB of grayscale samples in 512 KiB blocks, so the image never sits in
// memory whole. pos counts the bytes written so that offsets and startxref stay right. For
// megabytes = 2: rows = 2097152 / 1024 = 2048 and length = 2097152.
std::string write_large_pdf(const std::string& path, int megabytes) {
    const std::size_t width = 1024;
    const std::size_t rows = (static_cast<std::size_t>(megabytes) << 20) / width;
    const std::size_t length = width * rows;
    std::ofstream out(path, std::ios::binary);
    std::vector<std::size_t> offsets;
    std::size_t pos = 0;
    auto put = [&](const std::string& s) {
        out << s;
        pos += s.size();
    };
    auto object = [&](const std::string& head) {
        offsets.push_back(pos);
        // The object number is the count of offsets, so the call order fixes the numbers. The page
        // refers to 4 (contents) and 5 (image).
        put(std::to_string(offsets.size()) + " 0 obj\n" + head);
    };
    const std::string content = "q 500 0 0 700 50 50 cm /Im0 Do Q\n";
    put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    object("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 5 0 R >> >> "
           "/Contents 4 0 R >>\nendobj\n");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
    // The stream is left open; the samples follow, and the closing put ends it.
    object("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(rows) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
           std::to_string(length) + " >>\nstream\n");
    std::vector<uint64_t> block(1 << 16);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t left = length; left;) {
        for (auto& v : block) {  // xorshift: varied, cheap bytes
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = x;
        }
        // The last block is cut to what is left, so exactly length bytes are written.
        const std::size_t n = std::min(left, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        pos += n;
        left -= n;
    }
    put("\nendstream\nendobj\n");
    const std::size_t xref = pos;
    put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        put(line);
    }
    put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    return path;
}

scratch_mount::scratch_mount(const std::string& dir, const std::string& options) : dir_(dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Mounts only when running as root and mount succeeds. Otherwise dir is just a created folder
    // with none of the mount's options, and the destructor leaves it alone.
    mounted_ = ::geteuid() == 0 &&
               run_command("mount -t tmpfs -o " + shell_quote(options) + " tmpfs " + shell_quote(dir)).status == 0;
}

scratch_mount::~scratch_mount() {
    if (mounted_) run_command("umount " + shell_quote(dir_));
}

// Fills dir's filesystem with one fallocated file so that about bytes stay free to unprivileged
// writers (f_bavail). It returns false when less than bytes is free.
bool leave_free_space(const std::string& dir, const std::string& name, unsigned long long bytes) {
    struct statvfs vfs {};
    if (::statvfs(dir.c_str(), &vfs) != 0) return false;
    const unsigned long long free_bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    if (free_bytes < bytes) return false;
    // Rounded down to whole blocks: with 4096-byte blocks, 1,000,000 free and bytes = 100,000,
    // fill = 900,000 / 4096 * 4096 = 897,024.
    const unsigned long long fill = (free_bytes - bytes) / vfs.f_frsize * vfs.f_frsize;
    // A zero fill counts as success even if fallocate rejects it.
    return run_command("fallocate -l " + std::to_string(fill) + " " + shell_quote(dir + "/" + name)).status == 0 ||
           fill == 0;
}

// Forks a python3 child running the support script. Its stdout is the pipe, and the parent reads
// the first line as the listening port. If exec fails the child exits 127, the pipe closes, and
// the empty line gives port 0, so the constructor throws.
loopback_server::loopback_server(const std::string& routes_json, const std::string& tls_cert,
                                 const std::string& tls_key) {
    tls_ = !tls_cert.empty();
    write_file(dir_.file("routes.json"), routes_json);
    fs::create_directory(dir_.file("log"));
    int out_pipe[2];
    if (::pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out_pipe[1], 1);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        std::string script = support_dir() + "/loopback_server.py";
        std::string routes = dir_.file("routes.json");
        std::string log = dir_.file("log");
        if (tls_)
            ::execlp("python3", "python3", script.c_str(), routes.c_str(), log.c_str(), "--tls", tls_cert.c_str(),
                     tls_key.c_str(), static_cast<char*>(nullptr));
        else
            ::execlp("python3", "python3", script.c_str(), routes.c_str(), log.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    std::string line;
    char c;
    while (::read(out_pipe[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out_pipe[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("loopback server did not start");
}

loopback_server::~loopback_server() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string loopback_server::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

int loopback_server::request_count() const {
    int n = 0;
    while (file_exists(dir_.file("log/" + std::to_string(n + 1) + ".body"))) ++n;
    return n;
}

std::string loopback_server::request_body(int n) const { return read_file(dir_.file("log/" + std::to_string(n) + ".body")); }
std::string loopback_server::request_path(int n) const { return read_file(dir_.file("log/" + std::to_string(n) + ".path")); }
std::string loopback_server::request_method(int n) const {
    return read_file(dir_.file("log/" + std::to_string(n) + ".method"));
}

int unused_port() {
    // Ports bound with port 0 (every loopback server, every client socket of
    // every test process running beside this one) come from the kernel's
    // ephemeral range, so a port taken from there may be handed to another
    // socket before its user listens on it. Ports below that range are
    // handed out by nobody but this function; a random one that binds now
    // stays free in practice.
    int low = 32768;
    {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        int lo = 0;
        // The file's first number is the low end of the ephemeral range. A missing file or a value
        // of 2048 or less keeps 32768.
        if (range >> lo && lo > 2048) low = lo;
    }
    // With a low end of 32768 the picks fall in 22768..32767. A low end of 12000 or less starts
    // the range at 1024.
    const int first = low > 12000 ? low - 10000 : 1024;
    // One generator per process, seeded from the pid and the clock, so that processes started
    // together draw different sequences.
    static std::mt19937 pick(static_cast<unsigned>(::getpid()) * 2654435761u ^
                             static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> any(first, low - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = any(pick);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) break;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);  // a listener on any address would clash too
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool free_now = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (free_now) return port;
    }
    // Fall back on the kernel's choice.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // getsockname reports the port the kernel gave the port-0 bind.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

namespace {
void put_env(const char* name, const std::string& value) {
    // An empty argument does not leave the variable empty. It becomes a path meant not to exist,
    // so that no certificates are found there.
    if (value.empty())
        setenv(name, "/nonexistent-cert-set", 1);
    else
        setenv(name, value.c_str(), 1);
}
void restore_env(const char* name, bool had, const std::string& old) {
    if (had)
        setenv(name, old.c_str(), 1);
    else
        unsetenv(name);
}
}  // namespace

system_roots_override::system_roots_override(const std::string& file, const std::string& dir) {
    // Records whether each variable existed and its old value, so the destructor can restore it
    // exactly or unset it.
    if (const char* v = std::getenv("SSL_CERT_FILE")) had_file_ = true, old_file_ = v;
    if (const char* v = std::getenv("SSL_CERT_DIR")) had_dir_ = true, old_dir_ = v;
    put_env("SSL_CERT_FILE", file);
    put_env("SSL_CERT_DIR", dir);
}

system_roots_override::~system_roots_override() {
    restore_env("SSL_CERT_FILE", had_file_, old_file_);
    restore_env("SSL_CERT_DIR", had_dir_, old_dir_);
}

zone_guard::zone_guard(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library's local-time functions read the new TZ at once; the destructor
    // calls it again after restoring.
    tzset();
}

zone_guard::~zone_guard() {
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace testsupport
