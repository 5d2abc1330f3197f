// Reports and dashboard commands.
import { invokeCommand } from '../bridge/invoke';
import type { DashboardSummary } from './types';

export const dashboardSummary = () => invokeCommand<DashboardSummary>('dashboard_summary');
