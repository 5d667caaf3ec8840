// What the page says at start when the working show or the saved plans could
// not be read: one toast after the splash, naming where each was kept.
import { beforeEach, describe, expect, it } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { useUiStore } from '../../src/stores/uiStore';
import { DAMAGED_TOAST_MS, damagedFilesText, tellDamagedFiles } from '../../src/components/damagedFiles';
import type { DamagedFile } from '../../src/api/types';

const show = (keptAs: string | null, error: string | null = null): DamagedFile =>
  ({ kind: 'show', file: '/d/show.json', keptAs, error });
const plans = (keptAs: string | null, error: string | null = null): DamagedFile =>
  ({ kind: 'plans', file: '/d/plans.json', keptAs, error });

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('damaged files at start', () => {
  beforeEach(() => useUiStore.setState({ toast: null }));

  it.each([
    [[], null],
    [[show('/d/show.damaged-20261227-063000.json')],
      'Le show de travail était illisible : il a été mis de côté dans « /d/show.damaged-20261227-063000.json ».'],
    [[plans('/d/plans.damaged-20261227-063000.json')],
      'Les plans enregistrés étaient illisibles : ils ont été mis de côté dans « /d/plans.damaged-20261227-063000.json ».'],
    [[show(null, 'Permission denied')],
      'Le show de travail est illisible et n\'a pas pu être mis de côté (Permission denied) : il reste dans « /d/show.json » et ne sera pas remplacé ; les modifications ne sont pas enregistrées.'],
    [[plans(null, 'Read-only file system')],
      'Les plans enregistrés sont illisibles et n\'ont pas pu être mis de côté (Read-only file system) : ils restent dans « /d/plans.json » et ne seront pas remplacés.'],
  ] as [DamagedFile[], string | null][])('%j', (list, text) => {
    expect(damagedFilesText(list)).toBe(text);
  });

  it('says both in one message', () => {
    expect(damagedFilesText([show('/d/a.json'), plans('/d/b.json')])).toBe(
      'Le show de travail était illisible : il a été mis de côté dans « /d/a.json ». ' +
        'Les plans enregistrés étaient illisibles : ils ont été mis de côté dans « /d/b.json ».',
    );
  });

  it('asks at once, shows one long toast once the splash is gone, and nothing when all was readable', async () => {
    const rec = recordingClient({ damagedFiles: [show('/d/show.damaged-x.json')] });
    setApi(rec.client);
    let gone: () => void = () => {};
    tellDamagedFiles(new Promise<void>((r) => { gone = r; }));
    expect(rec.names()).toEqual(['damagedFiles']);
    await settle();
    expect(useUiStore.getState().toast).toBeNull();
    gone();
    await settle();
    const toast = useUiStore.getState().toast;
    expect(toast?.text).toBe('Le show de travail était illisible : il a été mis de côté dans « /d/show.damaged-x.json ».');
    expect(toast?.ms).toBe(DAMAGED_TOAST_MS);

    useUiStore.setState({ toast: null });
    rec.answer('damagedFiles', []);
    tellDamagedFiles(Promise.resolve());
    await settle();
    expect(useUiStore.getState().toast).toBeNull();
  });

  it('a failed start or a failed question still leaves the page going', async () => {
    const rec = recordingClient({ damagedFiles: new Error('Command damaged_files not found') });
    setApi(rec.client);
    tellDamagedFiles(Promise.reject(new Error('get_show')));
    await settle();
    expect(useUiStore.getState().toast).toBeNull();
  });
});
