import { useEffect, useState } from 'react';
import { listItemVariants } from '../../api/catalogue';
import type { Item, ItemVariant } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Button } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { formatRupees } from '../../format/format';

/** "Pick variant": one active size / colour of an item. */
export function VariantPicker({ item, onPick, onClose }: { item: Item | null; onPick: (v: ItemVariant) => void; onClose: () => void }) {
  const [variants, setVariants] = useState<ItemVariant[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [chosen, setChosen] = useState<string | null>(null);

  useEffect(() => {
    if (!item) return;
    let live = true;
    setLoading(true);
    setError('');
    setChosen(null);
    setVariants([]);
    listItemVariants(item.id)
      .then((list) => {
        if (!live) return;
        const active = list.filter((v) => v.is_active);
        setVariants(active);
        if (active.length === 1) setChosen(active[0]!.id);
      })
      .catch((e) => live && setError(errorText(e)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [item]);

  const add = () => {
    const v = variants.find((x) => x.id === chosen);
    if (!v) {
      setError('Pick a size / colour');
      return;
    }
    onPick(v);
    onClose();
  };

  return (
    <Modal
      open={item !== null}
      title={item ? `Pick variant — ${item.name}` : 'Pick variant'}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>Cancel</Button>
          <Button onClick={add} disabled={loading || chosen === null}>Add</Button>
        </>
      }
    >
      {loading ? <p>Loading variants…</p> : null}
      {!loading && !error && variants.length === 0 ? <p>No variants — add them on Inventory first.</p> : null}
      {variants.length > 0 ? (
        <fieldset className="variant-choices">
          <legend>Size / colour</legend>
          {variants.map((v) => (
            <label key={v.id} className="variant-choice">
              <input type="radio" name="variant" checked={chosen === v.id} onChange={() => setChosen(v.id)} />
              {`${v.name} — ${formatRupees(v.price > 0 ? v.price : item?.sale_price ?? 0)} · stock ${v.stock_qty}`}
            </label>
          ))}
        </fieldset>
      ) : null}
      {error ? <div className="alert alert-danger" role="alert">{error}</div> : null}
    </Modal>
  );
}
