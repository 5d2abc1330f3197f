// The one bridge every command call goes through.
import { postEnvelope } from './http';
import { liveSyncWriteCommands } from './liveSyncCommands';

export type CommandArgs = Record<string, unknown>;

// Page-wide live-sync values that the application state sets.
let liveSyncEnabled = false;
let liveSyncScheduler: (() => void) | null = null;

export function setBridgeLiveSyncEnabled(enabled: boolean): void {
  liveSyncEnabled = enabled;
}

export function setBridgeLiveSyncScheduler(scheduler: (() => void) | null): void {
  liveSyncScheduler = scheduler;
}

/**
 * Calls a back-end command by name. Resolves with its value; rejects with an
 * Error whose message is the back end's text unchanged. A successful write of
 * the live-sync set schedules a push.
 */
export async function invokeCommand<T = unknown>(name: string, args?: CommandArgs): Promise<T> {
  const value = await postEnvelope(`/api/invoke/${encodeURIComponent(name)}`, args ?? {});
  if (liveSyncWriteCommands.has(name) && liveSyncEnabled && liveSyncScheduler) {
    liveSyncScheduler();
  }
  return value as T;
}
