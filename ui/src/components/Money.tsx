import { formatRupees, formatWholeNumber } from '../format/format';

/** An amount in whole rupees; negatives take the negative style. */
export function Money({ amount, plain = false }: { amount: number | null | undefined; plain?: boolean }) {
  const n = typeof amount === 'number' && Number.isFinite(amount) ? Math.round(amount) : 0;
  return <span className={n < 0 ? 'money money-negative' : 'money'}>{plain ? formatWholeNumber(amount) : formatRupees(amount)}</span>;
}
