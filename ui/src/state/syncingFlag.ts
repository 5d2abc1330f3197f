// One page-wide flag: is a sync running? Setting it to the value it already
// has notifies nobody.

type Subscriber = (value: boolean) => void;

let value = false;
const subscribers = new Set<Subscriber>();

export const syncingFlag = {
  get(): boolean {
    return value;
  },
  set(next: boolean): void {
    if (next === value) return;
    value = next;
    for (const s of [...subscribers]) s(value);
  },
  subscribe(s: Subscriber): () => void {
    subscribers.add(s);
    return () => void subscribers.delete(s);
  },
};
