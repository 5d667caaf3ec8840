// Textures shared by every 3-D view: made by the first user, freed after the last.
import * as THREE from 'three';
import { blurredPicture, GOBO_COUNT, GOBO_SIZE, goboPicture, goboStripe, openBeamPicture } from '../../model/gobos';

export interface BeamTextures {
  /** Spot pictures: entry 0 the open beam, 1..13 the gobos; each sharp, medium and soft. */
  spot: THREE.DataTexture[][];
  /** Brightness by angle around a beam; entry 0 is the open beam. */
  stripe: THREE.DataTexture[];
  glow: THREE.Texture;
}

let atlas: BeamTextures | null = null;
let users = 0;

/** Grey levels as opaque RGBA pixels. */
function opaqueRgba(grey: Uint8Array): Uint8Array {
  const data = new Uint8Array(grey.length * 4);
  for (let i = 0; i < grey.length; i++) {
    data[4 * i] = data[4 * i + 1] = data[4 * i + 2] = grey[i];
    data[4 * i + 3] = 255;
  }
  return data;
}

function spotTexture(grey: Uint8Array): THREE.DataTexture {
  const t = new THREE.DataTexture(opaqueRgba(grey), GOBO_SIZE, GOBO_SIZE, THREE.RGBAFormat);
  t.colorSpace = THREE.SRGBColorSpace;
  t.magFilter = THREE.LinearFilter;
  t.minFilter = THREE.LinearMipmapLinearFilter;
  t.generateMipmaps = true;
  t.needsUpdate = true;
  return t;
}

function stripeTexture(row: Uint8Array): THREE.DataTexture {
  const t = new THREE.DataTexture(opaqueRgba(row), row.length, 1, THREE.RGBAFormat);
  t.wrapS = THREE.RepeatWrapping;
  t.magFilter = THREE.LinearFilter;
  t.minFilter = THREE.LinearFilter;
  t.needsUpdate = true;
  return t;
}

// The pixels take a fifth of a second to draw: kept for the page's life, while
// the GPU textures made from them go with their last user.
let pictures: { spot: Uint8Array[][]; stripe: Uint8Array[] } | null = null;

function drawPictures(): { spot: Uint8Array[][]; stripe: Uint8Array[] } {
  if (pictures) return pictures;
  const open = openBeamPicture();
  const spot = [[open, blurredPicture(open, 48), blurredPicture(open, 20)]];
  const stripe: Uint8Array[] = [];
  for (let n = 1; n <= GOBO_COUNT; n++) {
    const g = goboPicture(n);
    spot.push([g, blurredPicture(g, 64), blurredPicture(g, 24)]);
    stripe.push(goboStripe(g));
  }
  pictures = { spot, stripe };
  return pictures;
}

function makeAtlas(): BeamTextures {
  const p = drawPictures();
  return { spot: p.spot.map((levels) => levels.map(spotTexture)), stripe: [new Uint8Array([255]), ...p.stripe].map(stripeTexture), glow: glowTexture() };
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
  if (!atlas) atlas = makeAtlas();
  users++;
  return atlas;
}

export function releaseBeamTextures(): void {
  users = Math.max(0, users - 1);
  if (users === 0 && atlas) {
    for (const t of atlas.stripe) t.dispose();
    for (const levels of atlas.spot) for (const t of levels) t.dispose();
    atlas.glow.dispose();
    atlas = null;
  }
}

/** Users of the shared textures now (for tests). */
export const beamTextureUsers = (): number => users;
