import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
// @ts-expect-error: a plain ES module without types
import { checkInterface, tsSpelling } from './check-manifest.mjs';

const manifest = {
  commands: [
    { name: 'create_company', area: 'company', async: false, result: 'Company',
      args: [{ key: 'name', type: 'string' }, { key: 'gstin', type: 'string?' }] },
    { name: 'list_companies', area: 'company', async: false, result: 'Company[]', args: [] },
    { name: 'get_install_role', area: 'company', async: false, result: 'string?', args: [] },
    { name: 'close_company', area: 'company', async: false, result: 'null', args: [] },
    { name: 'save_party', area: 'billing', async: false, result: 'Party',
      args: [{ key: 'party', type: 'Party' }, { key: 'limit', type: 'i64?' }] },
    { name: 'save_dining_floor', area: 'restaurant', async: false, result: 'DiningFloor', args: [] },
  ],
  events: ['backup://auto', 'sync://push-finished'],
};

const prelude = `
interface Company { id: string }
interface Party { id: string }
type Role = 'server' | 'client';
declare function invokeCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
declare function listenEvent(name: string, handler: (payload: unknown) => void): () => void;
`;

const dir = mkdtempSync(join(tmpdir(), 'manifest-check-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

let fileCount = 0;
function check(source: string, liveSync = "export const liveSyncBuilt = []; export const liveSyncNotBuiltYet = [];") {
  fileCount += 1;
  const file = join(dir, `api${fileCount}.ts`);
  writeFileSync(file, `${prelude}\n${source}\n${liveSync}\n`);
  const { failures } = checkInterface(manifest, [file], { lib: ['lib.es2022.d.ts'], types: [] });
  // The text after "path:line: ", and the line.
  return (failures as string[]).map((f) => {
    const m = /:(\d+): (.*)$/.exec(f);
    return m ? `${Number(m[1]) - prelude.split('\n').length}: ${m[2]}` : f;
  });
}

// Each case builds a TypeScript program, which takes seconds on a busy machine.
describe('the manifest check', { timeout: 120_000 }, () => {
  it('accepts wrappers that agree with the table', () => {
    expect(check(`
export const a = (name: string, gstin: string | null) => invokeCommand<Company>('create_company', { name, gstin });
export const b = () => invokeCommand<Company[]>('list_companies');
export const c = () => invokeCommand<Role | null>('get_install_role');
export const d = () => invokeCommand<null>('close_company');
export const e = (party: Party) => invokeCommand<Party>('save_party', { party, limit: 5 });
export const f = () => invokeCommand<Party>('save_party', { party: { id: '' } });
listenEvent('backup://auto', () => undefined);
const SYNC_FINISHED_EVENT = 'sync://push-finished';
`, "export const liveSyncBuilt = ['save_party']; export const liveSyncNotBuiltYet = ['send_dining_kot'];")).toEqual([]);
  });

  it('names the drift and what to write instead', () => {
    expect(check(`
export const a = () => invokeCommand<Company>('create_shop', { name: 'x' });
export const b = (gstin: string | null) => invokeCommand<Company>('create_company', { gstin, state: '29' });
export const c = (name: number) => invokeCommand<Company>('create_company', { name });
export const d = () => invokeCommand<Company>('list_companies');
export const e = () => invokeCommand<string>('get_install_role');
export const f = () => invokeCommand('close_company');
listenEvent('backup://done', () => undefined);
`, "export const liveSyncBuilt = ['save_customer']; export const liveSyncNotBuiltYet = ['save_dining_floor'];")).toEqual([
      '2: `create_shop` is not a command of the table: use the command\'s name from `ledgora-cli --describe`, or register it: add(table, "create_shop", {...}, body) in src/commands/<area>/register.cpp',
      '3: `create_company` has no key `state`; it takes create_company(name: string, gstin: string | null) answers Company',
      '3: `create_company` needs the key `name` (string); it takes create_company(name: string, gstin: string | null) answers Company',
      '4: `create_company` takes `name` as string, given number',
      '5: `list_companies` answers Company[] (company): write invokeCommand<Company[]>, not invokeCommand<Company>',
      '6: `get_install_role` answers string? (company): write invokeCommand<string | null>, not invokeCommand<string>',
      "7: say the answer's type: invokeCommand<null>('close_company', ...)",
      '8: "backup://done" is not an event of the back end: its events are "backup://auto", "sync://push-finished" (src/app/events.h)',
      '10: live-sync write `save_customer` is not a command of the table: use the command\'s name from `ledgora-cli --describe`, or move it to liveSyncNotBuiltYet',
      '10: `save_dining_floor` is a command now (src/commands/restaurant/register.cpp): move it from liveSyncNotBuiltYet to liveSyncBuilt',
    ]);
  });

  it('leaves calls of commands not built yet alone until they are commands', () => {
    expect(check(`
export const commandsNotBuiltYet = ['sync_now', 'save_dining_floor'];
export const a = () => invokeCommand<number>('sync_now', { anything: 1 });
`)).toEqual([
      '2: `save_dining_floor` is a command now (src/commands/restaurant/register.cpp): take it out of commandsNotBuiltYet, so that its calls are checked',
    ]);
  });

  it('reads the keys from the arguments\' type', () => {
    expect(check(`
const args = { name: 'x' };
export const a = () => invokeCommand<Company>('create_company', args);
export const b = () => invokeCommand<Company>('create_company', { ...args, gstin: null });
export const c = (input: { name?: string; gstin: string }) => invokeCommand<Company>('create_company', input);
export const d = (input: Record<string, unknown>) => invokeCommand<Company>('create_company', input);
`)).toEqual([
      '5: `create_company` needs the key `name` (string); it takes create_company(name: string, gstin: string | null) answers Company',
      '6: give the arguments of `create_company` a type with named keys, so they can be checked',
    ]);
  });

  it('spells the table types in TypeScript', () => {
    expect(['string', 'f64', 'i64', 'bool', 'json', 'null', 'Party', 'Party[]', 'string?', 'Party?[]', 'i64[]?'].map(tsSpelling))
      .toEqual(['string', 'number', 'number', 'boolean', 'unknown', 'null', 'Party', 'Party[]', 'string | null',
        '(Party | null)[]', 'number[] | null']);
  });
});
