import { useEffect, useState } from 'react';
import type { InvoicePaymentSplit, PaymentMode } from '../../api/types';
import { Button } from '../../components/Button';
import { NumberInput } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { formatRupees } from '../../format/format';
import { addSplitRow, exactSplit, finalSplits, firstModeOf, splitAmountOf, splitRowKey, splitSummary, wholeRupees, type SplitRow } from './billingRules';

export interface PaymentSplitDialogProps {
  open: boolean;
  total: number;
  firstMode: string;
  modes: PaymentMode[];
  busy?: boolean;
  onClose: () => void;
  /** Runs the caller's finalising step; the caller closes the dialog when it succeeds. */
  onFinalize: (splits: InvoicePaymentSplit[]) => Promise<void>;
}

/** "Payment": the bill's total split across payment modes. */
export function PaymentSplitDialog({ open, total, firstMode, modes, busy = false, onClose, onFinalize }: PaymentSplitDialogProps) {
  const start = firstModeOf(firstMode, modes);
  const [rows, setRows] = useState<SplitRow[]>([]);
  const [error, setError] = useState('');
  const [working, setWorking] = useState(false);
  const isBusy = busy || working;

  useEffect(() => {
    if (!open) return;
    setRows([{ key: splitRowKey(), mode: start, amount: wholeRupees(total) }]);
    setError('');
  }, [open, total, start]);

  const sum = splitSummary(total, rows);
  const close = () => {
    if (!isBusy) onClose();
  };
  const finalize = async () => {
    if (isBusy) return;
    const splits = finalSplits(rows);
    if (splits.length === 0) {
      setError('Enter at least one payment amount');
      return;
    }
    setWorking(true);
    try {
      await onFinalize(splits);
    } finally {
      setWorking(false);
    }
  };

  return (
    <Modal
      open={open}
      title="Payment"
      onClose={close}
      footer={
        <>
          <Button variant="secondary" onClick={close} disabled={isBusy}>Cancel</Button>
          <Button variant="accent" onClick={() => void finalize()} loading={isBusy}>Finalize payment</Button>
        </>
      }
    >
      <div className="pay-total">
        <span>Total amount</span>
        <strong>{formatRupees(sum.due)}</strong>
      </div>
      {rows.map((r, i) => (
        <div className="pay-row" key={r.key}>
          <select
            className="input"
            aria-label={`Payment mode ${i + 1}`}
            value={r.mode}
            onChange={(e) => setRows((prev) => prev.map((x) => (x.key === r.key ? { ...x, mode: e.target.value } : x)))}
          >
            {modes.map((m) => (
              <option key={m.id} value={m.code}>{m.name}</option>
            ))}
          </select>
          <NumberInput
            className="input"
            kind="money"
            aria-label={`Amount ${i + 1}`}
            autoFocus={i === 0}
            value={r.amount}
            onValueChange={(v) => {
              const amount = splitAmountOf(v);
              setError('');
              setRows((prev) => prev.map((x) => (x.key === r.key ? { ...x, amount } : x)));
            }}
          />
          <button
            type="button"
            className="btn btn-ghost btn-sm"
            aria-label="Remove payment line"
            disabled={rows.length <= 1}
            onClick={() => setRows((prev) => prev.filter((x) => x.key !== r.key))}
          >
            ✕
          </button>
        </div>
      ))}
      <div className="pay-actions">
        <Button
          variant="secondary"
          size="sm"
          disabled={isBusy || modes.length === 0}
          onClick={() => {
            setError('');
            setRows((prev) => addSplitRow(prev, total, modes, start));
          }}
        >
          + Add mode
        </Button>
        <Button
          variant="secondary"
          size="sm"
          onClick={() => {
            setError('');
            setRows((prev) => exactSplit(prev, total));
          }}
        >
          Exact amount
        </Button>
      </div>
      <dl className="pay-summary">
        <dt>Paid so far</dt>
        <dd>{formatRupees(sum.paid)}</dd>
        {sum.remaining > 0 ? (
          <><dt>Still to allocate</dt><dd>{formatRupees(sum.remaining)}</dd></>
        ) : sum.change > 0 ? (
          <><dt>Change / overpay</dt><dd>{formatRupees(sum.change)}</dd></>
        ) : (
          <><dt>Fully covered</dt><dd /></>
        )}
      </dl>
      <p className="field-hint">Split across cash, UPI, card, etc. Leave a remainder only if the customer pays later.</p>
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
    </Modal>
  );
}
