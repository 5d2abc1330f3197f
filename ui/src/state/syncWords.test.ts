import { describe, expect, it } from 'vitest';
import { syncErrorWords, syncMessageWords } from './syncWords';

describe('sync messages in words', () => {
  it.each([
    ['Synced — 16 entities pushed, 25 pulled', 'Synced — 16 changes sent, 25 changes received'],
    ['Synced — 1 entities pushed, 0 pulled (cleared local data to match cloud)', 'Synced — 1 change sent, 0 changes received (cleared local data to match cloud)'],
    ['Pushed 1 entities', 'Sent 1 change'],
    ['LAN pushed 3 entities', 'Sent 3 changes to the server PC'],
    ['sync skipped', 'sync skipped'],
  ])('%j reads %j', (text, words) => {
    expect(syncMessageWords(text)).toBe(words);
  });

  it('says a failed connection plainly and leaves other errors as they are', () => {
    expect(syncErrorWords('network error: error sending request for url (http://127.0.0.1:9/api/sync/push): Failed to connect to 127.0.0.1 port 9'))
      .toBe('Could not reach the sync server. Check the network (and, on a client PC, that the server PC is on), then try again.');
    expect(syncErrorWords('not signed in to the portal')).toBe('not signed in to the portal');
  });
});
