// WebDriver sessions (WebKitWebDriver) drive the real main view instead of a new one.
#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

namespace {

// Shared by every session's signal handlers; it is freed by the destroy notify of the
// "automation-started" connection.
struct Automation {
  std::string browser_name;
  std::function<WebKitWebView*()> main_view;
};

// Calls main_view at each session request, so the session gets the view current at that moment,
// not one captured at setup.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The program has one window; every session request gets it.
  return static_cast<Automation*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* automation = static_cast<Automation*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation->browser_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  // Drops only this function's own reference to the info.
  webkit_application_info_unref(info);
  // `automation` is passed without a destroy notify of its own; its lifetime belongs to the
  // context's connection made in allow_automation.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), automation);
}

}  // namespace

void allow_automation(WebKitWebContext* web_context, std::string browser_name,
                      std::function<WebKitWebView*()> main_view) {
  // Without this flag on the context, WebKit starts no automation sessions, and
  // "automation-started" never fires.
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  auto* automation = new Automation{std::move(browser_name), std::move(main_view)};
  // The lambda is the destroy notify: it deletes the Automation when this handler is disconnected
  // or the context goes away.
  g_signal_connect_data(web_context, "automation-started", G_CALLBACK(on_automation_started),
                        automation,
                        [](gpointer data, GClosure*) { delete static_cast<Automation*>(data); },
                        GConnectFlags{});
}

}  // namespace glimmerleaf::shell::gtk
