// The outputs dialog's state: the output settings being edited and their
// save 300 ms after the last edit, the node shown, the lists read from the
// backend (interfaces, found nodes, USB ports) and the test patterns.
import { create } from 'zustand';
import { errorText } from '../api/commandClient';
import type { ArtNetConfig, ArtNode, NetworkInterface, NodeConfig, TestPattern, UsbConfig, UsbPort } from '../api/types';
import { fromFoundNode, keptSelection, newNode, shownNode, toBroadcast, usbOf, withNode } from '../model/artnet';
import { api, logIgnored, quiet } from './client';

export const SAVE_DELAY_MS = 300;
const LIST_REFRESH_MS = 3000;
const SEARCH_SETTLE_MS = 1500;

interface OutputsState {
  config: ArtNetConfig | null;
  /** "usb" or a node id; null before the settings arrive. */
  selection: string | null;
  interfaces: NetworkInterface[];
  found: ArtNode[];
  ports: UsbPort[];
  searching: boolean;
  warnings: string[];
  error: string | null;

  /** Reads the settings in force (at each opening). */
  load(): Promise<void>;
  /** Reads the interfaces, the nodes heard and the USB ports, now and every 3 s; returns the stop. */
  startRefresh(): () => void;
  select(selection: string): void;
  /** Any edit: shown at once, saved 300 ms after the last one. */
  edit(config: ArtNetConfig): void;
  editShownNode(changes: Partial<NodeConfig>): void;
  editUsb(changes: Partial<UsbConfig>): void;
  setFps(fps: number): void;
  addNode(): void;
  deleteShownNode(): void;
  broadcastShownNode(): void;
  useFoundNode(found: ArtNode): void;
  search(): void;
  /** Starts the pattern on the node, or stops it when it is the one running. */
  toggleTest(nodeId: string, pattern: TestPattern, running: TestPattern | null): void;
  stopTest(nodeId: string): void;
}

const arrayOr = <T>(v: T[] | unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export const useOutputsStore = create<OutputsState>()((set, get) => {
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  // Counts the edits, so a reading that left before one of them does not undo it.
  let edits = 0;

  const save = (): void => {
    saveTimer = null;
    const config = get().config;
    if (!config) return;
    api.setArtnetConfig(config).then(
      (warnings) => set({ warnings: arrayOr<string>(warnings), error: null }),
      (e) => set({ error: errorText(e) }),
    );
  };

  const refreshLists = (): void => {
    api.networkInterfaces().then((l) => set({ interfaces: arrayOr(l) }), (e) => logIgnored('network_interfaces', e));
    api.artnetDiscover().then((l) => set({ found: arrayOr(l) }), (e) => logIgnored('artnet_discover', e));
    api.usbPorts().then((l) => set({ ports: arrayOr(l) }), (e) => logIgnored('usb_ports', e));
  };

  const shown = () => shownNode(get().config, get().selection);

  return {
    config: null,
    selection: null,
    interfaces: [],
    found: [],
    ports: [],
    searching: false,
    warnings: [],
    error: null,

    async load() {
      try {
        const before = edits;
        const config = await api.getArtnetConfig();
        // Edits made since the reading left stay, saved or still waiting for their timer.
        if (edits !== before || saveTimer !== null || !config || !Array.isArray(config.nodes)) return;
        set({ config, selection: keptSelection(config, get().selection) });
      } catch (e) {
        logIgnored('get_artnet_config', e);
      }
    },

    startRefresh() {
      refreshLists();
      const t = setInterval(refreshLists, LIST_REFRESH_MS);
      return () => clearInterval(t);
    },

    select(selection) {
      set({ selection });
    },

    edit(config) {
      edits++;
      set({ config });
      if (saveTimer !== null) clearTimeout(saveTimer);
      saveTimer = setTimeout(save, SAVE_DELAY_MS);
    },

    editShownNode(changes) {
      const c = get().config;
      const n = shown();
      if (c && n) get().edit(withNode(c, n.id, changes));
    },

    editUsb(changes) {
      const c = get().config;
      if (c) get().edit({ ...c, usb: { ...usbOf(c), ...changes } });
    },

    setFps(fps) {
      const c = get().config;
      if (c) get().edit({ ...c, fps });
    },

    addNode() {
      const c = get().config;
      if (!c) return;
      const node = newNode(c.nodes, Date.now());
      set({ selection: node.id });
      get().edit({ ...c, nodes: [...c.nodes, node] });
    },

    deleteShownNode() {
      const c = get().config;
      const n = shown();
      if (!c || !n) return;
      quiet.setTest(n.id, null);
      const nodes = c.nodes.filter((x) => x.id !== n.id);
      set({ selection: nodes[0]?.id ?? null });
      get().edit({ ...c, nodes });
    },

    broadcastShownNode() {
      const n = shown();
      if (n) get().editShownNode(toBroadcast(n, get().interfaces));
    },

    useFoundNode(found) {
      get().editShownNode(fromFoundNode(found));
    },

    search() {
      set({ searching: true });
      api.artnetDiscover().then((l) => set({ found: arrayOr(l) }), (e) => logIgnored('artnet_discover', e));
      setTimeout(() => {
        api
          .artnetNodes()
          .then((l) => set({ found: arrayOr(l) }), (e) => logIgnored('artnet_nodes', e))
          .finally(() => set({ searching: false }));
      }, SEARCH_SETTLE_MS);
    },

    toggleTest(nodeId, pattern, running) {
      quiet.setTest(nodeId, running === pattern ? null : pattern);
    },

    stopTest(nodeId) {
      quiet.setTest(nodeId, null);
    },
  };
});
