// The page's only door to the backend: one method per command. In the desktop
// program each call goes to the host; in a plain browser the preview answers.
import { hostInternals, type HostInternals } from './host';
import { previewBackend } from './previewBackend';
import type {
  AimPoint, AimSetup, ArtNetConfig, ArtNode, BackupInfo, BackupReason, DamagedFile, EffectSpec, ExecutorOut, FileStatus,
  FixtureOut, Generator, LibraryHit, LibraryStatus, LiveValues, Masters, NetworkInterface, OutputSince, RecentShow,
  ResolvedMatrixLook, ShowFolder, Status, TemplateInfo, TestPattern, Tube, TubeCheck, TubesConfig, TubeTest, UpdateInfo,
  UsbPort, ValueChange,
} from './types';

/** Fixed once at load: the host's internals object is there. */
export const inApp: boolean = hostInternals() !== null;

/** Where a number that JSON cannot carry sits in a value, or null. */
export function findNonFinite(value: unknown, path = ''): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? null : path || '(valeur)';
  if (value === null || typeof value !== 'object') return null;
  if (ArrayBuffer.isView(value)) return null;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      const p = findNonFinite(value[i], `${path}[${i}]`);
      if (p) return p;
    }
    return null;
  }
  for (const k of Object.keys(value)) {
    const p = findNonFinite((value as Record<string, unknown>)[k], path ? `${path}.${k}` : k);
    if (p) return p;
  }
  return null;
}

/** The text of a rejection, whether the host gave a string or an error. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') return (e as { message: string }).message;
  return String(e);
}

type Args = Record<string, unknown>;

type InvokeOrPreview = <T>(command: string, args: Args | undefined, fallback: () => T) => Promise<T>;

export function makeInvokeOrPreview(host: HostInternals | null): InvokeOrPreview {
  return <T>(command: string, args: Args | undefined, fallback: () => T): Promise<T> => {
    const a = args ?? {};
    // JSON would write a non-finite number as null, which the backend reads
    // as "remove this value": such a call is refused before it leaves.
    const bad = findNonFinite(a);
    if (bad) return Promise.reject(new Error(`Valeur impossible (${bad}) pour ${command}`));
    if (host) return host.invoke(command, a) as Promise<T>;
    try {
      return Promise.resolve(fallback());
    } catch (e) {
      return Promise.reject(e);
    }
  };
}

const nothing = () => undefined;

function toBytes(v: unknown): Uint8Array {
  if (v instanceof Uint8Array) return v;
  if (v instanceof ArrayBuffer) return new Uint8Array(v);
  if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  if (Array.isArray(v)) return Uint8Array.from(v as number[]);
  return new Uint8Array(0);
}

export function createCommandClient(host: HostInternals | null) {
  const call = makeInvokeOrPreview(host);
  const p = previewBackend;
  return {
    // ---- engine ----
    setValues(changes: ValueChange[]): Promise<void> {
      // A change whose value is not a finite number would arrive as a removal.
      const sent = changes.filter((c) => Number.isFinite(c.fixture) && (c.value === null || Number.isFinite(c.value)));
      return call('set_values', { changes: sent }, nothing);
    },
    clearValues: (fixtures: number[] | null): Promise<void> => call('clear_values', { fixtures }, nothing),
    pulseAttr: (fixtures: number[], attr: string, value: number, ms: number): Promise<void> =>
      call('pulse_attr', { fixtures, attr, value, ms }, nothing),
    setEffects: (effects: EffectSpec[]): Promise<void> => call('set_effects', { effects }, nothing),
    setMatrix: (look: ResolvedMatrixLook | null): Promise<void> => call('set_matrix', { look }, nothing),
    setMasters: (masters: Masters): Promise<void> => call('set_masters', { masters }, nothing),
    setMaster: (value: number): Promise<void> => call('set_master', { value }, () => p.setMaster(value)),
    setBlackout: (on: boolean): Promise<void> => call('set_blackout', { on }, () => p.setBlackout(on)),
    setBpm: (bpm: number): Promise<void> => call('set_bpm', { bpm }, nothing),
    setFrozen: (frozen: boolean): Promise<void> => call('set_frozen', { frozen }, () => p.setFrozen(frozen)),
    execGo: (id: number): Promise<boolean> => call('exec_go', { id }, () => p.execGo(id)),
    execBack: (id: number): Promise<void> => call('exec_back', { id }, () => p.execBack(id)),
    execGoto: (id: number, index: number): Promise<void> => call('exec_goto', { id, index }, () => p.execGoto(id, index)),
    execCue: (id: number, index: number): Promise<void> => call('exec_cue', { id, index }, () => p.execCue(id, index)),
    execSwap: (a: number, b: number): Promise<void> => call('exec_swap', { a, b }, () => p.execSwap(a, b)),
    execLevel: (id: number, level: number): Promise<void> => call('exec_level', { id, level }, () => p.execLevel(id, level)),
    execFlash: (id: number, on: boolean): Promise<void> => call('exec_flash', { id, on }, () => p.execFlash(id, on)),
    execRelease: (id: number): Promise<void> => call('exec_release', { id }, () => p.execRelease(id)),
    /**
     * The rendered output; asked with the version the page holds (0 for
     * none), unchanged, what changed since, or the whole map with its version.
     */
    getOutput: ((since?: number): Promise<LiveValues | OutputSince | null> =>
      call('get_output', since === undefined ? undefined : { since }, () => null)) as {
      (): Promise<LiveValues | null>;
      (since: number): Promise<OutputSince | null>;
    },
    setPoints: (points: AimPoint[]): Promise<void> => call('set_points', { points }, nothing),
    getShow: (): Promise<unknown> => call('get_show', undefined, () => p.getShow()),
    setShow: (show: unknown, fixtures: FixtureOut[], executors: ExecutorOut[], aim: AimSetup): Promise<void> =>
      call('set_show', { show, fixtures, executors, aim }, () => p.setShow(show, executors)),

    // ---- outputs and tubes ----
    getArtnetConfig: (): Promise<ArtNetConfig> => call('get_artnet_config', undefined, () => p.getArtnetConfig()),
    setArtnetConfig: (config: ArtNetConfig): Promise<string[]> =>
      call('set_artnet_config', { config }, () => p.setArtnetConfig(config)),
    usbPorts: (): Promise<UsbPort[]> => call('usb_ports', undefined, () => []),
    networkInterfaces: (): Promise<NetworkInterface[]> =>
      call('network_interfaces', undefined, () => [
        { name: 'Ethernet', ip: '2.0.0.1', netmask: '255.0.0.0', broadcast: '2.255.255.255' },
        { name: 'Wi-Fi', ip: '192.168.1.30', netmask: '255.255.255.0', broadcast: '192.168.1.255' },
      ]),
    artnetDiscover: (): Promise<ArtNode[]> => call('artnet_discover', undefined, () => p.artnetNodes()),
    artnetNodes: (): Promise<ArtNode[]> => call('artnet_nodes', undefined, () => p.artnetNodes()),
    setTest: (nodeId: string, pattern: TestPattern | null): Promise<void> =>
      call('set_test', { nodeId, pattern }, () => p.setTest(nodeId, pattern)),
    getTubesConfig: (): Promise<TubesConfig> => call('get_tubes_config', undefined, () => p.getTubesConfig()),
    setTubesConfig: (config: TubesConfig): Promise<TubeCheck> =>
      call('set_tubes_config', { config }, () => p.setTubesConfig(config)),
    checkTubes: (config: TubesConfig): Promise<TubeCheck> => call('check_tubes', { config }, () => p.checkTubes(config)),
    generateTubes: (generator: Generator, pxPerUniverse: number): Promise<Tube[]> =>
      call('generate_tubes', { generator, pxPerUniverse }, () => p.generateTubes(generator, pxPerUniverse)),
    setTubeTest: (test: TubeTest | null): Promise<void> => call('set_tube_test', { test }, () => p.setTubeTest(test)),
    async tubePreview(): Promise<Uint8Array> {
      if (host) return toBytes(await host.invoke('tube_preview', {}));
      return p.tubeBytes();
    },

    // ---- show files, templates, backups, plans, library ----
    showFileStatus: (): Promise<FileStatus> => call('show_file_status', undefined, () => p.showFileStatus()),
    chooseShowPath: (save: boolean, name?: string | null): Promise<string | null> =>
      call('choose_show_path', { save, name: name ?? null }, () => null),
    saveShowFile: (path: string | null, show: unknown): Promise<FileStatus> =>
      call('save_show_file', { path, show }, () => p.saveShowFile(path)),
    openShowFile: (path: string): Promise<unknown> => call('open_show_file', { path }, () => null),
    markShowClean: (show: unknown): Promise<FileStatus> => call('mark_show_clean', { show }, () => p.markShowClean()),
    forgetShowFile: (): Promise<FileStatus> => call('forget_show_file', undefined, () => p.forgetShowFile()),
    recentShows: (): Promise<RecentShow[]> => call('recent_shows', undefined, () => []),
    listShowFolder: (folder: string | null, name?: string | null): Promise<ShowFolder> =>
      call('list_show_folder', { folder, name: name ?? null }, () => p.listShowFolder(folder, name ?? null)),
    clearRecentShows: (): Promise<void> => call('clear_recent_shows', undefined, nothing),
    listTemplates: (): Promise<TemplateInfo[]> => call('list_templates', undefined, () => p.listTemplates()),
    saveTemplate: (name: string, show: unknown): Promise<string> =>
      call('save_template', { name, show }, () => p.saveTemplate(name, show)),
    loadTemplate: (name: string): Promise<unknown> => call('load_template', { name }, () => p.loadTemplate(name)),
    deleteTemplate: (name: string): Promise<void> => call('delete_template', { name }, () => p.deleteTemplate(name)),
    backupShow: (reason: BackupReason): Promise<void> => call('backup_show', { reason }, nothing),
    listBackups: (): Promise<BackupInfo[]> => call('list_backups', undefined, () => []),
    restoreBackup: (id: string): Promise<unknown> => call('restore_backup', { id }, () => null),
    damagedFiles: (): Promise<DamagedFile[]> => call('damaged_files', undefined, () => []),
    async getPlans(): Promise<unknown[]> {
      const v = await call<unknown>('get_plans', undefined, () => p.getPlans());
      return Array.isArray(v) ? v : [];
    },
    setPlans: (plans: unknown[]): Promise<void> => call('set_plans', { plans }, () => p.setPlans(plans)),
    libraryStatus: (): Promise<LibraryStatus> => call('library_status', undefined, () => p.libraryStatus()),
    librarySearch: (query: string, kinds?: string[] | null, limit?: number): Promise<LibraryHit[]> =>
      call('library_search', { query, kinds: kinds ?? null, limit: limit ?? 200 }, () => []),
    libraryProfile: (id: string): Promise<unknown> =>
      call('library_profile', { id }, () => {
        throw new Error('Pas de bibliothèque dans le navigateur.');
      }),

    // ---- status and updates ----
    getStatus: (): Promise<Status> => call('get_status', undefined, () => p.getStatus()),
    updateCheck: (): Promise<UpdateInfo | null> => call('update_check', undefined, () => null),
    updateInstall: (): Promise<void> => call('update_install', undefined, nothing),
  };
}

export type CommandClient = ReturnType<typeof createCommandClient>;

export const commandClient: CommandClient = createCommandClient(hostInternals());
