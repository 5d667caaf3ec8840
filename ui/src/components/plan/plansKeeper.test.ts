import { describe, expect, it } from 'vitest';
import { PlansKeeper, type PlansClient } from './plansKeeper';
import { savedPlanOf, withSavedPlan } from '../../model/savedPlans';
import type { SavedPlan } from '../../model/plan';
import type { ShowDocument } from '../../model/show';

const plan = (name: string): SavedPlan => ({ name, saved: '2026-01-02T03:04:05.000Z', plan: { w: 15, d: 9, items: [] }, fixtures: [], points: [], zones: [] });

function client(read: () => Promise<unknown[]>): PlansClient & { written: unknown[][] } {
  const written: unknown[][] = [];
  return { written, getPlans: read, setPlans: async (p) => void written.push(p) };
}

describe('saved plans are written only after a successful read', () => {
  it('refuses before the read has answered, then writes', async () => {
    let answer!: (v: unknown[]) => void;
    const c = client(() => new Promise((ok) => (answer = ok)));
    const k = new PlansKeeper(c);
    const reading = k.read();
    expect(k.refusal()).toBe('Plans illisibles : lecture en cours');
    answer([plan('A')]);
    expect(await reading).toEqual([plan('A')]);
    expect(k.refusal()).toBeNull();
    await k.write([plan('A'), plan('B')]);
    expect(c.written).toEqual([[plan('A'), plan('B')]]);
  });

  it('refuses with the read error after a failed read', async () => {
    const k = new PlansKeeper(client(() => Promise.reject('Permission denied')));
    expect(await k.read()).toBeNull();
    expect(k.refusal()).toBe('Plans illisibles : Permission denied');
  });

  it('writes back the entries it cannot show', async () => {
    const c = client(async () => [plan('A'), { name: 7 }, 'x']);
    const k = new PlansKeeper(c);
    expect(await k.read()).toEqual([plan('A')]);
    await k.write([]);
    expect(c.written).toEqual([[{ name: 7 }, 'x']]);
  });
});

describe('saved plan records', () => {
  it('keep fixture places and zones by name, and sort in French order', () => {
    const show = {
      version: 1,
      name: 'S',
      fixtures: [
        { id: 1, name: 'Lyre 1', profile: 'p', mode: 'm', universe: 1, address: 1, x: 0.1, y: 0.2, mount: { on: 3 } },
        { id: 2, name: 'Par', profile: 'p', mode: 'm', universe: 1, address: 9, x: 0.3, y: 0.4 },
      ],
      zones: [{ id: 1, name: 'Piste', color: '#FF5A00', x: 0.5, y: 0.5, fixtures: [2, 99] }],
    } as unknown as ShowDocument;
    const r = savedPlanOf(show, 'Gala', new Date(Date.UTC(2026, 11, 26, 10)));
    expect(r.saved).toBe('2026-12-26T10:00:00.000Z');
    expect(r.fixtures).toEqual([{ name: 'Lyre 1', x: 0.1, y: 0.2, mount: { on: 3 } }, { name: 'Par', x: 0.3, y: 0.4 }]);
    expect(r.zones[0].fixtures).toEqual(['Par']);
    expect(r.points.map((p) => p.id)).toEqual([1]);
    const names = ['Zénith', 'Étoile', 'Abbaye', 'Espace'].reduce((l, n) => withSavedPlan(l, plan(n)), [] as SavedPlan[]).map((p) => p.name);
    expect(names).toEqual(['Abbaye', 'Espace', 'Étoile', 'Zénith']);
    expect(withSavedPlan([plan('A'), plan('B')], { ...plan('A'), saved: 'x' }).map((p) => p.saved)).toEqual(['x', plan('B').saved]);
  });
});
