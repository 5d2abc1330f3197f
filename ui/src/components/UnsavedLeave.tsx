// The unsaved-work guard: editors register whether they hold unsaved work;
// leaving (in-app navigation or a guarded action) then asks first.
import { createContext, useCallback, useContext, useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { useBlocker, type Blocker } from 'react-router';
import { Button } from './Button';
import { Modal } from './Modal';

export const DEFAULT_UNSAVED_TITLE = 'Leave without saving?';
export const DEFAULT_UNSAVED_MESSAGE = "You have unsaved work on this page. If you leave now, you'll have to start again.";

export interface UnsavedEntry {
  dirty: boolean;
  message: string;
  title: string;
}

export interface UnsavedLeaveRegistry {
  register(id: string, entry: UnsavedEntry): void;
  unregister(id: string): void;
  guardAction(action: () => void): void;
  setRouteBlocker(blocker: Blocker | null): void;
}

const UnsavedLeaveContext = createContext<UnsavedLeaveRegistry | null>(null);

export function useUnsavedLeaveRegistry(): UnsavedLeaveRegistry {
  const ctx = useContext(UnsavedLeaveContext);
  if (!ctx) throw new Error('useUnsavedLeaveRegistry must be used within UnsavedLeaveProvider');
  return ctx;
}

export function UnsavedLeaveProvider({ children }: { children: ReactNode }) {
  const entries = useRef(new Map<string, UnsavedEntry>());
  const [dialogOpen, setDialogOpen] = useState(false);
  const held = useRef<(() => void) | null>(null);
  const blocked = useRef<Blocker | null>(null);
  const [shown, setShown] = useState<{ title: string; message: string }>({ title: DEFAULT_UNSAVED_TITLE, message: DEFAULT_UNSAVED_MESSAGE });

  const firstDirty = useCallback(() => [...entries.current.values()].find((e) => e.dirty) ?? null, []);

  const openDialog = useCallback(() => {
    const e = firstDirty();
    setShown({ title: e?.title || DEFAULT_UNSAVED_TITLE, message: e?.message || DEFAULT_UNSAVED_MESSAGE });
    setDialogOpen(true);
  }, [firstDirty]);

  const registry = useMemo<UnsavedLeaveRegistry>(
    () => ({
      register(id, entry) {
        const old = entries.current.get(id);
        if (old && old.dirty === entry.dirty && old.message === entry.message && old.title === entry.title) return;
        entries.current.set(id, entry);
      },
      unregister(id) {
        entries.current.delete(id);
      },
      guardAction(action) {
        if (!firstDirty()) {
          action();
          return;
        }
        held.current = action;
        openDialog();
      },
      setRouteBlocker(blocker) {
        if (blocker && blocker.state === 'blocked') {
          blocked.current = blocker;
          openDialog();
        } else if (!blocker) {
          blocked.current = null;
        }
      },
    }),
    [firstDirty, openDialog],
  );

  const stay = () => {
    held.current = null;
    if (blocked.current?.state === 'blocked') blocked.current.reset();
    blocked.current = null;
    setDialogOpen(false);
  };

  const leave = () => {
    const action = held.current;
    const blocker = blocked.current;
    held.current = null;
    blocked.current = null;
    setDialogOpen(false);
    if (blocker && blocker.state === 'blocked') {
      try {
        blocker.proceed();
        return;
      } catch {
        // fall through to the held action
      }
    }
    action?.();
  };

  return (
    <UnsavedLeaveContext.Provider value={registry}>
      {children}
      <Modal
        open={dialogOpen}
        title={shown.title}
        onClose={stay}
        footer={
          <>
            <Button variant="secondary" onClick={stay}>Stay</Button>
            <Button variant="danger" onClick={leave}>Leave</Button>
          </>
        }
      >
        <p>{shown.message}</p>
      </Modal>
    </UnsavedLeaveContext.Provider>
  );
}

export interface UnsavedGuardOptions {
  disabled?: boolean;
  message?: string;
  title?: string;
}

/** Registers an editor while mounted; while dirty it blocks in-app navigation and asks before the page unloads. */
export function useUnsavedGuard(dirty: boolean, options: UnsavedGuardOptions = {}): void {
  const registry = useUnsavedLeaveRegistry();
  const id = useId();
  const active = dirty && !options.disabled;
  const message = options.message ?? DEFAULT_UNSAVED_MESSAGE;
  const title = options.title ?? DEFAULT_UNSAVED_TITLE;

  useEffect(() => {
    registry.register(id, { dirty: active, message, title });
  }, [registry, id, active, message, title]);
  useEffect(() => () => registry.unregister(id), [registry, id]);

  const blocker = useBlocker(active);
  useEffect(() => {
    if (blocker.state === 'blocked') registry.setRouteBlocker(blocker);
  }, [blocker, registry]);

  useEffect(() => {
    if (!active) return;
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [active]);
}

export function UnsavedGuard({ dirty, ...options }: UnsavedGuardOptions & { dirty: boolean }) {
  useUnsavedGuard(dirty, options);
  return null;
}

/** The dirty test of editors: the record's JSON text differs from the snapshot taken when it was opened. */
export function isDirtyAgainst(snapshot: string | null, current: unknown): boolean {
  return snapshot !== null && JSON.stringify(current) !== snapshot;
}

/** Whether an unsaved sale holds work worth guarding. */
export function saleDraftHasWork(draft: {
  lines: ReadonlyArray<{ item_name?: string | null }>;
  party_id?: string | null;
  notes?: string | null;
  paid_amount?: number | null;
  bill_discount?: number | null;
}): boolean {
  return (
    draft.lines.some((l) => (l.item_name ?? '').trim() !== '') ||
    Boolean(draft.party_id) ||
    (draft.notes ?? '').trim() !== '' ||
    (draft.paid_amount ?? 0) > 0 ||
    (draft.bill_discount ?? 0) > 0
  );
}
