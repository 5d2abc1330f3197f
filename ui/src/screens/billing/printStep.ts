// What happens to the bill after a sale is saved: a silent print, else a PDF
// saved where the user chooses. It never fails: the outcome is a text.
import { printInvoiceSilent, saveInvoicePdfTo } from '../../api/printing';
import { errorText } from '../../bridge/errors';
import { shell } from '../../bridge/shell';

export async function printStep(invoice: { id: string; invoice_number: string; doc_type?: string }): Promise<string> {
  try {
    const res = await printInvoiceSilent(invoice.id);
    if (res.printed) return res.message;
    const path = await shell.saveFile({
      title: invoice.doc_type === 'estimate' ? 'Save estimate PDF' : 'Save invoice PDF',
      defaultPath: res.suggested_filename || `${invoice.invoice_number}.pdf`,
      filters: [{ name: 'PDF', extensions: ['pdf'] }],
    });
    if (!path) return 'PDF save cancelled';
    return await saveInvoicePdfTo(invoice.id, path);
  } catch (e) {
    const text = errorText(e);
    return text ? `Print failed: ${text}` : 'Print failed';
  }
}

export const printFailed = (outcome: string) => outcome.startsWith('Print failed');
