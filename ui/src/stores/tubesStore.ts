// The LED tubes dialog's state: the working copy of the tube settings, saved
// a short time after the last edit, the backend's last check of them, the
// output settings (for the node list and the range fit) and the tests.
import { create } from 'zustand';
import { errorText } from '../api/commandClient';
import type { ArtNetConfig, Generator, Tube, TubeCheck, TubesConfig, TubeTest } from '../api/types';
import {
  identifyTest, isTubesConfig, keptTestTube, newTube, nodeOf, rangeFits, rangeFixedToast, toggledTest, withoutTube, withRangeFix, withTube,
} from '../model/tubes';
import { api, logIgnored, quiet } from './client';
import { useUiStore } from './uiStore';
import { useEngineStore } from './engineStore';

export const SAVE_DELAY_MS = 250;
export const BRIGHTNESS_SAVE_DELAY_MS = 120;
export const CONFIRM_MS = 4000;

interface TubesState {
  /** The working copy; null until the backend's settings first arrive. */
  config: TubesConfig | null;
  check: TubeCheck | null;
  error: string | null;
  artnet: ArtNetConfig | null;
  /** Index of the tube the identify buttons act on. */
  testTube: number;
  /** "Générer la table" pressed once on a filled table, waiting for the second press. */
  confirmGenerate: boolean;

  /** At each opening: the settings, their check and the output settings. */
  load(): Promise<void>;
  loadArtnet(): Promise<void>;
  /** Every edit: shown at once, sent `delay` ms after the last one. */
  save(config: TubesConfig, delay?: number): void;
  edit(changes: Partial<TubesConfig>, delay?: number): void;
  editGenerator(changes: Partial<Generator>): void;
  editTube(index: number, changes: Partial<Tube>): void;
  addTube(): void;
  deleteTube(index: number, running: TubeTest | null): void;
  generate(): Promise<void>;
  fixRange(range: [number, number]): Promise<void>;
  chooseTestTube(index: number): void;
  identify(index: number): void;
  identifyNext(): void;
  toggleTest(test: TubeTest, running: TubeTest | null): void;
  stopTests(): void;
}

export const useTubesStore = create<TubesState>()((set, get) => {
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  // Counts the edits, so a reading that left before one of them does not undo it.
  let edits = 0;
  let confirmTimer: ReturnType<typeof setTimeout> | null = null;

  const send = (config: TubesConfig): void => {
    saveTimer = null;
    api.setTubesConfig(config).then(
      (check) => {
        set({ check, error: null });
        useEngineStore.getState().setTubes(config);
      },
      (e) => {
        set({ error: errorText(e) });
        // A refused check changed nothing, but a failed write leaves the new
        // settings in use: the show follows whatever the backend now drives.
        api.getTubesConfig().then(
          (held) => isTubesConfig(held) && useEngineStore.getState().setTubes(held),
          (err) => logIgnored('get_tubes_config', err),
        );
      },
    );
  };

  const tubeCount = () => get().config?.tubes.length ?? 0;

  return {
    config: null,
    check: null,
    error: null,
    artnet: null,
    testTube: 0,
    confirmGenerate: false,

    async load() {
      void get().loadArtnet();
      try {
        const before = edits;
        const config = await api.getTubesConfig();
        // An edit made since the reading left stays on screen, saved or still waiting for its timer.
        if (edits !== before || saveTimer !== null || !isTubesConfig(config)) return;
        // A refusal left from an earlier opening spoke of a copy now replaced by the backend's.
        set({ config, error: null, testTube: keptTestTube(get().testTube, config.tubes.length) });
        const checked = edits;
        const check = await api.checkTubes(config);
        if (edits === checked && saveTimer === null) set({ check });
      } catch (e) {
        logIgnored('get_tubes_config', e);
      }
    },

    async loadArtnet() {
      try {
        const artnet = await api.getArtnetConfig();
        if (artnet && Array.isArray(artnet.nodes)) set({ artnet });
      } catch (e) {
        logIgnored('get_artnet_config', e);
      }
    },

    save(config, delay = SAVE_DELAY_MS) {
      edits++;
      set({ config });
      if (saveTimer !== null) clearTimeout(saveTimer);
      saveTimer = setTimeout(() => send(config), delay);
    },

    edit(changes, delay) {
      const c = get().config;
      if (c) get().save({ ...c, ...changes }, delay);
    },

    editGenerator(changes) {
      const c = get().config;
      if (c) get().save({ ...c, generator: { ...c.generator, ...changes } });
    },

    editTube(index, changes) {
      const c = get().config;
      if (c && index >= 0 && index < c.tubes.length) get().save({ ...c, tubes: withTube(c.tubes, index, changes) });
    },

    addTube() {
      const c = get().config;
      if (c) get().save({ ...c, tubes: [...c.tubes, newTube(c.tubes)] });
    },

    deleteTube(index, running) {
      const c = get().config;
      if (!c || index < 0 || index >= c.tubes.length) return;
      // The identify test names a tube by its index, which the deletion shifts.
      if (running?.type === 'identify') quiet.setTubeTest(null);
      const tubes = withoutTube(c.tubes, index);
      set({ testTube: keptTestTube(get().testTube, tubes.length) });
      get().save({ ...c, tubes });
    },

    async generate() {
      const c = get().config;
      if (!c) return;
      if (c.tubes.length > 0 && !get().confirmGenerate) {
        set({ confirmGenerate: true });
        if (confirmTimer !== null) clearTimeout(confirmTimer);
        confirmTimer = setTimeout(() => {
          confirmTimer = null;
          set({ confirmGenerate: false });
        }, CONFIRM_MS);
        return;
      }
      if (confirmTimer !== null) clearTimeout(confirmTimer);
      confirmTimer = null;
      set({ confirmGenerate: false });
      let copy: TubesConfig;
      try {
        const tubes = await api.generateTubes(c.generator, c.pxPerUniverse);
        if (!Array.isArray(tubes)) return;
        copy = { ...(get().config ?? c), tubes };
      } catch (e) {
        logIgnored('generate_tubes', e);
        return;
      }
      get().save(copy, 0);
      set({ testTube: 0 });
      useUiStore.getState().showToast('Table de câblage générée.');
      let check: TubeCheck;
      try {
        check = await api.checkTubes(copy);
      } catch (e) {
        // The save's own refusal tells the operator; there is no range to fit.
        logIgnored('check_tubes', e);
        return;
      }
      const node = nodeOf(get().artnet, copy.nodeId);
      if (check.universes && node && !rangeFits(check.universes, node)) await get().fixRange(check.universes);
    },

    async fixRange(range) {
      const c = get().config;
      if (!c) return;
      let fixed: ArtNetConfig | null;
      try {
        const artnet = await api.getArtnetConfig();
        fixed = withRangeFix(artnet, c.nodeId, range);
      } catch (e) {
        logIgnored('get_artnet_config', e);
        return;
      }
      if (!fixed) return;
      try {
        await api.setArtnetConfig(fixed);
      } catch (e) {
        set({ error: errorText(e) });
        return;
      }
      set({ artnet: fixed });
      const node = nodeOf(fixed, c.nodeId);
      if (node) useUiStore.getState().showToast(rangeFixedToast(node, range));
    },

    chooseTestTube(index) {
      set({ testTube: keptTestTube(index, tubeCount()) });
    },

    identify(index) {
      if (index < 0 || index >= tubeCount()) return;
      set({ testTube: index });
      quiet.setTubeTest(identifyTest(index));
    },

    identifyNext() {
      const n = tubeCount();
      if (n > 0) get().identify((get().testTube + 1) % n);
    },

    toggleTest(test, running) {
      quiet.setTubeTest(toggledTest(running, test));
    },

    stopTests() {
      quiet.setTubeTest(null);
    },
  };
});
