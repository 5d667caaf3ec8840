import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { beforeEach, describe, expect, it } from 'vitest';
import { AutoUseMenu } from '../../src/components/pools/AutoUseMenu';
import { setApi } from '../../src/stores/client';
import { useShowStore } from '../../src/stores/showStore';
import { recordingClient } from './recordingClient';

const fixture = (id: number, autoUse?: string[]) => ({
  id, name: `Lyre ${id}`, profile: 'shehds-beam-350-17r', mode: '16', universe: 1, address: id * 20, x: 0.5, y: 0.5, ...(autoUse ? { autoUse } : {}),
});

function render(ids: number[], withZones = false): string {
  return renderToStaticMarkup(createElement(AutoUseMenu, { ids, withZones }));
}

// A server render reads the store's initial state, so the show goes there.
beforeEach(() => {
  setApi(recordingClient().client);
  Object.assign(useShowStore.getInitialState(), {
    show: {
      version: 1,
      fixtures: [fixture(1, ['intensity', 'color']), fixture(2, ['intensity', 'beam']), fixture(3)],
      zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.6, fixtures: [1] }],
    },
  });
});

describe('auto-use menu', () => {
  it('titles one fixture by name and several by count; unknown ids show nothing', () => {
    expect(render([3])).toContain('PAGE AUTO · Lyre 3');
    expect(render([1, 2])).toContain('PAGE AUTO · 2 appareils');
    expect(render([99])).toBe('');
  });

  it('checks the preset they share, marks custom lists, and shows a family that only some have as mixed', () => {
    const one = render([3]);
    expect(one).toMatch(/aria-checked="true"[^>]*>.{0,80}Tout/);
    const two = render([1, 2]);
    expect(two).toMatch(/Personnalisé ✓ : ce qu(&#x27;|')elle peut utiliser/);
    expect(render([1, 3])).toMatch(/>Personnalisé : ce qu/);
    expect(two).toMatch(/aria-checked="true"><input type="checkbox" checked=""[^>]*\/><span class="aumenu__label">Intensité/);
    expect(two).toMatch(/aria-checked="mixed"><input type="checkbox"\/><span class="aumenu__label">Couleur/);
  });

  it('lists the zones only when asked, with the fixtures\' zone checked', () => {
    expect(render([1])).not.toContain('Piste');
    const z = render([1], true);
    expect(z).toMatch(/aria-checked="true"><span class="aumenu__check">✓<\/span><span class="aumenu__swatch"[^>]*><\/span><span class="aumenu__label">Piste/);
    expect(render([2], true)).toMatch(/aria-checked="true"><span class="aumenu__check">✓<\/span><span class="aumenu__label">Aucune/);
  });
});
