// Printing commands.
import { invokeCommand } from '../bridge/invoke';
import type { PrintResult } from './types';

export const renderInvoiceHtml = (invoiceId: string, thermal: boolean) =>
  invokeCommand<string>('render_invoice_html', { invoiceId, thermal });

export const markInvoicePrinted = (invoiceId: string) => invokeCommand<null>('mark_invoice_printed', { invoiceId });

export const saveInvoicePdfTo = (invoiceId: string, path: string) =>
  invokeCommand<string>('save_invoice_pdf_to', { invoiceId, path });

export const printInvoiceSilent = (invoiceId: string) => invokeCommand<PrintResult>('print_invoice_silent', { invoiceId });

/** A local e-way bill draft, one per sale invoice. */
export interface EwayDraft {
  invoiceId: string;
  ewbNo: string;
  invoiceNumber: string;
  invoiceDate: string | null;
  partyName: string | null;
  grandTotal: number;
  vehicleNo: string;
  transporterName: string | null;
  distanceKm: number | null;
  fromPlace: string | null;
  toPlace: string | null;
  belowThreshold: boolean;
}

export interface EWayBillInput {
  invoice_id: string;
  vehicle_no: string;
  transporter_name: string | null;
  distance_km: number | null;
  from_place: string | null;
  to_place: string | null;
}

export const listEwayBills = () => invokeCommand<EwayDraft[]>('list_eway_bills');

/** Saves the draft of the invoice, replacing one it already has. */
export const createEwayBill = (input: EWayBillInput) => invokeCommand<EwayDraft>('create_eway_bill', { input });

export const deleteEwayBill = (invoiceId: string) => invokeCommand<null>('delete_eway_bill', { invoiceId });

export const buildEinvoicePayload = (invoiceId: string) => invokeCommand<unknown>('build_einvoice_payload', { invoiceId });

export interface SendEinvoiceEmailInput {
  api_base_url: string;
  to_email: string;
  from_email: string;
  from_name: string;
  subject: string;
  text_body: string;
  html_body: string;
}

/** The maker's portal sends the mail under the signed-in account. */
export const sendEinvoiceEmail = (input: SendEinvoiceEmailInput) => invokeCommand<null>('send_einvoice_email', { input });

/** Opens the WhatsApp share link of the phone (country code and number) and message. */
export const openWhatsapp = (phone: string, message: string) => invokeCommand<null>('open_whatsapp', { phone, message });

/** The shop's parties, items, documents and document lines as CSV texts. */
export interface TallyCsvExport {
  parties: string;
  items: string;
  invoices: string;
  lines: string;
}
export const exportTallyCsv = () => invokeCommand<TallyCsvExport>('export_tally_csv');

/** Writes the text, exactly as given, to the path. */
export const saveTextFile = (path: string, contents: string) => invokeCommand<null>('save_text_file', { path, contents });

/** Adds the parties of a CSV text as customers; answers how many were added. */
export const importTallyPartiesCsv = (csv: string) => invokeCommand<number>('import_tally_parties_csv', { csv });

/** Writes the bills of a month ("YYYY-MM"; the current month when null) as a workbook at the path. */
export const exportMonthWorkbook = (path: string, yearMonth: string | null) =>
  invokeCommand<{ invoiceCount: number; month: string }>('export_month_workbook', { path, yearMonth });
