// The 3-D stage as a three.js scene: built from the show, animated from the
// values at every frame, freed whole when the view goes.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import type { AimFixture, TubesConfig } from '../../api/types';
import { calibrationOf, fixtureAimSetup, panTiltToAngles } from '../../model/aim';
import { fixtureSummary } from '../../model/color';
import { faceAngles, faceOf, hangOf, mountHeight, planOf, trussSegments, type Plan, type PlanItem } from '../../model/plan';
import { getProfile, modeHas } from '../../model/profiles';
import type { Profile } from '../../model/profileTypes';
import { barLength, expandFixtures, fixtureParts, followedPartId, isPartEntry, pointsOf, programmerValue, zonesOf, type FixtureEntry, type ShowDocument } from '../../model/show';
import { beamDirection, cameraHome, crowdSpots, fixedBodies, rayCapacity, stageUnder, tubeCaps, tubeLedPositions, tubeSegments } from '../../model/stage3d';
import { sameValue } from '../../model/util';
import { visualState, type VisualState } from '../../model/visual';
import { acquireBeamTextures, releaseBeamTextures, type BeamTextures } from './beamTextures';

/** What each frame reads: the values and level to draw, the haze, the last tube colours (null before any). */
export interface FrameInputs { values: unknown; level: number; haze: number; tubeBytes: Uint8Array | null }

export interface StageController {
  rebuild(show: ShowDocument, tubes: TubesConfig | null): void;
  people(on: boolean): void;
  recenter(): void;
  dispose(): void;
}

const DEG = Math.PI / 180;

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

interface FixtureRecord {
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

const MAX_SPOT_LIGHTS = 24;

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

const UP = new THREE.Vector3(0, 1, 0);
const DOWN = new THREE.Vector3(0, -1, 0);

/** What the last frame showed: read by the browser tests, which cannot see inside the drawing. */
export interface StageFrameStats { frames: number; cones: number; decals: number; glows: number; lights: number; smoke: number; panels: number; fogDensity: number }
// Counted only when asked, from what the last frame left visible: the frame loop pays nothing for it.
let shownStage: (() => StageFrameStats) | null = null;
export const stageFrameStats = (): StageFrameStats | null => shownStage?.() ?? null;

function countFrame(records: readonly FixtureRecord[], frames: number, fogDensity: number): StageFrameStats {
  const n: StageFrameStats = { frames, cones: 0, decals: 0, glows: 0, lights: 0, smoke: 0, panels: 0, fogDensity };
  for (const r of records) {
    for (const c of r.cones) if (c.visible) n.cones++;
    for (const d of r.decals) if (d.visible) n.decals++;
    if (r.glow.visible) n.glows++;
    if (r.light && r.light.intensity > 0) n.lights++;
    for (const p of r.smoke ?? []) if (p.visible) n.smoke++;
    if (r.panel && r.panel.material.emissive.getHSL({ h: 0, s: 0, l: 0 }).l > 0.05) n.panels++;
  }
  return n;
}

export interface StageOptions {
  /** Called after every frame with the time its work took, in ms (the benchmark's probe). */
  onFrame?: (ms: number) => void;
  /** Multisampling, on by default (the benchmark turns it off to see what it costs). */
  antialias?: boolean;
  /** Spot lights at most, 24 by default (the benchmark tries fewer to see what they cost). */
  spotLights?: number;
}

export function createStage(host: HTMLElement, read: () => FrameInputs, options: StageOptions = {}): StageController {
  const textures: BeamTextures = acquireBeamTextures();
  let renderer: THREE.WebGLRenderer;
  try {
    renderer = new THREE.WebGLRenderer({ antialias: options.antialias ?? true });
  } catch (e) {
    releaseBeamTextures();
    throw e;
  }
  renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
  const canvas = renderer.domElement;
  host.appendChild(canvas);

  const scene = new THREE.Scene();
  scene.background = new THREE.Color('#05050A');
  const fog = new THREE.FogExp2('#05050A', 0.01);
  scene.fog = fog;
  const camera = new THREE.PerspectiveCamera(60, 1, 0.05, 300);
  camera.position.set(7.5, 1.7, 6.5);
  const controls = new OrbitControls(camera, canvas);
  controls.enableDamping = true;
  controls.maxPolarAngle = 0.495 * Math.PI;
  controls.minDistance = 1;
  controls.maxDistance = 90;
  controls.target.set(7.5, 1.5, 1.5);
  const hemi = new THREE.HemisphereLight('#B8B8D0', '#202028', 0.5);
  const sun = new THREE.DirectionalLight('#FFFFFF', 0.25);
  sun.position.set(6, 12, 9);
  const room = new THREE.Group();
  const rig = new THREE.Group();
  const crowd = new THREE.Group();
  scene.add(hemi, sun, room, rig, crowd);

  let records: FixtureRecord[] = [];
  let hits: THREE.Object3D[] = [];
  // Set by whatever changes the scene outside the frame's inputs: the next frame is drawn.
  let dirty = true;
  let plan: Plan = planOf(null);
  let homed = false;
  let home = cameraHome(plan, undefined);
  let showPeople = true;
  let leds: THREE.InstancedMesh | null = null;
  let ledCount = 0;
  const coneGeo = makeBeamCone();
  const decalGeo = new THREE.CircleGeometry(1, 40);
  let lights: THREE.SpotLight[] = [];
  let machineFog = 0;
  const removeLights = () => {
    for (const l of lights) {
      scene.remove(l, l.target);
      l.dispose();
    }
    lights = [];
  };
  const raycaster = new THREE.Raycaster();
  raycaster.far = 40;

  const resize = () => {
    const w = host.clientWidth || 1;
    const h = host.clientHeight || 1;
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    dirty = true;
  };
  const ro = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(resize) : null;
  ro?.observe(host);
  resize();

  const rebuildPeople = () => {
    disposeTree(crowd);
    if (showPeople) crowd.add(buildCrowd(plan));
    dirty = true;
  };

  const rebuild = (show: ShowDocument, tubes: TubesConfig | null) => {
    disposeTree(room);
    for (const r of records) for (const c of r.cones) c.material.dispose();
    disposeTree(rig);
    removeLights();
    records = [];
    hits = [];
    leds = null;
    ledCount = 0;
    plan = planOf(show);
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
    const byId = new Map(expandFixtures(show).map((e) => [e.id, e]));
    for (const e of byId.values()) {
      const profile = getProfile(e.profile);
      if (!profile) continue;
      const followed = followedPartId(show, e);
      const source = (followed !== null && byId.get(followed)) || e;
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
      const glow = new THREE.Sprite(new THREE.SpriteMaterial({ map: textures.glow, color: '#FFFFFF', blending: THREE.AdditiveBlending, depthWrite: false, transparent: true }));
      glow.visible = false;
      rig.add(glow);
      const cones: FixtureRecord['cones'] = [];
      const decals: FixtureRecord['decals'] = [];
      const n = Math.min(32, rayCapacity(profile));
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
      let light: THREE.SpotLight | null = null;
      if (lights.length < (options.spotLights ?? MAX_SPOT_LIGHTS) && kind !== 'laser' && kind !== 'fog') {
        light = new THREE.SpotLight('#FFFFFF', 0, 0, 20 * DEG, 0.6, 1.4);
        light.position.copy(position);
        light.target.position.copy(position).add(DOWN);
        scene.add(light, light.target);
        lights.push(light);
      }
      records.push({
        fixture: e, profile, aim: fixtureAimSetup(source, calibrationOf(show, source.id), plan), source, position, down,
        face, head, lens, glow, cones, decals, light, panel, smoke, r0: kind === 'laser' ? 0.011 : part ? 0.03 : 0.05,
      });
    }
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
    rebuildPeople();
    // The next frame's rays meet the surfaces where they now stand, not at the origin.
    room.updateMatrixWorld(true);
    home = cameraHome(plan, pointsOf(show)[0] && { x: pointsOf(show)[0].x * w, y: pointsOf(show)[0].y * d });
    if (!homed) {
      homed = true;
      recenter();
    }
  };

  const recenter = () => {
    camera.position.set(...home.position);
    controls.target.set(...home.target);
    controls.update();
    dirty = true;
  };

  const t0 = performance.now();
  const color = new THREE.Color();
  const dir = new THREE.Vector3();
  const across = new THREE.Vector3();
  const across2 = new THREE.Vector3();
  const ray = new THREE.Vector3();
  const quat = new THREE.Quaternion();
  const normal = new THREE.Vector3();
  const axisP = new THREE.Vector3();
  const axisQ = new THREE.Vector3();
  let frame = 0;
  let frames = 0;

  // What the last drawn frame was made of: a frame with the same inputs, the
  // same visual states (strobes, gobo wheels and lasers move with time), no
  // smoke or settling haze and a still camera would draw the same picture.
  let drawn: { inputs: FrameInputs; states: VisualState[] } | null = null;
  const samePicture = (inputs: FrameInputs, states: VisualState[], fogNow: number): boolean => {
    if (!drawn) return false;
    const d = drawn.inputs;
    if (inputs.values !== d.values || inputs.level !== d.level || inputs.haze !== d.haze || inputs.tubeBytes !== d.tubeBytes) return false;
    if (fogNow > 0.02 || Math.abs(0.9 * fogNow - machineFog) > 1e-3) return false;
    return states.length === drawn.states.length && states.every((st, i) => sameValue(st, drawn!.states[i]));
  };

  const draw = () => {
    frame = requestAnimationFrame(draw);
    const started = performance.now();
    const te = (started - t0) / 1000;
    const inputs = read();
    const { values, level, haze: setHaze, tubeBytes } = inputs;
    const states = records.map((r) => visualState(r.profile, r.fixture, values, te));
    let fogNow = 0;
    records.forEach((r, i) => {
      if (r.smoke) fogNow = Math.max(fogNow, states[i].fog);
    });
    const moved = controls.update();
    if (!dirty && !moved && samePicture(inputs, states, fogNow)) return;
    dirty = false;
    drawn = { inputs: { values, level, haze: setHaze, tubeBytes }, states };
    const haze = Math.max(setHaze, machineFog);
    fog.density = 0.008 + 0.03 * haze;
    for (let ri = 0; ri < records.length; ri++) {
      const r = records[ri];
      const vs = states[ri];
      const lambda = vs.level * level;
      if (r.smoke) {
        // Puffs rise and drift out along the machine's facing, each a fifth of a cycle behind the last.
        const phi = r.face * DEG;
        r.smoke.forEach((puff, i) => {
          puff.visible = vs.fog > 0.02;
          if (!puff.visible) return;
          const e = (0.25 * te + i / 5) % 1;
          const reach = 0.4 + e * (1.2 + 2.5 * vs.fog);
          puff.position.set(r.position.x + Math.sin(phi) * reach + 0.15 * Math.sin(0.7 * te + i), 0.25 + 0.9 * e, r.position.z + Math.cos(phi) * reach);
          puff.scale.setScalar((0.9 + 2.8 * e) * (0.7 + vs.fog));
          puff.material.opacity = 0.55 * vs.fog * (1 - 0.75 * e);
        });
      }
      if (r.panel) r.panel.material.emissive.set(r.profile.kind === 'blinder' ? '#FFD9A0' : '#FFFFFF').multiplyScalar(vs.panel * level);
      let theta = r.face;
      let alpha = r.down ? 0 : 180;
      if (r.aim) {
        const a = panTiltToAngles(r.aim, programmerValue(values, r.source, 'pan'), programmerValue(values, r.source, 'tilt'));
        theta = a.theta;
        alpha = a.alpha;
      } else if (['laser', 'strobe', 'blinder'].includes(r.profile.kind)) alpha = r.down ? 25 : 150;
      if (vs.dir) {
        theta += vs.dir[0];
        alpha += r.down ? vs.dir[1] : -vs.dir[1];
      }
      dir.set(...beamDirection(theta, alpha));
      if (r.head) r.head.quaternion.setFromUnitVectors(DOWN, dir);
      if (lambda <= 0.01) {
        for (const c of r.cones) c.visible = false;
        for (const s of r.decals) s.visible = false;
        if (r.light) r.light.intensity = 0;
        r.glow.visible = false;
        if (r.lens) (r.lens.material as THREE.MeshBasicMaterial).color.set('#222228');
        continue;
      }
      if (vs.hue !== undefined) color.setHSL(vs.hue, 1, 0.5);
      else color.set(fixtureSummary(r.fixture, values).hex);
      // The rays: the beam itself, or the fan its prisms or lenses split it into.
      across.crossVectors(UP, dir);
      if (across.lengthSq() < 1e-8) across.set(1, 0, 0);
      across.normalize();
      across2.crossVectors(dir, across);
      const rays: { x: number; y: number; z: number; w: number }[] = [];
      if (!vs.fan.length) rays.push({ x: dir.x, y: dir.y, z: dir.z, w: 1 });
      else {
        const T = vs.fan.reduce((s, f) => s + f.count, 0);
        for (const f of vs.fan) {
          const s = f.spread * DEG;
          for (let j = 0; j < f.count && rays.length < 31; j++) {
            const b = f.rot + (2 * Math.PI * j) / f.count;
            ray.copy(dir).multiplyScalar(Math.cos(s)).addScaledVector(across, Math.cos(b) * Math.sin(s)).addScaledVector(across2, Math.sin(b) * Math.sin(s));
            rays.push({ x: ray.x, y: ray.y, z: ray.z, w: 1 / Math.sqrt(T) });
          }
        }
        if (vs.fan.some((f) => f.center)) rays.push({ x: dir.x, y: dir.y, z: dir.z, w: 0.8 });
      }
      const half = (vs.deg / 2) * DEG;
      const rho = Math.min(4, Math.max(0.35, 14 / vs.deg));
      const gobo = Math.min(Math.max(0, Math.round(vs.gobo)), 13);
      const spotMap = r.profile.beam3d ? textures.spot[gobo][Math.min(2, Math.max(0, vs.blur))] : textures.spot[0][1];
      const stripe = textures.stripe[gobo];
      let firstLen = 30;
      r.cones.forEach((c, i) => {
        const rr = rays[i];
        const decal = r.decals[i];
        if (!rr) {
          c.visible = false;
          decal.visible = false;
          return;
        }
        ray.set(rr.x, rr.y, rr.z);
        raycaster.set(r.position, ray);
        const hit = raycaster.intersectObjects(hits, false)[0];
        const len = hit ? Math.max(0.05, hit.distance) : 30;
        if (i === 0) firstLen = len;
        const end = r.r0 + len * Math.tan(half);
        c.visible = true;
        c.scale.set(end, len, end);
        c.quaternion.copy(quat.setFromUnitVectors(DOWN, ray));
        const u = c.material.uniforms;
        u.color.value.set(vs.colors ? vs.colors[i % vs.colors.length] : color);
        u.opacity.value = 0.2 * lambda * rr.w * rho * (0.25 + 1.1 * haze) * (r.profile.kind === 'laser' ? 2.2 : 1);
        u.haze.value = haze;
        u.soft.value = vs.soft;
        u.rot.value = vs.goboRot / (2 * Math.PI);
        u.stripe.value = stripe;
        decal.visible = !!hit?.face;
        if (!hit?.face) return;
        // The spot lies on the surface, stretched along the ray's way across it on grazing hits.
        normal.copy(hit.face.normal).transformDirection(hit.object.matrixWorld);
        const mu = Math.abs(ray.dot(normal));
        axisP.copy(ray).addScaledVector(normal, -ray.dot(normal));
        if (axisP.lengthSq() < 1e-8) axisP.copy(across);
        axisP.normalize();
        axisQ.crossVectors(normal, axisP);
        if (vs.goboRot) {
          axisP.applyAxisAngle(normal, vs.goboRot);
          axisQ.applyAxisAngle(normal, vs.goboRot);
        }
        const k = Math.min(4, 1 / Math.max(0.25, mu));
        decal.matrix.makeBasis(axisP.multiplyScalar(end * k), axisQ.multiplyScalar(end), normal);
        decal.matrix.setPosition(hit.point.x + 0.012 * normal.x, hit.point.y + 0.012 * normal.y, hit.point.z + 0.012 * normal.z);
        decal.matrixWorldNeedsUpdate = true;
        const dm = decal.material;
        dm.map = spotMap;
        dm.color.copy(u.color.value);
        dm.opacity = Math.min(1, 0.75 * lambda * rr.w * rho);
      });
      if (r.light) {
        r.light.color.copy(color);
        r.light.angle = Math.min(Math.PI / 2.2, half + 2 * DEG);
        r.light.penumbra = vs.soft ? 0.9 : 0.5;
        r.light.intensity = 26 * lambda * Math.min(2.2, Math.max(0.6, 10 / vs.deg));
        r.light.target.position.copy(r.position).addScaledVector(dir, Math.min(firstLen, 20));
        r.light.target.updateMatrixWorld();
      }
      if (r.lens) (r.lens.material as THREE.MeshBasicMaterial).color.copy(color).multiplyScalar(0.45 + 0.55 * lambda);
      r.glow.visible = true;
      r.glow.position.copy(r.position).addScaledVector(dir, 0.08);
      r.glow.scale.setScalar((0.35 + 0.75 * lambda) * (0.5 + 0.5 * haze));
      r.glow.material.color.copy(color);
      r.glow.material.opacity = 0.9 * lambda;
    }
    machineFog += (0.9 * fogNow - machineFog) * 0.04;
    if (leds) {
      if (tubeBytes && tubeBytes.length >= 3 * ledCount) {
        for (let i = 0; i < ledCount; i++) {
          const rr = tubeBytes[3 * i];
          const gg = tubeBytes[3 * i + 1];
          const bb = tubeBytes[3 * i + 2];
          if (rr + gg + bb === 0) color.set('#26262E');
          else color.setRGB(rr / 255, gg / 255, bb / 255, THREE.LinearSRGBColorSpace);
          leds.setColorAt(i, color);
        }
        if (leds.instanceColor) leds.instanceColor.needsUpdate = true;
      }
    }
    controls.update();
    renderer.render(scene, camera);
    frames++;
    options.onFrame?.(performance.now() - started);
  };
  frame = requestAnimationFrame(draw);
  shownStage = () => countFrame(records, frames, fog.density);

  return {
    rebuild,
    recenter,
    people(on) {
      showPeople = on;
      rebuildPeople();
    },
    dispose() {
      cancelAnimationFrame(frame);
      shownStage = null;
      ro?.disconnect();
      controls.dispose();
      for (const r of records) for (const c of r.cones) c.material.dispose();
      disposeTree(room);
      disposeTree(rig);
      disposeTree(crowd);
      removeLights();
      coneGeo.dispose();
      decalGeo.dispose();
      renderer.dispose();
      renderer.forceContextLoss();
      canvas.remove();
      releaseBeamTextures();
    },
  };
}
