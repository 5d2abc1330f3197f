import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The page is served by the ledgora executable from its embedded copy of dist/;
// `npm run dev` proxies /api to a running `ledgora --serve` (LEDGORA_BACKEND).
const backend = process.env.LEDGORA_BACKEND ?? 'http://127.0.0.1:8765';

export default defineConfig({
  plugins: [react()],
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
