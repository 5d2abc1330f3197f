// The sync service's messages in a shopkeeper's words: counts of changes
// sent and received (one change, two changes), and a network failure said
// plainly instead of the transfer library's text.

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
const changes = (n: number) => plural(n, 'change', 'changes');

/** A sync failure as the shopkeeper reads it; other texts pass unchanged. */
export function syncErrorWords(text: string): string {
  const t = text.trim();
  if (/error sending request for url|could not connect|failed to connect|couldn't connect/i.test(t)) {
    return 'Could not reach the sync server. Check the network (and, on a client PC, that the server PC is on), then try again.';
  }
  return t;
}

/** A sync outcome's message with its counts in words: "Synced — 16 changes sent, 1 change received". */
export function syncMessageWords(text: string): string {
  return text
    .replace(/(\d+) entities pushed, (\d+) pulled/g, (_m, a: string, b: string) => `${changes(Number(a))} sent, ${changes(Number(b))} received`)
    .replace(/^LAN pushed (\d+) entities/, (_m, a: string) => `Sent ${changes(Number(a))} to the server PC`)
    .replace(/^Pushed (\d+) entities/, (_m, a: string) => `Sent ${changes(Number(a))}`);
}
