#pragma once

// Which addresses reach this machine's own services, and which requests of a web page may go to
// them: the one definition of "loopback" of the app. Plain C: the app's extension of the engine's
// web processes (kit/web/process/WebProcessExtension.c) judges every request of a page with it, the
// web view's engine side every navigation (kit/web/PageDecisions), the servers on the loopback
// interface (the file server, the API sandbox) the page a request names (kit/net/Authority), and
// the engine's proxy every address it would connect to (kit/web/EngineProxy).
//
// A page from an address outside the machine reaches no loopback address: the file server of the
// downloads, the API sandbox and every other local service listen there, and a page must not probe
// them (which titles exist) nor read from them. The app's own loads (the pages its screens ask
// for) and the pages served from the machine itself keep reaching it.

#include <stdbool.h>
#include <stddef.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether `host` (`length` bytes, as an address carries it: a name, an IPv4 address in any of the
// forms the URL parser folds into dotted decimals, or an IPv6 address in brackets) is one of the
// machine's own: 127.0.0.0/8, localhost and its subdomains, ::1, and the unspecified 0.0.0.0 and
// ::, which connect to the machine too (also IPv4 ones written as IPv6, ::ffff:127.0.0.1).
bool kit_host_is_loopback(const char* host, size_t length);

// Whether a socket address (IPv4 or IPv6; any other family is not) is one the machine answers at:
// loopback (127.0.0.0/8, ::1), unspecified (0.0.0.0, ::), or an address of one of its own
// interfaces (getifaddrs, read anew at each call: an interface that comes up counts at once), also
// an IPv4 one written as IPv6 (::ffff:192.168.1.2). Where the interfaces cannot be read, every
// address is taken for the machine's. This is what a name that resolves to an address is judged
// by: the web engine's way out (kit/web/EngineProxy) connects to none of these for a page.
bool kit_socket_address_is_machines(const struct sockaddr* address);

// The host of an absolute address with an authority ("scheme://[userinfo@]host[:port]..."); false
// when it has none (data:, about:, blob:, a relative address).
bool kit_uri_host(const char* uri, const char** host, size_t* length);

// Whether `uri` (may be null) has a host that is the machine's own.
bool kit_uri_is_loopback(const char* uri);

// Whether a page may send a request for `request`: `page` is the address of the page's main
// frame as the engine gives it (the address being loaded while a navigation of it is under way),
// `document` that of the document the main frame shows (null before the first), `redirected_from`
// the address whose answer redirected to `request` (null for none). A request for an address of
// the machine goes only from a page (and a document) of the machine, and never from a redirect of
// an outside address; the page's own navigation (its main frame's request) is left to the view,
// which decides navigations itself. Any address may be null.
bool kit_page_may_request(const char* page, const char* document, const char* request,
                          const char* redirected_from);

#ifdef __cplusplus
}
#endif
