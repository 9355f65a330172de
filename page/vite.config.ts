// Build of the page: page/ in, ../dist out, packed into the host afterwards.
// The host serves it under script-src 'self', so the built HTML must carry no
// inline script: every script is a file under /assets/.
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

const pageRoot = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: pageRoot,
  base: '/',
  plugins: [react()],
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    sourcemap: false,
    // Served from memory inside the host, never over a network: the size of the
    // entry chunk is a start-up and memory figure (bench/footprint), not a download.
    chunkSizeWarningLimit: 1500,
    // The polyfill is bundled into the entry chunk, never inlined in the HTML.
    modulePreload: { polyfill: true },
  },
  // The development address of the window: loopback, port 1420.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
});
