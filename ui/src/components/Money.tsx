import { formatAmount, formatRupees } from '../format/format';
import { roundMoney } from '../format/money';

/** An amount in rupees and paise; negatives take the negative style. */
export function Money({ amount, plain = false }: { amount: number | null | undefined; plain?: boolean }) {
  const n = typeof amount === 'number' && Number.isFinite(amount) ? roundMoney(amount) : 0;
  return <span className={n < 0 ? 'money money-negative' : 'money'}>{plain ? formatAmount(amount) : formatRupees(amount)}</span>;
}
