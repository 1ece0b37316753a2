// The yardstick of the desktop benchmark: the plainest WebKitGTK window that shows the same
// embedded page from the same kind of custom-scheme origin, with one script-message handler
// ("echo") that answers every message with its own value. Whatever the real program takes
// beyond this window is the cost of its shell. WebDriver can drive it when
// GLIMMERLEAF_WEBVIEW_AUTOMATION=1 (browser name "glimmerleaf-bare-window").
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/shared/app_data_folder.h"
#include "lib/context/page_assets.h"

namespace {

// The scheme must match the start of kStartUrl, because registering it below routes every request
// for that URL, the first page included, through serve_page_asset.
constexpr char kScheme[] = "glimmerleaf";
constexpr char kStartUrl[] = "glimmerleaf://localhost/index.html";
constexpr char kBrowserName[] = "glimmerleaf-bare-window";

// Set once in main before the loop starts, so automation sessions receive this existing view
// rather than a new one.
WebKitWebView* main_view = nullptr;

void serve_page_asset(WebKitURISchemeRequest* request, gpointer) {
  const glimmerleaf::PageAsset* asset =
      glimmerleaf::find_page_asset(glimmerleaf::embedded_page_assets(), webkit_uri_scheme_request_get_path(request));
  // A missing asset becomes an error Result, so an unknown path and a failed decompression both
  // end in the NOT_FOUND branch below.
  auto plain = asset ? glimmerleaf::decompress_page_asset(*asset)
                     : glimmerleaf::Result<std::string>(glimmerleaf::Error{"no page document"});
  if (!plain) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, plain.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // g_bytes_new copies the text, so the stream stays valid after `plain` goes out of scope.
  GBytes* bytes = g_bytes_new(plain.value().data(), plain.value().size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, plain.value().size());
  // `asset` is non-null here, since a successful `plain` can only come from the first branch.
  webkit_uri_scheme_response_set_content_type(response, std::string(asset->content_type).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Returning TRUE tells WebKit the reply has been given; the page's promise resolves to the value
// it sent, unchanged.
gboolean echo_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

WebKitWebView* hand_main_view_to_automation(WebKitAutomationSession*, gpointer) { return main_view; }

// The application name is what a WebDriver client matches as the browser name.
void name_automation_session(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kBrowserName);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_main_view_to_automation), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Restricting GDK to X11 makes gtk_init_check fail when there is no X display instead of falling
  // back to another backend.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    g_printerr("bare window: no display\n");
    return 1;
  }
  const char* automation_switch = std::getenv("GLIMMERLEAF_WEBVIEW_AUTOMATION");
  // Only the exact string "1" enables automation; "true" or "01" leave it off.
  const bool automation = automation_switch && std::strcmp(automation_switch, "1") == 0;

  // Beside the program's folder, found the same way.
  const auto data_home = glimmerleaf::resolve_data_home();
  if (!data_home) {
    g_printerr("bare window: %s\n", data_home.error().c_str());
    return 1;
  }
  // The profile lives in its own folder under the data home, with the cache in a "cache" folder
  // inside it.
  const std::string profile = (data_home.value() / "glimmerleaf-bare-window").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", (profile + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the manager, so this local one can be dropped.
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_page_asset, nullptr, nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(name_automation_session), nullptr);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo_message), nullptr);
  // The name must equal the signal detail "echo" above; a null world name means the page's default
  // script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // When the screen offers no RGBA visual (no compositor), the window keeps the default visual and
  // draws opaque despite the transparent background below.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 820, 520);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                           "is-controlled-by-automation", automation, nullptr));
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(main_view, &transparent);
  // A page calling window.close destroys the window, and its "destroy" handler then ends gtk_main.
  g_signal_connect_swapped(main_view, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main_view));
  webkit_web_view_load_uri(main_view, kStartUrl);
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
