import { readFileSync, writeFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The text-recognition engine's worker, its cores (without and with SIMD) and
// its English data, served from ocr/ of the page's own files: nothing of it is
// fetched from outside when a bill photo is read.
const ocrFiles: Record<string, string> = {
  'worker.min.js': 'node_modules/tesseract.js/dist/worker.min.js',
  'tesseract-core-lstm.wasm.js': 'node_modules/tesseract.js-core/tesseract-core-lstm.wasm.js',
  'tesseract-core-simd-lstm.wasm.js': 'node_modules/tesseract.js-core/tesseract-core-simd-lstm.wasm.js',
  'tesseract-core-relaxedsimd-lstm.wasm.js': 'node_modules/tesseract.js-core/tesseract-core-relaxedsimd-lstm.wasm.js',
  'eng.traineddata.gz': 'node_modules/@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz',
};

function ocrAssets(): Plugin {
  return {
    name: 'ledgora-ocr-assets',
    generateBundle() {
      for (const [name, from] of Object.entries(ocrFiles)) {
        this.emitFile({ type: 'asset', fileName: `ocr/${name}`, source: readFileSync(from) });
      }
    },
    configureServer(server) {
      server.middlewares.use('/ocr', (req, res, next) => {
        const from = ocrFiles[(req.url ?? '').replace(/^\//, '').split('?')[0]];
        if (!from) return next();
        res.setHeader('Content-Type', from.endsWith('.js') ? 'text/javascript' : 'application/octet-stream');
        res.end(readFileSync(from));
      });
    },
  };
}

// The npm packages whose code or data the built page carries (the modules of
// its chunks, and the OCR files above), written as a JSON list of names to the
// file named by LEDGORA_BUNDLE_LIST when it is set: the package's copyright
// file names each of them with its licence (packaging/write_copyright.mjs).
export function packageOf(path: string): string | undefined {
  const at = path.replace(/\\/g, '/').lastIndexOf('/node_modules/');
  if (at < 0) return undefined;
  const parts = path.replace(/\\/g, '/').slice(at + '/node_modules/'.length).split('/');
  return parts[0].startsWith('@') ? `${parts[0]}/${parts[1]}` : parts[0];
}

function bundleList(): Plugin {
  return {
    name: 'ledgora-bundle-list',
    apply: 'build',
    generateBundle(_options, bundle) {
      const out = process.env.LEDGORA_BUNDLE_LIST;
      if (!out) return;
      const names = new Set<string>();
      for (const file of Object.values(bundle)) {
        if (file.type === 'chunk') {
          for (const id of Object.keys(file.modules)) {
            const name = packageOf(id);
            if (name) names.add(name);
          }
        } else {
          for (const from of file.originalFileNames ?? []) {
            const name = packageOf(`/${from}`);
            if (name) names.add(name);
          }
        }
      }
      for (const from of Object.values(ocrFiles)) names.add(packageOf(`/${from}`)!);
      writeFileSync(out, JSON.stringify([...names].sort(), null, 1) + '\n');
    },
  };
}

// The page is served by the ledgora executable from its embedded copy of dist/;
// `npm run dev` proxies /api to a running `ledgora --serve` (LEDGORA_BACKEND).
const backend = process.env.LEDGORA_BACKEND ?? 'http://127.0.0.1:8765';

export default defineConfig({
  plugins: [react(), ocrAssets(), bundleList()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  server: {
    // The back end accepts only its own Host and Origin: rewrite the one, drop the other.
    proxy: {
      '/api': {
        target: backend,
        changeOrigin: true,
        configure: (proxy) => proxy.on('proxyReq', (req) => req.removeHeader('origin')),
      },
    },
  },
  test: {
    environment: 'node',
    // Worker threads rather than a process per file: the same tests in about
    // half the time.
    pool: 'threads',
    include: ['src/**/*.test.ts', 'tools/**/*.test.ts'],
  },
});
