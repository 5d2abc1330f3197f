import { readFileSync } from 'node:fs';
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

// The page is served by the ledgora executable from its embedded copy of dist/;
// `npm run dev` proxies /api to a running `ledgora --serve` (LEDGORA_BACKEND).
const backend = process.env.LEDGORA_BACKEND ?? 'http://127.0.0.1:8765';

export default defineConfig({
  plugins: [react(), ocrAssets()],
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
    include: ['src/**/*.test.ts', 'tools/**/*.test.ts'],
  },
});
