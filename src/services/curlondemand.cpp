// libcurl is loaded when the first alert is sent, not with the program: it brings two TLS
// libraries, LDAP, SSH and RTMP along, some megabytes of memory that an idle bell PC without
// alerts never needs. These are the few libcurl functions the alert sender calls, with libcurl's
// own names and signatures; each looks the library up once and forwards to it. Without the
// library each fails as libcurl does when it cannot work: no handle, no list, an error code.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace
{

struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    bool complete() const
    {
        return globalInit && easyInit && easyCleanup && easySetopt && easyPerform && easyGetinfo &&
               easyStrerror && slistAppend && slistFreeAll;
    }
};

template <typename F> void find(void *library, const char *name, F *out)
{
    *out = reinterpret_cast<F>(dlsym(library, name));
}

// The library, looked up on the first call from whichever thread; null when it is not there or
// lacks one of the functions.
const Curl *curl()
{
    static Curl api;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Its own symbols stay its own (RTLD_LOCAL): these names here are not looked up by it.
        void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        find(library, "curl_global_init", &api.globalInit);
        find(library, "curl_easy_init", &api.easyInit);
        find(library, "curl_easy_cleanup", &api.easyCleanup);
        find(library, "curl_easy_setopt", &api.easySetopt);
        find(library, "curl_easy_perform", &api.easyPerform);
        find(library, "curl_easy_getinfo", &api.easyGetinfo);
        find(library, "curl_easy_strerror", &api.easyStrerror);
        find(library, "curl_slist_append", &api.slistAppend);
        find(library, "curl_slist_free_all", &api.slistFreeAll);
        loaded = api.complete();
    });
    return loaded ? &api : nullptr;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    const Curl *c = curl();
    return c ? c->globalInit(flags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init(void)
{
    const Curl *c = curl();
    return c ? c->easyInit() : nullptr;
}

void curl_easy_cleanup(CURL *handle)
{
    if (const Curl *c = curl(); c && handle)
        c->easyCleanup(handle);
}

// One value follows the option, of the type its number's range says (as libcurl reads it).
CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...)
{
    const Curl *c = curl();
    if (!c || !handle)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = c->easySetopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = c->easySetopt(handle, option, va_arg(args, void *));
    else if (option < CURLOPTTYPE_OFF_T)
        code = c->easySetopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        code = c->easySetopt(handle, option, va_arg(args, curl_off_t));
    else
        code = c->easySetopt(handle, option, va_arg(args, void *));
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL *handle)
{
    const Curl *c = curl();
    return c && handle ? c->easyPerform(handle) : CURLE_FAILED_INIT;
}

// Every piece of information is written through the one pointer that follows.
CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...)
{
    const Curl *c = curl();
    if (!c || !handle)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void *out = va_arg(args, void *);
    va_end(args);
    return c->easyGetinfo(handle, info, out);
}

const char *curl_easy_strerror(CURLcode code)
{
    const Curl *c = curl();
    return c ? c->easyStrerror(code) : "libcurl (libcurl.so.4) is not installed";
}

struct curl_slist *curl_slist_append(struct curl_slist *list, const char *text)
{
    const Curl *c = curl();
    return c ? c->slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist *list)
{
    if (const Curl *c = curl(); c && list)
        c->slistFreeAll(list);
}

} // extern "C"
