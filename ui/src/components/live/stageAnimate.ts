// One frame of the 3-D stage: every fixture's head, rays, spots, light, lens,
// glow and smoke set from its visual state, and the tubes' LEDs from their
// colours. Changes only what stageRig.ts built; draws nothing itself.
import * as THREE from 'three';
import { panTiltToAngles } from '../../model/aim';
import { fixtureSummary } from '../../model/color';
import { programmerValue } from '../../model/show';
import { beamDirection } from '../../model/stage3d';
import type { VisualState } from '../../model/visual';
import type { BeamTextures } from './beamTextures';
import { DEG, DOWN, UP, type FixtureRecord } from './stageRig';

/** What a frame lights the rig with: its time in seconds, the values, the master level, the haze in the air. */
interface FrameLight { te: number; values: unknown; level: number; haze: number }

/** A ray of a fixture: its way and its share of the fixture's light. */
interface Ray { x: number; y: number; z: number; w: number }

/** What the last frame showed: read by the browser tests, which cannot see inside the drawing. */
export interface StageFrameStats { frames: number; cones: number; decals: number; glows: number; lights: number; smoke: number; panels: number; fogDensity: number }

export function countFrame(records: readonly FixtureRecord[], frames: number, fogDensity: number): StageFrameStats {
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

/** Sets the rig for each frame; holds the scratch vectors the frames reuse. */
export class RigAnimator {
  private readonly raycaster = new THREE.Raycaster();
  private readonly color = new THREE.Color();
  private readonly dir = new THREE.Vector3();
  private readonly across = new THREE.Vector3();
  private readonly across2 = new THREE.Vector3();
  private readonly ray = new THREE.Vector3();
  private readonly quat = new THREE.Quaternion();
  private readonly normal = new THREE.Vector3();
  private readonly axisP = new THREE.Vector3();
  private readonly axisQ = new THREE.Vector3();

  constructor(private readonly textures: BeamTextures) {
    this.raycaster.far = 40;
  }

  /** One fixture for this frame, its rays stopped by the `hits` surfaces. */
  fixture(r: FixtureRecord, vs: VisualState, frame: FrameLight, hits: THREE.Object3D[]): void {
    const { color } = this;
    const lambda = vs.level * frame.level;
    if (r.smoke) this.smoke(r, r.smoke, vs, frame.te);
    if (r.panel) r.panel.material.emissive.set(r.profile.kind === 'blinder' ? '#FFD9A0' : '#FFFFFF').multiplyScalar(vs.panel * frame.level);
    this.point(r, vs, frame.values);
    if (lambda <= 0.01) {
      this.dark(r);
      return;
    }
    if (vs.hue !== undefined) color.setHSL(vs.hue, 1, 0.5);
    else color.set(fixtureSummary(r.fixture, frame.values).hex);
    const half = (vs.deg / 2) * DEG;
    const firstLen = this.beams(r, vs, this.rays(vs), lambda, frame.haze, half, hits);
    this.shine(r, vs, lambda, frame.haze, half, firstLen);
  }

  /** The tubes' LEDs in the colours of the last tube bytes (none yet, or too few: left as they are). */
  leds(leds: THREE.InstancedMesh, ledCount: number, tubeBytes: Uint8Array | null): void {
    const { color } = this;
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

  /** Puffs rise and drift out along the machine's facing, each a fifth of a cycle behind the last. */
  private smoke(r: FixtureRecord, puffs: THREE.Sprite[], vs: VisualState, te: number): void {
    const phi = r.face * DEG;
    puffs.forEach((puff, i) => {
      puff.visible = vs.fog > 0.02;
      if (!puff.visible) return;
      const e = (0.25 * te + i / 5) % 1;
      const reach = 0.4 + e * (1.2 + 2.5 * vs.fog);
      puff.position.set(r.position.x + Math.sin(phi) * reach + 0.15 * Math.sin(0.7 * te + i), 0.25 + 0.9 * e, r.position.z + Math.cos(phi) * reach);
      puff.scale.setScalar((0.9 + 2.8 * e) * (0.7 + vs.fog));
      puff.material.opacity = 0.55 * vs.fog * (1 - 0.75 * e);
    });
  }

  /** The beam's way into `dir`, from pan and tilt where the fixture aims, and the head turned along it. */
  private point(r: FixtureRecord, vs: VisualState, values: unknown): void {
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
    this.dir.set(...beamDirection(theta, alpha));
    if (r.head) r.head.quaternion.setFromUnitVectors(DOWN, this.dir);
  }

  /** A fixture too dim to show: no ray, spot, light or glow, a dark lens. */
  private dark(r: FixtureRecord): void {
    for (const c of r.cones) c.visible = false;
    for (const s of r.decals) s.visible = false;
    if (r.light) r.light.intensity = 0;
    r.glow.visible = false;
    if (r.lens) (r.lens.material as THREE.MeshBasicMaterial).color.set('#222228');
  }

  /** The rays: the beam itself, or the fan its prisms or lenses split it into. */
  private rays(vs: VisualState): Ray[] {
    const { dir, across, across2, ray } = this;
    across.crossVectors(UP, dir);
    if (across.lengthSq() < 1e-8) across.set(1, 0, 0);
    across.normalize();
    across2.crossVectors(dir, across);
    const rays: Ray[] = [];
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
    return rays;
  }

  /** Each ray's cone up to the surface it meets and its spot there; returns the first ray's length. */
  private beams(r: FixtureRecord, vs: VisualState, rays: Ray[], lambda: number, haze: number, half: number, hits: THREE.Object3D[]): number {
    const { color, across, ray, quat, normal, axisP, axisQ, raycaster, textures } = this;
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
    return firstLen;
  }

  /** The spot light towards the first ray's end (20 m at most), the lit lens and the glow before it. */
  private shine(r: FixtureRecord, vs: VisualState, lambda: number, haze: number, half: number, firstLen: number): void {
    const { color, dir } = this;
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
}
