import { beforeEach, describe, expect, it } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { anyDialogOpen, dialogShown, openDialogsKey, useUiStore } from '../../src/stores/uiStore';
import { useShowStore } from '../../src/stores/showStore';

const initialUi = useUiStore.getState();
const initialShow = useShowStore.getState();
let rec = recordingClient();
const ui = () => useUiStore.getState();

beforeEach(() => {
  rec = recordingClient();
  setApi(rec.client);
  useUiStore.setState({ ...initialUi }, true);
  useShowStore.setState({ ...initialShow }, true);
});

describe('views and dialogs', () => {
  it('open keeps at most one of the nine dialogs', () => {
    const s = useUiStore.getState();
    s.open('add');
    s.open('patch');
    let st = useUiStore.getState();
    expect(st.dialog).toBe('patch');
    expect(anyDialogOpen()).toBe(true);
    useUiStore.setState({ showDialog: 'info' });
    s.open(null);
    st = useUiStore.getState();
    expect(st.dialog).toBeNull();
    expect(st.showDialog).toBe('info');
    expect(anyDialogOpen()).toBe(true);
    useUiStore.setState({ showDialog: null });
    expect(anyDialogOpen()).toBe(false);
  });

  it('the key of the open boxes is empty with none and changes as each one opens over another', () => {
    const keys = [openDialogsKey()];
    ui().open('patch');
    keys.push(openDialogsKey());
    ui().ask({ text: 'Retirer ?', ok: 'Retirer', danger: true, action: () => {} });
    keys.push(openDialogsKey());
    ui().askPath({ save: true, name: 'Show', failure: '', use: async () => null });
    keys.push(openDialogsKey());
    expect(keys[0]).toBe('');
    expect(new Set(keys).size).toBe(4);
  });

  it.each([
    ['a word that is no dialog closes them all', () => ui().open('menu'), null, null],
    ['closing the one on top brings back the one beneath', () => ui().close('artnet'), 'tubes', null],
    ['closing the one beneath leaves the one on top', () => ui().close('tubes'), 'artnet', null],
    ['closing a dialog that is not open changes nothing', () => ui().close('plan'), 'artnet', 'tubes'],
    ['opening another closes both', () => ui().open('add'), 'add', null],
  ])('with the outputs dialog over the tubes dialog, %s', (_name, act, dialog, under) => {
    ui().open('tubes');
    ui().openOver('artnet');
    expect([ui().dialog, ui().under]).toEqual(['artnet', 'tubes']);
    act();
    expect([ui().dialog, ui().under]).toEqual([dialog, under]);
    expect(dialogShown(ui(), 'tubes')).toBe(dialog === 'tubes' || under === 'tubes');
  });

  it('the same toast text raised twice shows twice', () => {
    useUiStore.getState().showToast('a');
    const first = useUiStore.getState().toast!;
    useUiStore.getState().showToast('a');
    expect(useUiStore.getState().toast!.id).toBeGreaterThan(first.id);
  });
});
