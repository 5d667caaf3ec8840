// Aiming moving heads at points of the plan: the setup sent to the engine,
// the pan/tilt solver and the way back from pan/tilt to a beam on the floor.
import type { AimFixture, AimSetup } from '../api/types';
import { findMode, getProfile } from './profiles';
import { faceAngles, faceOf, hangOf, mountHeight, planOf, type Plan } from './plan';
import { aimTargets, expandFixtures, homePointOf, type FixtureEntry, type ShowDocument } from './show';
import { isRecord, ownValue } from './util';

export interface Calibration {
  panC?: number;
  tiltC?: number;
  calX?: number;
  calY?: number;
  panInv?: boolean;
  tiltInv?: boolean;
  window?: [number, number, number, number];
}

const DEG = 180 / Math.PI;

/** The calibration entry of a fixture id (an own key of the record only). */
export function calibrationOf(show: ShowDocument, id: number): Calibration | undefined {
  const v = ownValue(show.calibration, String(id));
  return isRecord(v) ? (v as Calibration) : undefined;
}

export function fixtureAimSetup(f: FixtureEntry, entry: Calibration | undefined, plan: Plan): AimFixture | undefined {
  const profile = getProfile(f.profile);
  const mode = findMode(profile, f.mode);
  if (!profile || !mode || !Array.isArray(mode.channels)) return undefined;
  if (!mode.channels.some((c) => c.attr === 'pan') || !mode.channels.some((c) => c.attr === 'tilt')) return undefined;
  // A range that is not a positive number cannot be aimed within (the engine
  // leaves such a head's pan and tilt alone): no setup rather than NaN values.
  const panDeg = profile.panDeg ?? 540;
  const tiltDeg = profile.tiltDeg ?? 270;
  if (!(panDeg > 0 && Number.isFinite(panDeg)) || !(tiltDeg > 0 && Number.isFinite(tiltDeg))) return undefined;
  const hanging = hangOf(plan, f) === 'down';
  const s = hanging ? 1 : -1;
  const tiltSign = entry?.tiltInv ? -s : s;
  const panSign = entry?.panInv ? -s : s;
  const a: AimFixture = {
    id: f.id,
    x: f.x * plan.w,
    y: f.y * plan.d,
    h: mountHeight(plan, f),
    panDeg,
    tiltDeg,
    panOff: faceAngles[faceOf(f)],
    tiltOff: hanging ? 0 : -tiltSign * 180,
    panSign,
    tiltSign,
    panRef: 0,
    calibrated: true,
    measured: false,
    window: Array.isArray(entry?.window) ? entry!.window : [0, 0, 0, 0],
  };
  if (entry && typeof entry.panC === 'number' && typeof entry.tiltC === 'number' && typeof entry.calX === 'number' && typeof entry.calY === 'number') {
    const dx = entry.calX * plan.w - a.x;
    const dy = entry.calY * plan.d - a.y;
    const thetaC = Math.atan2(dx, dy) * DEG;
    const alphaC = Math.atan2(Math.hypot(dx, dy), a.h) * DEG;
    const phiC = (entry.panC / 65535 - 0.5) * a.panDeg;
    const psiC = (entry.tiltC / 65535 - 0.5) * a.tiltDeg;
    a.panOff = thetaC - a.panSign * phiC;
    a.tiltOff = psiC - a.tiltSign * alphaC;
    a.panRef = phiC;
    a.measured = true;
  }
  return a;
}

export function buildAimSetup(show: ShowDocument): AimSetup {
  const plan = planOf(show);
  const fixtures: AimFixture[] = [];
  for (const e of expandFixtures(show)) {
    const a = fixtureAimSetup(e, calibrationOf(show, e.id), plan);
    if (a) fixtures.push({ ...a, home: homePointOf(show, e.id).id });
  }
  const points = aimTargets(show).map((p) => ({ id: p.id, x: p.x * plan.w, y: p.y * plan.d }));
  return { fixtures, points };
}

const clampV = (v: number) => Math.min(65535, Math.max(0, v));

export function solvePanTilt(a: AimFixture, px: number, py: number): { pan: number; tilt: number } {
  const dx = px - a.x;
  const dy = py - a.y;
  const theta = Math.atan2(dx, dy) * DEG;
  const alpha = Math.atan2(Math.hypot(dx, dy), Math.max(0.1, a.h)) * DEG;
  const halfPan = a.panDeg / 2;
  const halfTilt = a.tiltDeg / 2;
  const candidate = (t: number, al: number) => {
    const phi0 = a.panSign * (t - a.panOff);
    let phi: number | undefined;
    let best = Infinity;
    for (const v of [phi0 - 720, phi0 - 360, phi0, phi0 + 360, phi0 + 720]) {
      if (Math.abs(v) > halfPan + 0.01) continue;
      const dist = Math.abs(v - a.panRef);
      if (dist < best) {
        best = dist;
        phi = v;
      }
    }
    if (phi === undefined) phi = Math.min(halfPan, Math.max(-halfPan, phi0));
    const psi0 = a.tiltSign * al + a.tiltOff;
    const cost = Math.max(0, Math.abs(psi0) - halfTilt) * 1000 + Math.abs(phi - a.panRef);
    return { phi, psi0, cost };
  };
  let c = candidate(theta, alpha);
  const flipped = candidate(theta + 180, -alpha);
  if (flipped.cost < c.cost) c = flipped;
  const psi = Math.min(halfTilt, Math.max(-halfTilt, c.psi0));
  return { pan: clampV((0.5 + c.phi / a.panDeg) * 65535), tilt: clampV((0.5 + psi / a.tiltDeg) * 65535) };
}

export function panTiltToAngles(a: AimFixture, pan: number, tilt: number): { theta: number; alpha: number } {
  const phi = (pan / 65535 - 0.5) * a.panDeg;
  const psi = (tilt / 65535 - 0.5) * a.tiltDeg;
  let theta = a.panOff + phi / a.panSign;
  let alpha = (psi - a.tiltOff) / a.tiltSign;
  if (alpha < 0) {
    alpha = -alpha;
    theta += 180;
  }
  if (alpha > 180) {
    alpha = 360 - alpha;
    theta += 180;
  }
  return { theta, alpha };
}

export function beamFloorPoint(a: AimFixture, pan: number, tilt: number, plan: Plan): { x: number; y: number } | undefined {
  const { theta, alpha } = panTiltToAngles(a, pan, tilt);
  if (alpha > 84) return undefined;
  const r = a.h * Math.tan(alpha / DEG);
  return { x: (a.x + r * Math.sin(theta / DEG)) / plan.w, y: (a.y + r * Math.cos(theta / DEG)) / plan.d };
}
