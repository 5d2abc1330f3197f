import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import {
  adjustStock, adjustVariantStock, deleteItem, listItemAddons, listItemRecipeLines, listItems, listItemVariants, lookupBarcode,
  saveItem, seedClothingStyles, seedRestaurantMenu,
} from '../../api/catalogue';
import { newItem } from '../../api/blanks';
import { getUnits, listCategories, saveCategory } from '../../api/settings';
import type { BarcodeLookup, Item, ItemAddon, ItemCategory, ItemRecipeLine, ItemUnit, ItemVariant } from '../../api/types';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { DishPhoto } from '../../components/DishPhoto';
import { NumberField, SelectField, TextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { Money } from '../../components/Money';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { isDirtyAgainst, useUnsavedGuard } from '../../components/UnsavedLeave';
import { businessTypeLabel, formatRupees, unitShort } from '../../format/format';
import { GST_RATES } from '../../format/gst';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import {
  isPlaceholderCategory, itemForSave, itemSaveError, lookupMessage, nameFromLookup, restockTitle, shopKindOf, stockText,
  textOrNull, unitForHint, wholesaleCell, type RestockTarget, type ShopKind,
} from './inventoryRules';
import { ClothingVariants, DishExtras } from './ItemExtras';

const SEARCH_DELAY_MS = 200;
const PHOTO_MAX_BYTES = 2_500_000;

interface Restock extends RestockTarget {
  qty: number;
  note: string;
}

interface Scan {
  code: string;
  hit: BarcodeLookup | null;
}

/** The catalogue: the inventory list, or a restaurant's menu, with the item editor and its dialogs. */
export default function ItemsScreen() {
  const app = useApp();
  const type = businessTypeOrRetail(app.profile?.business_type);
  const kind = shopKindOf(type);
  const restaurant = kind === 'restaurant';
  const clothing = kind === 'clothing';
  const toasts = useToasts();
  const { showError, showSuccess } = toasts;

  const [search, setSearch] = useState('');
  const [items, setItems] = useState<Item[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [units, setUnits] = useState<ItemUnit[]>([]);
  const [categories, setCategories] = useState<ItemCategory[]>([]);
  const [rawItems, setRawItems] = useState<Item[]>([]);
  const searchRef = useRef(search);
  searchRef.current = search;

  const [chooserOpen, setChooserOpen] = useState(false);
  const [scan, setScan] = useState<Scan | null>(null);
  const [looking, setLooking] = useState(false);
  const [editing, setEditing] = useState<Item | null>(null);
  const [snapshot, setSnapshot] = useState<string | null>(null);
  const [viaChooser, setViaChooser] = useState(false);
  const [saving, setSaving] = useState(false);
  const [restock, setRestock] = useState<Restock | null>(null);
  const [restocking, setRestocking] = useState(false);
  const [deleting, setDeleting] = useState<Item | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);
  const [seeding, setSeeding] = useState(false);

  // Editor extras, reset whenever the editor closes.
  const [categoryId, setCategoryId] = useState<string | null>(null);
  const [newCategoryOpen, setNewCategoryOpen] = useState(false);
  const [newCategoryName, setNewCategoryName] = useState('');
  const [creatingCategory, setCreatingCategory] = useState(false);
  const [variants, setVariants] = useState<ItemVariant[]>([]);
  const [addons, setAddons] = useState<ItemAddon[]>([]);
  const [recipe, setRecipe] = useState<ItemRecipeLine[]>([]);
  const [extrasTick, setExtrasTick] = useState(0);

  // A slower earlier answer never replaces a later one.
  const loadSeq = useRef(0);
  const load = useCallback(async () => {
    const text = searchRef.current.trim();
    const seq = ++loadSeq.current;
    try {
      const [list, u, cats, raw] = await Promise.all([
        listItems(text === '' ? null : text, restaurant ? 'dish' : null),
        getUnits(),
        restaurant ? listCategories() : Promise.resolve<ItemCategory[]>([]),
        restaurant ? listItems(null, 'raw') : Promise.resolve<Item[]>([]),
      ]);
      if (seq !== loadSeq.current) return;
      setItems(restaurant ? list.filter((i) => (i.item_kind || 'dish') === 'dish') : list);
      setUnits(u);
      setCategories(cats.filter((c) => !isPlaceholderCategory(c.name)));
      setRawItems(raw.filter((i) => i.item_kind === 'raw'));
      setLoaded(true);
    } catch (e) {
      if (seq === loadSeq.current) showError(e);
    }
  }, [restaurant, showError]);

  // At once when the screen opens, then 200 ms after the last change of the search text.
  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      void load();
      return;
    }
    const t = setTimeout(() => void load(), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [search, load]);

  const savedId = editing?.id ?? '';
  useEffect(() => {
    if (!savedId || !(restaurant || clothing)) {
      setVariants([]);
      setAddons([]);
      setRecipe([]);
      return;
    }
    let live = true;
    Promise.all([
      listItemVariants(savedId),
      restaurant ? listItemAddons(savedId) : Promise.resolve<ItemAddon[]>([]),
      restaurant ? listItemRecipeLines(savedId) : Promise.resolve<ItemRecipeLine[]>([]),
    ]).then(([v, a, r]) => {
      if (!live) return;
      setVariants(v);
      setAddons(a);
      setRecipe(r);
    }, (e) => live && showError(e));
    return () => {
      live = false;
    };
  }, [savedId, restaurant, clothing, extrasTick, showError]);

  useUnsavedGuard(editing !== null && isDirtyAgainst(snapshot, editing), {
    message: "Item details are not saved yet. Leave and you'll lose your changes.",
  });

  const openEditor = (item: Item, fromChooser: boolean) => {
    const copy = { ...item };
    setEditing(copy);
    setSnapshot(JSON.stringify(copy));
    setViaChooser(fromChooser);
    setCategoryId(copy.category_id ?? null);
    setNewCategoryOpen(false);
    setNewCategoryName('');
  };
  const closeEditor = () => {
    setEditing(null);
    setSnapshot(null);
    setViaChooser(false);
    setCategoryId(null);
    setNewCategoryOpen(false);
    setNewCategoryName('');
  };
  const set = (change: Partial<Item>) => setEditing((it) => (it ? { ...it, ...change } : it));

  const blankDish = () => newItem({ item_type: 'product', item_kind: 'dish', is_veg: 1 });

  const save = async () => {
    if (!editing || saving) return;
    const problem = itemSaveError(editing, items, kind, units, newCategoryOpen);
    if (problem) {
      showError(problem);
      return;
    }
    setSaving(true);
    try {
      const saved = await saveItem(itemForSave(editing, kind, units, categoryId));
      await load();
      if (restaurant || clothing) {
        setEditing(saved);
        setSnapshot(JSON.stringify(saved));
        showSuccess(restaurant ? 'Saved — you can add variants and add-ons below' : 'Saved — add size/colour variants below');
      } else {
        closeEditor();
      }
    } catch (e) {
      showError(e);
    } finally {
      setSaving(false);
    }
  };

  /** After variants were added: the list again, and the stored item afresh (its stock is the variants' sum). */
  const extrasChanged = async (variantsAdded: boolean) => {
    setExtrasTick((t) => t + 1);
    if (restaurant && !variantsAdded) {
      void load();
      return;
    }
    if (!variantsAdded) return;
    await load();
    if (!editing?.id) return;
    try {
      const fresh = (await listItems(null, null)).find((i) => i.id === editing.id);
      if (fresh) {
        setEditing(fresh);
        setSnapshot(JSON.stringify(fresh));
      }
    } catch (e) {
      showError(e);
    }
  };

  const lookUp = async () => {
    if (!scan || looking) return;
    const code = scan.code.trim();
    if (code === '') return;
    setLooking(true);
    try {
      const answer = await lookupBarcode(code);
      if (answer.existing) {
        setScan({ code: scan.code, hit: answer });
        return;
      }
      setScan(null);
      openEditor(newItem({ barcode: answer.barcode || code, name: nameFromLookup(answer), unit_id: unitForHint(units, answer.unit_hint) }), true);
      showSuccess(lookupMessage(answer));
    } catch (e) {
      showError(e);
    } finally {
      setLooking(false);
    }
  };

  const applyRestock = async () => {
    if (!restock || restocking) return;
    const qty = Number.isFinite(restock.qty) ? restock.qty : 0;
    const note = restock.note === '' ? null : restock.note;
    setRestocking(true);
    try {
      if (restock.variant) await adjustVariantStock(restock.variant.id, qty, note);
      else await adjustStock(restock.item.id, qty, note);
      const wasVariant = Boolean(restock.variant);
      setRestock(null);
      if (wasVariant) await extrasChanged(true);
      else await load();
    } catch (e) {
      showError(e);
    } finally {
      setRestocking(false);
    }
  };

  const confirmDelete = async () => {
    if (!deleting || deleteBusy) return;
    setDeleteBusy(true);
    try {
      await deleteItem(deleting.id);
      setDeleting(null);
      await load();
    } catch (e) {
      showError(e);
    } finally {
      setDeleteBusy(false);
    }
  };

  const seed = async () => {
    setSeeding(true);
    try {
      const n = restaurant ? await seedRestaurantMenu() : await seedClothingStyles();
      await load();
      if (restaurant) showSuccess(n > 0 ? `Added ${n} sample dishes with photos` : 'Sample dishes refreshed (already on menu)');
      else showSuccess(n > 0 ? `Added ${n} sample items with size/colour variants` : 'Sample inventory refreshed (already in catalog)');
    } catch (e) {
      showError(e);
    } finally {
      setSeeding(false);
    }
  };

  const createCategory = async () => {
    const name = newCategoryName.trim();
    if (name === '') {
      showError('Enter a category name');
      return;
    }
    if (isPlaceholderCategory(name)) {
      showError('Enter a real category name (e.g. Starters), not “New category”');
      return;
    }
    const finish = (id: string) => {
      setCategoryId(id);
      setNewCategoryName('');
      setNewCategoryOpen(false);
    };
    const existing = categories.find((c) => c.name.trim().toLowerCase() === name.toLowerCase());
    if (existing) {
      finish(existing.id);
      return;
    }
    setCreatingCategory(true);
    try {
      const saved = await saveCategory(name);
      setCategories((cs) => (cs.some((c) => c.id === saved.id) ? cs : [...cs, saved]));
      finish(saved.id);
      showSuccess(`Category “${saved.name}” created`);
    } catch (e) {
      showError(e);
    } finally {
      setCreatingCategory(false);
    }
  };

  const pickPhoto = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      showError('Choose an image file (JPG, PNG, WebP)');
      return;
    }
    if (file.size > PHOTO_MAX_BYTES) {
      showError('Keep dish photos under 2.5 MB');
      return;
    }
    const reader = new FileReader();
    reader.onload = () => set({ image_path: typeof reader.result === 'string' ? reader.result : null });
    reader.onerror = () => showError('Could not read image');
    reader.readAsDataURL(file);
  };

  const dialogs = (
    <>
      <Modal open={chooserOpen} title="Add item" onClose={() => setChooserOpen(false)}>
        <div className="choice-grid">
          <button type="button" className="choice-card" aria-label="Manual entry" onClick={() => {
            setChooserOpen(false);
            openEditor(newItem(), true);
          }}>
            <span className="choice-title">✎ Manual entry</span>
            <span className="choice-description">Type the item details yourself</span>
          </button>
          <button type="button" className="choice-card" aria-label="Barcode entry" onClick={() => {
            setChooserOpen(false);
            setScan({ code: '', hit: null });
          }}>
            <span className="choice-title">▥ Barcode entry</span>
            <span className="choice-description">Scan the pack and autofill what we can find</span>
          </button>
        </div>
      </Modal>
      <ScanDialog
        scan={scan}
        looking={looking}
        kind={kind}
        units={units}
        onCode={(code) => setScan({ code, hit: null })}
        onLookUp={() => void lookUp()}
        onSkip={() => {
          const code = scan?.code.trim() ?? '';
          setScan(null);
          openEditor(newItem({ barcode: code === '' ? null : code }), true);
        }}
        onBack={() => {
          setScan(null);
          setChooserOpen(true);
        }}
        onCancel={() => setScan(null)}
        onRestock={(hit) => {
          setScan(null);
          if (hit.existing) setRestock({ item: hit.existing, variant: hit.existing_variant, qty: 0, note: '' });
        }}
        onEdit={(hit) => {
          setScan(null);
          if (hit.existing) openEditor(hit.existing, false);
        }}
      />
      <Modal
        open={editing !== null}
        wide
        title={restaurant ? (editing?.id ? 'Edit dish' : 'New dish') : editing?.id ? 'Edit item' : 'New item'}
        onClose={closeEditor}
        footer={
          <>
            {editing?.id ? (
              <Button variant="danger" onClick={() => {
                const it = editing;
                closeEditor();
                setDeleting(it);
              }}>Delete</Button>
            ) : null}
            {!editing?.id && viaChooser ? (
              <Button variant="secondary" onClick={() => {
                closeEditor();
                setChooserOpen(true);
              }}>Back</Button>
            ) : null}
            <Button variant="secondary" onClick={closeEditor}>Cancel</Button>
            <Button type="submit" form="item-form" loading={saving}>Save</Button>
          </>
        }
      >
        {editing ? (
          <>
            <form id="item-form" className="form-grid" onSubmit={(e) => {
              e.preventDefault();
              void save();
            }}>
              {restaurant ? (
                <DishFields
                  item={editing}
                  set={set}
                  categories={categories}
                  categoryId={categoryId}
                  onCategory={(id) => {
                    setCategoryId(id);
                    setNewCategoryOpen(false);
                  }}
                  newCategoryOpen={newCategoryOpen}
                  newCategoryName={newCategoryName}
                  creatingCategory={creatingCategory}
                  onNewCategoryOpen={setNewCategoryOpen}
                  onNewCategoryName={setNewCategoryName}
                  onCreateCategory={() => void createCategory()}
                  onPhoto={pickPhoto}
                />
              ) : (
                <ItemFields item={editing} set={set} kind={kind} units={units} hasVariants={variants.length > 0} />
              )}
            </form>
            {editing.id && clothing ? (
              <ClothingVariants item={editing} variants={variants} onChanged={(added) => void extrasChanged(added)}
                showError={showError} showMessage={showSuccess}
                onRestock={(v) => setRestock({ item: editing, variant: v, qty: 0, note: '' })} />
            ) : null}
            {editing.id && restaurant ? (
              <DishExtras item={editing} variants={variants} addons={addons} recipe={recipe} rawItems={rawItems}
                onChanged={(added) => void extrasChanged(added)} showError={showError} showMessage={showSuccess} />
            ) : null}
          </>
        ) : null}
      </Modal>
      <Modal
        open={restock !== null}
        title={restock ? restockTitle(restock, kind, units) : ''}
        onClose={() => setRestock(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setRestock(null)}>Cancel</Button>
            <Button type="submit" form="restock-form" loading={restocking}>Apply</Button>
          </>
        }
      >
        {restock ? (
          <form id="restock-form" onSubmit={(e) => {
            e.preventDefault();
            void applyRestock();
          }}>
            <p>{`Current: ${stockText(restock, kind, units)}`}</p>
            <NumberField kind="qty" label="Qty to add (+ / −)" name="restock-qty" allowNegative autoFocus value={restock.qty}
              onValueChange={(v) => setRestock((r) => (r ? { ...r, qty: v } : r))} />
            <TextField label="Note" name="restock-note" value={restock.note} onChange={(e) => {
              const note = e.target.value;
              setRestock((r) => (r ? { ...r, note } : r));
            }} />
          </form>
        ) : null}
      </Modal>
      <Modal
        open={deleting !== null}
        title={restaurant ? 'Delete dish' : 'Delete item'}
        onClose={() => setDeleting(null)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setDeleting(null)}>Cancel</Button>
            <Button variant="danger" loading={deleteBusy} onClick={() => void confirmDelete()}>Delete</Button>
          </>
        }
      >
        {deleting ? (
          <p>
            Remove <strong>{deleting.name}</strong>
            {restaurant ? ' from the menu' : clothing ? ' from inventory' : ` (${unitShort(deleting, units)}) from inventory`}
            ? This cannot be undone.
          </p>
        ) : null}
      </Modal>
    </>
  );

  if (restaurant) {
    return (
      <MenuView
        dishes={items}
        loaded={loaded}
        categories={categories}
        search={search}
        onSearch={setSearch}
        seeding={seeding}
        onSeed={() => void seed()}
        onAdd={() => openEditor(blankDish(), false)}
        onOpen={(d) => openEditor(d, false)}
        toasts={toasts.element}
        dialogs={dialogs}
      />
    );
  }

  const columns: Column<Item>[] = [
    { key: 'name', header: 'Item' },
    ...(clothing ? [] : [{ key: 'unit', header: 'Unit', width: '70px', render: (i: Item) => unitShort(i, units) }]),
    { key: 'sku', header: 'SKU', width: '90px', secondary: true, render: (i) => i.sku || '—' },
    ...(clothing ? [] : [{ key: 'barcode', header: 'Barcode', width: '120px', secondary: true, render: (i: Item) => i.barcode || '—' }]),
    { key: 'gst_rate', header: 'GST%', width: '70px', align: 'right', render: (i) => String(i.gst_rate) },
    { key: 'sale_price', header: 'Sale', width: '90px', align: 'right', render: (i) => <Money amount={i.sale_price} plain /> },
    {
      key: 'wholesale', header: 'Wholesale', width: '110px', align: 'right', secondary: true,
      render: (i) => {
        const cell = wholesaleCell(i);
        return <span title={cell.title}>{cell.text}</span>;
      },
    },
    { key: 'stock_qty', header: 'Stock', width: '80px', align: 'right', render: (i) => String(i.stock_qty) },
    {
      key: 'actions', header: '', width: '200px',
      render: (i) => (
        <span className="row-actions" onClick={(e) => e.stopPropagation()}>
          <Button variant="secondary" size="sm" aria-label={`Edit ${i.name}`} onClick={() => openEditor(i, false)}>Edit</Button>
          <Button variant="secondary" size="sm" aria-label={`Restock ${i.name}`} onClick={() => setRestock({ item: i, variant: null, qty: 0, note: '' })}>Restock</Button>
          <Button variant="ghost" size="sm" aria-label={`Delete ${i.name}`} onClick={() => setDeleting(i)}>Delete</Button>
        </span>
      ),
    },
  ];

  const emptyClothing = clothing && loaded && items.length === 0 && search.trim() === '';
  return (
    <section className="page">
      <PageHeader
        title="Inventory"
        subtitle={clothing ? 'Each item can have size/colour variants with their own stock' : `Items and stock · ${businessTypeLabel(type)} shop`}
        actions={
          <>
            {emptyClothing ? <Button variant="secondary" loading={seeding} onClick={() => void seed()}>Load sample items</Button> : null}
            <Button variant="accent" onClick={() => setChooserOpen(true)}>Add item</Button>
          </>
        }
      />
      {toasts.element}
      <div className="toolbar">
        <input className="input" aria-label="Search items" placeholder="Search name, barcode, SKU…" value={search}
          onChange={(e) => setSearch(e.target.value)} />
      </div>
      {emptyClothing ? (
        <div className="alert alert-info">
          Try sample data: three items with size/colour variants and stock already set up.{' '}
          <Button variant="accent" size="sm" loading={seeding} onClick={() => void seed()}>Load sample items</Button>
        </div>
      ) : null}
      <DataTable
        columns={columns}
        rows={items}
        rowKey={(i) => i.id}
        onRowClick={(i) => openEditor(i, false)}
        emptyText={clothing ? 'No items yet — add one or load sample items with variants' : 'No items yet'}
      />
      {dialogs}
    </section>
  );
}

function ScanDialog({ scan, looking, kind, units, onCode, onLookUp, onSkip, onBack, onCancel, onRestock, onEdit }: {
  scan: Scan | null;
  looking: boolean;
  kind: ShopKind;
  units: ItemUnit[];
  onCode: (code: string) => void;
  onLookUp: () => void;
  onSkip: () => void;
  onBack: () => void;
  onCancel: () => void;
  onRestock: (hit: BarcodeLookup) => void;
  onEdit: (hit: BarcodeLookup) => void;
}) {
  const hit = scan?.hit ?? null;
  const existing = hit?.existing ?? null;
  return (
    <Modal
      open={scan !== null}
      title="Scan barcode"
      onClose={onCancel}
      footer={
        <>
          <Button variant="secondary" onClick={onCancel}>Cancel</Button>
          <Button variant="secondary" onClick={onBack}>Back</Button>
          <Button variant="secondary" onClick={onSkip}>Skip &amp; fill manually</Button>
          <Button type="submit" form="scan-form" loading={looking}>Look up</Button>
        </>
      }
    >
      <form id="scan-form" onSubmit={(e) => {
        e.preventDefault();
        onLookUp();
      }}>
        <TextField label="Barcode" name="scan-barcode" placeholder="Scan the barcode or type it…" autoFocus autoComplete="off"
          value={scan?.code ?? ''} onChange={(e) => onCode(e.target.value)}
          hint="Most scanners type the code and press Enter, which starts the lookup." />
        <p className="field-hint">
          Name, brand and pack size are filled in automatically when the code is listed in a public product database. Prices and stock stay yours to set.
        </p>
        {existing ? (
          <div className="scan-hit" role="status">
            <strong>{hit?.existing_variant ? `${existing.name} — ${hit.existing_variant.name}` : existing.name}</strong>
            <span>
              {'Already in your inventory — '}
              {hit?.existing_variant
                ? stockText({ item: existing, variant: hit.existing_variant }, kind, units)
                : `${stockText({ item: existing }, kind, units)} in stock`}
            </span>
            <span className="row-actions">
              <Button variant="secondary" size="sm" onClick={() => hit && onRestock(hit)}>Restock</Button>
              <Button variant="secondary" size="sm" onClick={() => hit && onEdit(hit)}>Edit item</Button>
            </span>
          </div>
        ) : null}
      </form>
    </Modal>
  );
}

function ItemFields({ item, set, kind, units, hasVariants }: {
  item: Item;
  set: (change: Partial<Item>) => void;
  kind: ShopKind;
  units: ItemUnit[];
  hasVariants: boolean;
}) {
  const clothing = kind === 'clothing';
  return (
    <>
      {clothing && !item.id ? (
        <p className="form-wide field-hint">
          Save the item first (name, price, GST). Then add size/colour rows with stock below — barcodes go on each variant, not here.
        </p>
      ) : null}
      <TextField label="Name" name="item-name" value={item.name} onChange={(e) => set({ name: e.target.value })} />
      {clothing ? null : (
        <SelectField label="Type" name="item-type" value={item.item_type} onChange={(e) => set({ item_type: e.target.value })}>
          <option value="product">Product</option>
          <option value="service">Service</option>
        </SelectField>
      )}
      <SelectField label="GST %" name="item-gst" value={String(item.gst_rate)} onChange={(e) => set({ gst_rate: Number(e.target.value) })}>
        {GST_RATES.map((r) => <option key={r} value={r}>{`${r}%`}</option>)}
      </SelectField>
      <TextField label="SKU" name="item-sku" value={item.sku ?? ''} onChange={(e) => set({ sku: textOrNull(e.target.value) })} />
      {clothing ? null : (
        <TextField label="Barcode" name="item-barcode" value={item.barcode ?? ''} onChange={(e) => set({ barcode: textOrNull(e.target.value) })} />
      )}
      <TextField label="HSN / SAC" name="item-hsn" value={item.hsn_sac ?? ''} onChange={(e) => set({ hsn_sac: textOrNull(e.target.value) })} />
      {kind === 'manufacturing' ? (
        <SelectField label="Item type" name="item-kind" value={['fg', 'raw', 'semi'].includes(item.item_kind) ? item.item_kind : 'fg'}
          onChange={(e) => set({ item_kind: e.target.value })}>
          <option value="fg">Finished good</option>
          <option value="raw">Raw material</option>
          <option value="semi">Semi-finished</option>
        </SelectField>
      ) : null}
      {clothing ? null : (
        <SelectField label="Unit" name="item-unit" value={item.unit_id ?? ''} onChange={(e) => set({ unit_id: textOrNull(e.target.value) })}>
          <option value="">—</option>
          {units.map((u) => <option key={u.id} value={u.id}>{`${u.name} (${u.short})`}</option>)}
        </SelectField>
      )}
      <NumberField kind="money" label="Sale price" name="item-sale" value={item.sale_price} onValueChange={(v) => set({ sale_price: v })} />
      <NumberField kind="money" optional label="Wholesale price" name="item-wholesale" value={item.wholesale_price > 0 ? item.wholesale_price : null}
        onValueChange={(v) => set({ wholesale_price: v ?? 0 })} />
      <NumberField kind="qty" optional label="Min qty for wholesale" name="item-wholesale-min" value={item.wholesale_min_qty > 0 ? item.wholesale_min_qty : null}
        onValueChange={(v) => set({ wholesale_min_qty: v ?? 0 })} />
      <NumberField kind="money" label="Purchase price" name="item-purchase" value={item.purchase_price} onValueChange={(v) => set({ purchase_price: v })} />
      <NumberField kind="money" optional label="MRP" name="item-mrp" value={item.mrp} onValueChange={(v) => set({ mrp: v })} />
      {!clothing && !item.id ? (
        <NumberField kind="qty" label="Opening stock" name="item-opening" value={item.opening_stock} onValueChange={(v) => set({ opening_stock: v })} />
      ) : null}
      {!clothing && item.id ? (
        <TextField label="Current stock" name="item-stock" readOnly value={`${item.stock_qty} ${unitShort(item, units)}`} />
      ) : null}
      {clothing && item.id ? (
        hasVariants
          ? <TextField label="Total stock (all variants)" name="item-stock" readOnly value={String(item.stock_qty)} />
          : <TextField label="Stock (add variants below)" name="item-stock" readOnly value="—" />
      ) : null}
      <NumberField kind="qty" optional label="Low stock alert" name="item-low" value={item.low_stock_alert} onValueChange={(v) => set({ low_stock_alert: v })} />
      <label className="check">
        <input type="checkbox" checked={item.price_includes_tax} onChange={(e) => set({ price_includes_tax: e.target.checked })} /> Price includes tax
      </label>
      {item.item_type === 'product' ? (
        <label className="check">
          <input type="checkbox" checked={item.allow_negative_stock} onChange={(e) => set({ allow_negative_stock: e.target.checked })} /> Allow negative billing
        </label>
      ) : null}
    </>
  );
}

function DishFields({
  item, set, categories, categoryId, onCategory, newCategoryOpen, newCategoryName, creatingCategory, onNewCategoryOpen,
  onNewCategoryName, onCreateCategory, onPhoto,
}: {
  item: Item;
  set: (change: Partial<Item>) => void;
  categories: ItemCategory[];
  categoryId: string | null;
  onCategory: (id: string | null) => void;
  newCategoryOpen: boolean;
  newCategoryName: string;
  creatingCategory: boolean;
  onNewCategoryOpen: (open: boolean) => void;
  onNewCategoryName: (name: string) => void;
  onCreateCategory: () => void;
  onPhoto: (e: ChangeEvent<HTMLInputElement>) => void;
}) {
  return (
    <>
      <div className="form-wide dish-photo">
        <span className="field-label">Dish photo</span>
        <DishPhoto src={item.image_path} className="dish-photo-img" emptyText="No photo" />
        <label className="btn btn-secondary btn-sm">
          Upload photo
          <input type="file" accept="image/png,image/jpeg,image/webp" className="visually-hidden" aria-label="Upload photo" onChange={onPhoto} />
        </label>
        {item.image_path ? <Button variant="ghost" size="sm" onClick={() => set({ image_path: null })}>Remove</Button> : null}
        <p className="field-hint">Photos are uploaded by you — naming a dish does not fetch an image automatically.</p>
      </div>
      <TextField label="Name" name="item-name" value={item.name} onChange={(e) => set({ name: e.target.value })} />
      <SelectField label="Category" name="dish-category" value={categoryId ?? ''} disabled={newCategoryOpen || creatingCategory}
        onChange={(e) => onCategory(e.target.value || null)}>
        <option value="">— None —</option>
        {categories.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
      </SelectField>
      {newCategoryOpen ? (
        <div className="new-category">
          <TextField label="New category name" name="new-category" placeholder="e.g. Starters, Mains" autoFocus value={newCategoryName}
            onChange={(e) => onNewCategoryName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                onCreateCategory();
              }
            }} />
          <Button variant="secondary" size="sm" loading={creatingCategory} onClick={onCreateCategory}>Create category</Button>
          <Button variant="ghost" size="sm" onClick={() => {
            onNewCategoryName('');
            onNewCategoryOpen(false);
          }}>Cancel</Button>
        </div>
      ) : (
        <Button variant="ghost" size="sm" onClick={() => onNewCategoryOpen(true)}>+ New category</Button>
      )}
      <SelectField label="Veg / Non-veg" name="dish-veg" value={String(item.is_veg ?? 1)} onChange={(e) => set({ is_veg: Number(e.target.value) })}>
        <option value="1">Veg</option>
        <option value="0">Non-veg</option>
      </SelectField>
      <SelectField label="GST %" name="item-gst" value={String(item.gst_rate)} onChange={(e) => set({ gst_rate: Number(e.target.value) })}>
        {GST_RATES.map((r) => <option key={r} value={r}>{`${r}%`}</option>)}
      </SelectField>
      <NumberField kind="money" label="Price" name="item-sale" value={item.sale_price} onValueChange={(v) => set({ sale_price: v })} />
      <label className="check">
        <input type="checkbox" checked={item.price_includes_tax} onChange={(e) => set({ price_includes_tax: e.target.checked })} /> Price includes tax
      </label>
    </>
  );
}

function MenuView({ dishes, loaded, categories, search, onSearch, seeding, onSeed, onAdd, onOpen, toasts, dialogs }: {
  dishes: Item[];
  loaded: boolean;
  categories: ItemCategory[];
  search: string;
  onSearch: (text: string) => void;
  seeding: boolean;
  onSeed: () => void;
  onAdd: () => void;
  onOpen: (dish: Item) => void;
  toasts: React.ReactNode;
  dialogs: React.ReactNode;
}) {
  const [category, setCategory] = useState('all');
  const [veg, setVeg] = useState<'all' | 'veg' | 'nonveg'>('all');
  const uncategorized = dishes.some((d) => !d.category_id);
  const noDishes = loaded && dishes.length === 0 && search.trim() === '';
  const shown = dishes.filter((d) => {
    if (category === '__none__' ? Boolean(d.category_id) : category !== 'all' && d.category_id !== category) return false;
    const isVeg = (d.is_veg ?? 1) === 1;
    return veg === 'all' || (veg === 'veg' ? isVeg : !isVeg);
  });
  const tab = (id: string, label: string) => (
    <button key={id} type="button" role="tab" aria-selected={category === id} className={category === id ? 'chip is-on' : 'chip'}
      onClick={() => setCategory(id)}>{label}</button>
  );
  return (
    <section className="page">
      <PageHeader
        title="Menu"
        subtitle="Dishes, categories, variants & add-ons"
        actions={
          <>
            {noDishes ? <Button variant="secondary" loading={seeding} onClick={onSeed}>Load sample menu</Button> : null}
            <Button variant="accent" onClick={onAdd}>Add dish</Button>
          </>
        }
      />
      {toasts}
      <div className="menu-tabs" role="tablist" aria-label="Categories">
        {tab('all', 'All')}
        {categories.map((c) => tab(c.id, c.name))}
        {uncategorized ? tab('__none__', 'Uncategorized') : null}
      </div>
      <div className="toolbar">
        <input className="input" aria-label="Search dishes" placeholder="Search dishes…" value={search} onChange={(e) => onSearch(e.target.value)} />
        {(['all', 'veg', 'nonveg'] as const).map((v) => (
          <button key={v} type="button" className={veg === v ? 'chip is-on' : 'chip'} aria-pressed={veg === v} onClick={() => setVeg(v)}>
            {v === 'all' ? 'All' : v === 'veg' ? 'Veg' : 'Non-veg'}
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <div className="menu-empty">
          <p>No dishes yet. Add a dish, or load a sample menu with photos.</p>
          {noDishes ? <Button variant="accent" loading={seeding} onClick={onSeed}>Load sample menu</Button> : null}
        </div>
      ) : (
        <div className="menu-grid">
          {shown.map((d) => (
            <button key={d.id} type="button" className="menu-card" aria-label={d.name} onClick={() => onOpen(d)}>
              <DishPhoto src={d.image_path} className="menu-photo" />
              <span className="menu-name">
                <span className={(d.is_veg ?? 1) === 1 ? 'veg-mark veg' : 'veg-mark nonveg'} title={(d.is_veg ?? 1) === 1 ? 'Veg' : 'Non-veg'} />
                {d.name}
              </span>
              <span className="menu-price">{formatRupees(d.sale_price)}</span>
            </button>
          ))}
        </div>
      )}
      {dialogs}
    </section>
  );
}

