// What the automatic programming dialog shows: the options in force, the
// target, what the page will replace, the fixtures taken, and its texts.
import { defaultAutoOptions, type AutoOptions } from './autoProgram';
import { getProfile } from './profiles';
import { autoUsePresetKey, executorsOf, expandFixtures, isPartEntry, zoneById, zonesOf, type Executor, type ShowDocument } from './show';
import type { Zone } from './plan';
import { listOf } from './util';

const autoPageSummary: readonly [name: string, description: string][] = [
  ['Intensité', 'un fader par famille'],
  ['Couleurs', 'tout le kit'],
  ['Couleurs · Impairs', 'par-dessus : bicolore'],
  ['Positions', 'points calibrés, public, croisé…'],
  ['Mouvements', 'cercle, huit, vague…'],
  ['Faisceaux', 'gobos, prismes, zoom'],
  ['Effets lumière', 'pulsation, chenillard…'],
  ['Matrice LED', 'tubes'],
  ['Spéciaux', 'strobe, flash, plein feu'],
  ['Ambiances', 'les moments de la soirée'],
];

const plural = (n: number): string => (n > 1 ? 's' : '');

/** The options a show starts the dialog from: its last run's, else the defaults. */
function storedAutoOptions(show: ShowDocument): AutoOptions {
  const a = show.autoProg;
  return a && typeof a === 'object' ? ({ ...defaultAutoOptions, ...a } as AutoOptions) : { ...defaultAutoOptions };
}

interface AutoDialogView {
  options: AutoOptions;
  zones: Zone[];
  zone: Zone | undefined;
  handMade: Executor[];
  previous: Executor[];
  fresh: boolean;
  uses: Record<'all' | 'ambiance' | 'color' | 'custom' | 'none', number>;
  equipment: { profile: string; label: string; count: number }[];
}

export function autoDialogView(show: ShowDocument, draft: AutoOptions | null, freshChoice: boolean | null): AutoDialogView {
  const options = draft ?? storedAutoOptions(show);
  const zones = zonesOf(show);
  const zone = options.zone === undefined ? undefined : zoneById(show, options.zone);
  const filled = executorsOf(show).filter((e) => listOf(e.cues).length > 0);
  const handMade = filled.filter((e) => e.auto !== true);
  const previous = filled.filter((e) => e.auto === true && (e.zone ?? undefined) === zone?.id);
  const fresh = !zone && (freshChoice ?? handMade.length === 0);
  const uses = { all: 0, ambiance: 0, color: 0, custom: 0, none: 0 };
  for (const f of show.fixtures) uses[autoUsePresetKey(f.autoUse)]++;
  const equipment: AutoDialogView['equipment'] = [];
  for (const e of expandFixtures(show)) {
    if (autoUsePresetKey(e.autoUse) === 'none') continue;
    if (zone && !listOf<number>(zone.fixtures).includes(isPartEntry(e) ? e.parent : e.id)) continue;
    const row = equipment.find((r) => r.profile === e.profile);
    if (row) row.count++;
    else {
      const p = getProfile(e.profile);
      equipment.push({ profile: e.profile, label: p?.short ?? p?.model ?? e.profile, count: 1 });
    }
  }
  return { options, zones, zone, handMade, previous, fresh, uses, equipment };
}

/** "tes {n} exécuteurs faits à la main", the counted words agreeing with n. */
export const handMadeText = (n: number): string => `tes ${n} exécuteur${plural(n)} fait${plural(n)} à la main`;

/** The "APPAREILS" line. */
export function usesText(uses: AutoDialogView['uses']): string {
  const parts: string[] = [];
  if (uses.ambiance) parts.push(`${uses.ambiance} en ambiance`);
  if (uses.color) parts.push(`${uses.color} en couleur seule`);
  if (uses.custom) parts.push(`${uses.custom} personnalisé${plural(uses.custom)}`);
  if (uses.none) parts.push(`${uses.none} hors page auto`);
  return parts.length
    ? `Tous pris en entier, sauf : ${parts.join(', ')}.`
    : 'Tous les appareils sont pris en entier (intensité, couleur, position, faisceau, effets).';
}

/** The rows of "LA PAGE CRÉÉE" for the target. */
export function summaryRows(view: AutoDialogView): { name: string; description: string }[] {
  const zonedGeneral = !view.zone && view.zones.length > 0;
  return autoPageSummary
    .filter(([name]) => !(view.zone && name === 'Matrice LED'))
    .map(([name, description]) => ({
      name: view.zone ? `${name} · ${view.zone.name}` : name,
      description: zonedGeneral && name === 'Intensité' ? 'un fader par zone' : zonedGeneral && name === 'Positions' ? 'centres des zones, public…' : description,
    }));
}

/** The question asked before a run, or null when it starts at once. */
export function runQuestion(view: AutoDialogView): { text: string; ok: string; danger: boolean } | null {
  if (view.fresh && view.handMade.length) {
    return {
      text: `Repartir de zéro : ${handMadeText(view.handMade.length)} ${view.handMade.length > 1 ? 'seront vidés' : 'sera vidé'} aussi (une sauvegarde est faite avant, et tes scènes restent dans l'onglet Scènes). Continuer ?`,
      ok: 'Repartir de zéro',
      danger: true,
    };
  }
  if (!view.fresh && view.previous.length) {
    const n = view.previous.length;
    const text = view.zone
      ? `Remplacer la page de la zone ${view.zone.name} générée la dernière fois (${n} exécuteur${plural(n)}) ? La page générale et les autres zones ne bougent pas.`
      : `Remplacer la page générée la dernière fois (${n} exécuteur${plural(n)}) ? Tes autres exécuteurs${view.zones.length ? ' et les pages des zones' : ''} ne bougent pas.`;
    return { text, ok: 'Regénérer', danger: false };
  }
  return null;
}

/** The toast after a run. */
export function resultToast(r: { count: number; first: number; last: number; zone: Zone | undefined }): string {
  if (r.count <= 0) return 'Rien à générer : aucun appareil pris par la page auto.';
  const page = r.zone ? `Page de la zone ${r.zone.name}` : 'Page de jeu';
  return `${page} prête : ${r.count} exécuteur${plural(r.count)} (n° ${r.first} à ${r.last}). En Live, chacun est une carte cliquable.`;
}
