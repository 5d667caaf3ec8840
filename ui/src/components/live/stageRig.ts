// The 3-D stage's rig as three.js objects, built whole from the show: the
// room (floor, plan items, zone marks, the crowd) and, for every fixture, its
// body, head, rays, spots, glow and spot light, and the tubes' LEDs. The
// frames only change what is built here (stageAnimate.ts).
import * as THREE from 'three';
import type { AimFixture, TubesConfig } from '../../api/types';
import { calibrationOf, fixtureAimSetup } from '../../model/aim';
import { faceAngles, faceOf, hangOf, mountHeight, trussSegments, type Plan, type PlanItem } from '../../model/plan';
import { getProfile, modeHas } from '../../model/profiles';
import type { Profile } from '../../model/profileTypes';
import { barLength, expandFixtures, fixtureParts, followedPartId, isPartEntry, zonesOf, type FixtureEntry, type ShowDocument } from '../../model/show';
import { crowdSpots, fixedBodies, rayCapacity, stageUnder, tubeCaps, tubeLedPositions, tubeSegments } from '../../model/stage3d';
import type { BeamTextures } from './beamTextures';

export const DEG = Math.PI / 180;
export const UP = new THREE.Vector3(0, 1, 0);
export const DOWN = new THREE.Vector3(0, -1, 0);

/** Frees every geometry and material under a group and empties it. */
export function disposeTree(group: THREE.Object3D): void {
  group.traverse((o) => {
    const m = o as THREE.Mesh;
    if (m.geometry) m.geometry.dispose();
    const mat = m.material as THREE.Material | THREE.Material[] | undefined;
    if (Array.isArray(mat)) mat.forEach((x) => x.dispose());
    else mat?.dispose();
  });
  group.clear();
}

/** An open cone of radius and height 1, apex at the origin, base circle at y = −1; v is 1 at the apex. */
export function makeBeamCone(): THREE.BufferGeometry {
  // three.js puts the apex on top at +0.5 with v = 1 there: half a metre down puts it on the lens.
  const g = new THREE.ConeGeometry(1, 1, 32, 1, true);
  g.translate(0, -0.5, 0);
  return g;
}

const beamVertex = `
varying vec2 vUv;
varying vec3 vPos;
varying vec3 vNormal;
void main() {
  vUv = uv;
  vec4 p = modelViewMatrix * vec4(position, 1.0);
  vPos = p.xyz;
  vNormal = normalize(normalMatrix * normal);
  gl_Position = projectionMatrix * p;
}`;

const beamFragment = `
uniform vec3 color;
uniform float opacity;
uniform float haze;
uniform float soft;
uniform float rot;
uniform sampler2D stripe;
varying vec2 vUv;
varying vec3 vPos;
varying vec3 vNormal;
void main() {
  float t = 1.0 - vUv.y;
  float fade = mix(1.0, pow(1.0 - t, 1.6), 0.35 + 0.6 * haze);
  float facing = abs(dot(normalize(vNormal), normalize(-vPos)));
  float core = pow(facing, mix(2.2, 0.8, soft));
  float s = texture2D(stripe, vec2(vUv.x + rot, 0.5)).r;
  gl_FragColor = vec4(color, opacity * fade * core * s);
}`;

export function makeBeamMaterial(stripe: THREE.Texture): THREE.ShaderMaterial {
  return new THREE.ShaderMaterial({
    uniforms: {
      color: { value: new THREE.Color(1, 1, 1) },
      opacity: { value: 0.3 },
      haze: { value: 0.5 },
      soft: { value: 0 },
      rot: { value: 0 },
      stripe: { value: stripe },
    },
    vertexShader: beamVertex,
    fragmentShader: beamFragment,
    transparent: true,
    depthWrite: false,
    blending: THREE.AdditiveBlending,
    side: THREE.DoubleSide,
    fog: false,
  });
}

/** One fixture as built, with what its frames change. */
export interface FixtureRecord {
  fixture: FixtureEntry;
  profile: Profile;
  aim: AimFixture | undefined;
  source: FixtureEntry;
  position: THREE.Vector3;
  down: boolean;
  face: number;
  head: THREE.Group | null;
  lens: THREE.Mesh | null;
  glow: THREE.Sprite;
  cones: THREE.Mesh<THREE.BufferGeometry, THREE.ShaderMaterial>[];
  decals: THREE.Mesh<THREE.BufferGeometry, THREE.MeshBasicMaterial>[];
  light: THREE.SpotLight | null;
  panel: THREE.Mesh<THREE.BufferGeometry, THREE.MeshStandardMaterial> | null;
  smoke: THREE.Sprite[] | null;
  r0: number;
}

const std = (color: string, roughness = 0.85, metalness = 0.05) => new THREE.MeshStandardMaterial({ color, roughness, metalness });
const metal = () => std('#9A9AA6', 0.4, 0.55);

function edges(geo: THREE.BufferGeometry, color: string, opacity: number): THREE.LineSegments {
  return new THREE.LineSegments(new THREE.EdgesGeometry(geo), new THREE.LineBasicMaterial({ color, transparent: true, opacity }));
}

function buildItem(plan: Plan, e: PlanItem, hits: THREE.Object3D[]): THREE.Group {
  const g = new THREE.Group();
  g.position.set(e.x, 0, e.y);
  g.rotation.y = -(e.rot || 0) * DEG;
  if (e.kind === 'floor') {
    const geo = new THREE.PlaneGeometry(e.w, e.d).rotateX(-Math.PI / 2);
    const m = new THREE.Mesh(geo, std('#241E14', 0.45, 0.25));
    m.position.y = 0.004;
    const l = edges(geo, '#FFCE61', 0.35);
    l.position.y = 0.006;
    g.add(m, l);
    hits.push(m);
  } else if (e.kind === 'stage' || e.kind === 'booth') {
    let base = 0;
    let h = e.h;
    if (e.kind === 'booth') {
      const under = stageUnder(plan, e);
      base = under ? under.h : 0;
      h = Math.max(0.3, e.h - base);
    }
    const geo = new THREE.BoxGeometry(e.w, Math.max(0.01, h), e.d);
    const m = new THREE.Mesh(geo, e.kind === 'stage' ? std('#3A3128', 0.6, 0.1) : std('#30303C'));
    m.position.y = base + h / 2;
    const l = edges(geo, e.kind === 'stage' ? '#FFCE61' : '#FFFFFF', e.kind === 'stage' ? 0.3 : 0.15);
    l.position.copy(m.position);
    g.add(m, l);
    hits.push(m);
  } else if (e.kind === 'totem') {
    const col = new THREE.Mesh(new THREE.BoxGeometry(0.3, e.h, 0.3), metal());
    col.position.y = e.h / 2;
    const plate = new THREE.Mesh(new THREE.BoxGeometry(e.w, 0.04, e.d), metal());
    plate.position.y = 0.02;
    g.add(col, plate);
  } else if (e.kind === 'truss') {
    if (e.shape === 'circle') {
      const ring = new THREE.Mesh(new THREE.TorusGeometry(e.w / 2, 0.13, 8, 72), metal());
      ring.rotation.x = Math.PI / 2;
      ring.position.y = e.h;
      g.add(ring);
    } else {
      const ends: [number, number][] = [];
      const segs = trussSegments(e);
      for (const [x1, y1, x2, y2] of segs) {
        const len = Math.hypot(x2 - x1, y2 - y1);
        const beam = new THREE.Mesh(new THREE.BoxGeometry(len, 0.3, 0.3), metal());
        beam.position.set((x1 + x2) / 2, e.h, (y1 + y2) / 2);
        beam.rotation.y = -Math.atan2(y2 - y1, x2 - x1);
        g.add(beam);
        for (const p of [[x1, y1], [x2, y2]] as [number, number][]) if (!ends.some((q) => Math.hypot(q[0] - p[0], q[1] - p[1]) < 1e-6)) ends.push(p);
      }
      // A T stands on the ends of its bars, not on the junction in the middle of its top.
      const legs = e.shape === 't' ? ends.filter(([x, y]) => !(Math.abs(x) < 1e-6 && Math.abs(y + e.d / 2) < 1e-6)) : ends;
      for (const [x, y] of legs) {
        const leg = new THREE.Mesh(new THREE.BoxGeometry(0.3, e.h, 0.3), metal());
        leg.position.set(x, e.h / 2, y);
        g.add(leg);
      }
    }
  }
  return g;
}

/** A zone's centre on the floor: a ring, a dot and a cross, in the zone's colour. */
function zoneMarker(id: number | string, color: string, x: number, z: number): THREE.Group {
  const g = new THREE.Group();
  g.name = `zone-${id}`;
  g.position.set(x, 0.012, z);
  const mat = new THREE.MeshBasicMaterial({ color, transparent: true, opacity: 0.85, depthWrite: false, side: THREE.DoubleSide });
  const flat = (geo: THREE.BufferGeometry) => new THREE.Mesh(geo.rotateX(-Math.PI / 2), mat);
  g.add(
    flat(new THREE.RingGeometry(0.3, 0.4, 40)),
    flat(new THREE.CircleGeometry(0.07, 20)),
    flat(new THREE.PlaneGeometry(1.1, 0.04)),
    flat(new THREE.PlaneGeometry(0.04, 1.1)),
  );
  return g;
}

function headBody(kind: string | undefined): { body: THREE.Mesh; lens: THREE.Mesh } {
  const lensMat = new THREE.MeshBasicMaterial({ color: '#222228', side: THREE.DoubleSide });
  let body: THREE.Mesh;
  let lensGeo: THREE.BufferGeometry;
  switch (kind) {
    case 'laser':
      body = new THREE.Mesh(new THREE.BoxGeometry(0.2, 0.14, 0.2), std('#15151A', 0.5, 0.4));
      body.position.y = 0.06;
      lensGeo = new THREE.CircleGeometry(0.03, 16);
      break;
    case 'effect':
      body = new THREE.Mesh(new THREE.SphereGeometry(0.13, 16, 8, 0, Math.PI * 2, Math.PI / 2, Math.PI / 2), std('#1D1D24', 0.5, 0.3));
      lensGeo = new THREE.SphereGeometry(0.06, 12, 8);
      break;
    case 'beam':
      body = new THREE.Mesh(new THREE.BoxGeometry(0.2, 0.3, 0.2), std('#22222A'));
      body.position.y = 0.06;
      lensGeo = new THREE.SphereGeometry(0.075, 12, 8);
      break;
    case 'wash':
      body = new THREE.Mesh(new THREE.CylinderGeometry(0.17, 0.15, 0.2, 24), std('#22222A'));
      body.position.y = 0.06;
      lensGeo = new THREE.CircleGeometry(0.15, 24);
      break;
    default:
      body = new THREE.Mesh(new THREE.CylinderGeometry(0.12, 0.12, 0.22, 20), std('#1C1C22'));
      body.position.y = 0.08;
      lensGeo = new THREE.CircleGeometry(0.11, 20);
  }
  // Discs face along the head's −y, the beam's way.
  if (lensGeo instanceof THREE.CircleGeometry) lensGeo.rotateX(Math.PI / 2);
  const lens = new THREE.Mesh(lensGeo, lensMat);
  lens.position.y = -0.045;
  return { body, lens };
}

function personGeometry(): THREE.BufferGeometry {
  const body = new THREE.CapsuleGeometry(0.19, 0.95, 4, 10);
  body.translate(0, 0.05 + 0.19 + 0.95 / 2, 0);
  const head = new THREE.SphereGeometry(0.115, 12, 8);
  head.translate(0, 1.58, 0);
  const parts = [body.toNonIndexed(), head.toNonIndexed()];
  const merged = new THREE.BufferGeometry();
  for (const name of ['position', 'normal'] as const) {
    const arrays = parts.map((p) => p.getAttribute(name).array as Float32Array);
    const out = new Float32Array(arrays.reduce((s, a) => s + a.length, 0));
    let o = 0;
    for (const a of arrays) {
      out.set(a, o);
      o += a.length;
    }
    merged.setAttribute(name, new THREE.BufferAttribute(out, 3));
  }
  body.dispose();
  head.dispose();
  parts.forEach((p) => p.dispose());
  return merged;
}

/** The audience and the DJs as one instanced mesh. */
export function buildCrowd(plan: Plan): THREE.Group {
  const g = new THREE.Group();
  const spots = crowdSpots(plan);
  if (!spots.length) return g;
  const mesh = new THREE.InstancedMesh(personGeometry(), std('#0D0D12', 0.9, 0), spots.length);
  const m = new THREE.Matrix4();
  spots.forEach((p, i) => {
    m.compose(new THREE.Vector3(p.x, p.y, p.z), new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), p.rot), new THREE.Vector3(p.scale, p.scale, p.scale));
    mesh.setMatrixAt(i, m);
  });
  g.add(mesh);
  return g;
}

/** Every tube's clear body and its two end caps, as two instanced meshes drawn after the rest. */
function tubeBodies(segments: ReturnType<typeof tubeSegments>): THREE.Object3D[] {
  const shown = segments.filter((t) => t.led > 0);
  if (!shown.length) return [];
  const bodies = new THREE.InstancedMesh(
    new THREE.CylinderGeometry(0.03, 0.03, 1, 16, 1, true),
    new THREE.MeshStandardMaterial({ color: '#B8BCC8', roughness: 0.35, metalness: 0, transparent: true, opacity: 0.22, depthWrite: false, side: THREE.DoubleSide }),
    shown.length,
  );
  bodies.renderOrder = 10;
  const caps = new THREE.InstancedMesh(new THREE.CylinderGeometry(0.034, 0.034, 0.04, 16), std('#2A2A32', 0.5, 0.3), 2 * shown.length);
  const m = new THREE.Matrix4();
  const q = new THREE.Quaternion();
  const a = new THREE.Vector3();
  const b = new THREE.Vector3();
  const axis = new THREE.Vector3();
  shown.forEach((t, i) => {
    a.set(...t.start);
    b.set(...t.end);
    axis.subVectors(b, a);
    const len = axis.length();
    q.setFromUnitVectors(UP, axis.normalize());
    m.compose(a.clone().lerp(b, 0.5), q, new THREE.Vector3(1, len, 1));
    bodies.setMatrixAt(i, m);
    tubeCaps(t).forEach((c, j) => {
      m.compose(new THREE.Vector3(...c), q, new THREE.Vector3(1, 1, 1));
      caps.setMatrixAt(2 * i + j, m);
    });
  });
  return [bodies, caps];
}

/** What the stage builds from a show: each fixture's record, and what the frames aim at or light. */
export interface Rig {
  records: FixtureRecord[];
  /** The surfaces the rays stop on: the floor, the floor areas, the stages and booths. */
  hits: THREE.Object3D[];
  lights: THREE.SpotLight[];
  leds: THREE.InstancedMesh | null;
  ledCount: number;
}

export const emptyRig = (): Rig => ({ records: [], hits: [], lights: [], leds: null, ledCount: 0 });

/** Where a rig is built: its two groups, the scene its spot lights join, what every ray shares, the cap on spot lights. */
export interface RigPlace {
  scene: THREE.Scene;
  room: THREE.Group;
  rig: THREE.Group;
  coneGeo: THREE.BufferGeometry;
  decalGeo: THREE.BufferGeometry;
  textures: BeamTextures;
  spotLights: number;
}

/** The floor and its grid, the plan's items and the zones' marks, into the room; returns the surfaces rays stop on. */
function buildRoom(room: THREE.Group, show: ShowDocument, plan: Plan): THREE.Object3D[] {
  const hits: THREE.Object3D[] = [];
  const { w, d } = plan;
  const floor = new THREE.Mesh(new THREE.PlaneGeometry(w, d).rotateX(-Math.PI / 2), std('#15151C', 0.5, 0.2));
  floor.position.set(w / 2, 0, d / 2);
  room.add(floor);
  hits.push(floor);
  const grid: number[] = [];
  for (let x = 0; x <= w + 1e-9; x += 1) grid.push(x, 0.002, 0, x, 0.002, d);
  for (let y = 0; y <= d + 1e-9; y += 1) grid.push(0, 0.002, y, w, 0.002, y);
  const gridGeo = new THREE.BufferGeometry().setAttribute('position', new THREE.Float32BufferAttribute(grid, 3));
  room.add(new THREE.LineSegments(gridGeo, new THREE.LineBasicMaterial({ color: '#23232D', transparent: true, opacity: 0.7 })));
  for (const item of plan.items) room.add(buildItem(plan, item, hits));
  for (const z of zonesOf(show)) room.add(zoneMarker(z.id, z.color, z.x * w, z.y * d));
  return hits;
}

/** The bar a fixture of several parts hangs its parts on. */
function buildBars(rig: THREE.Group, show: ShowDocument, plan: Plan): void {
  const { w, d } = plan;
  for (const f of Array.isArray(show.fixtures) ? show.fixtures : []) {
    const parts = fixtureParts(f);
    const profile = getProfile(f.profile);
    if (!parts || !profile) continue;
    const down = hangOf(plan, f) === 'down';
    const D = Array.isArray(profile.size) && typeof profile.size[2] === 'number' ? profile.size[2] : 0.18;
    const bar = new THREE.Mesh(new THREE.BoxGeometry(barLength(profile, parts.length) + 0.12, 0.09, Math.min(0.4, Math.max(0.12, D))), std('#1A1A20', 0.6, 0.3));
    bar.position.set(f.x * w, mountHeight(plan, f) + (down ? 0.12 : -0.12), f.y * d);
    bar.rotation.y = -faceAngles[faceOf(f)] * DEG;
    rig.add(bar);
  }
}

/** The front panel of a strobe or blinder, or a smoke machine's box and puffs. */
function buildEmitter(
  place: RigPlace, kind: string, position: THREE.Vector3, face: number, s: number,
): { panel: FixtureRecord['panel']; smoke: FixtureRecord['smoke'] } {
  const { rig, textures } = place;
  let panel: FixtureRecord['panel'] = null;
  let smoke: FixtureRecord['smoke'] = null;
  if (kind === 'strobe' || kind === 'blinder') {
    panel = new THREE.Mesh(new THREE.BoxGeometry((kind === 'strobe' ? 0.34 : 0.42) * s, 0.16 * s, 0.05), new THREE.MeshStandardMaterial({ color: '#2A2A30', roughness: 0.4, emissive: '#000000' }));
    panel.position.copy(position);
    panel.rotation.y = -face * DEG;
    rig.add(panel);
  } else if (kind === 'fog') {
    const box = new THREE.Mesh(new THREE.BoxGeometry(0.42, 0.24, 0.3), std('#24242C', 0.7, 0.2));
    box.position.set(position.x, Math.max(0.12, position.y - 0.12), position.z);
    box.rotation.y = -face * DEG;
    rig.add(box);
    smoke = [];
    for (let i = 0; i < 5; i++) {
      const puff = new THREE.Sprite(new THREE.SpriteMaterial({ map: textures.glow, color: '#D6D6E2', depthWrite: false, transparent: true }));
      puff.visible = false;
      rig.add(puff);
      smoke.push(puff);
    }
  }
  return { panel, smoke };
}

/** A fixture's rays, each a cone from the lens and the spot it leaves on a surface, hidden until a frame shows them. */
function buildRays(place: RigPlace, position: THREE.Vector3, n: number): Pick<FixtureRecord, 'cones' | 'decals'> {
  const { rig, coneGeo, decalGeo, textures } = place;
  const cones: FixtureRecord['cones'] = [];
  const decals: FixtureRecord['decals'] = [];
  for (let i = 0; i < n; i++) {
    const c = new THREE.Mesh(coneGeo, makeBeamMaterial(textures.stripe[0]));
    c.frustumCulled = false;
    c.visible = false;
    c.position.copy(position);
    rig.add(c);
    cones.push(c);
    const spot = new THREE.Mesh(
      decalGeo,
      new THREE.MeshBasicMaterial({ map: textures.spot[0][0], color: '#FFFFFF', opacity: 0.6, transparent: true, blending: THREE.AdditiveBlending, depthWrite: false, fog: false }),
    );
    spot.matrixAutoUpdate = false;
    spot.visible = false;
    rig.add(spot);
    decals.push(spot);
  }
  return { cones, decals };
}

/** One fixture (or part) of the show, aimed by `source` (the part it follows, or itself). */
function buildFixture(place: RigPlace, lights: THREE.SpotLight[], show: ShowDocument, plan: Plan, e: FixtureEntry, source: FixtureEntry, profile: Profile): FixtureRecord {
  const { scene, rig, textures } = place;
  const { w, d } = plan;
  const down = hangOf(plan, e) === 'down';
  const position = new THREE.Vector3(e.x * w, mountHeight(plan, e), e.y * d);
  const kind = profile.kind;
  const part = isPartEntry(e);
  const s = part ? 0.6 : 1;
  const face = faceAngles[faceOf(e)];
  let head: THREE.Group | null = null;
  let lens: THREE.Mesh | null = null;
  if (kind !== 'fog' && kind !== 'strobe' && kind !== 'blinder') {
    head = new THREE.Group();
    head.position.copy(position);
    head.scale.setScalar(s);
    const b = headBody(kind);
    head.add(b.body, b.lens);
    lens = b.lens;
    rig.add(head);
  }
  for (const body of fixedBodies(kind, modeHas(profile, e.mode, 'pan'), part, down)) {
    const box = new THREE.Mesh(new THREE.BoxGeometry(...body.size), std(body.color));
    box.position.set(position.x, position.y + body.lift, position.z);
    box.rotation.y = -face * DEG;
    rig.add(box);
  }
  const { panel, smoke } = buildEmitter(place, kind, position, face, s);
  const glow = new THREE.Sprite(new THREE.SpriteMaterial({ map: textures.glow, color: '#FFFFFF', blending: THREE.AdditiveBlending, depthWrite: false, transparent: true }));
  glow.visible = false;
  rig.add(glow);
  const { cones, decals } = buildRays(place, position, Math.min(32, rayCapacity(profile)));
  let light: THREE.SpotLight | null = null;
  if (lights.length < place.spotLights && kind !== 'laser' && kind !== 'fog') {
    light = new THREE.SpotLight('#FFFFFF', 0, 0, 20 * DEG, 0.6, 1.4);
    light.position.copy(position);
    light.target.position.copy(position).add(DOWN);
    scene.add(light, light.target);
    lights.push(light);
  }
  return {
    fixture: e, profile, aim: fixtureAimSetup(source, calibrationOf(show, source.id), plan), source, position, down,
    face, head, lens, glow, cones, decals, light, panel, smoke, r0: kind === 'laser' ? 0.011 : part ? 0.03 : 0.05,
  };
}

/** The tubes' LEDs, dark until the tube colours come, and their bodies. */
function buildTubes(rig: THREE.Group, tubes: TubesConfig | null, plan: Plan): Pick<Rig, 'leds' | 'ledCount'> {
  let leds: THREE.InstancedMesh | null = null;
  let ledCount = 0;
  if (tubes && Array.isArray(tubes.tubes) && tubes.tubes.length) {
    const pos = tubeLedPositions(tubes.tubes, plan);
    ledCount = pos.length / 3;
    if (ledCount) {
      leds = new THREE.InstancedMesh(new THREE.BoxGeometry(0.035, 0.009, 0.035), new THREE.MeshBasicMaterial({ color: '#FFFFFF', fog: false }), ledCount);
      const m = new THREE.Matrix4();
      const dark = new THREE.Color('#26262E');
      for (let i = 0; i < ledCount; i++) {
        m.makeTranslation(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]);
        leds.setMatrixAt(i, m);
        leds.setColorAt(i, dark);
      }
      rig.add(leds);
    }
    rig.add(...tubeBodies(tubeSegments(tubes.tubes, plan)));
  }
  return { leds, ledCount };
}

/** The room and the rig of a show, into the place's groups (emptied first with `freeRig`). */
export function buildRig(place: RigPlace, show: ShowDocument, tubes: TubesConfig | null, plan: Plan): Rig {
  const hits = buildRoom(place.room, show, plan);
  buildBars(place.rig, show, plan);
  const records: FixtureRecord[] = [];
  const lights: THREE.SpotLight[] = [];
  const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
  for (const e of byId.values()) {
    const profile = getProfile(e.profile);
    if (!profile) continue;
    const followed = followedPartId(show, e);
    const source = (followed !== null && byId.get(followed)) || e;
    records.push(buildFixture(place, lights, show, plan, e, source, profile));
  }
  return { records, hits, lights, ...buildTubes(place.rig, tubes, plan) };
}

/** Frees everything a rig built and takes its spot lights out of the scene. */
export function freeRig(place: RigPlace, built: Rig): void {
  disposeTree(place.room);
  for (const r of built.records) for (const c of r.cones) c.material.dispose();
  disposeTree(place.rig);
  for (const l of built.lights) {
    place.scene.remove(l, l.target);
    l.dispose();
  }
}
