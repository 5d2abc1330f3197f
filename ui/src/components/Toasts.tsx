import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../bridge/errors';

export const SUCCESS_TOAST_MS = 3200;
export const ERROR_TOAST_MS = 4500;

export interface ToastContent {
  text: string;
  lines?: string[];
}

export interface ToastsProps {
  success: ToastContent | null;
  error: ToastContent | null;
  onSuccessDone: () => void;
  onErrorDone: () => void;
  compact?: boolean;
  /** "top" keeps a screen's bottom bar (such as a sticky Save button) clear. */
  placement?: 'bottom' | 'top';
}

function useAutoClear(content: ToastContent | null, ms: number, done: () => void) {
  useEffect(() => {
    if (!content) return;
    const t = setTimeout(done, ms);
    return () => clearTimeout(t);
  }, [content, ms, done]);
}

function ToastBody({ content, compact }: { content: ToastContent; compact: boolean }) {
  const lines = content.lines ?? [];
  if (compact) return <>{[content.text, ...lines].join(' · ')}</>;
  return (
    <>
      <div>{content.text}</div>
      {lines.map((l, i) => (
        <div key={i} className="toast-line">{l}</div>
      ))}
    </>
  );
}

/** A success toast (3.2 s) and an error toast (4.5 s); each clears itself after its time. */
export function Toasts({ success, error, onSuccessDone, onErrorDone, compact = false, placement = 'bottom' }: ToastsProps) {
  useAutoClear(success, SUCCESS_TOAST_MS, onSuccessDone);
  useAutoClear(error, ERROR_TOAST_MS, onErrorDone);
  return (
    <div className={placement === 'top' ? 'toasts toasts-top' : 'toasts'}>
      {success ? (
        <div className="toast toast-success" role="status" aria-live="polite">
          <ToastBody content={success} compact={compact} />
        </div>
      ) : null}
      {error ? (
        <div className="toast toast-error" role="alert" aria-live="assertive">
          <ToastBody content={error} compact={compact} />
        </div>
      ) : null}
    </div>
  );
}

/**
 * Toast state for a screen: showSuccess(message), showError(error), and the
 * element to render; at the top on a screen whose corner below holds its
 * totals and main button.
 */
export function useToasts(placement: 'bottom' | 'top' = 'bottom') {
  const [success, setSuccess] = useState<ToastContent | null>(null);
  const [error, setError] = useState<ToastContent | null>(null);
  const clearSuccess = useCallback(() => setSuccess(null), []);
  const clearError = useCallback(() => setError(null), []);
  const showSuccess = useCallback((text: string, lines?: string[]) => setSuccess({ text, lines }), []);
  const showError = useCallback((e: unknown, lines?: string[]) => setError({ text: errorText(e), lines }), []);
  const element = <Toasts success={success} error={error} onSuccessDone={clearSuccess} onErrorDone={clearError} placement={placement} />;
  return { showSuccess, showError, element };
}
