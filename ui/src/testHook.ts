// For the browser tests: the page's own command client and stores, as
// window.__brivaneTest, so a test drives the very calls the page makes
// whatever carries them to the backend. It gives a script nothing that the
// page's host object does not already give it.
import { commandClient } from './api';
import { useEngineStore, useShowStore, useUiStore } from './stores';
import { stripRenders } from './components/ExecutorsPanel';
import { panelRenders } from './components/programmer/renders';
import { stageFrameStats } from './components/live/stageScene';

export function installTestHook(): void {
  (window as unknown as Record<string, unknown>).__brivaneTest = {
    api: commandClient,
    showStore: useShowStore,
    uiStore: useUiStore,
    engineStore: useEngineStore,
    // Renders of each executor strip, for the render test and benchmark.
    stripRenders,
    // Renders of the programmer's and the pools' parts, by name.
    panelRenders,
    // What the 3-D view's last frame showed (beams, spots, lights, smoke, panels, haze).
    stageFrameStats,
  };
}
