// libcurl is opened when the program first goes online, not when it starts:
// with the libraries it needs (TLS, Kerberos, LDAP, SSH and more, some twenty
// five) it made the start of every run of the program and of its tools tens
// of milliseconds slower, also when it verified a document without the
// network. The functions the program uses are defined here under libcurl's
// own names and hand over to the library once it is open. When it cannot be
// opened they answer as libcurl does when it cannot start: no handle, or
// CURLE_FAILED_INIT.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct curl_functions {
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
    void (*free)(void*);
};

template <typename F>
bool find(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// The library's functions, or null when it cannot be opened.
const curl_functions* library() {
    static curl_functions functions;
    static const curl_functions* opened = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        curl_functions& f = functions;
        if (find(lib, "curl_global_init", f.global_init) && find(lib, "curl_global_cleanup", f.global_cleanup) &&
            find(lib, "curl_easy_init", f.easy_init) && find(lib, "curl_easy_setopt", f.easy_setopt) &&
            find(lib, "curl_easy_perform", f.easy_perform) && find(lib, "curl_easy_cleanup", f.easy_cleanup) &&
            find(lib, "curl_easy_getinfo", f.easy_getinfo) && find(lib, "curl_easy_strerror", f.easy_strerror) &&
            find(lib, "curl_slist_append", f.slist_append) && find(lib, "curl_slist_free_all", f.slist_free_all) &&
            find(lib, "curl_url", f.url) && find(lib, "curl_url_cleanup", f.url_cleanup) &&
            find(lib, "curl_url_set", f.url_set) && find(lib, "curl_url_get", f.url_get) &&
            find(lib, "curl_free", f.free))
            opened = &functions;
        // The library stays open to the end of the process, as if linked.
    });
    return opened;
}

}  // namespace

CURLcode curl_global_init(long flags) {
    const curl_functions* f = library();
    return f ? f->global_init(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup() {
    if (const curl_functions* f = library()) f->global_cleanup();
}

CURL* curl_easy_init() {
    const curl_functions* f = library();
    return f ? f->easy_init() : nullptr;
}

// The one argument after the option has the type the option's number range
// gives it, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    const curl_functions* f = library();
    if (!f) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = f->easy_setopt(curl, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = f->easy_setopt(curl, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        rc = f->easy_setopt(curl, option, va_arg(args, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = f->easy_setopt(curl, option, va_arg(args, curl_off_t));
    } else {
        rc = f->easy_setopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* curl) {
    const curl_functions* f = library();
    return f ? f->easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
    if (const curl_functions* f = library()) f->easy_cleanup(curl);
}

// Every kind of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    const curl_functions* f = library();
    if (!f) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return f->easy_getinfo(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    const curl_functions* f = library();
    return f ? f->easy_strerror(code) : "the network library (libcurl) cannot be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const curl_functions* f = library();
    return f ? f->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const curl_functions* f = library()) f->slist_free_all(list);
}

CURLU* curl_url() {
    const curl_functions* f = library();
    return f ? f->url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (const curl_functions* f = library()) f->url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    const curl_functions* f = library();
    return f ? f->url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    const curl_functions* f = library();
    return f ? f->url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* p) {
    if (const curl_functions* f = library()) f->free(p);
}
