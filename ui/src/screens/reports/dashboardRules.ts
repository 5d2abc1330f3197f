// The sales dashboard's pure parts.
import type { BusinessType } from '../../state/businessType';

export interface DayBar {
  date: string;
  label: string;
  salesPct: number;
  purchasesPct: number;
  tooltip: string;
}

/** Bars as a percentage of the largest single day's value (the scale is at least 1). */
export function dayBars(days: readonly { date: string; sales: number; purchases: number }[]): DayBar[] {
  const top = Math.max(1, ...days.flatMap((d) => [d.sales, d.purchases]));
  return days.map((d) => ({
    date: d.date,
    label: d.date.slice(-2),
    salesPct: (d.sales / top) * 100,
    purchasesPct: (d.purchases / top) * 100,
    tooltip: `${d.date} · sales ${d.sales}`,
  }));
}

export function sampleDataText(kind: BusinessType): string {
  switch (kind) {
    case 'distributor':
      return 'Load demo godowns, FMCG items with batches, a wholesale customer, PO/GRN, stock transfer, van dispatch, and sample invoices to explore distributor workflows.';
    case 'manufacturing':
      return 'Load demo raw/semi/FG items, multi-level BOM, work centers, a draft MO, job work, and sample invoices to explore manufacturing workflows.';
    case 'clothing':
      return 'Load demo items with size/colour variants, a customer, and one paid sale to explore Ledgora.';
    default:
      return 'Load a demo customer, two products, and one paid sale to explore Ledgora quickly.';
  }
}
