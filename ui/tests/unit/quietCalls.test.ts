// Calls the page does not wait for: a rejection is logged once, with the
// command and the error, and nothing else changes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingClient } from './recordingClient';
import { commandName, quiet, setApi } from '../../src/stores/client';
import { useEngineStore } from '../../src/stores/engineStore';
import { useProgrammerStore } from '../../src/stores/programmerStore';

let rec = recordingClient();
let log: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  rec = recordingClient();
  setApi(rec.client);
  log = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => log.mockRestore());

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('ignored rejections', () => {
  it.each([
    ['setValues', 'set_values'],
    ['execGo', 'exec_go'],
    ['getTubesConfig', 'get_tubes_config'],
    ['clearValues', 'clear_values'],
  ])('%s is the command %s', (method, command) => {
    expect(commandName(method)).toBe(command);
  });

  it('logs a refused playback command once per failure run, with its command and error', async () => {
    const err = new Error('exécuteur inconnu');
    rec.answer('execLevel', err);
    const ui = useEngineStore.getState();
    ui.setExecLevel(3, 0.5);
    ui.setExecLevel(3, 0.6);
    await settle();
    expect(log.mock.calls).toEqual([['[exec_level]', err]]);
    expect(useEngineStore.getState().executors[2].level).toBe(0.6);
    rec.answer('execLevel', undefined);
    ui.setExecLevel(3, 0.7);
    await settle();
    rec.answer('execLevel', err);
    ui.setExecLevel(3, 0.8);
    await settle();
    expect(log).toHaveBeenCalledTimes(2);
  });

  it('logs a refused GO and a refused programmer change, leaving the stores as the action set them', async () => {
    rec.answer('execGo', () => Promise.reject('Pas de cue'));
    rec.answer('setValues', new Error('liste attendue'));
    useEngineStore.getState().execGo(2);
    useProgrammerStore.getState().setValues({ 5: { dimmer: 70000 } });
    await settle();
    expect(log.mock.calls.map((c: unknown[]) => c[0]).sort()).toEqual(['[exec_go]', '[set_values]']);
    expect(log.mock.calls.find((c: unknown[]) => c[0] === '[exec_go]')![1]).toBe('Pas de cue');
    expect(useProgrammerStore.getState().values['5.dimmer']).toBe(65535);
  });

  it('logs a method that throws before it returns a promise', async () => {
    rec.answer('setBpm', () => {
      throw new Error('hors ligne');
    });
    quiet.setBpm(120);
    await settle();
    expect(log.mock.calls[0][0]).toBe('[set_bpm]');
  });
});
