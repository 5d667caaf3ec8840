// The scenes and executors of a generated page as they are built.
import type { EffectSpec, MatrixLook } from '../../api/types';
import type { Zone } from '../plan';
import type { Executor, Scene } from '../show';
import type { Values } from './fixtures';

interface AutoScene extends Scene {
  auto: true;
}
interface AutoExec extends Omit<Executor, 'id'> {
  live: string;
  priority: number;
  auto: true;
}
export interface AutoPage {
  scenes: AutoScene[];
  execs: AutoExec[];
  families: { label: string; count: number }[];
  zone: Zone | undefined;
}

/** Collects the page's scenes and executors; names end with the zone tag. */
export class AutoPageBuilder {
  scenes: AutoScene[] = [];
  execs: AutoExec[] = [];
  private readonly tag: string;

  constructor(private next: number, readonly zone: Zone | undefined) {
    this.tag = zone ? ` · ${zone.name}` : '';
  }

  scene(name: string, values: Values, effects: EffectSpec[] = [], fade = 0.5, look?: MatrixLook, swatch?: string): number {
    const id = this.next++;
    const s = { id, name: name + this.tag, fade, values, effects } as AutoScene;
    if (look) s.matrix = look;
    if (swatch) s.swatch = swatch;
    s.auto = true;
    if (this.zone) s.zone = this.zone.id;
    this.scenes.push(s);
    return id;
  }

  exec(name: string, live: string, ids: number[], priority = 0): void {
    const picked = new Set(ids);
    const mine = this.scenes.filter((s) => picked.has(s.id));
    const empty = mine.every((s) => !Object.keys(s.values).length && !s.effects.length && !s.matrix);
    if (!ids.length || empty) {
      this.scenes = this.scenes.filter((s) => !picked.has(s.id));
      return;
    }
    const e = { name: name + this.tag, named: true, cues: [...ids], live, priority, auto: true } as AutoExec;
    if (this.zone) e.zone = this.zone.id;
    this.execs.push(e);
  }
}
