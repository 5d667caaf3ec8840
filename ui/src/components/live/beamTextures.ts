// Textures shared by every 3-D view: made by the first user, freed after the last.
import * as THREE from 'three';

export interface BeamTextures {
  /** Brightness by angle around a beam; entry 0 is the open beam. */
  stripe: THREE.DataTexture[];
  glow: THREE.Texture;
}

let atlas: BeamTextures | null = null;
let users = 0;

function openStripe(): THREE.DataTexture {
  const t = new THREE.DataTexture(new Uint8Array([255, 255, 255, 255]), 1, 1, THREE.RGBAFormat);
  t.wrapS = THREE.RepeatWrapping;
  t.magFilter = THREE.LinearFilter;
  t.needsUpdate = true;
  return t;
}

function glowTexture(): THREE.Texture {
  const size = 128;
  const data = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const r = Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2);
      const a = r >= 1 ? 0 : r < 0.2 ? 1 - (0.45 * r) / 0.2 : 0.55 * (1 - (r - 0.2) / 0.8);
      const k = 4 * (y * size + x);
      data[k] = data[k + 1] = data[k + 2] = 255;
      data[k + 3] = Math.round(255 * a);
    }
  }
  const t = new THREE.DataTexture(data, size, size, THREE.RGBAFormat);
  t.magFilter = THREE.LinearFilter;
  t.minFilter = THREE.LinearFilter;
  t.needsUpdate = true;
  return t;
}

export function acquireBeamTextures(): BeamTextures {
  if (!atlas) atlas = { stripe: [openStripe()], glow: glowTexture() };
  users++;
  return atlas;
}

export function releaseBeamTextures(): void {
  users = Math.max(0, users - 1);
  if (users === 0 && atlas) {
    for (const t of atlas.stripe) t.dispose();
    atlas.glow.dispose();
    atlas = null;
  }
}

/** Users of the shared textures now (for tests). */
export const beamTextureUsers = (): number => users;
