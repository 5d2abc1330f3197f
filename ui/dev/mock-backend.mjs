// A stand-in for `ledgora --serve` for trying the page without the C++ shell:
// it speaks the page's protocol (/api/invoke, /api/events, /api/shell) with an
// in-memory fake of the start commands and serves ui/dist.
//   node dev/mock-backend.mjs [port]      (after `npm run build`)
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const port = Number(process.argv[2] ?? 8765);
const token = randomBytes(32).toString('hex');
const dist = fileURLToPath(new URL('../dist/', import.meta.url));

const state = {
  role: null,
  account: null,
  shopUser: null,
  companies: [],
  profiles: new Map(),
  openId: null,
  settings: new Map(),
};
const streams = new Set();

function emit(event, payload) {
  for (const res of streams) res.write(`event: ${event}\ndata: ${JSON.stringify(payload)}\n\n`);
}

const counts = () => ({ parties: 0, items: 0, invoices: 0, payments: 0 });
const started = () => ({ ok: true, message: 'sync started', organization_id: state.openId ?? '', pushed: counts(), pulled: counts(), cursor: '' });

const commands = {
  get_install_role: () => state.role,
  set_install_role: ({ role }) => {
    const r = String(role ?? '').trim().toLowerCase();
    if (r !== 'server' && r !== 'client') throw 'invalid input: install role must be server or client';
    state.role = r;
    return r;
  },
  get_account_session: () => state.account,
  sign_in_account: ({ email, password }) => {
    if (!password) throw 'invalid input: password is required';
    state.account = { email };
    return state.account;
  },
  sign_out_account: () => {
    state.account = null;
    state.shopUser = null;
    return null;
  },
  list_companies: () => (state.account ? state.companies : []),
  get_shop_user_session: () => state.shopUser,
  clear_shop_user_session: () => ((state.shopUser = null), null),
  get_remembered_server_ip: () => null,
  shop_user_login: () => {
    throw 'network error: portal not reachable';
  },
  get_server_lan_ip: () => '192.168.1.5',
  register_server_lan_ip: () => '192.168.1.5',
  list_account_shops: () => ({
    shops: state.companies.map((c) => ({
      id: c.id, name: c.name, gstin: c.gstin, state_code: c.state_code, on_this_pc: true, from_cloud: true,
      business_type: state.profiles.get(c.id).business_type,
    })),
  }),
  create_company: ({ name, gstin, stateCode, businessType }) => {
    if (!String(name ?? '').trim()) throw 'invalid input: company name is required';
    const id = randomBytes(8).toString('hex');
    const company = { id, name: name.trim(), gstin: gstin ?? null, state_code: stateCode ?? null, created_at: new Date().toISOString(), last_opened: null, account_email: state.account?.email ?? null };
    state.companies.push(company);
    state.profiles.set(id, {
      name: company.name, legal_name: null, gstin: company.gstin, pan: null, state_code: company.state_code, address: null, city: null,
      pincode: null, phone: null, email: null, logo_path: null, invoice_prefix: 'INV', financial_year_start: null, business_type: businessType ?? 'retail',
    });
    return company;
  },
  adopt_account_shop: ({ organizationId }) => state.companies.find((c) => c.id === organizationId),
  open_company: ({ companyId }) => {
    const profile = state.profiles.get(companyId);
    if (!profile) throw 'not found: company not found';
    state.openId = companyId;
    return profile;
  },
  close_company: () => ((state.openId = null), null),
  register_company_for_sync: () => ({ ok: true, message: 'registered' }),
  get_setting: ({ key }) => state.settings.get(key) ?? null,
  set_setting: ({ key, value }) => (state.settings.set(key, value), null),
  get_sync_status: () => ({ organization_id: state.openId, cursor: null, last_at: state.settings.get('last_at') ?? null }),
  sync_now: () => {
    setTimeout(() => {
      state.settings.set('last_at', new Date().toISOString());
      emit('sync://push-finished', { ...started(), message: 'Synced' });
    }, 300);
    return started();
  },
  sync_push: () => commands.sync_now(),
};

const shellActions = {
  version: () => ({ name: 'Ledgora', version: '0.1.12' }),
  window: ({ action }) => (action === 'is_maximized' ? false : null),
};

async function body(req) {
  const chunks = [];
  for await (const c of req) chunks.push(c);
  const text = Buffer.concat(chunks).toString('utf8');
  return text ? JSON.parse(text) : {};
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };

createServer(async (req, res) => {
  const url = new URL(req.url, `http://${req.headers.host}`);
  if (url.pathname.startsWith('/api/')) {
    if (req.headers['x-ledgora-token'] !== token) return res.writeHead(401).end();
    if (url.pathname === '/api/events') {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
      res.write(': ping\n\n');
      streams.add(res);
      req.on('close', () => streams.delete(res));
      return;
    }
    const [, , kind, name] = url.pathname.split('/');
    const table = kind === 'invoke' ? commands : kind === 'shell' ? shellActions : null;
    res.writeHead(200, { 'Content-Type': 'application/json' });
    if (!table) return res.end(JSON.stringify({ err: 'unknown route' }));
    const fn = table[decodeURIComponent(name ?? '')];
    if (!fn) return res.end(JSON.stringify({ err: `Command ${name} not found` }));
    try {
      const value = fn(await body(req));
      res.end(JSON.stringify({ ok: value ?? null }));
    } catch (e) {
      res.end(JSON.stringify({ err: String(e) }));
    }
    return;
  }
  let path = normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, '') || 'index.html';
  if (path.includes('..')) return res.writeHead(404).end();
  let file = join(dist, path);
  let data = await readFile(file).catch(() => null);
  if (!data && !extname(path)) {
    file = join(dist, 'index.html');
    data = await readFile(file);
  }
  if (!data) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
  res.end(data);
}).listen(port, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${port}/#ledgora-token=${token}`);
});
