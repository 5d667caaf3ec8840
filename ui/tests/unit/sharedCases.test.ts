// The case tables of tests/cases/, which the engine's tests read too: the
// page's aim solver and its copy of the tube layout pass the same cases as
// the engine's.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { generateTubeTable, packTubePixels } from '../../src/api/tubeWiring';
import type { AimFixture, Generator, Tube } from '../../src/api/types';
import { solvePanTilt } from '../../src/model/aim';

const sharedCases = <T>(file: string): T =>
  JSON.parse(readFileSync(fileURLToPath(new URL(`../../../tests/cases/${file}`, import.meta.url)), 'utf8')) as T;

interface AimTable {
  tolerance: number;
  base: AimFixture;
  cases: { name: string; fixture: Partial<AimFixture>; point: [number, number]; pan: number; tilt: number }[];
}

interface TubeTable {
  packing: { name: string; universe: number; address: number; count: number; pxPerUniverse: number; leds: [number, number][] }[];
  generator: { base: Generator; cases: { name: string; generator: Partial<Generator>; pxPerUniverse: number; tubes: Tube[] }[] };
}

describe('solvePanTilt against the shared cases', () => {
  const table = sharedCases<AimTable>('aim.json');
  it.each(table.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const { pan, tilt } = solvePanTilt({ ...table.base, ...c.fixture }, c.point[0], c.point[1]);
    expect(Math.abs(pan - c.pan)).toBeLessThanOrEqual(table.tolerance);
    expect(Math.abs(tilt - c.tilt)).toBeLessThanOrEqual(table.tolerance);
  });
});

describe('the tube layout against the shared cases', () => {
  const table = sharedCases<TubeTable>('tube_layout.json');
  it.each(table.packing.map((c) => [c.name, c] as const))('packing: %s', (_name, c) => {
    expect(packTubePixels(c.universe, c.address, c.count, c.pxPerUniverse)).toEqual(c.leds);
  });
  it.each(table.generator.cases.map((c) => [c.name, c] as const))('generator: %s', (_name, c) => {
    expect(generateTubeTable({ ...table.generator.base, ...c.generator }, c.pxPerUniverse)).toEqual(c.tubes);
  });
});
