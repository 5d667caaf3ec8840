import { describe, expect, it } from 'vitest';
import * as THREE from 'three';
import { acquireBeamTextures, beamTextureUsers, releaseBeamTextures } from '../../src/components/live/beamTextures';
import { buildCrowd, disposeTree, makeBeamCone, makeBeamMaterial } from '../../src/components/live/stageRig';
import { defaultPlan, type Plan } from '../../src/model/plan';

describe('beam cone', () => {
  it('has its apex at the lens and its unit base circle one metre along −y, v running 1 to 0', () => {
    const g = makeBeamCone();
    const pos = g.getAttribute('position');
    const uv = g.getAttribute('uv');
    let apex = 0;
    let base = 0;
    for (let i = 0; i < pos.count; i++) {
      const [x, y, z, v] = [pos.getX(i), pos.getY(i), pos.getZ(i), uv.getY(i)];
      if (Math.abs(y) < 1e-9) {
        apex++;
        expect(Math.hypot(x, z)).toBeLessThan(1e-9);
        expect(v).toBeCloseTo(1, 9);
      } else {
        base++;
        expect(y).toBeCloseTo(-1, 9);
        expect(Math.hypot(x, z)).toBeCloseTo(1, 6);
        expect(v).toBeCloseTo(0, 9);
      }
    }
    expect(apex).toBeGreaterThan(0);
    expect(base).toBeGreaterThan(0);
    // Open: no cap closes the base.
    expect(g.groups.length).toBeLessThanOrEqual(1);
    g.dispose();
  });

  it('glows additively through fog and depth, starting as a soft white beam', () => {
    const stripe = new THREE.DataTexture(new Uint8Array([255, 255, 255, 255]), 1, 1);
    const m = makeBeamMaterial(stripe);
    expect([m.transparent, m.depthWrite, m.blending, m.side, m.fog]).toEqual([true, false, THREE.AdditiveBlending, THREE.DoubleSide, false]);
    const u = m.uniforms;
    expect([u.color.value.getHex(), u.opacity.value, u.haze.value, u.soft.value, u.rot.value, u.stripe.value]).toEqual([0xffffff, 0.3, 0.5, 0, 0, stripe]);
    m.dispose();
  });
});

describe('shared beam textures', () => {
  it('are made once for every user and freed after the last', () => {
    const a = acquireBeamTextures();
    const b = acquireBeamTextures();
    expect(b).toBe(a);
    expect(a.spot).toHaveLength(14);
    expect(a.spot.every((levels) => levels.length === 3)).toBe(true);
    expect(a.stripe).toHaveLength(14);
    let freed = 0;
    a.glow.addEventListener('dispose', () => freed++);
    releaseBeamTextures();
    expect(freed).toBe(0);
    releaseBeamTextures();
    expect(freed).toBe(1);
    // A release too many does not drive the count below zero.
    releaseBeamTextures();
    expect(beamTextureUsers()).toBe(0);
    const c = acquireBeamTextures();
    expect(c).not.toBe(a);
    expect(beamTextureUsers()).toBe(1);
    releaseBeamTextures();
  });
});

describe('disposeTree', () => {
  it('frees every geometry and material under the group and empties it', () => {
    const g = buildCrowd(defaultPlan as Plan);
    const inner = new THREE.Group();
    const mats = [new THREE.MeshBasicMaterial(), new THREE.MeshBasicMaterial()];
    inner.add(new THREE.Mesh(new THREE.BoxGeometry(), mats));
    g.add(inner);
    let freed = 0;
    g.traverse((o) => {
      const m = o as THREE.Mesh;
      m.geometry?.addEventListener('dispose', () => freed++);
      for (const x of ([] as THREE.Material[]).concat(m.material ?? [])) x.addEventListener('dispose', () => freed++);
    });
    disposeTree(g);
    // The crowd's geometry and material, the box and its two materials.
    expect(freed).toBe(5);
    expect(g.children).toHaveLength(0);
  });
});
