import { describe, expect, it } from 'vitest';
import { folderOf, typedPath, withShowExtension } from './showPath';

describe('a typed show path', () => {
  it.each([
    ['/s/Gala.brivane', '/s/Gala.brivane'],
    ['  /s/Gala.brivane  ', '/s/Gala.brivane'],
    ['Gala', '/maison/Shows/Gala'],
    ['Tournée/Gala.brivane', '/maison/Shows/Tournée/Gala.brivane'],
    ['~', '/maison'],
    ['~/Gala', '/maison/Gala'],
    ['~Gala', '/maison/Shows/~Gala'],
    ['//s///Gala', '/s/Gala'],
    ['', null],
    ['   ', null],
  ])('%j names %j', (text, path) => {
    expect(typedPath(text, '/maison/Shows', '/maison')).toBe(path);
  });

  it('without a home folder, "~" is a name like any other', () => {
    expect(typedPath('~/Gala', '/s', '')).toBe('/s/~/Gala');
  });

  it.each([
    ['/s/Gala', '/s/Gala.brivane'],
    ['/s/Gala.json', '/s/Gala.json.brivane'],
    ['/s/Gala.BRIVANE', '/s/Gala.BRIVANE.brivane'],
    ['/s/.brivane', '/s/.brivane.brivane'],
    ['/s/Gala.brivane', '/s/Gala.brivane'],
  ])('a save to %j writes %j, as the backend does', (path, file) => {
    expect(withShowExtension(path)).toBe(file);
  });

  it('has its folder', () => {
    expect(folderOf('/s/t/Gala.brivane')).toBe('/s/t');
    expect(folderOf('/Gala.brivane')).toBe('/');
  });
});
