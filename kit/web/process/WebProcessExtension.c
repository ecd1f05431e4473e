// The app's extension of the web engine's web processes, which each of them loads as it starts
// (WebEngine points the engine at the folder it is built into).
//
// It tells each web view whose page the process shows which process that is, so that a view whose
// process ends knows whether that was the one the app's watch of the engine's processes ended for
// its memory (EngineProcesses). It tells it as the process takes the page, and again with each
// document of the page: a process the engine moves a page to as a navigation begins is heard by
// the view only once the page's document has come in it.
//
// And it keeps pages from outside the machine off its loopback addresses (kit/core/LoopbackAddress.h):
// every request a page's documents and their dedicated workers send passes here (pictures,
// media, scripts, styles, fonts, frames, fetches and XMLHttpRequests, beacons and pings, event
// streams), and one that may not go is cancelled before it leaves the process, as if the address
// did not answer.
// One that may go to a loopback address is marked for the engine's proxy (kit/web/EngineProxy),
// with the field and the value the app gives each web process as it starts: the proxy lets a
// request that names no Origin reach the machine only with that mark, so what the engine sends
// without passing here (the requests of shared and service workers, a connection opened ahead)
// goes nowhere there. Only a GET or a HEAD is marked: the engine names the Origin of every other
// request, which is what the proxy goes by then, and a beacon or a ping (a POST), whose redirects
// the engine follows without passing here, never carries the mark away. The mark is taken off a
// request redirected away from the machine (the proxy takes it off every request it sends on as
// well). Names that resolve to the machine and the addresses of its interfaces are not loopback
// spellings and pass here unmarked; the proxy lets none of them reach the machine.
//
// It runs inside the engine's own program, which is built without the sanitizers of the app's
// debug build: it is built without them too, in C, and links nothing (the engine's libraries are
// loaded in that process already).

#include <unistd.h>
#include <wpe/webkit-web-extension.h>

#include "kit/core/LoopbackAddress.h"

// The message's name, as kit/web/EngineView.cpp reads it.
#define KIT_PROCESS_MESSAGE "kit.web-process"
// The address of the document a page's main frame shows, kept on the page.
#define KIT_DOCUMENT_KEY "kit-document"

// The mark's field and value, from the app (none: nothing is marked, and no request that names no
// Origin reaches the machine).
static char* markField;
static char* markValue;

static void setMark(WebKitURIRequest* request, gboolean marked) {
  if (!markField) return;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (!headers) return;
  soup_message_headers_remove(headers, markField);
  if (marked) soup_message_headers_append(headers, markField, markValue);
}

static gboolean namesNoOrigin(WebKitURIRequest* request) {
  const char* method = webkit_uri_request_get_http_method(request);
  return method && (g_ascii_strcasecmp(method, "GET") == 0 || g_ascii_strcasecmp(method, "HEAD") == 0);
}

static void tellView(WebKitWebPage* page) {
  WebKitUserMessage* message = webkit_user_message_new(KIT_PROCESS_MESSAGE, g_variant_new_uint32((guint32)getpid()));
  webkit_web_page_send_message_to_view(page, message, NULL, NULL, NULL);
}

static gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                            gpointer data) {
  (void)data;
  const char* address = webkit_uri_request_get_uri(request);
  if (!kit_uri_is_loopback(address)) {
    // A redirect keeps the fields of the request it follows.
    if (redirected) setMark(request, FALSE);
    return FALSE;
  }
  const char* from = redirected ? webkit_uri_response_get_uri(redirected) : NULL;
  const char* document = g_object_get_data(G_OBJECT(page), KIT_DOCUMENT_KEY);
  if (kit_page_may_request(webkit_web_page_get_uri(page), document, address, from)) {
    setMark(request, namesNoOrigin(request));
    return FALSE;
  }
  g_debug("refused a page's request for an address of this machine");
  return TRUE;
}

static void pageCreated(WebKitWebExtension* extension, WebKitWebPage* page, gpointer data) {
  (void)extension;
  (void)data;
  g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), NULL);
  tellView(page);
}

// A document's window object is made as the document comes, before its scripts run and before it
// asks for anything (the view's scripts run at the start of every document, so every document has
// one). The main frame's address is then that document's.
static void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  (void)world;
  (void)data;
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* address = webkit_frame_get_uri(frame);
  g_object_set_data_full(G_OBJECT(page), KIT_DOCUMENT_KEY, g_strdup(address ? address : ""), g_free);
  tellView(page);
}

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                    const GVariant* data) {
  if (data && g_variant_is_of_type((GVariant*)data, G_VARIANT_TYPE("(ss)"))) {
    g_variant_get((GVariant*)data, "(ss)", &markField, &markValue);
    if (!*markField || !*markValue) {
      g_clear_pointer(&markField, g_free);
      g_clear_pointer(&markValue, g_free);
    }
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), NULL);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), NULL);
}
