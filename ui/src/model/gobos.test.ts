import { describe, expect, it } from 'vitest';
import { blurredPicture, GOBO_SIZE, goboPicture, goboStripe, openBeamPicture } from './gobos';

const px = (pic: Uint8Array, x: number, y: number) => pic[y * GOBO_SIZE + x];

describe('goboPicture', () => {
  it.each([
    // gobo, white points, black points
    [1, [[64, 64], [192, 192]], [[128, 128], [64, 128]]],
    [2, [[200, 129]], [[129, 200]]], // first wedge starts at angle 0 (to the right, turning downward)
    [5, [[128 + 66, 128]], [[128, 128], [128 + 90, 128]]],
    [7, [[128, 128], [128 + 50, 128]], [[128 + 30, 128], [128 + 70, 128]]],
    [11, [[128, 128], [128 + 60, 128]], [[128 + 70, 128]]],
    [12, [[128, 128 + 20]], [[128, 128 + 30]]],
    [13, [[77, 77], [179, 179]], [[128, 128], [77, 179]]],
  ])('gobo %d', (n, white, black) => {
    const pic = goboPicture(n);
    for (const [x, y] of white) expect(px(pic, x, y), `(${x}, ${y}) white`).toBe(255);
    for (const [x, y] of black) expect(px(pic, x, y), `(${x}, ${y}) black`).toBe(0);
  });

  it('stays inside its circle and wraps past 13', () => {
    const pic = goboPicture(4);
    expect(px(pic, 2, 2)).toBe(0);
    expect(goboPicture(14)).toEqual(goboPicture(1));
  });
});

describe('openBeamPicture', () => {
  it('is white in the middle, fades to black at the edge', () => {
    const pic = openBeamPicture();
    expect(px(pic, 128, 128)).toBe(255);
    expect(px(pic, 128 + 117, 128)).toBeGreaterThan(120);
    expect(px(pic, 128 + 117, 128)).toBeLessThan(160);
    expect(px(pic, 0, 0)).toBe(0);
  });
});

describe('blurredPicture', () => {
  it('keeps a flat picture flat and softens an edge', () => {
    const flat = new Uint8Array(GOBO_SIZE * GOBO_SIZE).fill(200);
    expect(blurredPicture(flat, 24).every((v) => v === 200)).toBe(true);
    const disc = goboPicture(11);
    const soft = blurredPicture(disc, 24);
    const edge = px(soft, 128 + 64, 128);
    expect(edge).toBeGreaterThan(40);
    expect(edge).toBeLessThan(215);
    expect(px(soft, 128, 128)).toBe(255);
  });
});

describe('goboStripe', () => {
  it('is even around a round gobo', () => {
    const s = goboStripe(goboPicture(11));
    expect(new Set(s).size).toBe(1);
    // Every angle sees the same half of the radii lit, bright enough (0.6 + 0.5 ≥ 1) to stay full.
    expect(s[0]).toBe(255);
  });

  it('alternates between the floor of 0.4 and full around wedges', () => {
    const s = goboStripe(goboPicture(6));
    expect(Math.max(...s)).toBe(255);
    expect(Math.min(...s)).toBe(Math.round(255 * 0.4));
    expect(s[16]).toBe(255); // 22.5°: inside the first wedge
    expect(s[48]).toBe(Math.round(255 * 0.4)); // 67.5°: between wedges
  });

  it('dims a faint picture and never divides by zero', () => {
    expect(goboStripe(new Uint8Array(GOBO_SIZE * GOBO_SIZE)).every((v) => v === Math.round(255 * 0.4 * 0.6))).toBe(true);
  });
});
