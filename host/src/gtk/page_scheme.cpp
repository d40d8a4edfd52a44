/*
 * Answers WebKit's requests on the application's own scheme from a page table in memory.
 * Registration allocates one handler, which WebKit passes back with each request and deletes
 * through the given callback when it no longer needs it. The answer is then rebuilt as a WebKit
 * response with body, status and headers.
 */
#include "page_scheme.h"

#include <libsoup/soup.h>

#include "page_server.h"

namespace nolvi {
namespace {

struct PageSchemeHandler {
  // Borrowed from the configuration, so the table must outlive the registration.
  const PageTable* table = nullptr;
  PageServerSettings settings;
};

void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handler = static_cast<const PageSchemeHandler*>(data);
  // The full address, not the path: the bare origin arrives with an empty path.
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const PageResponse page = serve_page_request(*handler->table, handler->settings, uri ? uri : "");

  // Copies the body, because WebKit may read the stream after this function has returned and page
  // is gone.
  GBytes* body = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);

  // Content-Type must be in the header list as well, or fetch() cannot see it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // Header names are case-insensitive, so "content-type" matches too.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only the local references; the request and the stream keep what they still need.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const AppConfig& config) {
  auto* handler = new PageSchemeHandler{
      .table = config.page_table,
      .settings = {.origin = config.origin(),
                   .content_security_policy = config.security.content_security_policy},
  };
  webkit_web_context_register_uri_scheme(
      context, config.scheme.c_str(), answer_page_request, handler,
      [](gpointer handler) { delete static_cast<PageSchemeHandler*>(handler); });
}

}  // namespace nolvi
