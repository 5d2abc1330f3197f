// Distribution commands: godowns and schemes.
import { invokeCommand } from '../bridge/invoke';
import type { Godown, Scheme } from './types';

export const listGodowns = () => invokeCommand<Godown[]>('list_godowns');

export const listSchemes = (activeOnly: boolean) => invokeCommand<Scheme[]>('list_schemes', { activeOnly });
