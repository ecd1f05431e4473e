// The app's extension of the web engine's web processes, which each of them loads as it starts
// (WebEngine points the engine at the folder it is built into). It tells each web view whose page
// the process shows which process that is, so that a view whose process ends knows whether that
// was the one the app's watch of the engine's processes ended for its memory (EngineProcesses).
// It tells it as the process takes the page, and again with each document of the page: a process
// the engine moves a page to as a navigation begins is heard by the view only once the page's
// document has come in it.
//
// It runs inside the engine's own program, which is built without the sanitizers of the app's
// debug build: it is built without them too, in C, and links nothing (the engine's libraries are
// loaded in that process already).

#include <unistd.h>
#include <wpe/webkit-web-extension.h>

// The message's name, as kit/web/EnginePage.cpp reads it.
#define KIT_PROCESS_MESSAGE "kit.web-process"

static void tellView(WebKitWebPage* page) {
  WebKitUserMessage* message = webkit_user_message_new(KIT_PROCESS_MESSAGE, g_variant_new_uint32((guint32)getpid()));
  webkit_web_page_send_message_to_view(page, message, NULL, NULL, NULL);
}

static void pageCreated(WebKitWebExtension* extension, WebKitWebPage* page, gpointer data) {
  (void)extension;
  (void)data;
  tellView(page);
}

// A document's window object is made as the document comes, before its scripts run.
static void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  (void)world;
  (void)data;
  if (webkit_frame_is_main_frame(frame)) tellView(page);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), NULL);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), NULL);
}
