// In-memory stand-in for the backend, answering every command when the page
// runs in a plain browser. Answers are computed synchronously at call time.
import type {
  ArtNetConfig, ArtNode, ExecutorOut, ExecutorStatus, FileStatus, NodeStatus, ShowFolder,
  Status, TemplateInfo, TestPattern, TubeCheck, TubesConfig, TubeTest, LibraryStatus, Generator, Tube,
} from './types';
import { checkTubeTable, defaultTubesConfig, generateTubeTable, tubeTestColor } from './tubeWiring';
import { PLANS_KEY, readSavedPlans, writeSavedPlans } from './previewPlans';

interface PreviewExecutor { current: number | null; next: number; count: number; level: number; flash: boolean }

// The show is kept as given; its shape is the page's business, not the preview's.
type Doc = Record<string, unknown>;

interface PreviewState {
  master: number;
  blackout: boolean;
  tests: Map<string, TestPattern>;
  config: ArtNetConfig;
  found: ArtNode[];
  tubes: TubesConfig;
  tubeTest: TubeTest | null;
  tubeSince: number;
  show: Doc | null;
  execs: Map<number, PreviewExecutor>;
  frozen: boolean;
  file: FileStatus;
  templates: Map<string, Doc>;
}

function defaultConfig(): ArtNetConfig {
  const node = (id: string, name: string, universeStart: number, universeCount: number) => ({
    id, name, enabled: true, mode: 'unicast' as const, ip: '', broadcast: '', universeStart, universeCount, artnetStart: 0, port: 6454,
  });
  return {
    fps: 40,
    nodes: [node('lumieres', 'Lumières', 1, 2), node('tubes', 'Tubes LED', 3, 19)],
    usb: { enabled: true, port: '', kind: 'auto', universe: 1 },
  };
}

const sampleNodes: ArtNode[] = [
  { ip: '2.0.0.10', shortName: 'Node Lumières', longName: 'Art-Net Node 2 ports', outputs: [0, 1] },
  { ip: '2.0.0.20', shortName: 'Pixel 8', longName: 'Contrôleur pixels 8 univers', outputs: [0, 1, 2, 3, 4, 5, 6, 7] },
];



const noFile = (): FileStatus => ({ path: null, fileName: null, dirty: false, savedAt: null });

function freshPreviewState(): PreviewState {
  return {
    master: 1,
    blackout: false,
    tests: new Map(),
    config: defaultConfig(),
    found: sampleNodes.map((n) => ({ ...n, outputs: [...n.outputs] })),
    tubes: defaultTubesConfig(),
    tubeTest: null,
    tubeSince: 0,
    show: null,
    execs: new Map(),
    frozen: false,
    file: noFile(),
    templates: new Map(),
  };
}

export const previewState: PreviewState = freshPreviewState();

/** Puts the preview back to its load-time state (tests only need this). */
export function resetPreview(): void {
  Object.assign(previewState, freshPreviewState());
}

const copy = <T>(v: T): T => structuredClone(v);
const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

function exec(id: number): PreviewExecutor {
  let e = previewState.execs.get(id);
  if (!e) {
    e = { current: null, next: 0, count: 0, level: 0, flash: false };
    previewState.execs.set(id, e);
  }
  return e;
}

const listLength = (v: unknown) => (Array.isArray(v) ? v.length : 0);

export const previewBackend = {
  setMaster(value: number) { previewState.master = value; },
  setBlackout(on: boolean) { previewState.blackout = on; },
  setFrozen(frozen: boolean) { previewState.frozen = frozen; },

  execGo(id: number): boolean {
    const e = exec(id);
    if (e.count <= 0) return false;
    e.current = Math.min(e.next, e.count - 1);
    e.next = (e.current + 1) % e.count;
    const started = e.level <= 0 && !e.flash;
    if (started) e.level = 1;
    return started;
  },
  execBack(id: number) {
    const e = exec(id);
    if (e.current === null || e.count <= 0) return;
    e.current = (e.current + e.count - 1) % e.count;
    e.next = (e.current + 1) % e.count;
  },
  execGoto(id: number, index: number) {
    const e = exec(id);
    e.current = index;
    if (e.count > 0) e.next = (index + 1) % e.count;
  },
  execCue(id: number, index: number) {
    const e = exec(id);
    if (index < e.count) e.next = index;
  },
  execSwap(a: number, b: number) {
    const ea = exec(a);
    const eb = exec(b);
    previewState.execs.set(a, eb);
    previewState.execs.set(b, ea);
  },
  execLevel(id: number, level: number) {
    const e = exec(id);
    if (e.level <= 0 && level > 0 && e.current === null && e.count > 0) {
      e.current = Math.min(e.next, e.count - 1);
      e.next = (e.current + 1) % e.count;
    }
    e.level = level;
  },
  execFlash(id: number, on: boolean) {
    const e = exec(id);
    e.flash = on;
    if (on && e.current === null && e.count > 0) e.current = Math.min(e.next, e.count - 1);
    else if (!on && e.level <= 0) e.current = null;
  },
  execRelease(id: number) {
    const e = exec(id);
    if (e.current !== null) e.next = e.current;
    e.current = null;
    e.level = 0;
  },

  getShow(): Doc | null { return previewState.show; },
  setShow(show: unknown, executors: ExecutorOut[]) {
    previewState.show = copy(show) as Doc;
    for (const x of Array.isArray(executors) ? executors : []) exec(x.id).count = listLength(x.cues);
  },

  getArtnetConfig(): ArtNetConfig { return copy(previewState.config); },
  setArtnetConfig(config: ArtNetConfig): string[] { previewState.config = copy(config); return []; },
  artnetNodes(): ArtNode[] { return copy(previewState.found); },
  setTest(nodeId: string, pattern: TestPattern | null) {
    if (pattern === null) previewState.tests.delete(nodeId);
    else previewState.tests.set(nodeId, pattern);
  },
  getTubesConfig(): TubesConfig { return copy(previewState.tubes); },
  setTubesConfig(config: TubesConfig): TubeCheck { previewState.tubes = copy(config); return checkTubeTable(config); },
  checkTubes(config: TubesConfig): TubeCheck { return checkTubeTable(config); },
  generateTubes(generator: Generator, pxPerUniverse: number): Tube[] { return generateTubeTable(generator, pxPerUniverse); },
  setTubeTest(test: TubeTest | null) { previewState.tubeTest = test; previewState.tubeSince = now(); },

  tubeBytes(at: number = now()): Uint8Array {
    const s = previewState;
    const tubes = s.tubes.tubes;
    let total = 0;
    for (const t of tubes) total += t.led;
    const out = new Uint8Array(3 * total);
    const test = s.tubeTest;
    if (!test) return out;
    const scale = s.tubes.brightness * (s.blackout ? 0 : s.master);
    const seconds = (at - s.tubeSince) / 1000;
    let k = 0;
    for (let i = 0; i < tubes.length; i++) {
      const n = tubes[i].led;
      for (let j = 0; j < n; j++) {
        const c = tubeTestColor(test, i, tubes.length, j, n, seconds);
        out[k++] = Math.round(c[0] * scale);
        out[k++] = Math.round(c[1] * scale);
        out[k++] = Math.round(c[2] * scale);
      }
    }
    return out;
  },

  saveShowFile(path: string | null): FileStatus {
    const p = path ?? previewState.file.path;
    const fileName = p === null ? null : (p.split(/[/\\]/).pop() ?? '').replace(/\.brivane$/, '');
    previewState.file = { path: p, fileName, dirty: false, savedAt: Date.now() };
    return { ...previewState.file };
  },
  markShowClean(): FileStatus { previewState.file = { ...previewState.file, dirty: false }; return { ...previewState.file }; },
  forgetShowFile(): FileStatus { previewState.file = noFile(); return { ...previewState.file }; },
  showFileStatus(): FileStatus { return { ...previewState.file }; },
  // No files in a plain browser: the chooser starts in a made-up folder, empty.
  listShowFolder(folder: string | null, name: string | null): ShowFolder {
    const current = previewState.file.path;
    const start = current ? current.replace(/\/[^/]*$/, '') || '/' : '/home/brivane/Shows';
    const stem = (name ?? '').replace(/[\\/:*?"<>|\u0000-\u001f]+/g, ' ').replace(/\s+/g, ' ').trim();
    return { folder: folder ?? start, home: '/home/brivane', proposed: `${stem || 'Show'}.brivane`, files: [], more: false };
  },

  listTemplates(): TemplateInfo[] {
    const time = Date.now();
    return [...previewState.templates].map(([name, show]) => ({
      name,
      fixtures: listLength(show.fixtures),
      scenes: listLength(show.scenes),
      executors: listLength(show.executors),
      time,
    }));
  },
  saveTemplate(name: string, show: unknown): string {
    const n = String(name).trim();
    previewState.templates.set(n, copy(show) as Doc);
    return n;
  },
  loadTemplate(name: string): Doc | null {
    const t = previewState.templates.get(name);
    return t ? copy(t) : null;
  },
  deleteTemplate(name: string) { previewState.templates.delete(name); },

  getPlans(): unknown {
    return readSavedPlans();
  },
  setPlans(plans: unknown) {
    writeSavedPlans(Array.isArray(plans) ? plans : []);
  },

  libraryStatus(): LibraryStatus {
    return { available: false, count: 0, built: '', dir: '', message: 'Aperçu dans un navigateur : pas de bibliothèque.' };
  },

  getStatus(): Status {
    const s = previewState;
    const nodes: NodeStatus[] = s.config.nodes.map((n) => {
      const address = (n.mode === 'unicast' ? n.ip : n.broadcast).trim();
      if (!n.enabled) return { id: n.id, state: 'off', message: 'Désactivé', fps: 0, detected: null };
      if (address === '') {
        return {
          id: n.id,
          state: 'unconfigured',
          message: n.mode === 'unicast' ? "Renseigner l'adresse IP du boîtier" : 'Renseigner la carte réseau',
          fps: 0,
          detected: null,
        };
      }
      const found = n.mode === 'unicast' ? sampleNodes.find((f) => f.ip === address) : undefined;
      return { id: n.id, state: 'sending', message: `Envoi vers ${address}:6454`, fps: s.config.fps, detected: found ? found.shortName : null };
    });
    const executors: ExecutorStatus[] = [];
    for (let id = 1; id <= 10; id++) {
      const e = exec(id);
      executors.push({
        id,
        current: e.current,
        next: e.count > 0 ? Math.min(e.next, e.count - 1) : null,
        progress: 1,
        active: e.current !== null && (e.level > 0 || e.flash),
        level: e.level,
        out: e.current === null ? 0 : e.flash ? 1 : e.level,
      });
    }
    return {
      master: s.master,
      blackout: s.blackout,
      artnetBound: true,
      artnetOk: true,
      nodes,
      usb: s.config.usb.enabled
        ? { state: 'unconfigured', message: 'Aucun boîtier DMX USB branché', port: null, kind: null, fps: 0 }
        : { state: 'off', message: 'Désactivé', port: null, kind: null, fps: 0 },
      tests: [...s.tests],
      tubeTest: s.tubeTest,
      executors,
      frozen: s.frozen,
      file: { ...s.file },
    };
  },
};

export { PLANS_KEY };
