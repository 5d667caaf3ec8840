// Records exchanged with the backend, as the page reads and builds them.

// ---- Engine ----
export interface ValueChange { fixture: number; attr: string; value: number | null }

export interface ChannelOut { attr: string; fine: boolean; default: number; intensity: boolean; fade: boolean }

export type Rgb = [number, number, number];

export interface FixtureOut {
  colors?: Rgb[];
  id: number;
  universe: number;
  address: number;
  channels: ChannelOut[];
}

type EffectKind =
  | 'circle' | 'eight' | 'wave' | 'sweep' | 'ballet' | 'stab' | 'pulse' | 'chase' | 'sparkle'
  | 'hit' | 'bounce' | 'center' | 'roll' | 'oddEven' | 'halves' | 'colors';

export interface EffectSpec {
  kind: EffectKind | string;
  size: number;
  beats: number;
  colors: number[];
  fixtures: number[];
  [extra: string]: unknown;
}

type MatrixPattern =
  | 'solid' | 'alternate' | 'halves' | 'center' | 'topBottom' | 'gradient' | 'checker' | 'rainbow'
  | 'stars' | 'sparks' | 'candles' | 'waveLine' | 'scanner' | 'curtain' | 'chevrons' | 'ripples'
  | 'equalizer' | 'rain' | 'chaseGroups' | 'flipTubes' | 'flipSides';
type MatrixMotion = 'still' | 'swap' | 'scroll' | 'wave' | 'chase' | 'pulse' | 'sparkle' | 'strobe';
type MatrixDir = 'right' | 'left' | 'up' | 'down';

/** A follow selector of a look colour: a fixture id, "all", "odd" or "even". */
export type FollowSelector = number | 'all' | 'odd' | 'even';

export interface MatrixLook {
  pattern: MatrixPattern | string;
  colors: [Rgb, Rgb];
  motion: MatrixMotion | string;
  beats: number;
  size: number;
  dir: MatrixDir | string;
  level: number;
  follow?: [FollowSelector | null | undefined, FollowSelector | null | undefined];
}

/** The look as the backend receives it: follow always two entries, null or id lists. */
export interface ResolvedMatrixLook extends Omit<MatrixLook, 'follow'> {
  follow: [number[] | null, number[] | null];
}

export interface CueValue { fixture: number; attr: string; value: number }
export interface CueOut { fade: number; values: CueValue[]; effects: EffectSpec[]; matrix: ResolvedMatrixLook | null }
export interface ExecutorOut { id: number; priority: number; cues: CueOut[] }

export interface Masters { speed: number; size: number; phase: number; fade: number }

export interface AimFixture {
  id: number;
  x: number;
  y: number;
  h: number;
  panDeg: number;
  tiltDeg: number;
  panOff: number;
  tiltOff: number;
  panSign: number;
  tiltSign: number;
  panRef: number;
  calibrated: boolean;
  measured: boolean;
  window: [number, number, number, number];
  home?: number;
}
export interface AimPoint { id: number; x: number; y: number }
export interface AimSetup { fixtures: AimFixture[]; points: AimPoint[] }

/** Rendered values keyed "{fixture id}.{attribute}". */
export type LiveValues = Record<string, number>;
/**
 * `get_output` asked with the version the page holds: nothing new, what
 * changed since (keys whose value differs or that are new, keys gone), or
 * the whole map.
 */
export type OutputSince =
  | { version: number; unchanged: true }
  | { version: number; changed: LiveValues; gone: string[] }
  | { version: number; values: LiveValues }
  /** The values alone, in the order of the keys of the map held at `since` as the backend wrote it. */
  | { version: number; list: number[] };
/** Payload of "live-changed": the backend's current status and output versions. */
export interface LiveVersions { status: number; output: number; tubes?: number }

// ---- Outputs ----
type NodeMode = 'unicast' | 'broadcast';
export interface NodeConfig {
  id: string;
  name: string;
  enabled: boolean;
  mode: NodeMode;
  ip: string;
  broadcast: string;
  universeStart: number;
  universeCount: number;
  artnetStart: number;
  port: number;
}
export type UsbKind = 'auto' | 'openDmx' | 'pro';
export interface UsbConfig { enabled: boolean; port: string; kind: UsbKind; universe: number }
export interface ArtNetConfig { nodes: NodeConfig[]; fps: number; usb: UsbConfig }
export interface ArtNode { ip: string; shortName: string; longName: string; outputs: number[] }
export interface NetworkInterface { name: string; ip: string; netmask: string; broadcast: string }
export interface UsbPort { name: string; label: string; likely: boolean }
export type TestPattern = 'rainbow' | 'white' | 'rgb' | 'chase';

export type OutputState = 'off' | 'unconfigured' | 'sending' | 'error';
export interface NodeStatus { id: string; state: OutputState; message: string; fps: number; detected: string | null }
export interface UsbStatus { state: OutputState; message: string; port: string | null; kind: UsbKind | null; fps: number }

type TubeZone = 'matrix' | 'apart';
export type TubeDir = 'up' | 'down';
export interface Tube { name: string; zone: TubeZone; pos: number; led: number; dir: TubeDir; universe: number; address: number }
export interface Generator {
  count: number;
  led: number;
  order: 'leftToRight' | 'rightToLeft';
  dir: 'up' | 'down' | 'serpentine';
  extraCount: number;
  extraLed: number;
  extraDir: TubeDir;
  addressing: 'continuous' | 'onePerUniverse';
  universe: number;
  address: number;
}
export type ColorOrder = 'RGB' | 'RBG' | 'GRB' | 'GBR' | 'BRG' | 'BGR';
export interface TubesConfig {
  nodeId: string;
  brightness: number;
  colorOrder: ColorOrder;
  gamma: number;
  pxPerUniverse: number;
  generator: Generator;
  tubes: Tube[];
}
export type TubeTest =
  | { type: 'identify'; tube: number }
  | { type: 'chase' }
  | { type: 'gradient' }
  | { type: 'color'; rgb: Rgb };
export interface TubeCheck { tubes: number; leds: number; universes: [number, number] | null; warnings: string[] }

// ---- Show storage and library ----
export interface FileStatus { path: string | null; fileName: string | null; dirty: boolean; savedAt: number | null }
export interface RecentShow { path: string; name: string; exists: boolean }
/** What the page's own file chooser lists: a folder's show files, the save's proposed name. */
export interface ShowFolder { folder: string; home: string; proposed: string; files: string[]; more: boolean }
/** A working-show or plans file found unreadable at start: moved aside to `keptAs`, or left where it was (`error`). */
export interface DamagedFile { kind: 'show' | 'plans'; file: string; keptAs: string | null; error: string | null }
export interface TemplateInfo { name: string; fixtures: number; scenes: number; executors: number; time: number }
export interface BackupInfo { id: string; label: string; time: number; fixtures: number; scenes: number; executors: number }
export type BackupReason = 'avant-generation' | 'avant-vidage';
export interface LibraryStatus {
  available: boolean;
  count: number;
  built: string;
  dir: string;
  sources?: unknown;
  message: string;
}
export interface LibraryHit { id: string; maker: string; model: string; kind: string; modes: string; parts: boolean }

// ---- Shell ----
export interface ExecutorStatus {
  id: number;
  current: number | null;
  next: number | null;
  progress: number;
  active: boolean;
  level: number;
  out: number;
}
export interface Status {
  master: number;
  blackout: boolean;
  artnetBound: boolean;
  artnetOk: boolean;
  nodes: NodeStatus[];
  usb: UsbStatus;
  tests: [string, TestPattern][];
  tubeTest: TubeTest | null;
  executors: ExecutorStatus[];
  frozen: boolean;
  file: FileStatus;
  /** Moves whenever another field would (absent from a backend without notices). */
  version?: number;
}
export interface UpdateInfo { version: string; current: string; notes: string | null; date: string | null }
