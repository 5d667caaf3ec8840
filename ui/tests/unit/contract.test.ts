// The command client and the preview backend against the backend's command
// table: one method per command, and every call the page makes (with the
// arguments the stores send, nulls included) within what the table allows.
import { beforeEach, describe, expect, it } from 'vitest';
import { contractFaults, methodName } from '../../src/api/commandContract';
import { createCommandClient, type CommandClient } from '../../src/api/commandClient';
import { resetPreview } from '../../src/api/previewBackend';
import { defaultTubeGenerator, defaultTubesConfig } from '../../src/api/tubeWiring';
import type { ArtNetConfig, EffectSpec, ResolvedMatrixLook } from '../../src/api/types';
import { commandTable, contractHost } from './contractHost';

const effect: EffectSpec = { kind: 'circle', size: 1, beats: 4, colors: [], fixtures: [1, 2] };
const look: ResolvedMatrixLook = {
  pattern: 'solid', colors: [[255, 0, 0], [0, 0, 255]], motion: 'still', beats: 4, size: 1, dir: 'right', level: 1, follow: [null, null],
} as ResolvedMatrixLook;
const config: ArtNetConfig = {
  fps: 40,
  nodes: [{ id: 'a', name: 'A', enabled: true, mode: 'unicast', ip: '', broadcast: '', universeStart: 1, universeCount: 1, artnetStart: 0, port: 6454 }],
  usb: { enabled: false, port: '', kind: 'auto', universe: 1 },
};
const show = { version: 1, name: 'Gala', fixtures: [] };

/** Every method, called as the stores and dialogs call it (each null form too). */
const calls: [keyof CommandClient, unknown[]][] = [
  ['setValues', [[{ fixture: 1, attr: 'dimmer', value: 100 }, { fixture: 1, attr: 'red', value: null }]]],
  ['clearValues', [null]],
  ['clearValues', [[1, 2]]],
  ['pulseAttr', [[1, 2], 'control', 51712, 7000]],
  ['setEffects', [[effect]]],
  ['setMatrix', [look]],
  ['setMatrix', [null]],
  ['setMasters', [{ speed: 1, size: 1, phase: 0, fade: 0 }]],
  ['setMaster', [0.5]],
  ['setBlackout', [true]],
  ['setBpm', [120]],
  ['setFrozen', [false]],
  ['execGo', [1]],
  ['execBack', [1]],
  ['execGoto', [1, 0]],
  ['execCue', [1, 2]],
  ['execSwap', [1, 2]],
  ['execLevel', [1, 0.75]],
  ['execFlash', [1, true]],
  ['execRelease', [1]],
  ['getOutput', []],
  ['setPoints', [[{ id: 1, x: 2, y: 3 }]]],
  ['getShow', []],
  ['setShow', [show, [{ id: 1, universe: 1, address: 1, channels: [{ attr: 'dimmer', fine: false, default: 0, intensity: true, fade: true }] }], [{ id: 1, priority: 0, cues: [] }], { fixtures: [], points: [] }]],
  ['getArtnetConfig', []],
  ['setArtnetConfig', [config]],
  ['usbPorts', []],
  ['networkInterfaces', []],
  ['artnetDiscover', []],
  ['artnetNodes', []],
  ['setTest', ['tubes', 'rgb']],
  ['setTest', ['tubes', null]],
  ['getTubesConfig', []],
  ['setTubesConfig', [defaultTubesConfig()]],
  ['checkTubes', [defaultTubesConfig()]],
  ['generateTubes', [{ ...defaultTubeGenerator }, 170]],
  ['setTubeTest', [{ type: 'color', rgb: [255, 0, 0] }]],
  ['setTubeTest', [null]],
  ['tubePreview', []],
  ['showFileStatus', []],
  ['chooseShowPath', [true, 'Gala']],
  ['chooseShowPath', [false]],
  ['saveShowFile', [null, show]],
  ['saveShowFile', ['/tmp/Gala.brivane', show]],
  ['openShowFile', ['/tmp/Gala.brivane']],
  ['markShowClean', [show]],
  ['forgetShowFile', []],
  ['recentShows', []],
  ['listShowFolder', [null, 'Gala']],
  ['listShowFolder', ['/home/x/Shows']],
  ['clearRecentShows', []],
  ['listTemplates', []],
  ['saveTemplate', ['Base', show]],
  ['loadTemplate', ['Base']],
  ['deleteTemplate', ['Base']],
  ['backupShow', ['avant-vidage']],
  ['listBackups', []],
  ['restoreBackup', ['1']],
  ['damagedFiles', []],
  ['getPlans', []],
  ['setPlans', [[]]],
  ['libraryStatus', []],
  ['librarySearch', ['par']],
  ['librarySearch', ['par', ['par'], 20]],
  ['librarySearch', ['par', null]],
  ['libraryProfile', ['x']],
  ['getStatus', []],
  ['updateCheck', []],
  ['updateInstall', []],
];

const call = (c: CommandClient, name: keyof CommandClient, args: unknown[]) =>
  (c[name] as (...a: unknown[]) => Promise<unknown>)(...args);

beforeEach(() => resetPreview());

describe('the command table', () => {
  it('has one client method per command, and no other', () => {
    const methods = Object.keys(createCommandClient(null)).sort();
    expect(methods).toEqual(commandTable.commands.map((c) => methodName(c.name)).sort());
    expect(commandTable.commands.length).toBe(60);
  });

  it('is met by every call of the client', async () => {
    const { host, calls: sent, faults } = contractHost();
    const c = createCommandClient(host);
    for (const [name, args] of calls) await call(c, name, args);
    expect(faults).toEqual([]);
    // Every command was called here at least once.
    expect(new Set(sent.map(([cmd]) => cmd))).toEqual(new Set(commandTable.commands.map((c) => c.name)));
  });

  it('refuses what the backend would refuse', () => {
    const cases: [string, Record<string, unknown>, string][] = [
      ['clear_values', { fixtures: '1' }, 'liste'],
      ['exec_go', { id: 256 }, 'u8'],
      ['exec_go', { id: 1.5 }, 'u8'],
      ['exec_go', {}, 'manquant'],
      ['pulse_attr', { fixtures: [1], attr: 'dimmer', value: null, ms: 10 }, 'nul'],
      ['set_test', { nodeId: 'tubes', pattern: 'blue' }, 'mot'],
      ['set_master', { value: 1, level: 1 }, 'ne lit pas'],
      ['set_master', { value: Number.NaN }, 'nul'],
      ['set_show', { show: {}, fixtures: [], executors: [], aim: [] }, 'AimSetup'],
      ['set_show', { show: [], fixtures: [], executors: [], aim: { fixtures: [], points: [] } }, 'objet attendu'],
      ['save_template', { name: 'Base', show: null }, 'nul'],
      ['save_show_file', { path: null, show: 'Gala' }, 'objet attendu'],
      ['mark_show_clean', { show: 1 }, 'objet attendu'],
      ['get_statu', {}, 'inconnue'],
    ];
    for (const [cmd, args, why] of cases) {
      const f = contractFaults(commandTable, cmd, args);
      expect(f.join(' | '), `${cmd} ${JSON.stringify(args)}`).toContain(why);
    }
    expect(contractFaults(commandTable, 'clear_values', {})).toEqual([]);
    expect(contractFaults(commandTable, 'clear_values', { fixtures: null })).toEqual([]);
  });

  it('is answered by the preview for every call, nulls included', async () => {
    const c = createCommandClient(null);
    for (const [name, args] of calls) {
      if (name === 'libraryProfile') {
        await expect(call(c, name, args)).rejects.toThrow('Pas de bibliothèque dans le navigateur.');
      } else {
        await call(c, name, args);
      }
    }
  });
});
