// The page's actions in one table: the menu bar shows them in table order,
// the Ctrl (Cmd) keys play the ones that have a key, and a user shortcut
// plays the ones that name a shortcut target. An action is added here once.
import type { ShortcutTarget } from '../model/shortcuts';
import { useEngineStore } from '../stores/engineStore';
import { removeFixtures } from '../stores/showAndProgrammer';
import { useProgrammerStore } from '../stores/programmerStore';
import { useUiStore } from '../stores/uiStore';
import { useRecentStore } from '../stores/recentStore';
import { bigGo } from './playback';
import { plural } from './platform';
import { askDeleteTemplate, clearRecentList, newFromTemplate, openRecentShow, openShow, saveShow, saveShowAs } from './showFiles';
import { askClearAllExecutors, askNewShow, toggleFullscreen } from './shellActions';
import { checkForUpdate } from './updates';

export const menuNames = ['Show', 'Édition', 'Appareils', 'Programmation', 'Live', 'Affichage', 'Réglages'] as const;
type MenuName = (typeof menuNames)[number];

export interface MenuItem {
  label: string;
  shortcut?: string;
  run?: () => void;
  sub?: MenuEntry[];
  checked?: boolean;
  soon?: boolean;
  title?: string;
  remove?: () => void;
}
export type MenuEntry = MenuItem | 'sep';

export interface PageAction {
  id: string;
  /** The menu that lists it, in table order; none for an action only keys or shortcuts play. */
  menu?: MenuName;
  label: string | (() => string);
  /** Played by Ctrl (Cmd on a Mac) + this key, with Shift when `shift`. */
  key?: string;
  shift?: boolean;
  /** A key the page handles apart (Space, Escape), shown beside the label. */
  keyText?: string;
  /** The user shortcut target that plays it. */
  target?: ShortcutTarget;
  /** Not yet built: shown dimmed. */
  soon?: boolean;
  /** A separator goes before it in its menu. */
  sepBefore?: boolean;
  available?: () => boolean;
  checked?: () => boolean;
  sub?: () => MenuEntry[];
  run?: () => void;
}

const ui = () => useUiStore.getState();
const engine = () => useEngineStore.getState();
const programmer = () => useProgrammerStore.getState();

function recentItems(): MenuEntry[] {
  const { recent } = useRecentStore.getState();
  if (!recent.length) return [{ label: 'Aucun show récent' }];
  return [
    ...recent.map((r): MenuItem =>
      r.exists ? { label: r.name, title: r.path, run: () => openRecentShow(r.path) } : { label: `${r.name} (introuvable)`, title: r.path },
    ),
    'sep',
    { label: 'Effacer la liste', run: clearRecentList },
  ];
}

function templateItems(): MenuEntry[] {
  const { templates } = useRecentStore.getState();
  return [
    { label: 'Enregistrer le show comme modèle…', run: () => ui().setShowDialog('template') },
    'sep',
    ...(templates.length
      ? templates.map((t): MenuItem => ({
          label: t.name,
          title: `Nouveau show à partir de ce modèle (${t.fixtures} appareil${plural(t.fixtures)}, ${t.scenes} scène${plural(t.scenes)})`,
          run: () => newFromTemplate(t.name),
          remove: () => askDeleteTemplate(t.name),
        }))
      : [{ label: 'Aucun modèle enregistré' }]),
  ];
}

function goLabel(): string {
  const sel = ui().execSel;
  return sel.length > 1 ? `GO (${sel.length} exécuteurs)` : `GO (exécuteur ${sel.length ? sel[0] : '—'})`;
}

const selectedCount = (): number => programmer().selected.length;

const soon = (id: string, menu: MenuName, label: string, more: Partial<PageAction> = {}): PageAction => ({ id, menu, label, soon: true, ...more });

export const pageActions: PageAction[] = [
  // Show
  { id: 'newShow', menu: 'Show', label: 'Nouveau show', key: 'n', run: askNewShow },
  { id: 'openShow', menu: 'Show', label: 'Ouvrir…', key: 'o', run: openShow },
  { id: 'recentShows', menu: 'Show', label: 'Shows récents', sub: recentItems },
  { id: 'saveShow', menu: 'Show', label: 'Enregistrer', key: 's', sepBefore: true, run: () => void saveShow() },
  { id: 'saveShowAs', menu: 'Show', label: 'Enregistrer sous…', key: 's', shift: true, run: () => void saveShowAs() },
  { id: 'templates', menu: 'Show', label: 'Modèles', sub: templateItems },
  { id: 'backups', menu: 'Show', label: 'Sauvegardes automatiques…', run: () => ui().setShowDialog('backups') },
  { id: 'showInfo', menu: 'Show', label: 'Infos du show…', sepBefore: true, run: () => ui().setShowDialog('info') },
  // Édition
  soon('undo', 'Édition', 'Annuler'),
  soon('redo', 'Édition', 'Rétablir'),
  soon('copy', 'Édition', 'Copier', { sepBefore: true }),
  soon('paste', 'Édition', 'Coller'),
  { id: 'selectAll', menu: 'Édition', label: 'Tout sélectionner', key: 'a', sepBefore: true, run: () => programmer().selectAll() },
  { id: 'invertSelection', menu: 'Édition', label: 'Inverser la sélection', key: 'i', run: () => programmer().invertSelection() },
  { id: 'deselect', menu: 'Édition', label: 'Désélectionner', keyText: 'Échap', run: () => programmer().select([]) },
  { id: 'clearProgrammer', menu: 'Édition', label: 'Vider le programmeur', key: 'k', sepBefore: true, run: () => programmer().clearProgrammer() },
  // Appareils
  { id: 'addFixtures', menu: 'Appareils', label: 'Ajouter des appareils…', key: 'a', shift: true, run: () => ui().open('add') },
  soon('library', 'Appareils', 'Bibliothèque d\'appareils…'),
  { id: 'patch', menu: 'Appareils', label: 'Patch DMX…', key: 'p', run: () => ui().open('patch') },
  soon('groups', 'Appareils', 'Groupes…'),
  { id: 'tubes', menu: 'Appareils', label: 'Tubes LED…', key: 't', sepBefore: true, run: () => ui().open('tubes') },
  { id: 'calibration', menu: 'Appareils', label: 'Calibration…', run: () => ui().open('calib') },
  { id: 'plan', menu: 'Appareils', label: 'Plan de la salle…', run: () => ui().open('plan') },
  {
    id: 'removeSelection',
    menu: 'Appareils',
    label: () => (selectedCount() > 0 ? `Supprimer la sélection (${selectedCount()})` : 'Supprimer la sélection'),
    sepBefore: true,
    available: () => selectedCount() > 0,
    run: () => {
      const n = selectedCount();
      ui().ask({
        text: `Retirer ${n} appareil${plural(n)} du show ?`,
        ok: 'Retirer',
        danger: true,
        action: () => removeFixtures(programmer().selected),
      });
    },
  },
  // Programmation
  { id: 'programmer', menu: 'Programmation', label: 'Programmeur', run: () => ui().setPanelTab('programmer') },
  { id: 'autoProgram', menu: 'Programmation', label: 'Programmation automatique…', run: () => ui().open('auto') },
  { id: 'clearExecutors', menu: 'Programmation', label: 'Vider tous les exécuteurs…', run: askClearAllExecutors },
  soon('palettes', 'Programmation', 'Palettes', {
    sub: () => [
      { label: 'Couleurs', soon: true },
      { label: 'Positions', soon: true },
      { label: 'Faisceaux', soon: true },
    ],
  }),
  { id: 'effects', menu: 'Programmation', label: 'Effets', run: () => ui().setPanelTab('programmer') },
  { id: 'matrixEffects', menu: 'Programmation', label: 'Effets matrice LED', run: () => ui().setPanelTab('matrix') },
  { id: 'recordScene', menu: 'Programmation', label: 'Enregistrer la scène…', key: 'r', sepBefore: true, run: () => ui().open('record') },
  { id: 'scenes', menu: 'Programmation', label: 'Scènes', run: () => ui().setPanelTab('scenes') },
  { id: 'executors', menu: 'Programmation', label: 'Exécuteurs…', key: 'e', run: () => ui().open('scenes') },
  // Live
  {
    id: 'liveMode',
    menu: 'Live',
    label: 'Mode Live',
    key: 'l',
    checked: () => ui().mode === 'live',
    run: () => ui().setMode(ui().mode === 'live' ? 'prog' : 'live'),
  },
  { id: 'go', menu: 'Live', label: goLabel, keyText: 'Espace', target: 'master:go', sepBefore: true, run: bigGo },
  { id: 'back', menu: 'Live', label: 'Retour', target: 'master:back', run: () => engine().execBack() },
  { id: 'pause', menu: 'Live', label: 'Pause', target: 'master:pause', checked: () => engine().frozen, run: () => engine().toggleFrozen() },
  {
    id: 'blackout',
    menu: 'Live',
    label: 'Blackout',
    key: 'b',
    target: 'blackout',
    sepBefore: true,
    checked: () => engine().blackout,
    run: () => engine().toggleBlackout(),
  },
  soon('flash', 'Live', 'Flash', { sepBefore: true }),
  soon('strobe', 'Live', 'Strobe'),
  soon('fog', 'Live', 'Fumée'),
  { id: 'tap', label: 'TAP', target: 'tap', run: () => engine().tap() },
  {
    id: 'tempo',
    menu: 'Live',
    label: 'Tempo',
    sepBefore: true,
    sub: () => [menuItem(actionById('tap')!), { label: 'Régler le BPM…', soon: true }],
  },
  soon('lockScreen', 'Live', 'Verrouiller l\'écran'),
  // Affichage
  { id: 'skyView', menu: 'Affichage', label: 'Vue du ciel', checked: () => true },
  soon('view3d', 'Affichage', 'Vue 3D'),
  {
    id: 'panels',
    menu: 'Affichage',
    label: 'Afficher',
    sepBefore: true,
    sub: () => {
      const view = ui().view;
      return [
        { label: 'Palettes', checked: view.pools, run: () => ui().toggleView('pools') },
        { label: 'Programmeur et matrice', checked: view.side, run: () => ui().toggleView('side') },
        { label: 'Exécuteurs', checked: view.execs, run: () => ui().toggleView('execs') },
      ];
    },
  },
  soon('dmxMonitor', 'Affichage', 'Moniteur DMX'),
  { id: 'fullscreen', menu: 'Affichage', label: 'Plein écran', key: 'f', shift: true, sepBefore: true, run: toggleFullscreen },
  // Réglages
  { id: 'outputs', menu: 'Réglages', label: 'Sorties DMX (Art-Net, USB)…', run: () => ui().open('artnet') },
  { id: 'findNodes', menu: 'Réglages', label: 'Rechercher les boîtiers', run: () => ui().open('artnet') },
  soon('preferences', 'Réglages', 'Préférences…', { sepBefore: true }),
  { id: 'checkUpdate', menu: 'Réglages', label: 'Rechercher une mise à jour…', run: () => void checkForUpdate(true) },
  {
    id: 'assignShortcuts',
    menu: 'Réglages',
    label: 'Assigner des raccourcis clavier',
    key: 'k',
    shift: true,
    checked: () => ui().scEdit,
    run: () => ui().setScEdit(!ui().scEdit),
  },
  { id: 'shortcutList', menu: 'Réglages', label: 'Liste des raccourcis…', run: () => ui().setInfo('shortcuts') },
  { id: 'about', menu: 'Réglages', label: 'À propos de Brivane DMX', run: () => ui().setInfo('about') },
];

export const actionById = (id: string): PageAction | undefined => pageActions.find((a) => a.id === id);

/** The action a Ctrl (Cmd) key plays, if any. */
export const actionOfKey = (key: string, shift: boolean): PageAction | undefined =>
  pageActions.find((a) => a.key === key && !!a.shift === shift && a.run && !a.soon);

/** The action a fixed user shortcut target plays, if any. */
export const actionOfTarget = (target: ShortcutTarget): PageAction | undefined => pageActions.find((a) => a.target === target && a.run);

/** Whether the action can run now. */
export const canRun = (a: PageAction): boolean => !!a.run && !a.soon && (a.available?.() ?? true);

/** What the menu shows of an action, as its state is now; `shortcutLabel` writes its key. */
export function menuItem(a: PageAction, shortcutLabel: (key: string, shift?: boolean) => string = (k) => k): MenuItem {
  const item: MenuItem = { label: typeof a.label === 'function' ? a.label() : a.label };
  if (a.key) item.shortcut = shortcutLabel(a.key, !!a.shift);
  else if (a.keyText) item.shortcut = a.keyText;
  if (a.checked) item.checked = a.checked();
  if (a.soon) item.soon = true;
  if (a.sub) item.sub = a.sub();
  if (a.run && canRun(a)) item.run = a.run;
  return item;
}
