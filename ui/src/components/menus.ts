// The menu model, rebuilt from the stores on every render.
import { useShallow } from 'zustand/react/shallow';
import { useShowStore } from '../stores/showStore';
import { useEngineStore } from '../stores/engineStore';
import { useUiStore } from '../stores/uiStore';
import { plural, shortcutLabel } from './platform';
import {
  askDeleteTemplate, clearRecentList, newFromTemplate, openRecentShow, openShow, saveShow, saveShowAs, useRecentStore,
} from './showFiles';
import { askClearAllExecutors, askNewShow, toggleFullscreen } from './shell';
import { checkForUpdate } from './updates';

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
export interface Menu { label: string; items: MenuEntry[] }

export const isUnavailable = (i: MenuItem): boolean => !!i.soon || (!i.run && !i.sub);

const soon = (label: string, sub?: MenuEntry[]): MenuItem => ({ label, soon: true, ...(sub ? { sub } : {}) });

export function useMenus(): Menu[] {
  // Only what the labels and checks show; the status poll does not redraw the menus.
  const st = useUiStore(useShallow((s) => ({ mode: s.mode, view: s.view, scEdit: s.scEdit })));
  const played = useEngineStore(useShallow((s) => ({ execSel: s.execSel, frozen: s.frozen, blackout: s.blackout })));
  const engine = { ...useEngineStore.getState(), ...played };
  const ui = { ...useUiStore.getState(), ...st };
  const selected = useShowStore((s) => s.selected);
  const show = useShowStore.getState();
  const { recent, templates } = useRecentStore(useShallow((s) => ({ recent: s.recent, templates: s.templates })));

  const recentItems: MenuEntry[] = recent.length
    ? [
        ...recent.map((r): MenuItem =>
          r.exists
            ? { label: r.name, title: r.path, run: () => openRecentShow(r.path) }
            : { label: `${r.name} (introuvable)`, title: r.path },
        ),
        'sep',
        { label: 'Effacer la liste', run: clearRecentList },
      ]
    : [{ label: 'Aucun show récent' }];

  const templateItems: MenuEntry[] = [
    { label: 'Enregistrer le show comme modèle…', run: () => ui.setShowDialog('template') },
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

  const n = selected.length;
  const sel = engine.execSel;
  const goLabel = sel.length > 1 ? `GO (${sel.length} exécuteurs)` : `GO (exécuteur ${sel.length ? sel[0] : '—'})`;

  return [
    {
      label: 'Show',
      items: [
        { label: 'Nouveau show', shortcut: shortcutLabel('n'), run: askNewShow },
        { label: 'Ouvrir…', shortcut: shortcutLabel('o'), run: openShow },
        { label: 'Shows récents', sub: recentItems },
        'sep',
        { label: 'Enregistrer', shortcut: shortcutLabel('s'), run: () => void saveShow() },
        { label: 'Enregistrer sous…', shortcut: shortcutLabel('s', true), run: () => void saveShowAs() },
        { label: 'Modèles', sub: templateItems },
        { label: 'Sauvegardes automatiques…', run: () => ui.setShowDialog('backups') },
        'sep',
        { label: 'Infos du show…', run: () => ui.setShowDialog('info') },
      ],
    },
    {
      label: 'Édition',
      items: [
        soon('Annuler'),
        soon('Rétablir'),
        'sep',
        soon('Copier'),
        soon('Coller'),
        'sep',
        { label: 'Tout sélectionner', shortcut: shortcutLabel('a'), run: () => show.selectAll() },
        { label: 'Inverser la sélection', shortcut: shortcutLabel('i'), run: () => show.invertSelection() },
        { label: 'Désélectionner', shortcut: 'Échap', run: () => show.select([]) },
        'sep',
        { label: 'Vider le programmeur', shortcut: shortcutLabel('k'), run: () => show.clearProgrammer() },
      ],
    },
    {
      label: 'Appareils',
      items: [
        { label: 'Ajouter des appareils…', shortcut: shortcutLabel('a', true), run: () => ui.open('add') },
        soon('Bibliothèque d\'appareils…'),
        { label: 'Patch DMX…', shortcut: shortcutLabel('p'), run: () => ui.open('patch') },
        soon('Groupes…'),
        'sep',
        { label: 'Tubes LED…', shortcut: shortcutLabel('t'), run: () => ui.open('tubes') },
        { label: 'Calibration…', run: () => ui.open('calib') },
        { label: 'Plan de la salle…', run: () => ui.open('plan') },
        'sep',
        n > 0
          ? {
              label: `Supprimer la sélection (${n})`,
              run: () =>
                ui.ask({
                  text: `Retirer ${n} appareil${plural(n)} du show ?`,
                  ok: 'Retirer',
                  danger: true,
                  action: () => useShowStore.getState().removeFixtures(useShowStore.getState().selected),
                }),
            }
          : { label: 'Supprimer la sélection' },
      ],
    },
    {
      label: 'Programmation',
      items: [
        { label: 'Programmeur', run: () => ui.setPanelTab('programmer') },
        { label: 'Programmation automatique…', run: () => ui.open('auto') },
        { label: 'Vider tous les exécuteurs…', run: askClearAllExecutors },
        soon('Palettes', [soon('Couleurs'), soon('Positions'), soon('Faisceaux')]),
        { label: 'Effets', run: () => ui.setPanelTab('programmer') },
        { label: 'Effets matrice LED', run: () => ui.setPanelTab('matrix') },
        'sep',
        { label: 'Enregistrer la scène…', shortcut: shortcutLabel('r'), run: () => ui.open('record') },
        { label: 'Scènes', run: () => ui.setPanelTab('scenes') },
        { label: 'Exécuteurs…', shortcut: shortcutLabel('e'), run: () => ui.open('scenes') },
      ],
    },
    {
      label: 'Live',
      items: [
        { label: 'Mode Live', shortcut: shortcutLabel('l'), checked: ui.mode === 'live', run: () => ui.setMode(ui.mode === 'live' ? 'prog' : 'live') },
        'sep',
        { label: goLabel, shortcut: 'Espace', run: () => engine.execGo() },
        { label: 'Retour', run: () => engine.execBack() },
        { label: 'Pause', checked: engine.frozen, run: () => engine.toggleFrozen() },
        'sep',
        { label: 'Blackout', shortcut: shortcutLabel('b'), checked: engine.blackout, run: () => engine.toggleBlackout() },
        'sep',
        soon('Flash'),
        soon('Strobe'),
        soon('Fumée'),
        'sep',
        { label: 'Tempo', sub: [{ label: 'TAP', run: () => engine.tap() }, soon('Régler le BPM…')] },
        soon('Verrouiller l\'écran'),
      ],
    },
    {
      label: 'Affichage',
      items: [
        { label: 'Vue du ciel', checked: true },
        soon('Vue 3D'),
        'sep',
        {
          label: 'Afficher',
          sub: [
            { label: 'Palettes', checked: ui.view.pools, run: () => ui.toggleView('pools') },
            { label: 'Programmeur et matrice', checked: ui.view.side, run: () => ui.toggleView('side') },
            { label: 'Exécuteurs', checked: ui.view.execs, run: () => ui.toggleView('execs') },
          ],
        },
        soon('Moniteur DMX'),
        'sep',
        { label: 'Plein écran', shortcut: shortcutLabel('f', true), run: toggleFullscreen },
      ],
    },
    {
      label: 'Réglages',
      items: [
        { label: 'Sorties DMX (Art-Net, USB)…', run: () => ui.open('artnet') },
        { label: 'Rechercher les boîtiers', run: () => ui.open('artnet') },
        'sep',
        soon('Préférences…'),
        { label: 'Rechercher une mise à jour…', run: () => void checkForUpdate(true) },
        { label: 'Assigner des raccourcis clavier', shortcut: shortcutLabel('k', true), checked: ui.scEdit, run: () => ui.setScEdit(!ui.scEdit) },
        { label: 'Liste des raccourcis…', run: () => ui.setInfo('shortcuts') },
        { label: 'À propos de Brivane DMX', run: () => ui.setInfo('about') },
      ],
    },
  ];
}
