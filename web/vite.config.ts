import react from '@vitejs/plugin-react';
import { defaultClientConditions } from 'vite';
import { defineConfig } from 'vitest/config';

// The desktop serves this output from its own scheme root, so every URL is absolute
// from "/" and hashed bundles live under /assets/. index.html is the only entry;
// everything in public/ (the approval window's page and its files) is copied as is.
export default defineConfig({
  base: '/',
  plugins: [react()],
  resolve: {
    // The build's own default, spelled out so the tests get it too: left unset, Vitest resolves
    // react-router to its CommonJS file while react-router/dom, loaded by Node, pulls in the ESM
    // one, and the two copies do not share router context (an <Outlet> then renders nothing).
    conditions: [...defaultClientConditions],
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    sourcemap: false,
  },
  // The development build of the desktop loads its pages from this port.
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    setupFiles: ['./tests/setup.ts'],
    // Room for the longer waits of tests/setup.ts on a busy machine.
    testTimeout: 15000,
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
