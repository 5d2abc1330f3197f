// Pure rules of the party import preview.

export const PARTY_TEMPLATE_HEADER = 'Name,GSTIN,Phone,State,OpeningBalance';

/** The blank parties template: the header, one sample line, a line feed. */
export const PARTY_TEMPLATE = `${PARTY_TEMPLATE_HEADER}\nDemo Supplier,22AAAAA0000A1Z5,9876543210,33,0\n`;

/** The CSV exports of the Tally tab: button, default file name, which text, success message. */
export const TALLY_EXPORTS = [
  { label: 'Parties CSV', fileName: 'Ledgora-parties.csv', text: 'parties', done: 'Parties CSV saved' },
  { label: 'Items CSV', fileName: 'Ledgora-items.csv', text: 'items', done: 'Items CSV saved' },
  { label: 'Sales & purchases CSV', fileName: 'Ledgora-invoices.csv', text: 'invoices', done: 'Sales & purchases CSV saved' },
  { label: 'Bill lines CSV', fileName: 'Ledgora-invoice-lines.csv', text: 'lines', done: 'Bill line items CSV saved' },
] as const;

export interface PartyPreviewRow {
  name: string;
  gstin: string;
  phone: string;
  state: string;
  opening: string;
}

const unquote = (cell: string) => cell.trim().replace(/^"/, '').replace(/"$/, '');

/** The rows the import would add; a first line naming "name" is the header. Quoted commas are not special. */
export function previewParties(text: string): PartyPreviewRow[] {
  const rows: PartyPreviewRow[] = [];
  text.split(/\r?\n/).forEach((raw, index) => {
    const line = raw.trim();
    if (line === '' || (index === 0 && /name/i.test(line))) return;
    const cells = line.split(',').map(unquote);
    if (!cells[0]) return;
    rows.push({ name: cells[0], gstin: cells[1] ?? '', phone: cells[2] ?? '', state: cells[3] ?? '', opening: cells[4] || '0' });
  });
  return rows;
}

export const partiesText = (n: number) => `${n} ${n === 1 ? 'party' : 'parties'}`;

/** "2025-03" as "March 2025"; a missing month number counts as January. */
export function monthLabel(yearMonth: string): string {
  const [y, m] = yearMonth.split('-');
  const d = new Date(Number(y), (Number(m) || 1) - 1, 1);
  return d.toLocaleDateString('en-IN', { month: 'long', year: 'numeric' });
}
