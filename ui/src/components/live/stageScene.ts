// The 3-D stage as a three.js scene: the renderer, the camera and its orbit,
// and the frame loop. The rig is built from the show in stageRig.ts and set
// from the values at every frame in stageAnimate.ts; all of it is freed whole
// when the view goes.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import type { TubesConfig } from '../../api/types';
import { planOf, type Plan } from '../../model/plan';
import { pointsOf, type ShowDocument } from '../../model/show';
import { cameraHome } from '../../model/stage3d';
import { sameValue } from '../../model/util';
import { visualStateTimed, type VisualState } from '../../model/visual';
import { acquireBeamTextures, releaseBeamTextures, type BeamTextures } from './beamTextures';
import { countFrame, RigAnimator, type StageFrameStats } from './stageAnimate';
import { buildCrowd, buildRig, disposeTree, emptyRig, freeRig, makeBeamCone, type Rig, type RigPlace } from './stageRig';

/** What each frame reads: the values and level to draw, the haze, the last tube colours (null before any). */
export interface FrameInputs { values: unknown; level: number; haze: number; tubeBytes: Uint8Array | null }

export interface StageController {
  rebuild(show: ShowDocument, tubes: TubesConfig | null): void;
  /** The frame's inputs may have changed: the loop, asleep while nothing moves, looks again. */
  wake(): void;
  people(on: boolean): void;
  recenter(): void;
  dispose(): void;
}

const MAX_SPOT_LIGHTS = 24;

// Counted only when asked, from what the last frame left visible: the frame loop pays nothing for it.
let shownStage: (() => StageFrameStats) | null = null;
export const stageFrameStats = (): StageFrameStats | null => shownStage?.() ?? null;

interface StageOptions {
  /** Called after every frame with the time its work took, in ms (the benchmark's probe). */
  onFrame?: (ms: number) => void;
  /** Multisampling, on by default (the benchmark turns it off to see what it costs). */
  antialias?: boolean;
  /** Spot lights at most, 24 by default (the benchmark tries fewer to see what they cost). */
  spotLights?: number;
}

/** The renderer on a canvas in the host, the scene with its fog and lights, the camera and its orbit. */
function createView(host: HTMLElement, antialias: boolean) {
  const renderer = new THREE.WebGLRenderer({ antialias });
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
  scene.add(hemi, sun);
  return { renderer, canvas, scene, fog, camera, controls };
}

export function createStage(host: HTMLElement, read: () => FrameInputs, options: StageOptions = {}): StageController {
  const textures: BeamTextures = acquireBeamTextures();
  let view: ReturnType<typeof createView>;
  try {
    view = createView(host, options.antialias ?? true);
  } catch (e) {
    releaseBeamTextures();
    throw e;
  }
  const { renderer, canvas, scene, fog, camera, controls } = view;
  const room = new THREE.Group();
  const rig = new THREE.Group();
  const crowd = new THREE.Group();
  scene.add(room, rig, crowd);
  const place: RigPlace = {
    scene, room, rig, coneGeo: makeBeamCone(), decalGeo: new THREE.CircleGeometry(1, 40), textures, spotLights: options.spotLights ?? MAX_SPOT_LIGHTS,
  };
  const animator = new RigAnimator(textures);

  let built: Rig = emptyRig();
  // Set by whatever changes the scene outside the frame's inputs: the next frame is drawn.
  let dirty = true;
  // The frame asked for; 0 while the loop sleeps, after a frame that drew
  // nothing and whose picture cannot move by itself.
  let frame = 0;
  let disposed = false;
  const wake = () => {
    if (frame === 0 && !disposed) frame = requestAnimationFrame(draw);
  };
  const invalidate = () => {
    dirty = true;
    wake();
  };
  let plan: Plan = planOf(null);
  let homed = false;
  let home = cameraHome(plan, undefined);
  let showPeople = true;
  let machineFog = 0;

  const resize = () => {
    const w = host.clientWidth || 1;
    const h = host.clientHeight || 1;
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    invalidate();
  };
  const ro = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(resize) : null;
  ro?.observe(host);
  resize();

  const rebuildPeople = () => {
    disposeTree(crowd);
    if (showPeople) crowd.add(buildCrowd(plan));
    invalidate();
  };

  const rebuild = (show: ShowDocument, tubes: TubesConfig | null) => {
    freeRig(place, built);
    built = emptyRig();
    plan = planOf(show);
    built = buildRig(place, show, tubes, plan);
    rebuildPeople();
    // The next frame's rays meet the surfaces where they now stand, not at the origin.
    room.updateMatrixWorld(true);
    const { w, d } = plan;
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
    invalidate();
  };
  // A drag or a wheel turn moves the camera between frames, in the
  // controls' own handlers: the next frame is drawn.
  controls.addEventListener('start', wake);
  controls.addEventListener('change', invalidate);

  const t0 = performance.now();
  let frames = 0;

  // What the last drawn frame was made of: a frame with the same inputs, the
  // same visual states (strobes, gobo wheels and lasers move with time), no
  // smoke or settling haze and a still camera would draw the same picture.
  // `timed`: a state read the time, so the next frame's may differ.
  let drawn: { inputs: FrameInputs; states: VisualState[]; timed: boolean; fogNow: number } | null = null;
  const sameInputs = (inputs: FrameInputs): boolean => {
    const d = drawn?.inputs;
    return !!d && inputs.values === d.values && inputs.level === d.level && inputs.haze === d.haze && inputs.tubeBytes === d.tubeBytes;
  };
  const settled = (fogNow: number): boolean => fogNow <= 0.02 && Math.abs(0.9 * fogNow - machineFog) <= 1e-3;
  const samePicture = (inputs: FrameInputs, states: VisualState[], fogNow: number): boolean => {
    if (!drawn || !sameInputs(inputs) || !settled(fogNow)) return false;
    return states.length === drawn.states.length && states.every((st, i) => sameValue(st, drawn!.states[i]));
  };

  function draw() {
    // Within the frame (-1) a wake asks for none: the frame's end decides.
    frame = -1;
    const more = step();
    frame = more ? requestAnimationFrame(draw) : 0;
  }
  // One frame; whether the next one may differ without a wake.
  const step = (): boolean => {
    const started = performance.now();
    const te = (started - t0) / 1000;
    const inputs = read();
    const moved = controls.update();
    // The same inputs and states that did not read the time: the same states
    // again, so the same picture without working them out.
    if (!dirty && !moved && drawn && !drawn.timed && sameInputs(inputs) && settled(drawn.fogNow)) return false;
    const { values, level, haze: setHaze, tubeBytes } = inputs;
    const { records, leds } = built;
    let timed = false;
    const states = records.map((r) => {
      const s = visualStateTimed(r.profile, r.fixture, values, te);
      timed ||= s.timed;
      return s.state;
    });
    let fogNow = 0;
    records.forEach((r, i) => {
      if (r.smoke) fogNow = Math.max(fogNow, states[i].fog);
    });
    if (!dirty && !moved && samePicture(inputs, states, fogNow)) return timed;
    dirty = false;
    drawn = { inputs: { values, level, haze: setHaze, tubeBytes }, states, timed, fogNow };
    const haze = Math.max(setHaze, machineFog);
    fog.density = 0.008 + 0.03 * haze;
    const frameLight = { te, values, level, haze };
    for (let ri = 0; ri < records.length; ri++) animator.fixture(records[ri], states[ri], frameLight, built.hits);
    machineFog += (0.9 * fogNow - machineFog) * 0.04;
    if (leds) animator.leds(leds, built.ledCount, tubeBytes);
    controls.update();
    renderer.render(scene, camera);
    frames++;
    options.onFrame?.(performance.now() - started);
    return true;
  };
  wake();
  shownStage = () => countFrame(built.records, frames, fog.density);

  return {
    rebuild,
    recenter,
    wake,
    people(on) {
      showPeople = on;
      rebuildPeople();
    },
    dispose() {
      disposed = true;
      cancelAnimationFrame(frame);
      controls.removeEventListener('start', wake);
      controls.removeEventListener('change', invalidate);
      shownStage = null;
      ro?.disconnect();
      controls.dispose();
      freeRig(place, built);
      disposeTree(crowd);
      place.coneGeo.dispose();
      place.decalGeo.dispose();
      renderer.dispose();
      renderer.forceContextLoss();
      canvas.remove();
      releaseBeamTextures();
    },
  };
}
