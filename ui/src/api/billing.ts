// Parties, invoices and payments commands.
import { invokeCommand } from '../bridge/invoke';
import { portalAddress } from '../config';
import type { Invoice, InvoiceInput, OutstandingInvoice, Party, Payment, PaymentInput, PaymentMode } from './types';

export const saveInvoice = (input: InvoiceInput) => invokeCommand<Invoice>('save_invoice', { input });

export const getInvoice = (id: string) => invokeCommand<Invoice>('get_invoice', { id });

export const listInvoices = (docType: string | null, search: string | null) =>
  invokeCommand<Invoice[]>('list_invoices', { docType, search });

export const listInvoicePayments = (invoiceId: string) => invokeCommand<Payment[]>('list_invoice_payments', { invoiceId });

export const listParties = (partyType: 'customer' | 'supplier' | 'both' | null, search: string | null, limit: number | null) =>
  invokeCommand<Party[]>('list_parties', { partyType, search, limit });

export const getParty = (id: string) => invokeCommand<Party>('get_party', { id });

export const listPaymentModes = (activeOnly: boolean | null) => invokeCommand<PaymentMode[]>('list_payment_modes', { activeOnly });

/** A new mode: the back end makes its code from the name. */
export const savePaymentMode = (name: string) =>
  invokeCommand<PaymentMode>('save_payment_mode', {
    mode: { id: '', name, code: '', is_active: true, sort_order: 0, is_system: false },
  });

export const setPaymentModeActive = (id: string, isActive: boolean) =>
  invokeCommand<null>('set_payment_mode_active', { id, isActive });

export const revokeSaleInvoice = (id: string, username: string, password: string) =>
  invokeCommand<null>('revoke_sale_invoice', { id, username, password, apiBaseUrl: portalAddress() });

export const restoreSaleInvoice = (id: string) => invokeCommand<Invoice>('restore_sale_invoice', { id });

export const listRevokedInvoices = () => invokeCommand<Invoice[]>('list_revoked_invoices');

export const saveParty = (party: Party) => invokeCommand<Party>('save_party', { party });

export const listPayments = (partyId: string | null, paymentType: 'in' | 'out' | null) =>
  invokeCommand<Payment[]>('list_payments', { partyId, paymentType });

export const listPartyOutstandingInvoices = (partyId: string, paymentType: 'in' | 'out') =>
  invokeCommand<OutstandingInvoice[]>('list_party_outstanding_invoices', { partyId, paymentType });

export const savePayment = (input: PaymentInput) => invokeCommand<Payment>('save_payment', { input });
