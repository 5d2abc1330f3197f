// Printing commands.
import { invokeCommand } from '../bridge/invoke';
import type { PrintResult } from './types';

export const renderInvoiceHtml = (invoiceId: string, thermal: boolean) =>
  invokeCommand<string>('render_invoice_html', { invoiceId, thermal });

export const markInvoicePrinted = (invoiceId: string) => invokeCommand<null>('mark_invoice_printed', { invoiceId });

export const saveInvoicePdfTo = (invoiceId: string, path: string) =>
  invokeCommand<string>('save_invoice_pdf_to', { invoiceId, path });

export const printInvoiceSilent = (invoiceId: string) => invokeCommand<PrintResult>('print_invoice_silent', { invoiceId });
