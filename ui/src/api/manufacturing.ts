// Manufacturing commands.
import { invokeCommand } from '../bridge/invoke';
import type { ManufacturingDashboard } from './types';

export const manufacturingDashboard = () => invokeCommand<ManufacturingDashboard>('manufacturing_dashboard');
