// The page's imports run one way (components, then stores, then models, then
// the command client) and the stores import one another without a loop. Read
// from the source files themselves, type-only imports included.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';

const SRC = fileURLToPath(new URL('../../src', import.meta.url));

/** From the top down; a file at the root of src is the page's entry, above them all. */
const layers = ['components', 'stores', 'model', 'api'] as const;
const ENTRY = -1;

type Edge = [from: string, to: string];

const sourceFiles = (root: string): string[] => {
  const out: string[] = [];
  const walk = (dir: string): void => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.tsx?$/.test(name) && !name.endsWith('.d.ts')) out.push(path);
    }
  };
  walk(root);
  return out;
};

// `import … from`, `export … from`, a bare `import '…'` and `import('…')`.
const specifiers = (text: string): string[] => {
  const found: string[] = [];
  const patterns = [
    /(?:^|[\n;])\s*(?:import|export)\s[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]/g,
    /(?:^|[\n;])\s*import\s*['"]([^'"]+)['"]/g,
    /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g,
  ];
  for (const re of patterns) for (const m of text.matchAll(re)) found.push(m[1]);
  return found;
};

/** The file a relative specifier names: with its extension left out, or a folder's index. */
const resolveFile = (from: string, spec: string): string | null => {
  const base = resolve(dirname(from), spec);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')];
  return candidates.find((c) => existsSync(c) && statSync(c).isFile()) ?? null;
};

interface Graph { files: string[]; edges: Edge[]; unresolved: string[] }

/** The imports between the source files under root, as paths relative to it. */
function readGraph(root: string): Graph {
  const rel = (p: string) => relative(root, p).split(sep).join('/');
  const files = sourceFiles(root);
  const edges: Edge[] = [];
  const unresolved: string[] = [];
  for (const file of files) {
    for (const spec of specifiers(readFileSync(file, 'utf8'))) {
      if (!spec.startsWith('.')) continue; // a package
      const target = resolveFile(file, spec);
      if (!target) unresolved.push(`${rel(file)}: '${spec}'`);
      else if (/\.tsx?$/.test(target)) edges.push([rel(file), rel(target)]); // a stylesheet is no module of a layer
    }
  }
  return { files: files.map(rel), edges, unresolved };
}

const layerOf = (path: string): number => (path.includes('/') ? layers.indexOf(path.split('/')[0] as (typeof layers)[number]) : ENTRY);

/** The files that sit in no layer, and every import of a lower layer against a higher one (or the entry). */
function layerFaults(g: Graph): string[] {
  const faults = g.files.filter((f) => f.includes('/') && layerOf(f) < 0).map((f) => `${f} is in no layer (${layers.join(', ')})`);
  for (const [from, to] of g.edges) {
    const a = layerOf(from);
    const b = layerOf(to);
    if (a < 0 && a !== ENTRY) continue;
    if (b === ENTRY && a !== ENTRY) faults.push(`${from} imports ${to}, the page's entry`);
    else if (a !== ENTRY && b >= 0 && b < a) faults.push(`${from} imports ${to}: ${layers[a]}/ is below ${layers[b]}/`);
  }
  return faults;
}

/** One loop of imports per group of files that reach one another, written file → file → … → the first again. */
function cycles(edges: Edge[]): string[] {
  const next = new Map<string, string[]>();
  for (const [a, b] of edges) next.set(a, [...(next.get(a) ?? []), b]);
  // Tarjan's strongly connected components.
  let counter = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  const visit = (v: string): void => {
    index.set(v, counter);
    low.set(v, counter++);
    stack.push(v);
    onStack.add(v);
    for (const w of next.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) !== index.get(v)) return;
    const group: string[] = [];
    let w: string;
    do {
      w = stack.pop()!;
      onStack.delete(w);
      group.push(w);
    } while (w !== v);
    if (group.length > 1 || next.get(v)?.includes(v)) groups.push(group.sort());
  };
  for (const v of [...next.keys()].sort()) if (!index.has(v)) visit(v);
  // A path from the group's first file back to it, inside the group.
  return groups.map((group) => {
    const inGroup = new Set(group);
    const start = group[0];
    const from = new Map<string, string>();
    const queue = [start];
    let end: string | null = null;
    while (queue.length && end === null) {
      const v = queue.shift()!;
      for (const w of next.get(v) ?? []) {
        if (w === start) {
          end = v;
          break;
        }
        if (inGroup.has(w) && !from.has(w)) {
          from.set(w, v);
          queue.push(w);
        }
      }
    }
    const path = [start];
    for (let v = end!; v !== start; v = from.get(v)!) path.splice(1, 0, v);
    return [...path, start].join(' → ');
  });
}

const storeEdges = (g: Graph): Edge[] => g.edges.filter(([a, b]) => a.startsWith('stores/') && b.startsWith('stores/'));

describe('the page source', () => {
  const g = readGraph(SRC);

  it('is read whole: every relative import names a file, and the known seams are seen', () => {
    expect(g.unresolved).toEqual([]);
    for (const layer of layers) expect(g.files.some((f) => f.startsWith(`${layer}/`)), layer).toBe(true);
    const has = (a: string, b: string) => g.edges.some(([x, y]) => x === a && y === b);
    // a runtime import and a type-only import (the page has no folder index
    // any more: the made-up tree below has one)
    expect(has('stores/programmerStore.ts', 'stores/showStore.ts')).toBe(true);
    expect(has('stores/show/kit.ts', 'stores/show/state.ts')).toBe(true);
  });

  it('imports against the direction components → stores → models → api nowhere', () => {
    expect(layerFaults(g)).toEqual([]);
  });

  it('has no loop of imports among the stores', () => {
    expect(cycles(storeEdges(g))).toEqual([]);
  });
});

describe('the import reader', () => {
  const root = mkdtempSync(join(tmpdir(), 'brivane-imports-'));
  afterAll(() => rmSync(root, { recursive: true, force: true }));
  const put = (path: string, text: string): void => {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  };
  put('main.tsx', "import { App } from './components/App';\n");
  put('components/App.tsx', "import {\n  a,\n  b,\n} from '../stores';\nimport '../styles/app.css';\nexport const App = a + b;\n");
  put('styles/app.css', '');
  put('stores/index.ts', "export { a } from './a';\nexport { b } from './b';\n");
  put('stores/a.ts', "import type { B } from './b';\nexport const a = 1;\nexport type A = B;\n");
  put('stores/b.ts', "import { c } from './c';\nexport const b = c;\nexport type B = number;\n");
  put('stores/c.ts', "import { a } from './a';\nimport { shown } from '../components/App';\nexport const c = a + shown;\n");
  put('model/m.ts', "import { start } from '../main';\nconst later = () => import('../api/x');\nexport const m = start ?? later;\n");
  put('api/x.ts', 'export const x = 1;\n');
  put('extra/loose.ts', "import { x } from '../api/x';\nimport { y } from './gone';\nexport const z = x + y;\n");
  const fake = readGraph(root);

  it('follows multi-line, re-exported, type-only, dynamic and folder imports, and skips stylesheets', () => {
    expect(fake.edges).toEqual(expect.arrayContaining([
      ['components/App.tsx', 'stores/index.ts'],
      ['stores/index.ts', 'stores/a.ts'],
      ['stores/a.ts', 'stores/b.ts'],
      ['model/m.ts', 'api/x.ts'],
    ]));
    expect(fake.edges.some(([, b]) => b.endsWith('.css'))).toBe(false);
    expect(fake.unresolved).toEqual(["extra/loose.ts: './gone'"]);
  });

  it('names each import against the direction, a file in no layer, and one loop of each tangle', () => {
    expect(layerFaults(fake).sort()).toEqual([
      'extra/loose.ts is in no layer (components, stores, model, api)',
      'model/m.ts imports main.tsx, the page\'s entry',
      'stores/c.ts imports components/App.tsx: stores/ is below components/',
    ]);
    expect(cycles(storeEdges(fake))).toEqual(['stores/a.ts → stores/b.ts → stores/c.ts → stores/a.ts']);
  });
});
