// Company, shop and account commands.
import { invokeCommand } from '../bridge/invoke';
import { portalAddress } from '../config';
import type { AccountSession, AccountShopList, BusinessProfile, Company, InstallRole, OkMessage } from './types';

export const listCompanies = () => invokeCommand<Company[]>('list_companies');

export function createCompany(input: {
  name: string;
  gstin?: string | null;
  stateCode?: string | null;
  businessType?: string | null;
  apiBaseUrl?: string | null;
}) {
  return invokeCommand<Company>('create_company', {
    name: input.name,
    gstin: input.gstin ?? null,
    stateCode: input.stateCode ?? null,
    businessType: input.businessType ?? null,
    apiBaseUrl: input.apiBaseUrl ?? portalAddress(),
  });
}

export const openCompany = (companyId: string, apiBaseUrl?: string | null) =>
  invokeCommand<BusinessProfile>('open_company', { companyId, apiBaseUrl: apiBaseUrl ?? portalAddress() });

export const closeCompany = () => invokeCommand<null>('close_company');

export const getBusinessProfile = () => invokeCommand<BusinessProfile>('get_business_profile');

export const listAccountShops = () =>
  invokeCommand<AccountShopList>('list_account_shops', { apiBaseUrl: portalAddress() });

export const adoptAccountShop = (organizationId: string) =>
  invokeCommand<Company>('adopt_account_shop', { apiBaseUrl: portalAddress(), organizationId });

export const getInstallRole = () => invokeCommand<InstallRole | null>('get_install_role');

export const getAccountSession = () => invokeCommand<AccountSession | null>('get_account_session');

export const signInAccount = (email: string, password: string) =>
  invokeCommand<AccountSession>('sign_in_account', { email: email.trim(), password, apiBaseUrl: portalAddress() });

export const signOutAccount = () => invokeCommand<null>('sign_out_account', { apiBaseUrl: portalAddress() });

export const saveBusinessProfile = (profile: BusinessProfile) =>
  invokeCommand<BusinessProfile>('save_business_profile', { profile });

/** Empties the open shop's business data; the back end checks the typed name. */
export const clearCompanyData = (confirmName: string) =>
  invokeCommand<null>('clear_company_data', { confirmName, apiBaseUrl: portalAddress() });

/** Deletes the open shop on this PC and on the portal; the back end checks the typed name. */
export const deleteShop = (confirmName: string) =>
  invokeCommand<OkMessage>('delete_shop', { confirmName, apiBaseUrl: portalAddress() });
