// Printing a bill's page from the window: the page is laid out in a view of
// its own, off screen (no script runs in it and it goes nowhere), and the
// print dialog opens modal on the window. The answer tells a confirmed
// print from a cancelled one: WebKit's dialog answers "print" or "cancel",
// and a confirmed print answers once its job has finished (or failed).
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/desktop/main_thread.h"

namespace ledgora::shell {

// Answers {printed: true} after a finished print job, {printed: false} when
// the dialog was cancelled, or the error text of a failed print or layout.
void print_html_page(GtkWindow* parent, const std::string& html, MainThreadCalls::Reply reply);

}  // namespace ledgora::shell
