// The sections of a saved item in the editor: a clothing item's size and
// colour variants (one by one, as a matrix, or pasted rows), and a dish's
// variants, add-ons and recipe.
import { useState } from 'react';
import {
  createVariantMatrix, deleteItemAddon, deleteItemRecipeLine, deleteItemVariant, saveItemAddon, saveItemRecipeLine,
  saveItemVariant,
} from '../../api/catalogue';
import type { Item, ItemAddon, ItemRecipeLine, ItemVariant } from '../../api/types';
import { Button } from '../../components/Button';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { formatRupees } from '../../format/format';
import { matrixPlan, parseVariantRows } from './inventoryRules';

export interface ExtrasProps {
  item: Item;
  variants: ItemVariant[];
  /** After a change: reload the extras; `variantsAdded` also reloads the list and the stored item. */
  onChanged: (variantsAdded: boolean) => void;
  showError: (e: unknown) => void;
  showMessage: (text: string) => void;
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

/** The web view's own confirmation before a delete. */
const confirmed = (text: string) => window.confirm(text);

export function ClothingVariants({ item, variants, onChanged, showError, showMessage, onRestock }: ExtrasProps & {
  onRestock: (variant: ItemVariant) => void;
}) {
  const [size, setSize] = useState('');
  const [colour, setColour] = useState('');
  const [price, setPrice] = useState<number | null>(null);
  const [stock, setStock] = useState(0);
  const [barcode, setBarcode] = useState('');
  const [sizes, setSizes] = useState('S, M, L, XL');
  const [colours, setColours] = useState('Black, Navy, White');
  const [matrixStock, setMatrixStock] = useState(0);
  const [matrixPrice, setMatrixPrice] = useState<number | null>(null);
  const [pasted, setPasted] = useState('');
  const [busy, setBusy] = useState<'' | 'add' | 'matrix' | 'import'>('');

  const run = async (what: 'add' | 'matrix' | 'import', work: () => Promise<void>) => {
    setBusy(what);
    try {
      await work();
    } catch (e) {
      showError(e);
    } finally {
      setBusy('');
    }
  };

  const add = () => {
    if (size.trim() === '' && colour.trim() === '') {
      showError('Enter size, colour, or a label');
      return;
    }
    void run('add', async () => {
      await saveItemVariant({
        itemId: item.id, name: '', price: price ?? item.sale_price, size: orNull(size), colour: orNull(colour),
        barcode: orNull(barcode), stockQty: stock,
      });
      setSize('');
      setColour('');
      setPrice(null);
      setStock(0);
      setBarcode('');
      onChanged(true);
    });
  };

  const generate = () => {
    const plan = matrixPlan(sizes, colours);
    if ('error' in plan) {
      showError(plan.error);
      return;
    }
    void run('matrix', async () => {
      await createVariantMatrix(item.id, plan.sizes, plan.colours, matrixStock, matrixPrice ?? item.sale_price);
      showMessage(plan.message);
      onChanged(true);
    });
  };

  const importRows = () => {
    const { blank, rows } = parseVariantRows(pasted, item.sale_price);
    if (blank) {
      showError('Paste CSV rows first');
      return;
    }
    if (rows.length === 0) {
      showError('No valid rows — use: size, colour, qty, barcode, price');
      return;
    }
    void run('import', async () => {
      let saved = 0;
      try {
        for (const r of rows) {
          await saveItemVariant({ itemId: item.id, name: '', price: r.price, size: r.size, colour: r.colour, barcode: r.barcode, stockQty: r.stock });
          saved++;
        }
        setPasted('');
        showMessage(`Imported ${saved} variant row(s)`);
      } finally {
        if (saved > 0) onChanged(true);
      }
    });
  };

  const remove = (v: ItemVariant) => {
    if (!confirmed('Delete this variant?')) return;
    deleteItemVariant(v.id).then(() => onChanged(false), showError);
  };

  return (
    <div className="item-extras">
      <section aria-label="Size / colour variants">
        <h3>Size / colour variants</h3>
        <p className="field-hint">Stock is tracked per size×colour. Parent item stock is the sum of variants.</p>
        {variants.length === 0 ? <p className="extras-empty">No variants yet</p> : (
          <ul className="extras-list">
            {variants.map((v) => (
              <li key={v.id}>
                <span>{`${v.name} — ${formatRupees(v.price)} — stock ${v.stock_qty ?? 0}${v.barcode ? ` · ${v.barcode}` : ''}`}</span>
                <Button variant="secondary" size="sm" onClick={() => onRestock(v)}>Restock</Button>
                <Button variant="ghost" size="sm" aria-label={`Delete ${v.name}`} onClick={() => remove(v)}>Delete</Button>
              </li>
            ))}
          </ul>
        )}
        <div className="extras-form">
          <TextField label="Size" name="variant-size" placeholder="M" value={size} onChange={(e) => setSize(e.target.value)} />
          <TextField label="Colour" name="variant-colour" placeholder="Navy" value={colour} onChange={(e) => setColour(e.target.value)} />
          <NumberField kind="money" optional label="Price" name="variant-price" value={price ?? item.sale_price} onValueChange={setPrice} />
          <NumberField kind="qty" label="Stock" name="variant-stock" value={stock} onValueChange={setStock} />
          <TextField label="Barcode" name="variant-barcode" placeholder="Optional" value={barcode} onChange={(e) => setBarcode(e.target.value)} />
          <Button variant="secondary" onClick={add} loading={busy === 'add'}>Add variant</Button>
        </div>
      </section>
      <section aria-label="Quick matrix">
        <h3>Quick matrix</h3>
        <div className="extras-form">
          <TextField label="Sizes" name="matrix-sizes" placeholder="S, M, L, XL" value={sizes} onChange={(e) => setSizes(e.target.value)} />
          <TextField label="Colours" name="matrix-colours" placeholder="Black, Navy" value={colours} onChange={(e) => setColours(e.target.value)} />
          <NumberField kind="qty" label="Opening stock each" name="matrix-stock" value={matrixStock} onValueChange={setMatrixStock} />
          <NumberField kind="money" optional label="Price each" name="matrix-price" value={matrixPrice} onValueChange={setMatrixPrice} />
          <Button variant="secondary" onClick={generate} loading={busy === 'matrix'}>Generate rows</Button>
        </div>
      </section>
      <section aria-label="Import CSV">
        <h3>Import CSV</h3>
        <p className="field-hint">One row per variant: size, colour, qty, barcode, price</p>
        <textarea className="input" rows={4} aria-label="Variant rows" placeholder={'M,Navy,5,8901234567890,499\nL,Black,3,,549'}
          value={pasted} onChange={(e) => setPasted(e.target.value)} />
        <Button variant="secondary" onClick={importRows} loading={busy === 'import'}>Import rows</Button>
      </section>
    </div>
  );
}

export function DishExtras({ item, variants, addons, recipe, rawItems, onChanged, showError, showMessage }: ExtrasProps & {
  addons: ItemAddon[];
  recipe: ItemRecipeLine[];
  rawItems: Item[];
}) {
  const [variantName, setVariantName] = useState('');
  const [variantPrice, setVariantPrice] = useState(0);
  const [addonName, setAddonName] = useState('');
  const [addonPrice, setAddonPrice] = useState(0);
  const [ingredient, setIngredient] = useState('');
  const [qty, setQty] = useState(1);

  const addVariant = () => {
    if (variantName.trim() === '') {
      showError('Variant name is required');
      return;
    }
    saveItemVariant({ itemId: item.id, name: variantName.trim(), price: variantPrice, size: null, colour: null, barcode: null, stockQty: null })
      .then(() => {
        setVariantName('');
        setVariantPrice(0);
        onChanged(true);
      }, showError);
  };

  const addAddon = () => {
    if (addonName.trim() === '') {
      showError('Add-on name is required');
      return;
    }
    saveItemAddon(item.id, addonName.trim(), addonPrice).then(() => {
      setAddonName('');
      setAddonPrice(0);
      onChanged(false);
    }, showError);
  };

  const addIngredient = () => {
    if (!ingredient) {
      showError('Pick an ingredient item');
      return;
    }
    const q = qty > 0 ? qty : 1;
    saveItemRecipeLine(item.id, ingredient, q).then(() => {
      setIngredient('');
      setQty(1);
      onChanged(false);
      showMessage('Ingredient linked to recipe');
    }, showError);
  };

  const del = (text: string, work: () => Promise<unknown>) => {
    if (!confirmed(text)) return;
    work().then(() => onChanged(false), showError);
  };

  return (
    <div className="item-extras">
      <section aria-label="Variants">
        <h3>Variants</h3>
        {variants.length === 0 ? <p className="extras-empty">No variants</p> : (
          <ul className="extras-list">
            {variants.map((v) => (
              <li key={v.id}>
                <span>{`${v.name} — ${formatRupees(v.price)}`}</span>
                <Button variant="ghost" size="sm" aria-label={`Delete ${v.name}`} onClick={() => del('Delete this variant?', () => deleteItemVariant(v.id))}>Delete</Button>
              </li>
            ))}
          </ul>
        )}
        <div className="extras-form">
          <TextField label="Name" name="dish-variant-name" placeholder="Half / Full" value={variantName} onChange={(e) => setVariantName(e.target.value)} />
          <NumberField kind="money" label="Price" name="dish-variant-price" value={variantPrice} onValueChange={setVariantPrice} />
          <Button variant="secondary" onClick={addVariant}>Add variant</Button>
        </div>
      </section>
      <section aria-label="Add-ons">
        <h3>Add-ons</h3>
        {addons.length === 0 ? <p className="extras-empty">No add-ons</p> : (
          <ul className="extras-list">
            {addons.map((a) => (
              <li key={a.id}>
                <span>{`${a.name} — ${formatRupees(a.price)}`}</span>
                <Button variant="ghost" size="sm" aria-label={`Delete ${a.name}`} onClick={() => del('Delete this add-on?', () => deleteItemAddon(a.id))}>Delete</Button>
              </li>
            ))}
          </ul>
        )}
        <div className="extras-form">
          <TextField label="Name" name="addon-name" placeholder="Extra cheese" value={addonName} onChange={(e) => setAddonName(e.target.value)} />
          <NumberField kind="money" label="Price" name="addon-price" value={addonPrice} onValueChange={setAddonPrice} />
          <Button variant="secondary" onClick={addAddon}>Add add-on</Button>
        </div>
      </section>
      <section aria-label="Recipe (raw stock)">
        <h3>Recipe (raw stock)</h3>
        <p className="field-hint">Link raw ingredients from Raw stock. Stock deducts when the ticket is paid.</p>
        {recipe.length === 0 ? <p className="extras-empty">No recipe yet</p> : (
          <ul className="extras-list">
            {recipe.map((r) => (
              <li key={r.id}>
                <span>{`${r.ingredient_name} × ${r.qty}`}</span>
                <Button variant="ghost" size="sm" aria-label={`Delete ${r.ingredient_name}`}
                  onClick={() => del('Remove this ingredient from the recipe?', () => deleteItemRecipeLine(r.id))}>Delete</Button>
              </li>
            ))}
          </ul>
        )}
        <div className="extras-form">
          <SelectField label="Ingredient" name="recipe-ingredient" value={ingredient} onChange={(e) => setIngredient(e.target.value)}>
            <option value="">— Pick ingredient —</option>
            {rawItems.map((r) => (
              <option key={r.id} value={r.id}>{r.stock_qty > 0 ? `${r.name} (${r.stock_qty} in stock)` : r.name}</option>
            ))}
          </SelectField>
          <NumberField kind="qty" label="Qty used" name="recipe-qty" value={qty} onValueChange={setQty} hint={qty > 0 ? undefined : "Empty counts as 1"} />
          <Button variant="secondary" onClick={addIngredient}>Add ingredient</Button>
        </div>
      </section>
    </div>
  );
}
