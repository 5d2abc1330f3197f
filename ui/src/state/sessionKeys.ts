// Window-session keys, kept in session storage for the life of the window.
// A missing or failing storage reads as empty and ignores writes.

export const SESSION_KEYS = {
  businessType: 'ledgora.business-type',
  activeShopId: 'ledgora.active-shop-id',
  clientManualShopPick: 'ledgora.client-manual-shop-pick',
  shopSetup: 'ledgora.shop-setup',
} as const;

export type SessionKey = (typeof SESSION_KEYS)[keyof typeof SESSION_KEYS];

export interface KeyValueStore {
  get(key: string): string;
  set(key: string, value: string): void;
  remove(key: string): void;
}

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

export const sessionStore: KeyValueStore = {
  get(key) {
    try {
      return storage()?.getItem(key) ?? '';
    } catch {
      return '';
    }
  },
  set(key, value) {
    try {
      storage()?.setItem(key, value);
    } catch {
      // ignored: the key simply is not kept
    }
  },
  remove(key) {
    try {
      storage()?.removeItem(key);
    } catch {
      // ignored
    }
  },
};

/** An in-memory store with the same rules, for tests. */
export function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { dump(): Record<string, string> } {
  const map = new Map(Object.entries(initial));
  return {
    get: (key) => map.get(key) ?? '',
    set: (key, value) => void map.set(key, value),
    remove: (key) => void map.delete(key),
    dump: () => Object.fromEntries(map),
  };
}
