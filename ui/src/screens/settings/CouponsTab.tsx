// The coupons of the point-of-sale screen, kept in the shop setting.
import { useEffect, useState } from 'react';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { SelectField, TextField, NumberTextField } from '../../components/Fields';
import { Modal } from '../../components/Modal';
import { useUnsavedGuard } from '../../components/UnsavedLeave';
import { defaultCoupons, loadCoupons, saveCoupons, type PosCoupon } from '../../state/coupons';
import { usePanelMessages } from './panelParts';
import {
  COUPON_DRAFT_START, couponFromDraft, couponTypeLabel, couponValueLabel, couponValueTyped, wholeQtyText, type CouponDraft, type CouponKind,
} from './settingsRules';

export function CouponsTab() {
  const [list, setList] = useState<PosCoupon[]>([]);
  // The whole list is written back: nothing is saved until it has been read.
  const [loaded, setLoaded] = useState(false);
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState<CouponDraft>(COUPON_DRAFT_START);
  const [valueText, setValueText] = useState(String(COUPON_DRAFT_START.value));
  const msg = usePanelMessages();

  useEffect(() => {
    loadCoupons().then((l) => {
      setList(l);
      setLoaded(true);
    }, msg.showError);
  }, [msg.showError]);

  useUnsavedGuard(open && JSON.stringify(draft) !== JSON.stringify(COUPON_DRAFT_START), {
    message: "New coupon is not saved yet. Leave and you'll lose it.",
  });

  const write = async (next: PosCoupon[], text: string) => {
    if (!loaded) return false;
    try {
      await saveCoupons(next);
      setList(next);
      msg.showMessage(text);
      return true;
    } catch (e) {
      msg.showError(e);
      return false;
    }
  };

  const reset = () => {
    setDraft(COUPON_DRAFT_START);
    setValueText(String(COUPON_DRAFT_START.value));
    setOpen(false);
  };

  const save = async () => {
    const coupon = couponFromDraft(draft, `c-${Date.now()}`);
    if (!coupon) return;
    if (await write([...list, coupon], 'Coupon saved')) reset();
  };

  const set = (change: Partial<CouponDraft>) => setDraft((d) => ({ ...d, ...change }));
  const bxgy = draft.kind === 'bxgy';

  const columns: Column<PosCoupon>[] = [
    { key: 'label', header: 'Label' },
    { key: 'kind', header: 'Type', render: (c) => couponTypeLabel(c.kind) },
    { key: 'value', header: 'Value', render: couponValueLabel },
    {
      key: 'remove', header: '', width: '90px',
      render: (c) => <Button variant="ghost" size="sm" onClick={() => void write(list.filter((x) => x.id !== c.id), 'Coupon removed')}>Remove</Button>,
    },
  ];

  return (
    <div className="settings-panel">
      {open ? null : msg.element}
      <div className="toolbar">
        <Button variant="accent" disabled={!loaded} onClick={() => {
          msg.clear();
          setOpen(true);
        }}>Add coupon</Button>
        <Button variant="secondary" disabled={!loaded} onClick={() => void write(defaultCoupons.map((c) => ({ ...c })), 'Reset to default coupons')}>Reset defaults</Button>
      </div>
      <DataTable columns={columns} rows={list} rowKey={(c) => c.id} emptyText="No coupons" />
      <Modal
        open={open}
        title="Add POS coupon"
        onClose={reset}
        footer={
          <>
            <Button variant="secondary" onClick={reset}>Cancel</Button>
            <Button type="submit" form="coupon-form">Save</Button>
          </>
        }
      >
        <form id="coupon-form" className="form-grid" noValidate onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}>
          <div className="form-wide">{msg.element}</div>
          <TextField label="Label" name="coupon-label" required={!bxgy} value={draft.label}
            placeholder={bxgy ? `e.g. B${wholeQtyText(draft.buyText)}G${wholeQtyText(draft.getText)}` : 'e.g. FESTIVE 10%'}
            onChange={(e) => set({ label: e.target.value })} />
          <SelectField label="Type" name="coupon-kind" value={draft.kind} onChange={(e) => set({ kind: e.target.value as CouponKind })}>
            <option value="pct">Percent off</option>
            <option value="amount">Fixed ₹ off</option>
            <option value="bxgy">Buy X get Y</option>
          </SelectField>
          {bxgy ? (
            <>
              <NumberTextField label="Buy qty (X)" name="coupon-buy" min={1} value={draft.buyText}
                onTextChange={(t) => set({ buyText: t })} onBlur={() => set({ buyText: wholeQtyText(draft.buyText) })} />
              <NumberTextField label="Get free (Y)" name="coupon-get" min={1} value={draft.getText}
                onTextChange={(t) => set({ getText: t })} onBlur={() => set({ getText: wholeQtyText(draft.getText) })} />
              <p className="field-hint form-wide">
                {(() => {
                  const x = Number(wholeQtyText(draft.buyText));
                  const y = Number(wholeQtyText(draft.getText));
                  return `Customer pays for ${x} in every group of ${x + y} units on a line (e.g. B2G1 = buy 2 get 1 free). Leave label blank to use B${x}G${y}.`;
                })()}
              </p>
            </>
          ) : (
            <NumberTextField label={draft.kind === 'pct' ? 'Percent' : 'Amount ₹'} name="coupon-value" kind={draft.kind === 'pct' ? 'percent' : 'money'} value={valueText}
              onTextChange={(t) => {
                setValueText(t);
                set({ value: couponValueTyped(t) });
              }} />
          )}
        </form>
      </Modal>
    </div>
  );
}
