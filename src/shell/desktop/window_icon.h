// The window's 32×32 icon: the logo (a teal rounded square with a light
// document and an amber disc), drawn at start.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace ledgora::shell {

// A new reference; the caller unrefs it.
GdkPixbuf* make_window_icon();

}  // namespace ledgora::shell
