// Saved room plans: what a named copy holds and how the list is kept.
import { planOf, type SavedPlan } from './plan';
import { pointsOf, zonesOf, type Fixture, type ShowDocument } from './show';
import { isRecord, listOf } from './util';

const collator = new Intl.Collator('fr');

/** A record the panel can show and recall: a name and a plan with its size. */
export function isSavedPlan(p: unknown): p is SavedPlan {
  return isRecord(p) && typeof p.name === 'string' && isRecord(p.plan) && typeof p.plan.w === 'number' && typeof p.plan.d === 'number';
}

/** The current plan under a name: plan, fixture places by name, points, zones by fixture name. */
export function savedPlanOf(show: ShowDocument, name: string, now: Date): SavedPlan {
  const fixtures = listOf<Fixture>(show.fixtures);
  const nameOf = new Map(fixtures.map((f) => [f.id, f.name]));
  return {
    name,
    saved: now.toISOString(),
    plan: structuredClone(planOf(show)),
    fixtures: fixtures.map((f) => (f.mount ? { name: f.name, x: f.x, y: f.y, mount: structuredClone(f.mount) } : { name: f.name, x: f.x, y: f.y })),
    points: structuredClone(pointsOf(show)),
    zones: zonesOf(show).map((z) => ({
      ...structuredClone(z),
      fixtures: listOf<number>(z.fixtures).map((id) => nameOf.get(id)).filter((n): n is string => n !== undefined),
    })),
  };
}

/** The list with this record in place of any of the same name, sorted in French order. */
export function withSavedPlan(list: SavedPlan[], record: SavedPlan): SavedPlan[] {
  return [...list.filter((p) => p.name !== record.name), record].sort((a, b) => collator.compare(a.name, b.name));
}

export const withoutSavedPlan = (list: SavedPlan[], name: string): SavedPlan[] => list.filter((p) => p.name !== name);
