// What the settings panels share: their message area and a confirmation step.
import { useCallback, useState } from 'react';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { ConfirmDialog } from '../../components/ConfirmDialog';

/** One message and one error, shown above the panel's content. */
export function usePanelMessages() {
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const showMessage = useCallback((text: string) => {
    setError(null);
    setMessage(text);
  }, []);
  const showError = useCallback((e: unknown) => {
    setMessage(null);
    setError(errorText(e));
  }, []);
  const clear = useCallback(() => {
    setMessage(null);
    setError(null);
  }, []);
  const element = (
    <div className="settings-messages">
      <Alert variant="danger">{error}</Alert>
      <Alert variant="success">{message}</Alert>
    </div>
  );
  return { message, error, showMessage, showError, clear, element };
}

/** Asks before a destructive step; the step runs only on a yes. */
export function useConfirmStep() {
  const [pending, setPending] = useState<{ title: string; message: string; label: string; run: () => void } | null>(null);
  const ask = useCallback((title: string, message: string, label: string, run: () => void) => setPending({ title, message, label, run }), []);
  const element = (
    <ConfirmDialog
      open={pending !== null}
      title={pending?.title ?? ''}
      message={pending?.message ?? ''}
      confirmLabel={pending?.label}
      onCancel={() => setPending(null)}
      onConfirm={() => {
        const p = pending;
        setPending(null);
        p?.run();
      }}
    />
  );
  return { ask, element };
}
