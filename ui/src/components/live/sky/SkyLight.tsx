// The light of the sky view: every beam from the live values, and the
// glyphs of the effects (smoke, flashes, rays, dots).
import { useLayoutEffect, useRef } from 'react';
import type { AimFixture } from '../../../api/types';
import type { Plan } from '../../../model/plan';
import { skyBeam, skyEffectGlyph, type SkyBeam, type SkyGeometry, type SkyGlyph } from '../../../model/sky';
import type { FixtureEntry } from '../../../model/show';
import { f1 } from './round';
import type { Pos } from './useSkyGestures';

function GlyphShape({ g }: { g: SkyGlyph }) {
  switch (g.type) {
    case 'fog':
      return (
        <g opacity={g.opacity}>
          {g.discs.map((d, k) => <circle key={k} cx={f1(d.cx)} cy={f1(d.cy)} r={f1(d.r)} fill="#c9c5d6" />)}
        </g>
      );
    case 'flash':
      return <circle cx={f1(g.cx)} cy={f1(g.cy)} r={f1(g.r)} fill={g.fill} opacity={g.opacity} />;
    case 'rays':
      return (
        <g opacity={g.opacity}>
          {g.lines.map((l, k) => <line key={k} x1={f1(l.x1)} y1={f1(l.y1)} x2={f1(l.x2)} y2={f1(l.y2)} stroke={l.stroke} strokeWidth={1.4} />)}
        </g>
      );
    case 'dots':
      return (
        <g opacity={g.opacity}>
          {g.dots.map((d, k) => <circle key={k} cx={f1(d.cx)} cy={f1(d.cy)} r={4} fill={d.fill} />)}
        </g>
      );
  }
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/**
 * The beams, kept out of React: they change at every output reply, so the
 * polygons are reused in place and only attributes that changed are set.
 */
function BeamLayer({ beams }: { beams: SkyBeam[] }) {
  const ref = useRef<SVGGElement>(null);
  useLayoutEffect(() => {
    const g = ref.current;
    if (!g) return;
    const nodes = g.children;
    for (let i = 0; i < beams.length; i++) {
      const b = beams[i];
      let el = nodes[i] as SVGPolygonElement | undefined;
      if (!el) {
        el = document.createElementNS(SVG_NS, 'polygon');
        g.appendChild(el);
      }
      const q = b.pts;
      let points = '';
      for (let k = 0; k < q.length; k += 2) points += `${k ? ' ' : ''}${f1(q[k])},${f1(q[k + 1])}`;
      const id = String(b.id);
      const opacity = String(Math.round(b.opacity * 1000) / 1000);
      if (el.getAttribute('data-beam') !== id) el.setAttribute('data-beam', id);
      if (el.getAttribute('points') !== points) el.setAttribute('points', points);
      if (el.getAttribute('fill') !== b.fill) el.setAttribute('fill', b.fill);
      if (el.getAttribute('opacity') !== opacity) el.setAttribute('opacity', opacity);
    }
    while (nodes.length > beams.length) g.lastChild!.remove();
  });
  return <g ref={ref} />;
}

interface SkyLightProps {
  entries: readonly FixtureEntry[];
  /** Where each fixture stands now (its dragged place while it is dragged). */
  at: (e: FixtureEntry) => Pos;
  values: unknown;
  level: number;
  aims: ReadonlyMap<number, AimFixture>;
  plan: Plan;
  geo: SkyGeometry;
}

export function SkyLight({ entries, at, values, level, aims, plan, geo }: SkyLightProps) {
  const t = performance.now() / 1000;
  const beams: SkyBeam[] = [];
  const glyphs = [];
  for (const e of entries) {
    const b = skyBeam(e, at(e), values, level, aims.get(e.id), plan, geo);
    if (b) beams.push(b);
  }
  for (const e of entries) {
    const g = skyEffectGlyph(e, at(e), values, level, t, geo);
    if (g) glyphs.push(<GlyphShape key={e.id} g={g} />);
  }
  return (
    <g className="sky__beams" style={{ mixBlendMode: 'screen' }}>
      <BeamLayer beams={beams} />
      {glyphs}
    </g>
  );
}
