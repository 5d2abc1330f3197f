// Runs the browser tests: node ui/e2e/run.mjs --bin BUILD_DIR [--out DIR] [--file NAME.test.mjs]
//
// Every test file, or only the one --file names (CTest runs one test per
// file, so the files share the machine with the other tests). BUILD_DIR holds the built `ledgora` and `ledgora-portal`; screenshots go to
// DIR (default BUILD_DIR/e2e). Exits 77 (a skip for CTest) when Debian's
// Chromium is missing; a browser is never downloaded.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
const bin = option('--bin');
if (!bin) {
  console.error('usage: node ui/e2e/run.mjs --bin BUILD_DIR [--out DIR] [--file NAME.test.mjs]');
  process.exit(2);
}
const chromium = process.env.LEDGORA_CHROMIUM ?? '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log(`skipped: ${chromium} is missing (scripts/setup.sh installs Debian's chromium)`);
  process.exit(77);
}
if (!existsSync(join(here, '..', 'node_modules', 'playwright-core'))) {
  console.error('ui/node_modules has no playwright-core: run `npm ci` in ui/');
  process.exit(1);
}

const only = option('--file');
const names = readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort();
if (only !== undefined && !names.includes(only)) {
  console.error(`ui/e2e has no test file ${only}`);
  process.exit(2);
}
const files = (only === undefined ? names : [only]).map((f) => join(here, f));
const run = () =>
  spawnSync(process.execPath, ['--test', '--test-reporter=spec', ...files], {
    stdio: 'inherit',
    env: {
      ...process.env,
      LEDGORA_BIN_DIR: resolve(bin),
      LEDGORA_E2E_OUT: resolve(option('--out') ?? join(bin, 'e2e')),
      PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD: '1',
    },
  }).status ?? 1;
// A walk waits on a real browser and a real server on a shared machine: a
// failed run is shown in full above and run once more; a second failure fails.
let status = run();
if (status !== 0) {
  console.log(`\n=== ui/e2e: ${only ?? 'the walks'} failed (status ${status}); the failure is above. Running once more. ===\n`);
  status = run();
}
process.exit(status);
