// Settings, shop-user and LAN address commands.
import { invokeCommand } from '../bridge/invoke';
import { portalAddress } from '../config';
import type { InvoiceTemplate, ItemCategory, ItemUnit, LocalUser, PrinterProfile, ShopUserSession, SystemPrinter } from './types';

export const getSetting = (key: string) => invokeCommand<string | null>('get_setting', { key });

export const setSetting = (key: string, value: string) => invokeCommand<null>('set_setting', { key, value });

export const getShopUserSession = () => invokeCommand<ShopUserSession | null>('get_shop_user_session');

export const clearShopUserSession = () => invokeCommand<null>('clear_shop_user_session');

export const getRememberedServerIp = () => invokeCommand<string | null>('get_remembered_server_ip');

/** `apiBaseUrl` here is the client's portal base (portalBaseForClient of the server address). */
export const shopUserLogin = (input: { apiBaseUrl: string; name: string; pin: string; serverIp: string }) =>
  invokeCommand<ShopUserSession>('shop_user_login', {
    apiBaseUrl: input.apiBaseUrl,
    name: input.name,
    pin: input.pin,
    serverIp: input.serverIp,
  });

export const getServerLanIp = () => invokeCommand<string | null>('get_server_lan_ip');

export const registerServerLanIp = () =>
  invokeCommand<string>('register_server_lan_ip', { apiBaseUrl: portalAddress() });

export const getUnits = () => invokeCommand<ItemUnit[]>('get_units');

/** The e-mail of the organization's administrator account, when known. */
export const getOrgAdminEmail = () => invokeCommand<string | null>('get_org_admin_email');

export const listCategories = () => invokeCommand<ItemCategory[]>('list_categories');

/** A new category: the back end gives it its id. */
export const saveCategory = (name: string) => invokeCommand<ItemCategory>('save_category', { category: { id: '', name } });

export const listInvoiceTemplates = () => invokeCommand<InvoiceTemplate[]>('list_invoice_templates');

export const saveInvoiceTemplate = (template: InvoiceTemplate) =>
  invokeCommand<InvoiceTemplate>('save_invoice_template', { template });

export const listPrinterProfiles = () => invokeCommand<PrinterProfile[]>('list_printer_profiles');

export const savePrinterProfile = (profile: PrinterProfile) =>
  invokeCommand<PrinterProfile>('save_printer_profile', { profile });

export const listSystemPrinters = () => invokeCommand<SystemPrinter[]>('list_system_printers');

export const listLocalUsers = () => invokeCommand<LocalUser[]>('list_local_users');

export const saveLocalUser = (user: LocalUser) =>
  invokeCommand<LocalUser>('save_local_user', { user, apiBaseUrl: portalAddress() });
