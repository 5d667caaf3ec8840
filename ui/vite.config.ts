import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The global through which the host's page-side script is reached; the host
// and the page read its name from the same file.
const nameFile = fileURLToPath(new URL('../src/context/internals_name.txt', import.meta.url));
const internalsName = readFileSync(nameFile, 'utf8').trim();

// The release address: the build's setting when CMake passes it, else the
// default of src/context/update_endpoint.txt. The about box shows its host.
const endpointFile = fileURLToPath(new URL('../src/context/update_endpoint.txt', import.meta.url));
const updateEndpoint = process.env.BRIVANE_UPDATE_ENDPOINT || readFileSync(endpointFile, 'utf8').trim();

// The browser tests' build (vite build --mode browser-test, into dist-test):
// the same page entered through src/testMain.ts, which adds the test hooks.
// The product build has none of them.
const TEST_MODE = 'browser-test';
const testEntry = (): Plugin => ({
  name: 'brivane-test-entry',
  transformIndexHtml: {
    order: 'pre',
    handler: (html) => {
      const entry = '<script type="module" src="/src/main.tsx"></script>';
      if (!html.includes(entry)) throw new Error(`index.html has no ${entry}`);
      return html.replace(entry, '<script type="module" src="/src/testMain.ts"></script>');
    },
  },
});

// One page, one stylesheet, one script and the typeface files: the backend
// embeds exactly these, so no chunk splitting and no inlined assets.
export default defineConfig(({ mode }) => ({
  base: '/',
  esbuild: { jsx: 'automatic' },
  plugins: mode === TEST_MODE ? [testEntry()] : [],
  define: {
    __HOST_INTERNALS_NAME__: JSON.stringify(internalsName),
    __UPDATE_HOST__: JSON.stringify(new URL(updateEndpoint).host),
  },
  build: {
    outDir: mode === TEST_MODE ? 'dist-test' : 'dist',
    emptyOutDir: true,
    target: 'es2020',
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: (info) =>
          info.name && info.name.endsWith('.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts', 'tests/unit/**/*.test.ts'],
    setupFiles: ['tests/unit/setup.ts'],
    environment: 'node',
  },
}));
