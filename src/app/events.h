// The events the back end sends to the interface through AppHandle::emit.
// `ledgora-cli --describe` lists them, and the interface's listeners are
// checked against that list; a name passed to emit() is one of these.
#pragma once

namespace ledgora::events {

// {status, message}: an automatic backup has run.
inline constexpr const char* kAutoBackup = "backup://auto";
// A SyncResult: a push started by sync_now or a live push has ended.
inline constexpr const char* kSyncPushFinished = "sync://push-finished";

// {rows, of}: a PC joining a shop has taken `rows` rows so far of its first
// pull, of `of` (null where the other side does not say).
inline constexpr const char* kSyncProgress = "sync://progress";

// {event: "Started" | "Progress" | "Finished", downloaded, contentLength}:
// the shell's updater is downloading a package.
inline constexpr const char* kUpdaterDownload = "updater://download";

inline constexpr const char* kAll[] = {kAutoBackup, kSyncPushFinished, kSyncProgress, kUpdaterDownload};

}  // namespace ledgora::events
