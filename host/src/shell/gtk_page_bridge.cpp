// The page's message channel: every call arrives as {command, args} with the arguments
// as JSON text, and is answered through WebKit's script-message reply with the answer's
// JSON text, which the page parses itself: a value built here would reach the page with
// its object members reordered. An error text travels as a JSON string too, since WebKit
// takes it as a C string and would cut it at its first NUL.
#include <memory>
#include <string>
#include <string_view>

#include "lib/json/json.h"
#include "shell/gtk_backend.h"
#include "shell/local_origin.h"
#include "shell/page_bridge_script.h"

namespace glimmerleaf::shell::gtk {

namespace {

constexpr const char* kChannelName = "glimmerleaf";

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs `job` on the main thread: now when already there, else from the main loop.
template <class Job>
void on_main(Job job) {
  if (on_main_thread()) {
    job();
    return;
  }
  auto* queued = new Job(std::move(job));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Job*>(data))();
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<Job*>(data); });
}

void reject(WebKitScriptMessageReply* reply, std::string_view error_text) {
  std::string json_text;
  json::write_string(json_text, error_text);
  webkit_script_message_reply_return_error_message(reply, json_text.c_str());
}

// The reply of one call. Its WebKit objects are only touched on the main thread, so
// the last owner may be a worker thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js_context;

  void send(const Answer& answer) const {
    if (answer.is_error) {
      reject(reply, answer.body);
      return;
    }
    JSCValue* json_text = jsc_value_new_string(js_context, answer.body.c_str());
    webkit_script_message_reply_return_value(reply, json_text);
    g_object_unref(json_text);
  }
};

std::shared_ptr<PendingReply> hold_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  return std::shared_ptr<PendingReply>(pending, [](PendingReply* done) {
    on_main([done] {
      webkit_script_message_reply_unref(done->reply);
      g_object_unref(done->js_context);
      delete done;
    });
  });
}

// Taken by its bytes, not as a C string: a name cut at a NUL could name another command.
std::string string_member(JSCValue* message, const char* name, const char* fallback) {
  JSCValue* member = jsc_value_object_get_property(message, name);
  std::string text = fallback;
  if (member && jsc_value_is_string(member)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(member);
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.assign(chars ? chars : "", size);
    g_bytes_unref(bytes);
  }
  if (member) g_object_unref(member);
  return text;
}

struct ReceivedCall {
  GtkShell* shell;
  GtkMainWindow* window;
  CommandCall call;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<GtkMainWindow*>(data);
  if (!jsc_value_is_object(message)) {
    reject(reply, "a command call must be an object");
    return TRUE;
  }
  std::shared_ptr<PendingReply> pending = hold_reply(reply, message);
  CommandCall call(string_member(message, "command", ""), string_member(message, "args", "{}"),
                   [pending](Answer answer) {
                     on_main([pending, answer = std::move(answer)] { pending->send(answer); });
                   });
  // Taken from the main loop, not inside WebKit's signal, so a command may close or
  // destroy the window whose page sent it. Idle sources of one priority run in order.
  auto* received = new ReceivedCall{&window->shell(), window, std::move(call)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<ReceivedCall*>(data);
        r->shell->take_page_call(*r->window, std::move(r->call));
        return G_SOURCE_REMOVE;
      },
      received, [](gpointer data) { delete static_cast<ReceivedCall*>(data); });
  return TRUE;
}

}  // namespace

WebKitUserContentManager* create_page_bridge(GtkMainWindow& window, bool inject_page_interface) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (inject_page_interface) {
    const std::string allowed = std::string(kLocalOrigin) + "/*";
    const char* const allow_list[] = {allowed.c_str(), nullptr};
    const std::string source(page_bridge_script());
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  const std::string signal = std::string("script-message-with-reply-received::") + kChannelName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannelName,
                                                                        nullptr);
  return content;
}

}  // namespace glimmerleaf::shell::gtk
