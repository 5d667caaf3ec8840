// The show store's state: the three slices together. The slices' shapes are
// here, apart from the slices themselves, which take the whole state.
import type { Calibration } from '../../model/aim';
import type { AutoOptions, AutoResult } from '../../model/autoProgram';
import type { FixtureMount, Plan, PlanItem, SavedPlan, Zone } from '../../model/plan';
import type { Fixture, Scene, ShowDocument } from '../../model/show';

export interface DocumentSlice {
  show: ShowDocument;
  loaded: boolean;
  /** Tubes of the settings in use: each is a pseudo-fixture of the patch sent. */
  tubeCount: number;

  load(): Promise<void>;
  /** Takes a normalised document as the show and sends it at once. */
  takeShow(doc: ShowDocument): Promise<void>;
  /** Stores an edited document and schedules its sync. */
  commitShow(show: ShowDocument): void;
  flush(): Promise<void>;
  setShowInfo(info: { name?: string; notes?: string }): void;
  setTubeCount(n: number): void;

  updateFixture(id: number, changes: Partial<Fixture>): void;
  setAutoUse(ids: number[], families: string[] | undefined): void;
}

export interface ScenesSlice {
  updateScene(id: number, changes: Partial<Scene>): void;
  deleteScene(id: number): void;
  duplicateScene(id: number): number;

  addToExec(execId: number, sceneId: number): number;
  removeFromExec(execId: number, index: number): void;
  moveInExec(execId: number, index: number, delta: number): void;
  swapExecutors(a: number, b: number): void;
  setExecPriority(id: number, priority: number): void;
  setExecLive(id: number, kind: string | undefined): void;
  renameExecutor(id: number, name: string): void;
  clearExec(id: number): void;
  addExecutor(): number;
  removeLastExecutor(): boolean;
  clearAllExecutors(): void;

  deletePosition(slot: number): void;

  autoProgram(options: AutoOptions, freshStart?: boolean, matrixWanted?: boolean): AutoResult;

  setShortcut(key: string, target: unknown): void;
  clearShortcutOf(target: unknown): void;
  clearShortcuts(): void;
}

export interface PlanSlice {
  moveFixtures(moves: Record<number, { x: number; y: number }>): void;
  placeFixture(id: number, x: number, y: number, free: boolean): void;
  setMount(id: number, changes: Partial<FixtureMount>): void;

  movePoint(id: number, x: number, y: number, commit: boolean): void;
  moveZone(id: number, x: number, y: number, commit: boolean): void;
  addPoint(name: string): number;
  renamePoint(id: number, name: string): void;
  deletePoint(id: number): void;
  addZone(at?: { x: number; y: number }): number;
  updateZone(id: number, changes: Partial<Zone>): void;
  removeZone(id: number): void;
  setZoneOf(ids: number[], zoneId: number): void;

  setRoom(w: number, d: number): void;
  addItem(kind: string, shape?: string, at?: { x: number; y: number }): number;
  updateItem(id: number, changes: Partial<PlanItem>, carried?: number[]): void;
  removeItem(id: number): void;
  duplicateItem(id: number, mirror?: boolean): number;
  applyPlan(plan: Plan, placements?: Record<number, { x: number; y: number; mount?: FixtureMount }>, centre?: { x: number; y: number }): void;
  recallPlan(saved: SavedPlan): void;

  setCalib(ids: number[], changes: Partial<Calibration>): void;
  clearCalib(ids: number[]): void;
}

export type ShowState = DocumentSlice & ScenesSlice & PlanSlice;
