import type { Item } from '../../api/types';
import { Button } from '../../components/Button';
import { NumberField, SelectField } from '../../components/Fields';
import { emptyQtyLine, itemLabel, type QtyLine } from './common';

/** Rows of item and quantity with Remove and Add line. */
export function QtyLines({ lines, items, onChange, firstChoice, removeAlways = false }: {
  lines: QtyLine[];
  items: Item[];
  onChange: (lines: QtyLine[]) => void;
  firstChoice: string;
  removeAlways?: boolean;
}) {
  const set = (key: string, patch: Partial<QtyLine>) => onChange(lines.map((l) => (l.key === key ? { ...l, ...patch } : l)));
  return (
    <div className="qty-lines">
      {lines.map((l, i) => (
        <div className="qty-line" key={l.key}>
          <SelectField label="Item" name={`item-${i}`} value={l.item_id} onChange={(e) => set(l.key, { item_id: e.target.value })}>
            <option value="">{firstChoice}</option>
            {items.map((it) => (
              <option key={it.id} value={it.id}>{itemLabel(it)}</option>
            ))}
          </SelectField>
          <NumberField kind="qty" label="Qty" name={`qty-${i}`} min={1} value={l.qty} onValueChange={(v) => set(l.key, { qty: v })} />
          {removeAlways || lines.length > 1 ? (
            <Button variant="ghost" size="sm" onClick={() => onChange(lines.filter((x) => x.key !== l.key))}>Remove</Button>
          ) : null}
        </div>
      ))}
      <Button variant="secondary" size="sm" onClick={() => onChange([...lines, emptyQtyLine()])}>Add line</Button>
    </div>
  );
}
