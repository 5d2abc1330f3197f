// One change at a time on a list screen: the work, then the screen's reload;
// a failure goes to the error toast and the lists stay as they are.
import { useState } from 'react';

export function useReloadingAction(reload: () => void, showError: (e: unknown) => void) {
  const [busy, setBusy] = useState(false);
  const act = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await work();
      reload();
    } catch (e) {
      showError(e);
    } finally {
      setBusy(false);
    }
  };
  return { busy, act };
}
