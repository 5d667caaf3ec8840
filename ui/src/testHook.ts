// For the browser tests: the page's own command client and stores, as
// window.__brivaneTest, so a test drives the very calls the page makes
// whatever carries them to the backend, and the show files' save and open
// without their dialogs, as window.__brivaneFiles. It gives a script nothing
// that the page's host object does not already give it. Render counts start
// when a test first reads them. Only the test build has it (testMain.ts); the
// programmer's parts that nothing else imports are exported for it alone.
import { commandClient } from './api/commandClient';
import { useEngineStore } from './stores/engineStore';
import { useProgrammerStore } from './stores/programmerStore';
import { useShowStore } from './stores/showStore';
import { useUiStore } from './stores/uiStore';
import { ExecutorStrip } from './components/executors/ExecutorStrip';
import { stageFrameStats } from './components/live/stageScene';
import { PoolStrip } from './components/pools/PoolStrip';
import { ColorControl, FaderSlider } from './components/programmer/Controls';
import { EffectsPanel } from './components/programmer/EffectsPanel';
import { PanelHead, ProgrammerPanel, TabBar, TabEncoders } from './components/programmer/ProgrammerPanel';
import { Row, ValuesSheet } from './components/programmer/ValuesSheet';
import { openShowPath, saveShowTo } from './components/showFiles';
import { countRenders } from './renderCount';

const panelParts: Record<string, unknown> = {
  ProgrammerPanel, TabBar, PanelHead, TabEncoders, EffectsPanel, ValuesSheet, ValuesRow: Row, FaderSlider, ColorControl, PoolStrip,
};

const stripRenders = new Map<unknown, number>();
const panelRenders = new Map<unknown, number>();
const w = window as unknown as Record<string, unknown>;
w.__brivaneTest = {
  api: commandClient,
  showStore: useShowStore,
  programmerStore: useProgrammerStore,
  uiStore: useUiStore,
  engineStore: useEngineStore,
  /** Draws of each executor strip by executor id, for the render test and benchmark. */
  get stripRenders() {
    countRenders(stripRenders, 'ExecutorStrip', ExecutorStrip, 'id');
    return stripRenders;
  },
  /** Draws of the programmer's and the pools' parts, by name. */
  get panelRenders() {
    for (const [name, part] of Object.entries(panelParts)) countRenders(panelRenders, name, part);
    return panelRenders;
  },
  // What the 3-D view's last frame showed (beams, spots, lights, smoke, panels, haze).
  stageFrameStats,
};
w.__brivaneFiles = { saveShowTo: (path: string) => saveShowTo(path), openShowPath: (path: string) => openShowPath(path) };
