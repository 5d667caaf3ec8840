// A show file path typed in the page's own file chooser, read as the backend
// reads a chosen path: absolute, ".brivane" added when the name lacks it.

export const SHOW_EXTENSION = '.brivane';

/** The folder part of an absolute path ("/" for a file at the root). */
export function folderOf(path: string): string {
  const i = path.lastIndexOf('/');
  return i <= 0 ? '/' : path.slice(0, i);
}

/** The last component of a path. */
export const baseName = (path: string): string => path.slice(path.lastIndexOf('/') + 1);

/** A file of a folder, without a doubled "/". */
export const inFolder = (folder: string, name: string): string => (folder.endsWith('/') ? folder + name : `${folder}/${name}`);

/**
 * The absolute path a typed text names: "~" and "~/…" start in the home
 * folder, any other relative text in `base`; repeated "/" count as one.
 * Null for a blank text.
 */
export function typedPath(text: string, base: string, home: string): string | null {
  const t = text.trim();
  if (!t) return null;
  let p = t;
  if (home && (p === '~' || p.startsWith('~/'))) p = home + p.slice(1);
  else if (!p.startsWith('/')) p = inFolder(base, p);
  return p.replace(/\/{2,}/g, '/');
}

/** Whether the name ends in ".brivane" after something (".brivane" alone does not). */
export const hasShowExtension = (name: string): boolean => name.length > SHOW_EXTENSION.length && name.endsWith(SHOW_EXTENSION);

/** The file a save writes: the path kept when its name ends in ".brivane", else with it added. */
export const withShowExtension = (path: string): string => (hasShowExtension(baseName(path)) ? path : path + SHOW_EXTENSION);
