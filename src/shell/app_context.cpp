/*
 * Builds the value that describes the application and its window, and fits that window to a
 * screen. Creation stops with an error if the window's page is not among the embedded files, so a
 * host never gets a context without a first page. A separate helper runs work on a thread with a
 * chosen stack size and blocks until it ends.
 */
#include "shell/app_context.h"

#include <pthread.h>

#include "app/version.h"

namespace ledgora::shell {

AppIdentity app_identity() {
  return AppIdentity{"Ledgora", kVersion, "Ledgora - GST billing and business management suite",
                     "Ledgora", "ledgora", "in.ledgora.desktop"};
}

Result<AppContext> create_app_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.identity = app_identity();
  ctx.window = WindowConfig{"main", "index.html", "Ledgora", 1360, 860, 1024, 680, true, false, true, true};
  if (!assets.find(ctx.window.page)) {
    return AppError::not_found("the embedded files have no " + ctx.window.page);
  }
  // Only the address is kept, so the table must outlive the context.
  ctx.assets = &assets;
  return ctx;
}

WindowSize fit_window(const WindowConfig& config, int area_width, int area_height, int frame_width,
                      int frame_height) {
  WindowSize size{config.width, config.height, config.min_width, config.min_height};
  // Shrinks, never enlarges. With an area of 1280 by 720 and a frame of 20 each way, 1360 by 860
  // becomes 1260 by 700, and the minimum 1024 by 680 still fits.
  const auto fit = [](int& value, int& minimum, int area, int frame) {
    if (area <= 0) return;
    const int room = area - (frame > 0 ? frame : 0);
    if (room < 1) return;
    if (value > room) value = room;
    if (minimum > room) minimum = room;
  };
  fit(size.width, size.min_width, area_width, frame_width);
  fit(size.height, size.min_height, area_height, frame_height);
  return size;
}

namespace {
void* run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

bool run_on_sized_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
            pthread_create(&thread, &attr, &run_work, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attr);
  // The join keeps work, which the thread reaches by pointer, alive until it has finished.
  if (ok) pthread_join(thread, nullptr);
  return ok;
}

}  // namespace ledgora::shell
