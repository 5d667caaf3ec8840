import { beforeEach, describe, expect, it } from 'vitest';
import { recordingClient } from './recordingClient';
import { setApi } from '../../src/stores/client';
import { anyDialogOpen, useUiStore } from '../../src/stores/uiStore';
import { useShowStore } from '../../src/stores/showStore';

const initialUi = useUiStore.getState();
const initialShow = useShowStore.getState();
let rec = recordingClient();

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
    expect([st.addOpen, st.patchOpen]).toEqual([false, true]);
    expect(anyDialogOpen()).toBe(true);
    useUiStore.setState({ showDialog: 'info' });
    s.open(null);
    st = useUiStore.getState();
    expect(st.patchOpen).toBe(false);
    expect(st.showDialog).toBe('info');
    expect(anyDialogOpen()).toBe(true);
    useUiStore.setState({ showDialog: null });
    expect(anyDialogOpen()).toBe(false);
  });

  it('the same toast text raised twice shows twice', () => {
    useUiStore.getState().showToast('a');
    const first = useUiStore.getState().toast!;
    useUiStore.getState().showToast('a');
    expect(useUiStore.getState().toast!.id).toBeGreaterThan(first.id);
  });
});
