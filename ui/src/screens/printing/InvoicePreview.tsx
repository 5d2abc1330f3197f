import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { getInvoice } from '../../api/billing';
import { markInvoicePrinted, renderInvoiceHtml, saveInvoicePdfTo } from '../../api/printing';
import { isInsideShell, shell } from '../../bridge/shell';
import { Button } from '../../components/Button';
import { PageHeader } from '../../components/PageHeader';
import { useToasts } from '../../components/Toasts';
import { fitScale, frameHeight, frameWidth } from './previewRules';

// The padding and border of the box around the frame, both sides together.
const BOX_CHROME = 26;

/**
 * The bill as the back end renders it, in a sandboxed frame: no script of the
 * page runs. In the window the shell prints the page through its own print
 * dialog; in a browser Print is the frame's own print.
 */
export default function InvoicePreview() {
  const { id = '' } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const toasts = useToasts();
  const [thermal, setThermal] = useState(false);
  const [html, setHtml] = useState<string | null>(null);
  const [height, setHeight] = useState(320);
  const [pageWidth, setPageWidth] = useState(0);
  const [room, setRoom] = useState(0);
  const [savingPdf, setSavingPdf] = useState(false);
  const frame = useRef<HTMLIFrameElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const width = frameWidth(thermal, pageWidth);
  const boxWidth = width + BOX_CHROME;
  const scale = fitScale(room, boxWidth);

  // The room beside the sidebar: a narrower window shrinks the whole page rather than cutting it.
  useEffect(() => {
    const el = stage.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setRoom(el.clientWidth));
    observer.observe(el);
    setRoom(el.clientWidth);
    return () => observer.disconnect();
  }, []);

  const render = useCallback(async () => {
    try {
      const page = await renderInvoiceHtml(id, thermal);
      setHtml(page);
      setHeight(320);
      setPageWidth(0);
    } catch (e) {
      toasts.showError(e);
    }
  }, [id, thermal, toasts.showError]);

  useEffect(() => {
    void render();
  }, [render]);

  const measure = useCallback(() => {
    const doc = frame.current?.contentDocument;
    if (!doc) return;
    const wrap = doc.querySelector<HTMLElement>('.wrap');
    const h = frameHeight({
      wrapScroll: wrap?.scrollHeight ?? 0,
      wrapOffset: wrap?.offsetHeight ?? 0,
      bodyScroll: doc.body?.scrollHeight ?? 0,
      rootScroll: doc.documentElement?.scrollHeight ?? 0,
    });
    if (h > 0) setHeight(h);
    setPageWidth(doc.documentElement?.scrollWidth ?? 0);
  }, []);

  useEffect(() => {
    if (html === null) return;
    const a = setTimeout(measure, 50);
    const b = setTimeout(measure, 200);
    return () => {
      clearTimeout(a);
      clearTimeout(b);
    };
  }, [html, measure]);

  // In the window the shell prints the page and says whether the job went out
  // (a cancelled dialog says no): only then is the bill counted printed. A
  // browser's print says nothing either way, so there it counts nothing.
  const [printing, setPrinting] = useState(false);
  const print = async () => {
    if (html === null) return;
    if (!isInsideShell()) {
      const win = frame.current?.contentWindow;
      if (!win) return;
      try {
        win.focus();
        win.print();
      } catch {
        // a browser that refuses to print the frame leaves nothing to count
      }
      return;
    }
    setPrinting(true);
    try {
      const r = await shell.printPage(html);
      if (r.printed) {
        await markInvoicePrinted(id);
        await render();
      }
    } catch (e) {
      toasts.showError(e);
    } finally {
      setPrinting(false);
    }
  };

  const savePdf = async () => {
    setSavingPdf(true);
    try {
      const inv = await getInvoice(id);
      const path = await shell.saveFile({
        title: inv.doc_type === 'estimate' ? 'Save estimate PDF' : 'Save invoice PDF',
        defaultPath: `${inv.invoice_number}.pdf`,
        filters: [{ name: 'PDF', extensions: ['pdf'] }],
      });
      if (!path) return;
      toasts.showSuccess(await saveInvoicePdfTo(id, path));
      await render();
    } catch (e) {
      toasts.showError(e);
    } finally {
      setSavingPdf(false);
    }
  };

  const back = () => {
    const from = (location.state as { from?: string } | null)?.from;
    navigate(from === 'reports' ? '/app/reports' : id ? `/app/sales/${encodeURIComponent(id)}` : '/app/sales');
  };

  return (
    <section className="page">
      <PageHeader
        title="Invoice preview"
        actions={
          <>
            <label className="check">
              <input type="checkbox" checked={thermal} onChange={(e) => setThermal(e.target.checked)} /> Thermal
            </label>
            <Button onClick={() => void print()} disabled={html === null} loading={printing}>Print</Button>
            <Button variant="secondary" onClick={() => void savePdf()} disabled={html === null} loading={savingPdf}>Save PDF</Button>
            <Button variant="secondary" onClick={back}>Back</Button>
          </>
        }
      />
      {toasts.element}
      <div className="preview-stage" ref={stage}>
        <div className="preview-fit" style={{ width: boxWidth * scale, height: html === null ? undefined : (height + BOX_CHROME) * scale }}>
          <div
            className={thermal ? 'preview-frame preview-thermal' : 'preview-frame'}
            style={{ width: boxWidth, transform: scale < 1 ? `scale(${scale})` : undefined }}
          >
            {html === null ? (
              <p className="preview-loading">Loading preview…</p>
            ) : (
              <iframe
                ref={frame}
                title="Invoice preview"
                sandbox="allow-same-origin allow-modals"
                srcDoc={html}
                scrolling="no"
                style={{ width, height, border: 0 }}
                onLoad={measure}
              />
            )}
          </div>
        </div>
      </div>
    </section>
  );
}
