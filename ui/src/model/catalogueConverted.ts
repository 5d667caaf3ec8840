// The bar and effect profiles converted from outside fixture files, written
// as compact data: channel lists per mode, parts by instrument template, and
// an attribute table that gives every key its control, default and column.
import type { Beam3d, Control, ControlTab, ModeChannel, Profile, ProfileMode, ProfilePart, ValueColumn, ValueRange, WheelSlot } from './profileTypes';
import { percentFader, rawFader, to16, toggleControl } from './profileBuilders';

const LIB = 'Sunlite (2025)';
const EMITTERS = ['red', 'green', 'blue', 'white', 'amber', 'uv'];
const TAB_ORDER = ['intensity', 'color', 'gobo', 'beam', 'position', 'laser', 'strobe', 'fog', 'special', 'lamp'];

const r = (label: string, from: number, to: number = from): ValueRange => ({ label, from, to });
const modesCtl = (attr: string, label: string, ranges: ValueRange[]): Control => ({ type: 'modes', attr, label, modes: ranges });
const special = (attr: string, label: string, presets: ValueRange[]): Control => ({ ...rawFader(attr, label), snap: true, presets });

/** Instrument styles: the same key reads differently on a derby, a laser or a head. */
type Style = 'plain' | 'par' | 'gigDerby' | 'derby' | 'gigLaser' | 'laser' | 'strobe' | 'head' | 'spot';

const rotations = (cw: string, ccw: string): ValueRange[] => [r('Arrêt', 0, 4), r(cw, 5, 127), r('Arrêt 2', 128, 133), r(ccw, 134, 255)];
const gigRotations = rotations('Rotate ↻', 'Rotate ↺');
const frRotations = rotations('Rotation ↻', 'Rotation ↺');

const derbyWheel = (attr: string, label: string): Control => ({
  type: 'wheel',
  attr,
  label,
  slots: [
    { label: 'Rouge', value: 37, hex: '#FF0000' },
    { label: 'Vert', value: 62, hex: '#00FF00' },
    { label: 'Bleu', value: 87, hex: '#0000FF' },
  ],
  spins: [r('Fermé', 12), r('RGB', 187), r('Auto single couleur', 200, 224), r('Auto 2 couleur', 225, 255)],
});

const headColorSlots: WheelSlot[] = [
  ['Couleur 01', '#FFFFFF'], ['Bleu', '#0000FF'], ['Orange', '#FF7F00'], ['Rouge', '#FF0000'],
  ['Cyan', '#00FFFF'], ['Jaune', '#FFFF00'], ['Vert', '#00FF00'], ['Violet', '#7F00FF'],
].map(([label, hex], i) => ({ label, value: 15 + 32 * i, hex }));
const headGoboSlots: WheelSlot[] = [{ label: 'Ouvert', value: 15 }, ...Array.from({ length: 7 }, (_, i) => ({ label: `Gobo ${i + 1}`, value: 47 + 32 * i }))];

interface AttrDef { tab: string; label: string; control: (attr: string, label: string) => Control; def?: number }

const fader = (attr: string, label: string) => percentFader(attr, label);

function attrDef(base: string, style: Style, kind: string, pt: [number, number]): AttrDef | undefined {
  switch (base) {
    case 'dimmer':
      return { tab: 'intensity', label: 'Gradateur', control: fader };
    case 'strobe':
    case 'shutter':
      if (style === 'gigDerby') return { tab: 'intensity', label: 'Obturateur', def: to16(5), control: (a, l) => modesCtl(a, l, [r('Sans', 5), r('Strobe 0-30 Hz', 10, 239), r('Strobe au son', 240, 255)]) };
      if (style === 'gigLaser' || style === 'laser')
        return { tab: 'intensity', label: 'Obturateur', def: to16(19), control: (a, l) => modesCtl(a, l, [r('Fermé', 19), r('Ouvert', 0, 9), r('Strobe', 20, 239), r('Strobe au son', 240, 255)]) };
      if (style === 'head' || style === 'spot') return { tab: 'intensity', label: 'Obturateur', control: (a, l) => modesCtl(a, l, [r('Sans strobe', 0), r('Strobe', 1, 255)]) };
      return { tab: 'intensity', label: 'Obturateur', control: (a, l) => modesCtl(a, l, [r('Ouvert', 0, 9), r('Strobe', 10, 239), r('Strobe au son', 240, 255)]) };
    case 'red':
      return { tab: 'color', label: 'Rouge', control: fader };
    case 'green':
      return { tab: 'color', label: 'Vert', control: fader };
    case 'blue':
      return { tab: 'color', label: 'Bleu', control: fader };
    case 'white':
      return { tab: 'color', label: 'Blanc', control: fader };
    case 'amber':
      return { tab: 'color', label: 'Ambre', control: fader };
    case 'uv':
      return { tab: 'color', label: 'UV', control: fader };
    case 'color':
      if (style === 'head' || style === 'spot' || (style === 'plain' && kind !== 'effect'))
        return { tab: 'color', label: 'Roue de couleurs', def: to16(15), control: (a, l) => ({ type: 'wheel', attr: a, label: l, slots: headColorSlots }) };
      return { tab: 'color', label: 'Roue de couleurs', def: to16(37), control: derbyWheel };
    case 'colorMacro':
      return {
        tab: 'color', label: 'Macros couleur',
        control: (a, l) => modesCtl(a, l, [
          r('Sans', 0, 9), r('Rouge', 10, 39), r('Vert', 40, 69), r('Bleu', 70, 99), r('Jaune', 100, 129), r('Cyan', 130, 159),
          r('Magenta', 160, 189), r('Blanc', 190, 219), r('Auto', 220, 255),
        ]),
      };
    case 'gobo':
      return { tab: 'gobo', label: 'Gobos', def: to16(15), control: (a, l) => ({ type: 'wheel', attr: a, label: l, slots: headGoboSlots }) };
    case 'pan':
      return { tab: 'position', label: 'Pan', def: 32768, control: (a, l) => ({ type: 'fader', attr: a, label: l, display: 'degrees', degrees: pt[0] }) };
    case 'tilt':
      return { tab: 'position', label: 'Tilt', def: 32768, control: (a, l) => ({ type: 'fader', attr: a, label: l, display: 'degrees', degrees: pt[1] }) };
    case 'ptSpeed':
      return { tab: 'position', label: 'Vitesse pan/tilt', control: (a, l) => ({ type: 'fader', attr: a, label: l, display: 'percent', ends: ['rapide', 'lent'] }) };
    case 'fxRot':
      return { tab: 'beam', label: 'Rotation', control: (a, l) => modesCtl(a, l, style === 'gigDerby' ? gigRotations : frRotations) };
    case 'prism1':
      return { tab: 'beam', label: 'Prisme 1', control: (a, l) => toggleControl(a, l) };
    case 'prismRot':
      return { tab: 'beam', label: 'Rotation prisme', control: (a, l) => modesCtl(a, l, [r('Angle', 0, 127), r('Rotation ↻', 128, 187), r('Arrêt', 191), r('Rotation ↺', 196, 255)]) };
    case 'focus':
      return { tab: 'beam', label: 'Focus', def: to16(128), control: fader };
    case 'frost':
      return { tab: 'beam', label: 'Frost', control: (a, l) => toggleControl(a, l) };
    case 'laserPattern':
      return { tab: 'laser', label: 'Motif', control: (a, l) => modesCtl(a, l, style === 'gigLaser' ? gigRotations : frRotations) };
    case 'laserMode':
      return { tab: 'laser', label: 'Mode du laser', control: (a, l) => modesCtl(a, l, [r('Laser éteint', 0, 9), r('Auto', 10, 127), r('Au son', 128, 255)]) };
    case 'laserColor':
      return {
        tab: 'laser', label: 'Couleur du laser',
        control: (a, l) => modesCtl(a, l, [r('Éteint', 0, 9), r('Rouge', 10, 69), r('Vert', 70, 129), r('Rouge + vert', 130, 189), r('Auto', 190, 255)]),
      };
    case 'laserRot':
      return { tab: 'laser', label: 'Rotation du laser', control: (a, l) => modesCtl(a, l, frRotations) };
    case 'strobeFx':
      return {
        tab: 'strobe', label: 'Effets du strobe',
        control: (a, l) => modesCtl(a, l, [
          r('Noir', 0, 9),
          ...Array.from({ length: 9 }, (_, i) => r(`Programme auto ${i + 1}`, 10 + 20 * i, 29 + 20 * i)),
          r('Strobe s to f', 190, 209),
          r('Strobe au son', 210, 255),
        ]),
      };
    case 'strobeRate':
      return { tab: 'strobe', label: 'Vitesse du strobe', control: fader };
    case 'fnSpeed':
      return { tab: 'special', label: 'Vitesse des programmes', control: fader };
    case 'xProgram':
      return { tab: 'special', label: 'Programmes', control: (a, l) => special(a, l, [r('Sans', 0, 9), r('Programme auto', 10, 199), r('Au son', 200, 255)]) };
    case 'xMode':
      return { tab: 'special', label: 'Mode', control: (a, l) => special(a, l, [r('DMX', 0, 63), r('Auto', 64, 127), r('Au son', 128, 191), r('Blackout', 192, 255)]) };
    case 'xSound':
      return { tab: 'special', label: 'Sensibilité micro', control: (a, l) => special(a, l, [r('Sans', 0), r('Micro', 1, 255)]) };
    case 'xMovement':
      return { tab: 'special', label: 'Macros de mouvement', control: (a, l) => special(a, l, [r('Sans', 0, 9), r('Macros', 10, 255)]) };
    case 'xControl':
      if (style === 'par')
        return { tab: 'special', label: 'Commande', def: to16(63), control: (a, l) => special(a, l, [r('RGB', 0, 127), r('Strobe vitesse', 128, 239), r('Strobe au son', 240, 247), r('Ouvert', 251)]) };
      if (style === 'gigDerby' || style === 'derby')
        return {
          tab: 'special', label: 'Commande', def: to16(12),
          control: (a, l) => special(a, l, [
            r('Blackout', 12), r('Rouge', 37), r('Vert', 62), r('Bleu', 87), r('Red and green', 112), r('Red and blue', 137),
            r('Green and blue', 162), r('Red green and blue', 187), r('Auto single couleur', 200, 224), r('Auto double couleur', 225, 255),
          ]),
        };
      if (style === 'spot' || style === 'head') return { tab: 'special', label: 'Commande', control: (a, l) => special(a, l, [r('Sans', 0, 9), r('Macros', 10, 249), r('Reset', 250, 255)]) };
      return { tab: 'special', label: 'Commande', control: (a, l) => special(a, l, [r('Sans', 0, 9), r('Auto', 10, 127), r('Au son', 128, 255)]) };
    case 'control':
      return {
        tab: 'lamp', label: 'Reset',
        control: (a, l) => ({ type: 'action', attr: a, label: l, value: to16(255), ms: 5000, confirm: 'Lancer un reset ? Les lyres vont se recaler pendant quelques secondes.' }),
      };
    default:
      return undefined;
  }
}

// Labels that keep the channel name of the fixture file.
const namedLabels: Record<string, string> = { strobe2: 'Obturateur 2 (Laser Color)' };

function splitKey(key: string): [string, number] {
  const m = /^(.*?)(\d+)$/.exec(key);
  return m ? [m[1], Number(m[2])] : [key, 1];
}

/** Controls, defaults and columns for a set of attribute keys. */
function describe(keys: string[], style: Style, kind: string, pt: [number, number]) {
  const tabs = new Map<string, Control[]>();
  const defaults: Record<string, number> = {};
  const seen = new Set<string>();
  for (const key of keys) {
    if (key === '' || seen.has(key)) continue;
    seen.add(key);
    const whole = attrDef(key, style, kind, pt);
    const [base, n] = whole ? [key, 1] : splitKey(key);
    const d = whole ?? attrDef(base, style, kind, pt);
    if (!d) throw new Error(`catalogue: no control for ${key}`);
    const label = Object.prototype.hasOwnProperty.call(namedLabels, key) && style === 'gigLaser' ? namedLabels[key] : n > 1 ? `${d.label} ${n}` : d.label;
    const list = tabs.get(d.tab) ?? [];
    list.push(d.control(key, label));
    tabs.set(d.tab, list);
    if (d.tab !== 'lamp') defaults[key] = d.def ?? 0;
  }
  const controls: ControlTab[] = TAB_ORDER.filter((t) => tabs.has(t)).map((tab) => ({ tab, controls: tabs.get(tab)! }));
  return { controls, defaults, columns: columnsOf(controls, false) };
}

function columnsOf(controls: ControlTab[], varied: boolean): ValueColumn[] {
  const out: ValueColumn[] = [];
  let colour = false;
  for (const tab of controls) {
    for (const c of tab.controls) {
      if (c.type === 'action') continue;
      if (varied) {
        out.push({ attr: c.attr, label: c.label.slice(0, 14) });
        continue;
      }
      const a = c.attr;
      if (a === 'color' || EMITTERS.includes(a)) {
        if (!colour) out.push({ attr: 'color', label: 'COULEUR' });
        colour = true;
      } else if (a === 'dimmer') out.push({ attr: a, label: 'DIM' });
      else if (a === 'strobe' || a === 'shutter') out.push({ attr: a, label: 'OBT.' });
      else if (a === 'pan' || a === 'tilt' || a === 'gobo') out.push({ attr: a, label: a.toUpperCase() });
      else out.push({ attr: a, label: c.label.toUpperCase().slice(0, 10) });
    }
  }
  return out;
}

const channels = (keys: string[]): ModeChannel[] =>
  keys.map((k) => (k.endsWith('~') ? { attr: k.slice(0, -1), fine: true } : { attr: k }));
const words = (s: string) => s.split(' ').filter(Boolean);

// ---- instrument templates ----
interface Template { keys: string; kind: string; style: Style; beam?: Beam3d | 'parent' }
const T: Record<string, Template> = {
  rgb: { keys: 'red green blue', kind: 'par', style: 'par', beam: { deg: 25 } },
  rgbw: { keys: 'red green blue white', kind: 'par', style: 'par', beam: { deg: 25 } },
  rgbc: { keys: 'red green blue xControl', kind: 'par', style: 'par', beam: { deg: 25 } },
  rgbuc: { keys: 'red green blue uv xControl', kind: 'par', style: 'par', beam: { deg: 25 } },
  dpar: { keys: 'dimmer red green blue white strobe', kind: 'par', style: 'par', beam: { deg: 25 } },
  macro: { keys: 'colorMacro', kind: 'par', style: 'par', beam: { deg: 25 } },
  seg3: { keys: 'red green blue', kind: 'bar', style: 'plain', beam: 'parent' },
  seg4: { keys: 'red green blue white', kind: 'bar', style: 'plain', beam: 'parent' },
  seguv: { keys: 'uv', kind: 'bar', style: 'plain', beam: 'parent' },
  gigDerby: { keys: 'xControl strobe fxRot', kind: 'effect', style: 'gigDerby', beam: { deg: 12, rays: 6 } },
  derby: { keys: 'color strobe fxRot', kind: 'effect', style: 'derby', beam: { deg: 12, rays: 6 } },
  derby2: { keys: 'color fxRot', kind: 'effect', style: 'derby', beam: { deg: 12, rays: 6 } },
  gigLaser: { keys: 'strobe strobe2 laserPattern', kind: 'laser', style: 'gigLaser', beam: { deg: 0.5, rays: 14 } },
  laser: { keys: 'laserMode strobe laserPattern', kind: 'laser', style: 'laser', beam: { deg: 0.5, rays: 14 } },
  laser2: { keys: 'laserMode laserPattern', kind: 'laser', style: 'laser', beam: { deg: 0.5, rays: 14 } },
  laser1: { keys: 'laserPattern', kind: 'laser', style: 'laser', beam: { deg: 0.5, rays: 14 } },
  strobe3: { keys: 'strobeFx dimmer strobeRate', kind: 'strobe', style: 'strobe', beam: { deg: 60 } },
  strobe2: { keys: 'strobeFx strobeRate', kind: 'strobe', style: 'strobe', beam: { deg: 60 } },
  strobe4: { keys: 'xControl dimmer dimmer2 strobe', kind: 'strobe', style: 'strobe', beam: { deg: 60 } },
  head3: { keys: 'pan tilt color', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head6: { keys: 'pan tilt dimmer strobe color gobo', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head8: { keys: 'pan tilt ptSpeed dimmer strobe color gobo control', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head9: { keys: 'pan pan~ tilt tilt~ ptSpeed dimmer strobe color gobo', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head10: { keys: 'pan pan~ tilt tilt~ ptSpeed dimmer strobe color gobo prism1', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head11: { keys: 'pan pan~ tilt tilt~ ptSpeed dimmer strobe color gobo prism1 control', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head12: { keys: 'pan pan~ tilt tilt~ ptSpeed dimmer strobe color gobo prism1 focus control', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head14: { keys: 'pan pan~ tilt tilt~ ptSpeed dimmer strobe color gobo prism1 prismRot focus xMovement control', kind: 'spot', style: 'head', beam: { deg: 16 } },
  head15: { keys: 'pan pan~ tilt tilt~ ptSpeed dimmer strobe color gobo prism1 prismRot focus frost xMovement control', kind: 'spot', style: 'head', beam: { deg: 16 } },
  spot8: { keys: 'pan tilt ptSpeed dimmer strobe color gobo xControl', kind: 'spot', style: 'spot', beam: { deg: 16 } },
  spot11: { keys: 'pan pan~ tilt tilt~ ptSpeed dimmer strobe color gobo focus xControl', kind: 'spot', style: 'spot', beam: { deg: 16 } },
  c2: { keys: 'dimmer strobe', kind: 'dimmer', style: 'plain' },
  c3: { keys: 'dimmer strobe xProgram', kind: 'dimmer', style: 'plain' },
  c4: { keys: 'dimmer strobe xProgram fnSpeed', kind: 'dimmer', style: 'plain' },
  p3: { keys: 'strobe xProgram fnSpeed', kind: 'other', style: 'plain' },
};

const partNames: Record<string, string> = {
  par: 'Par', derby: 'Derby', flower1: 'Moonflower 1', flower2: 'Moonflower 2', head: 'Lyre', laser: 'Laser', strobe: 'Strobe',
  spot: 'Spot', common: 'Commun', 'par+derby': 'Pars + Derbys',
};
function partName(id: string): string {
  if (Object.prototype.hasOwnProperty.call(partNames, id)) return partNames[id];
  const m = /^(par|derby|head|spot|seg)(\d+)$/.exec(id);
  if (!m) throw new Error(`catalogue: unknown part ${id}`);
  const base = { par: 'Par', derby: 'Derby', head: 'Lyre', spot: 'Spot', seg: 'Segment' }[m[1]]!;
  return `${base} ${m[2]}`;
}

// A part: "id:template", optionally "@x,row" for its place and "=k1 k2 …" for the parent's keys.
type PartToken = string;
interface ModeSpec { id: string; keys?: string; parts?: PartToken[] }
interface ConvSpec {
  maker: string;
  model: string;
  kind: string;
  width: number;
  beam: Beam3d;
  pt?: [number, number];
  def: string;
  intensity?: string[];
  note?: string;
  modes: ModeSpec[];
}

/** Lower case, words joined by hyphens, a number kept with the word before it. */
function slug(s: string): string {
  const out: string[] = [];
  for (const w of s.toLowerCase().replace(/[()]/g, '').split(/\s+/)) {
    if (w === '' || w === '+') continue;
    if (/^\d/.test(w) && out.length > 0) out[out.length - 1] += w;
    else out.push(w);
  }
  return out.join('-').replace(/\+/g, '-');
}
const modeName = (n: number) => (n === 1 ? '1 canal' : `${n} canaux`);

function xWord(partId: string): string {
  const m = /^[a-z]+/.exec(partId)![0];
  return m === 'seg' ? 'Seg' : m.charAt(0).toUpperCase() + m.slice(1);
}

interface ParsedPart { id: string; tpl: Template; at?: [number, number]; parentKeys?: string[] }
function parsePart(tok: PartToken): ParsedPart {
  const [head, pk] = tok.split('=');
  const [idTpl, at] = head.split('@');
  const [id, tname] = idTpl.split(':');
  const tpl = T[tname];
  if (!tpl) throw new Error(`catalogue: unknown template ${tname}`);
  return {
    id,
    tpl,
    at: at ? (at.split(',').map(Number) as [number, number]) : undefined,
    parentKeys: pk ? words(pk) : undefined,
  };
}

const shared = new Set([...EMITTERS, 'pan', 'tilt']);

function buildConverted(spec: ConvSpec): Profile {
  const id = `gigbar-${slug(spec.maker)}-${slug(spec.model)}`;
  const source = `Bibliothèque Sunlite (2025) : ${spec.maker}/${spec.model}.ssl2`;
  const pt: [number, number] = spec.pt ?? [540, 270];
  const intensity = spec.intensity ?? ['dimmer'];
  const plainKeys: string[] = [];
  const modes: ProfileMode[] = spec.modes.map((m) => {
    if (!m.parts) {
      const keys = words(m.keys ?? '');
      plainKeys.push(...keys.map((k) => k.replace(/~$/, '')));
      const ch = channels(keys);
      return { id: m.id, name: modeName(ch.length), channels: ch };
    }
    const parsed = m.parts.map(parsePart);
    // Parent keys: shared emitters and pan/tilt repeat; every other key is numbered on repeat.
    const used = new Set<string>();
    const parentOf: string[][] = parsed.map((p) => {
      if (p.parentKeys) {
        p.parentKeys.forEach((k) => used.add(k.replace(/~$/, '')));
        return p.parentKeys;
      }
      const own = new Map<string, string>();
      return words(p.tpl.keys).map((k) => {
        const fine = k.endsWith('~');
        const key = fine ? k.slice(0, -1) : k;
        if (fine) return `${own.get(key) ?? key}~`;
        let pk = key === 'xControl' ? `x${xWord(p.id)}Control` : key;
        if (!shared.has(pk)) {
          const [base] = splitKey(pk);
          let n = 1;
          while (used.has(pk)) pk = `${base}${++n}`;
        }
        used.add(pk);
        own.set(key, pk);
        return pk;
      });
    });
    const all = parentOf.flat();
    const n = all.length;
    const rowParts = parsed.filter((p) => p.id !== 'common');
    const parts: ProfilePart[] = parsed.map((p, i) => {
      const start = parentOf.slice(0, i).reduce((s, l) => s + l.length, 0);
      const own = words(p.tpl.keys);
      const partKeys = Array.from({ length: n }, (_, k) => (k >= start && k < start + own.length ? own[k - start] : ''));
      const name = partName(p.id);
      const k = rowParts.indexOf(p);
      const at: [number, number] = p.at ?? (p.id === 'common' ? [0, -0.5] : [Math.round(((k + 0.5) / rowParts.length - 0.5) * 1000) / 1000, 0]);
      return { id: p.id, name, at, profile: buildPart(spec, source, n, p, name, partKeys, pt) };
    });
    return { id: m.id, name: modeName(n), channels: channels(all), parts };
  });
  const d = describe(plainKeys, 'plain', spec.kind, pt);
  const profile: Profile = {
    id,
    maker: spec.maker,
    model: spec.model,
    kind: spec.kind,
    source,
    lib: LIB,
    modes,
    defaultMode: spec.def,
    defaults: d.defaults,
    intensity,
    controls: d.controls,
    columns: d.columns,
    beam3d: spec.beam,
    size: [spec.width, 0.2, 0.2],
  };
  if (spec.note) profile.note = spec.note;
  if (spec.pt) {
    profile.panDeg = spec.pt[0];
    profile.tiltDeg = spec.pt[1];
  }
  return profile;
}

function buildPart(spec: ConvSpec, source: string, n: number, p: ParsedPart, name: string, keys: string[], pt: [number, number]): Profile {
  const present = keys.filter((k) => k !== '').map((k) => k.replace(/~$/, ''));
  const d = describe(present, p.tpl.style, p.tpl.kind, pt);
  const dimmers = present.filter((k) => k.startsWith('dimmer'));
  const emitters = EMITTERS.filter((e) => present.includes(e));
  const beam = p.tpl.beam === 'parent' ? { ...spec.beam } : p.tpl.beam;
  const hasPan = present.includes('pan');
  const part: Profile = {
    id: `lib-${slug(spec.maker)}-${slug(spec.model)}~${n}~${p.id}`,
    maker: spec.maker,
    model: `${spec.model} · ${name}`,
    short: `${spec.model} · ${name.replace(/ \d+$/, '')}`,
    kind: p.tpl.kind,
    source: `${source} (partie « ${name} » du mode ${n} canaux)`,
    lib: LIB,
    modes: [{ id: String(n), name: `${n} canaux`, channels: channels(keys) }],
    defaultMode: String(n),
    defaults: d.defaults,
    intensity: dimmers.length > 0 ? [...new Set(dimmers)] : emitters,
    controls: d.controls,
    columns: d.columns,
  };
  if (hasPan) {
    part.panDeg = pt[0];
    part.tiltDeg = pt[1];
  }
  if (beam) part.beam3d = beam;
  return part;
}

// ---- shared mode layouts ----
const auto3: ModeSpec = { id: '3', keys: 'xMode xProgram fnSpeed' };
const gigbar20: ModeSpec = {
  id: '1',
  parts: [
    'par1:rgbc@-0.417,0=red green blue xParControl',
    'par2:rgbc@-0.25,0=red green blue xParControl2',
    'derby1:gigDerby@-0.083,0=xDerbyControl strobe fxRot',
    'derby2:gigDerby@0.083,0=xDerbyControl2 strobe fxRot2',
    'laser:gigLaser@0.25,0=strobe2 strobe3 xLaserPattern',
    'strobe:strobe3@0.417,0=xStrobePatterns dimmer fnSpeed',
  ],
};
const gigbar9: ModeSpec = { id: '2', parts: ['par:rgb', 'derby:derby2', 'laser:laser2', 'strobe:strobe2'] };
const moveAt: Record<string, string> = {
  par1: '-0.167,0.5', par2: '0.167,0.5', derby1: '-0.333,0', derby2: '0.333,0', laser: '0,0', strobe: '0,-0.5', head1: '-0.5,0.5', head2: '0.5,0.5',
  par: '-0.25,0.5', derby: '0.25,0',
};
const move = (id: string, tokens: string[]): ModeSpec => ({
  id,
  parts: tokens.map((t) => {
    const [pid] = t.split(':');
    return t.includes('@') || !moveAt[pid] ? t : t.replace(/^([^=]*)/, `$1@${moveAt[pid]}`);
  }),
});
const move35: ModeSpec = move('1', [
  'par1:rgbuc=red green blue uv xParControl',
  'par2:rgbuc=red green blue uv xParControl2',
  'derby1:derby=colorMacro strobe fxRot',
  'derby2:derby=colorMacro2 strobe fxRot2',
  'laser:laser=xLaserControl strobe2 xLaserPattern',
  'strobe:strobe4=xStrobeControl dimmer dimmer2 strobe3',
  'head1:head6=pan tilt dimmer3 strobe4 colorMacro3 gobo',
  'head2:head6=pan tilt dimmer4 strobe5 colorMacro4 gobo2',
]);
const ils = (big: number, head: string, strobe: string): ModeSpec =>
  move('1', ['par1:rgbuc', 'par2:rgbuc', 'derby1:derby', 'derby2:derby', 'laser:laser', `strobe:${strobe}`, `head1:${head}`, `head2:${head}`].slice(0, big));
const ilsSmall = (tokens: string[]): ModeSpec => move('2', tokens);

const segs = (tpl: string, count: number, from = 1) => Array.from({ length: count }, (_, i) => `seg${from + i}:${tpl}`);
const bar3x = (tpl: string, dimmerSmall: boolean, dimmer24: boolean): ModeSpec[] => [
  { id: '1', keys: dimmerSmall ? 'dimmer xProgram fnSpeed' : 'xMode xProgram fnSpeed' },
  { id: '2', keys: 'dimmer red green blue strobe' },
  { id: '3', parts: ['common:c2', ...segs(tpl, 2)] },
  { id: '4', parts: ['common:c2', ...segs(tpl, 4)] },
  { id: '5', parts: dimmer24 ? ['common:c3', ...segs(tpl, 7)] : segs(tpl, 8) },
  { id: '6', parts: ['common:c2', ...segs(tpl, 8)] },
];
const pix8 = (last: string): ModeSpec[] => [
  { id: '1', keys: 'xProgram fnSpeed' },
  { id: '2', keys: 'red green blue' },
  { id: '3', keys: 'dimmer red green blue strobe' },
  { id: last, parts: segs('seg3', 8) },
];
const rgbw8 = (last: string): ModeSpec[] => [
  { id: '1', keys: 'red green blue white' },
  { id: '2', keys: 'dimmer red green blue white strobe xProgram fnSpeed' },
  { id: '3', parts: ['common:c4', ...segs('seg4', 2)] },
  { id: '4', parts: ['common:c4', ...segs('seg4', 4)] },
  { id: '5', parts: segs('seg4', 8) },
  { id: last, parts: ['common:c4', ...segs('seg4', 8)] },
];
const hex3: ModeSpec[] = [
  { id: '1', keys: 'xMode xProgram fnSpeed' },
  { id: '2', keys: 'red green blue white' },
  { id: '3', keys: 'red green blue white amber uv' },
  { id: '4', keys: 'dimmer red green blue white amber uv strobe xProgram' },
  { id: '11', keys: 'dimmer red green blue white amber uv strobe xProgram fnSpeed xSound' },
];
const uv8: ModeSpec[] = [
  { id: '1', keys: 'dimmer strobe' },
  { id: '2', parts: segs('seguv', 8) },
  { id: '10', parts: ['common:c2', ...segs('seguv', 8)] },
];

const B = (names: string[]) =>
  names.length === 1
    ? `Mode ${names[0]} sans gradateur : il ne suit pas le grand master.`
    : `Modes ${names.join(', ')} sans gradateur : il ne suit pas le grand master.`;
const c = (...counts: number[]) => B(counts.map(modeName));

const chauvet = (model: string, rest: Omit<ConvSpec, 'maker' | 'model'>): ConvSpec => ({ maker: 'Chauvet', model, ...rest });
const varytec = (model: string, rest: Omit<ConvSpec, 'maker' | 'model'>): ConvSpec => ({ maker: 'Varytec', model, ...rest });

const specs: ConvSpec[] = [
  chauvet('Gig Bar-Laser', { kind: 'wash', width: 0.3, beam: { deg: 25 }, def: '1', intensity: [], modes: [{ id: '1', keys: 'laserMode strobe laserPattern' }] }),
  chauvet('Gig Bar-Strobe', { kind: 'strobe', width: 0.3, beam: { deg: 60 }, def: '1', modes: [{ id: '1', keys: 'strobeFx dimmer strobeRate xMode' }] }),
  chauvet('Giga Bar-Par', { kind: 'bar', width: 0.35, beam: { deg: 30 }, def: '1', modes: [{ id: '1', keys: 'dimmer red green blue strobe' }] }),
  chauvet('GigBAR', { kind: 'effect', width: 0.23, beam: { deg: 12, rays: 6 }, def: '1', note: c(9, 3), modes: [gigbar20, gigbar9, auto3] }),
  chauvet('GigBar 2', {
    kind: 'par', width: 1.19, beam: { deg: 25 }, def: '1', note: c(3),
    modes: [
      { id: '1', parts: ['par1:rgbc', 'par2:rgbc', 'par3:rgbc', 'par4:rgbc', 'derby:gigDerby', 'common:c4'] },
      { id: '2', parts: ['par:rgb', 'derby:gigDerby', 'laser:laser', 'common:c2'] },
      auto3,
    ],
  }),
  chauvet('GigBAR Bridge ILS', {
    kind: 'spot', width: 0.3, beam: { deg: 16 }, pt: [360, 220], def: '1', note: c(3),
    modes: [
      { id: '1', keys: 'xMode xProgram fnSpeed' },
      { id: '2', parts: ['spot1:spot8', 'spot2:spot8'] },
      { id: '46', parts: ['spot1:spot11', 'spot2:spot11', 'par1:dpar', 'par2:dpar', 'par3:dpar', 'par4:dpar'] },
    ],
  }),
  chauvet('GigBar Flex', {
    kind: 'par', width: 0.3, beam: { deg: 25 }, def: '1', note: c(8, 3),
    modes: [
      { id: '1', parts: ['par1:rgbw', 'par2:rgbw', 'par3:rgbw', 'par4:rgbw', 'common:c4'] },
      { id: '2', parts: ['par1:rgb', 'par2:rgb', 'strobe:strobe2'] },
      auto3,
    ],
  }),
  chauvet('GigBAR IRC', { kind: 'par', width: 0.7, beam: { deg: 25 }, def: '1', note: c(9, 3), modes: [gigbar20, gigbar9, auto3] }),
  chauvet('GigBAR IRC Green Laser Only', {
    kind: 'laser', width: 0.7, beam: { deg: 0.5, rays: 14 }, def: '1', note: c(8, 3),
    modes: [
      { id: '1', parts: ['par1:rgbc', 'par2:rgbc', 'derby1:gigDerby', 'derby2:gigDerby', 'laser:laser2', 'strobe:strobe3'] },
      { id: '2', parts: ['par:rgb', 'derby:derby2', 'laser:laser1', 'strobe:strobe2'] },
      auto3,
    ],
  }),
  chauvet('GigBar LT', {
    kind: 'effect', width: 0.35, beam: { deg: 12, rays: 6 }, def: '1', note: c(6, 3),
    modes: [
      { id: '1', parts: ['par1:rgbc', 'par2:rgbc', 'derby1:gigDerby', 'derby2:gigDerby', 'strobe:strobe3'] },
      { id: '2', keys: 'red green blue color strobe fxRot' },
      auto3,
    ],
  }),
  chauvet('GigBar Move', {
    kind: 'effect', width: 0.35, beam: { deg: 19, rays: 6 }, pt: [540, 180], def: '1', note: c(17, 3),
    modes: [move35, ilsSmall(['par:rgbuc', 'derby:derby', 'laser:laser', 'head1:head3', 'head2:head3']), auto3],
  }),
  ...['EU Rev 13', 'EU Rev 3'].map((rev) =>
    chauvet(`GigBAR Move + ILS ${rev}`, {
      kind: 'spot', width: 0.7, beam: { deg: 16 }, pt: [540, 180], def: '1', note: c(3),
      modes: [ils(8, 'head15', 'strobe3'), ilsSmall(['par:rgbuc', 'derby:derby2', 'laser:laser', 'head1:head10', 'head2:head10']), auto3],
    }),
  ),
  chauvet('GigBAR Move + ILS US Rev 3', {
    kind: 'spot', width: 0.7, beam: { deg: 16 }, pt: [540, 180], def: '1', note: c(3),
    modes: [ils(8, 'head14', 'strobe3'), ilsSmall(['par:rgbuc', 'derby:derby2', 'laser:laser', 'head1:head9', 'head2:head9']), auto3],
  }),
  chauvet('GigBAR Move + ILS US Rev 9', {
    kind: 'spot', width: 0.7, beam: { deg: 16 }, pt: [540, 180], def: '1', note: c(3),
    modes: [ils(8, 'head14', 'strobe4'), ilsSmall(['par:rgbuc', 'derby:derby', 'laser:laser', 'head1:head9', 'head2:head9']), auto3],
  }),
  chauvet('GigBAR Move ILS', {
    kind: 'spot', width: 0.7, beam: { deg: 16 }, pt: [540, 180], def: '1', note: c(3),
    modes: [ils(8, 'head12', 'strobe3'), ilsSmall(['par:rgbuc', 'derby:derby', 'laser:laser', 'head1:head8', 'head2:head8']), auto3],
  }),
  {
    maker: 'Equinox', model: 'Gigabar', kind: 'par', width: 0.29, beam: { deg: 25 }, def: '3', note: c(3, 4, 5, 6, 8, 12, 17),
    modes: [
      { id: '1', keys: 'red green blue' },
      { id: '2', parts: ['par1:macro', 'par2:macro', 'par3:macro', 'par4:macro'] },
      { id: '3', keys: 'red green blue strobe xProgram' },
      { id: '4', parts: ['par1:rgb', 'par2:rgb'] },
      { id: '5', keys: 'dimmer red green blue strobe xProgram fnSpeed' },
      { id: '6', keys: 'red green blue strobe xProgram fnSpeed xSound xMode' },
      { id: '7', parts: ['par1:rgb', 'par2:rgb', 'par3:rgb', 'par4:rgb'] },
      { id: '8', keys: 'red green blue red2 green2 blue2 red3 green3 blue3 red4 green4 blue4 strobe xProgram fnSpeed xSound xMode' },
    ],
  },
  {
    maker: 'Equinox', model: 'Gigabar MKII COB System', kind: 'par', width: 0.3, beam: { deg: 25 }, def: '1', note: c(1, 3, 12),
    modes: [
      { id: '1', keys: 'xProgram' },
      { id: '2', keys: 'red green blue' },
      { id: '3', keys: 'dimmer red green blue strobe xProgram fnSpeed' },
      { id: '4', parts: ['par1:rgb', 'par2:rgb', 'par3:rgb', 'par4:rgb'] },
      { id: '16', parts: ['par1:rgb', 'par2:rgb', 'par3:rgb', 'par4:rgb', 'common:c4'] },
    ],
  },
  varytec('Giga Bar 2', { kind: 'bar', width: 0.97, beam: { deg: 30 }, def: '3', modes: bar3x('seg3', true, true) }),
  varytec('Giga Bar 240 LED RGB', { kind: 'bar', width: 0.7, beam: { deg: 30 }, def: '2', note: c(2, 3, 24), modes: pix8('4') }),
  varytec('Giga Bar 4 MK2', { kind: 'bar', width: 0.69, beam: { deg: 30 }, def: '4', note: c(4, 32), modes: rgbw8('6') }),
  varytec('Giga Bar 5 LED RGBW 10x45 Degrees', {
    kind: 'bar', width: 0.7, beam: { deg: 45 }, def: '3', note: c(4, 5, 8, 10, 48, 51),
    modes: [
      { id: '1', keys: 'dimmer xProgram fnSpeed' },
      { id: '2', keys: 'red green blue white' },
      { id: '3', keys: 'red green blue white strobe' },
      { id: '4', keys: 'red green blue white strobe xProgram fnSpeed xSound' },
      { id: '5', keys: 'red green blue white red2 green2 blue2 white2 strobe xProgram' },
      { id: '6', parts: segs('seg4', 12) },
      { id: '7', parts: ['common:p3', ...segs('seg4', 12)] },
    ],
  }),
  varytec('Giga Bar Frost Pix 8 RGB', { kind: 'bar', width: 0.7, beam: { deg: 30 }, def: '2', note: c(2, 3, 24), modes: pix8('4') }),
  varytec('Giga Bar HEX 3', { kind: 'bar', width: 0.7, beam: { deg: 25 }, def: '3', note: c(3, 4, 6), modes: hex3 }),
  varytec('Giga Bar HEX 3 BAT', { kind: 'bar', width: 0.7, beam: { deg: 25 }, def: '3', note: c(3, 4, 6), modes: hex3 }),
  varytec('Giga Bar II', { kind: 'bar', width: 0.29, beam: { deg: 30 }, def: '3', modes: bar3x('seg3', true, true) }),
  varytec('Giga Bar LED 240 RGB 30', { kind: 'bar', width: 0.3, beam: { deg: 30 }, def: '2', note: c(2, 3, 24), modes: pix8('24') }),
  varytec('Giga Bar Pix 8 RGB', { kind: 'bar', width: 0.7, beam: { deg: 30 }, def: '2', note: c(2, 3, 24), modes: pix8('4') }),
  varytec('Giga Bar Pix 8 UV', { kind: 'bar', width: 0.7, beam: { deg: 30 }, def: '2', intensity: ['dimmer', 'uv'], modes: uv8 }),
  varytec('GIGABAR 3', { kind: 'par', width: 0.69, beam: { deg: 25 }, def: '3', note: c(3, 24), modes: bar3x('seg3', false, false) }),
  varytec('Gigabar 8 UV', { kind: 'wash', width: 0.3, beam: { deg: 25 }, def: '2', intensity: ['dimmer', 'uv'], modes: uv8 }),
  varytec('LED Accu Gigabar RGB+W 8x8W (4in1)', { kind: 'par', width: 0.3, beam: { deg: 15 }, def: '4', note: c(4, 32), modes: rgbw8('36') }),
];

// ---- the two profiles that stand apart ----

const derbySingle: Profile = {
  id: 'gigbar-chauvet-gig-bar-derby',
  maker: 'Chauvet',
  model: 'Gig Bar-Derby',
  kind: 'effect',
  source: 'Bibliothèque Sunlite (2025) : Chauvet/Gig Bar-Derby.ssl2',
  lib: LIB,
  size: [0.22, 0.48, 0.29],
  beam3d: { deg: 12, rays: 10 },
  defaultMode: '1',
  intensity: [],
  modes: [{ id: '1', name: '3 canaux', channels: channels(['color', 'strobe', 'fxRot']) }],
  defaults: { color: 9472, strobe: 1024, fxRot: 16896 },
  controls: [
    { tab: 'intensity', controls: [modesCtl('strobe', 'Obturateur', [r('Ouvert', 4), r('Strobe', 10, 239), r('Strobe au son', 240, 255)])] },
    { tab: 'color', controls: [derbyWheel('color', 'Roue de couleurs')] },
    { tab: 'beam', controls: [modesCtl('fxRot', 'Rotation', [r('Éteint', 0, 4), r('Rotation ↻', 5, 127), r('Éteint 2', 128, 133), r('Rotation ↺', 134, 255)])] },
  ],
  columns: [
    { attr: 'strobe', label: 'OBT.' },
    { attr: 'color', label: 'COULEUR' },
    { attr: 'fxRot', label: 'ROTATION' },
  ],
};

function variedProfile(): Profile {
  type Row = [string, string, (a: string, l: string) => Control];
  const pct = (a: string, l: string) => percentFader(a, l);
  const rows: Row[] = [];
  const def = (base: string, style: Style = 'plain') => (a: string, l: string) => attrDef(base, style, 'bar', [540, 270])!.control(a, l);
  rows.push(['dimmer', 'Gradateur', pct], ['strobe', 'Obturateur', def('strobe')], ['xProgram', 'Programmes', def('xProgram')],
    ['fnSpeed', 'Vitesse des programmes', pct], ['xSound', 'Mode son', def('xSound')]);
  for (let n = 1; n <= 4; n++) {
    rows.push([`${n}ParRed`, `Par ${n} rouge`, pct], [`${n}ParGreen`, `Par ${n} vert`, pct], [`${n}ParBlue`, `Par ${n} bleu`, pct],
      [`${n}ParWhite`, `Par ${n} blanc`, pct], [`${n}ParControl`, `Par ${n} Control`, def('xControl', 'par')]);
  }
  for (let n = 1; n <= 2; n++) {
    rows.push([`${n}DerbyColor`, `Derby ${n} couleur`, def('colorMacro')], [`${n}DerbyStrobe`, `Derby ${n} strobe`, def('strobe', 'gigDerby')],
      [`${n}DerbyRot`, `Derby ${n} rotation`, def('fxRot')]);
  }
  rows.push(['laserColor', 'Couleur du laser', def('laserColor')], ['laserMode', 'Mode du laser', def('laserMode')],
    ['laserPattern', 'Motif', def('laserPattern')], ['laserRot', 'Rotation du laser', def('laserRot')]);
  rows.push(['strobeFx', 'Effets du strobe', def('strobeFx')], ['strobeRate', 'Vitesse du strobe', pct], ['dimmer2', 'Gradateur strobe', pct]);
  for (let n = 1; n <= 2; n++) {
    const s = n === 1 ? '' : '2';
    rows.push([`pan${s}`, `Lyre ${n} pan`, (a, l) => ({ type: 'fader', attr: a, label: l, display: 'degrees', degrees: 540 })],
      [`tilt${s}`, `Lyre ${n} tilt`, (a, l) => ({ type: 'fader', attr: a, label: l, display: 'degrees', degrees: 270 })],
      [`dimmer${n + 2}`, `Lyre ${n} gradateur`, pct], [`strobe${n + 1}`, `Lyre ${n} obturateur`, def('strobe', 'head')],
      [`color${s}`, `Lyre ${n} couleur`, def('color', 'head')], [`gobo${s}`, `Lyre ${n} gobo`, def('gobo', 'head')],
      [`ptSpeed${s}`, `Lyre ${n} vitesse pan/tilt`, def('ptSpeed')]);
  }
  for (let n = 1; n <= 2; n++) rows.push([`${n}LedRed`, `LED ${n} rouge`, pct], [`${n}LedGreen`, `LED ${n} vert`, pct], [`${n}LedBlue`, `LED ${n} bleu`, pct]);
  rows.push(['xAutoMode', 'Mode auto', def('xMode')], ['xMicSens', 'Sensibilité micro', def('xSound')],
    ['xReset', 'Reset', (a, l) => special(a, l, [r('Sans', 0, 249), r('Reset', 250, 255)])]);
  const defaults: Record<string, number> = {};
  for (const [k] of rows) defaults[k] = /^(pan|tilt)/.test(k) ? 32768 : k === 'strobe2' || k === 'strobe3' ? 0 : k.endsWith('DerbyStrobe') ? to16(5) : 0;
  const tabFor = (k: string): string =>
    /^(dimmer|strobe\d?$|.*Strobe$)/.test(k) ? 'intensity'
      : /(Red|Green|Blue|White|Color|^color)/.test(k) ? 'color'
        : /^(pan|tilt|ptSpeed)/.test(k) ? 'position'
          : /^gobo/.test(k) ? 'gobo'
            : /^laser/.test(k) ? 'laser'
              : /^strobe(Fx|Rate)/.test(k) ? 'strobe'
                : /Rot$/.test(k) ? 'beam' : 'special';
  const tabs = new Map<string, Control[]>();
  for (const [k, label, make] of rows) {
    const t = tabFor(k);
    tabs.set(t, [...(tabs.get(t) ?? []), make(k, label)]);
  }
  const controls = TAB_ORDER.filter((t) => tabs.has(t)).map((tab) => ({ tab, controls: tabs.get(tab)! }));
  const all = rows.map(([k]) => k);
  return {
    id: 'gigbar-varied-ms-es6-gig-bar-move-combined-effect-light',
    maker: '_varied',
    model: 'MS-ES6 Gig Bar Move Combined Effect Light',
    short: 'MS-ES6 Gig Bar Mov',
    kind: 'bar',
    source: 'Fixture Daslight/Sunlite « MS-ES6 Gig Bar Move Combined Effect Light » (_varied)',
    note: 'Appareil « plusieurs en un » converti automatiquement : chaque canal est réglable dans le programmeur.',
    defaultMode: '1',
    intensity: ['dimmer', 'dimmer2', 'dimmer3', 'dimmer4'],
    modes: [
      { id: '1', name: '3 canaux', channels: channels(['dimmer', 'xProgram', 'fnSpeed']) },
      {
        id: '2',
        name: '16 canaux',
        channels: channels(words('dimmer strobe xProgram fnSpeed xSound 1ParRed 1ParGreen 1ParBlue 1ParWhite 2ParRed 2ParGreen 2ParBlue 2ParWhite 1DerbyColor 1DerbyRot laserMode')),
      },
      { id: '3', name: `${all.length} canaux`, channels: channels(all) },
    ],
    defaults,
    controls,
    columns: columnsOf(controls, true),
  };
}

/** The converted profiles, in catalogue order. */
export const convertedProfiles: Profile[] = [variedProfile(), derbySingle, ...specs.map(buildConverted)];
