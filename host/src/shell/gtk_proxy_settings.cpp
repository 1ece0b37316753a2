#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

ProxyLookup desktop_proxy_lookup() {
  // Taken on the main thread, whose loop brings the resolver news of changed settings.
  // Never released: the relay's last transfers may still ask after the shell is gone.
  auto* resolver = static_cast<GProxyResolver*>(g_object_ref(g_proxy_resolver_get_default()));
  return [resolver](const std::string& url) {
    std::vector<std::string> proxies;
    GError* error = nullptr;
    gchar** answers = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
    if (!answers) {
      g_clear_error(&error);
      return proxies;
    }
    for (gchar** answer = answers; *answer; ++answer) proxies.emplace_back(*answer);
    g_strfreev(answers);
    return proxies;
  };
}

}  // namespace glimmerleaf::shell::gtk
