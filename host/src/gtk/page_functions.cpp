#include "page_functions.h"

#include <utility>

namespace nolvi {
namespace {

struct PageCall {
  Shell* shell = nullptr;
  PageFunctionReply reply;  // emptied once it has run
  guint timer = 0;
};

void settle(PageCall& call, JSCValue* value) {
  if (!call.reply) return;
  const PageFunctionReply reply = std::exchange(call.reply, nullptr);
  reply(*call.shell, value);
}

// A hung page may never answer; the call is settled without it. WebKit still
// calls back once the page answers or its process ends, and only then is the
// call freed.
gboolean on_time_up(gpointer data) {
  auto* call = static_cast<PageCall*>(data);
  call->timer = 0;
  settle(*call, nullptr);
  return G_SOURCE_REMOVE;
}

void on_reply(GObject* view, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PageCall*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (call->timer) g_source_remove(call->timer);
  settle(*call, value);
  if (value) g_object_unref(value);
  g_clear_error(&error);
  delete call;
}

}  // namespace

void call_page_function(Shell& shell, const char* body, std::chrono::seconds limit,
                        PageFunctionReply reply) {
  if (!shell.view) {
    reply(shell, nullptr);
    return;
  }
  auto* call = new PageCall{.shell = &shell, .reply = std::move(reply)};
  call->timer = g_timeout_add_seconds(static_cast<guint>(limit.count()), on_time_up, call);
  webkit_web_view_call_async_javascript_function(shell.view, body, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_reply, call);
}

}  // namespace nolvi
