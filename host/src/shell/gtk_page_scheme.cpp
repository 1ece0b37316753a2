// The embedded page under glimmerleaf://localhost: each asset decompressed once, on
// first use, and served with its content type; any other path gets the document.
#include <map>
#include <string>

#include "shell/gtk_backend.h"
#include "shell/local_origin.h"

namespace glimmerleaf::shell::gtk {

namespace {

// Shared by every request of the scheme and deleted only by the scheme's destroy notify; it holds
// the asset table and the decompressed bytes of each asset served so far.
struct PageServer {
  PageAssetTable assets;
  std::map<std::string_view, GBytes*> plain;  // by key; kept for the life of the process

  // Returns the cached bytes, or decompresses the asset and caches them; a failed decompression
  // caches nothing, so the next request for it tries again. The map keeps the only reference it
  // takes, so callers must not unref the result.
  Result<GBytes*> plain_bytes(const PageAsset& asset) {
    if (auto cached = plain.find(asset.key); cached != plain.end()) return cached->second;
    Result<std::string> text = decompress_page_asset(asset);
    if (!text.ok()) return Error{text.error()};
    GBytes* bytes = g_bytes_new(text.value().data(), text.value().size());
    plain.emplace(asset.key, bytes);
    return bytes;
  }
};

// Every failure, whatever its cause, reaches WebKit as G_IO_ERROR_NOT_FOUND with the given text.
void fail(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* server = static_cast<PageServer*>(data);
  // A request for any other host of the scheme is refused before any asset lookup.
  if (!is_local_url(webkit_uri_scheme_request_get_uri(request))) {
    fail(request, "only glimmerleaf://localhost is served");
    return;
  }
  const PageAsset* asset = find_page_asset(server->assets, webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    fail(request, "this build embeds no page");
    return;
  }
  // Only the first request of each asset pays for decompression; later ones reuse the cached
  // bytes.
  Result<GBytes*> bytes = server->plain_bytes(*asset);
  if (!bytes.ok()) {
    fail(request, bytes.error());
    return;
  }
  // Copied into a std::string for the NUL-terminated text that both calls below take.
  const std::string content_type(asset->content_type);
  // The stream reads the cached bytes in place rather than a copy of them.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes.value());
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes.value())));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The content type goes out twice: as the response's own type and as a Content-Type header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

// The assets are taken by value into the server, which the registration owns; its destroy notify
// drops every cached GBytes before deleting it.
void register_page_scheme(WebKitWebContext* web_context, PageAssetTable assets) {
  auto* server = new PageServer{assets, {}};
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_page_request, server,
                                         [](gpointer data) {
                                           auto* s = static_cast<PageServer*>(data);
                                           for (auto& [key, bytes] : s->plain) g_bytes_unref(bytes);
                                           delete s;
                                         });
}

}  // namespace glimmerleaf::shell::gtk
