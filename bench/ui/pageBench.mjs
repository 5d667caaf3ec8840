// What the browser benchmarks share: their in-page part bundled with esbuild
// (vite's own) and loaded without a server into Debian's headless chromium.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));
const require = createRequire(`${uiDir}package.json`);
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

/** The page script and its styles, from an entry file beside this one. */
export async function bundlePage(entry) {
  const internals = readFileSync(`${uiDir}../src/context/internals_name.txt`, 'utf8').trim();
  const built = await esbuild.build({
    entryPoints: [`${here}${entry}`],
    bundle: true,
    write: false,
    minify: true,
    format: 'iife',
    outdir: '/out',
    jsx: 'automatic',
    nodePaths: [`${uiDir}node_modules`],
    loader: { '.woff': 'empty', '.woff2': 'empty' },
    define: {
      'process.env.NODE_ENV': '"production"',
      __HOST_INTERNALS_NAME__: JSON.stringify(internals),
      __UPDATE_HOST__: '"bench.invalid"',
    },
    logLevel: 'warning',
  });
  return {
    js: built.outputFiles.find((f) => f.path.endsWith('.js')).text,
    css: built.outputFiles.filter((f) => f.path.endsWith('.css')).map((f) => f.text).join('\n'),
  };
}

/** Runs `use(page)` on a fresh 1440 × 900 page of a headless chromium, closed afterwards. */
export async function inBrowser(use) {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    page.on('pageerror', (e) => console.error('page error:', e));
    return await use(page);
  } finally {
    await browser.close();
  }
}

export const ms = (x) => `${x.toFixed(2)} ms`;
